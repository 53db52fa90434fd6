// UInterface: the reflected side of an interface a class can implement. The native side is a plain
// I-class the implementing class also derives from; a Cast to it answers whether an object implements it.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

UCLASS(Abstract)
class COREUOBJECT_API UInterface : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UInterface, UObject, CLASS_Interface | CLASS_Abstract, CASTCLASS_None, TEXT("/Script/CoreUObject"), COREUOBJECT_API)

public:
	UInterface() = default;
	explicit UInterface(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}
};
