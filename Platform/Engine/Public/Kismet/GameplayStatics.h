// UGameplayStatics: the engine's gameplay helpers the plug-in calls (decals for now).
#pragma once

#include "CoreMinimal.h"
#include "Kismet/BlueprintFunctionLibrary.h"

class UDecalComponent;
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
};
