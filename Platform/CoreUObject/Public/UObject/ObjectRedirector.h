// UObjectRedirector: what a rename leaves at an asset's old path, pointing at where it went.
// Loads of the old path follow it; FixupReferencers re-points the referencers and removes it.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"
#include "UObject/ObjectPtr.h"

class COREUOBJECT_API UObjectRedirector : public UObject
{
	DECLARE_CLASS(UObjectRedirector, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/CoreUObject"), COREUOBJECT_API)

public:
	UObjectRedirector() = default;
	explicit UObjectRedirector(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	TObjectPtr<UObject> DestinationObject;
};
