// UGameplayStatics: the engine's gameplay helpers the plug-in calls: decals, deferred spawns and the players.
#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"
#include "Templates/SubclassOf.h"

class AActor;
class APawn;
class APlayerController;
class UDecalComponent;
enum class ESpawnActorCollisionHandlingMethod : uint8;
class UMaterialInterface;
class USceneComponent;

namespace EAttachLocation
{
	enum Type : int
	{
		KeepRelativeOffset,
		KeepWorldPosition,
		SnapToTarget,
		SnapToTargetIncludingScale,
	};
}

UCLASS()
class ENGINE_API UGameplayStatics : public UBlueprintFunctionLibrary
{
	GENERATED_BODY()
	DECLARE_CLASS(UGameplayStatics, UBlueprintFunctionLibrary, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UGameplayStatics() = default;
	explicit UGameplayStatics(const FObjectInitializer& ObjectInitializer) : UBlueprintFunctionLibrary(ObjectInitializer) {}

	/** A decal placed in the context object's world (owned by its settings actor); null without a material or world. */
	static UDecalComponent* SpawnDecalAtLocation(const UObject* WorldContextObject, UMaterialInterface* DecalMaterial, FVector DecalSize, FVector Location,
		FRotator Rotation = FRotator(-90, 0, 0), float LifeSpan = 0.0f);
	/** A decal attached to the component (owned by its actor); the location is relative or world as the type says. */
	static UDecalComponent* SpawnDecalAttached(UMaterialInterface* DecalMaterial, FVector DecalSize, USceneComponent* AttachToComponent,
		FName AttachPointName = NAME_None, FVector Location = FVector::ZeroVector, FRotator Rotation = FRotator::ZeroRotator,
		EAttachLocation::Type LocationType = EAttachLocation::KeepRelativeOffset, float LifeSpan = 0.0f);

	/** Spawns without construction or begin play; FinishSpawningActor completes it. Null without a world or class. */
	static AActor* BeginDeferredActorSpawnFromClass(const UObject* WorldContextObject, TSubclassOf<AActor> ActorClass, const FTransform& SpawnTransform,
		ESpawnActorCollisionHandlingMethod CollisionHandlingOverride, AActor* Owner = nullptr);
	/** Places the deferred actor at the transform and runs its construction and begin play. */
	static AActor* FinishSpawningActor(AActor* Actor, const FTransform& SpawnTransform);
	/** The world's player controllers in spawn order; null past the last. */
	static APlayerController* GetPlayerController(const UObject* WorldContextObject, int32 PlayerIndex);
	static APawn* GetPlayerPawn(const UObject* WorldContextObject, int32 PlayerIndex);
};
