// ULevel: the actors of one level, in the order they were added; inside its world.
#pragma once

#include "CoreMinimal.h"
#include "UObject/Object.h"

class AActor;
class AWorldSettings;
class UWorld;

UCLASS()
class ENGINE_API ULevel : public UObject
{
	GENERATED_BODY()
	DECLARE_CLASS(ULevel, UObject, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	ULevel() = default;
	explicit ULevel(const FObjectInitializer& ObjectInitializer) : UObject(ObjectInitializer) {}

	/** The level's world settings actor (its first actor). */
	AWorldSettings* GetWorldSettings(bool bChecked = true) const;
	void SetWorldSettings(AWorldSettings* NewWorldSettings) { WorldSettings = NewWorldSettings; }
	bool IsPersistentLevel() const;
	UWorld* GetWorld() const override { return OwningWorld; }
	void PostInitProperties() override;
	void PostLoad() override;
	void PostEditUndo() override;

	TArray<AActor*> Actors;
	UWorld* OwningWorld = nullptr;

private:
	friend struct FLevelTable;
	AWorldSettings* WorldSettings = nullptr;
};
