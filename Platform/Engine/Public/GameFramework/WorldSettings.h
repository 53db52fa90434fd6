// AWorldSettings: the settings actor every level has: kill height, gravity, bounds checks,
// partitioning, and the game mode the level plays with.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "GameFramework/GameModeBase.h"
#include "Templates/SubclassOf.h"

UCLASS()
class ENGINE_API AWorldSettings : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(AWorldSettings, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	AWorldSettings() = default;
	explicit AWorldSettings(const FObjectInitializer& ObjectInitializer);

	/** The gravity of the world: its own when bGlobalGravitySet, else the project's. */
	float GetGravityZ() const;

	float KillZ = -1048575.0f;
	bool bEnableWorldBoundsChecks = true;
	bool bGlobalGravitySet = false;
	float GlobalGravityZ = 0.0f;
	bool bEnableWorldComposition = false;
	/** The level is laid out in World Partition cells (levels of the open-world template are). */
	bool bEnableWorldPartition = false;
	float WorldToMeters = 100.0f;
	/** Scales game time: 0.5 runs the world at half speed. */
	float TimeDilation = 1.0f;
	float MinGlobalTimeDilation = 0.0001f;
	float MaxGlobalTimeDilation = 20.0f;
	/** The game mode of this level in place of the project's; none keeps the project's. */
	TSubclassOf<AGameModeBase> DefaultGameMode;

	/** TimeDilation within the global limits. */
	float GetEffectiveTimeDilation() const { return FMath::Clamp(TimeDilation, MinGlobalTimeDilation, MaxGlobalTimeDilation); }
};
