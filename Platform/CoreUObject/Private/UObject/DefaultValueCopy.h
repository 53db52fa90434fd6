// The copy of a class default object's values into a new object of the class.
#pragma once

#include "CoreMinimal.h"

class UClass;
class UObject;

namespace UE::CoreUObject::Private
{
	/** Copies every property of the class (the super class's first, as GetProperties lists them) from Archetype to Object. */
	void CopyDefaultValues(const UClass& Class, const UObject& Archetype, UObject& Object);
}
