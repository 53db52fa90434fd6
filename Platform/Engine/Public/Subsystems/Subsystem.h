// USubsystem: an object whose life the engine ties to something else's (a world, the engine).
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

/** What a subsystem is given when it starts; subsystems here have no dependencies to ask for. */
class FSubsystemCollectionBase
{
};

UCLASS(Abstract)
class ENGINE_API USubsystem : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(USubsystem, UObject, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USubsystem() = default;
	explicit USubsystem(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** Asked of the class default object before an instance is made for the outer. */
	virtual bool ShouldCreateSubsystem(UObject* Outer) const { return true; }
	virtual void Initialize(FSubsystemCollectionBase& Collection) {}
	virtual void Deinitialize() {}
};
