// The making of class default objects, one at a time, and their removal in tests.
#pragma once

#include "CoreMinimal.h"

class UClass;
class UObject;

struct FClassDefaultObjects
{
	/** The default object, made (config loaded, PostInitProperties run) when it does not exist yet. */
	static UObject* Get(const UClass* Class, bool bCreateIfNeeded);
	/** Deletes the default object; the next Get makes a new one. */
	static void Destroy(UClass* Class);
};
