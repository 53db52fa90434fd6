// UWorldSubsystem: one instance per world whose type the class supports, made when the world is
// set up and deinitialised when it is destroyed; found with UWorld::GetSubsystem<T>().
// UTickableWorldSubsystem also ticks with its world's frame while it says it is tickable.
#pragma once

#include "CoreMinimal.h"
#include "Engine/ComponentTypes.h"
#include "Subsystems/Subsystem.h"
#include "Tickable.h"

class UWorld;

UCLASS(Abstract)
class ENGINE_API UWorldSubsystem : public USubsystem
{
	GENERATED_BODY()
	DECLARE_CLASS(UWorldSubsystem, USubsystem, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UWorldSubsystem() = default;
	explicit UWorldSubsystem(const FObjectInitializer& ObjectInitializer) : USubsystem(ObjectInitializer) {}

	UWorld* GetWorld() const override { return OwningWorld; }
	UWorld& GetWorldRef() const { check(OwningWorld); return *OwningWorld; }
	/** The base asks DoesSupportWorldType with the world's type. */
	bool ShouldCreateSubsystem(UObject* Outer) const override;
	virtual void PostInitialize() {}
	virtual void OnWorldBeginPlay(UWorld& InWorld) {}

protected:
	/** Game, editor and play-in-editor worlds. */
	virtual bool DoesSupportWorldType(const EWorldType::Type WorldType) const;

private:
	friend struct FWorldSubsystems;
	// Kept beside the world rather than inside it, so saving or copying a map never takes it along.
	UWorld* OwningWorld = nullptr;
};

UCLASS(Abstract)
class ENGINE_API UTickableWorldSubsystem : public UWorldSubsystem, public FTickableGameObject
{
	GENERATED_BODY()
	DECLARE_CLASS(UTickableWorldSubsystem, UWorldSubsystem, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UTickableWorldSubsystem() = default;
	explicit UTickableWorldSubsystem(const FObjectInitializer& ObjectInitializer) : UWorldSubsystem(ObjectInitializer) {}

	void Initialize(FSubsystemCollectionBase& Collection) override;
	void Deinitialize() override;
	bool IsInitialized() const { return bInitialized; }

	UWorld* GetTickableGameObjectWorld() const override { return GetWorld(); }
	/** Only an initialised instance ticks; subclasses narrow it further with IsTickable. */
	ETickableTickType GetTickableTickType() const override;
	void Tick(float DeltaTime) override {}
	TStatId GetStatId() const override { return TStatId(); }

private:
	bool bInitialized = false;
};
