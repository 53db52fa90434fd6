// UTeskuBreakableComponent: makes its owner break when a hit's speed change reaches the threshold
// (the profile row's BreakSpeed for the owner's class, or an override) or when a shot hits a brittle
// material. The break hides the mesh, spawns its fractured geometry collection in its place, bursts
// the pieces outward, plays the break and tells OnBroken.
#pragma once

#include "Components/ActorComponent.h"
#include "CoreMinimal.h"
#include "Delegates/DelegateCombinations.h"
#include "Engine/HitResult.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "TeskuBreakableComponent.generated.h"

class UGeometryCollection;
class UGeometryCollectionComponent;
class UPrimitiveComponent;
class UTeskuImpactProfile;

DECLARE_DYNAMIC_MULTICAST_DELEGATE_TwoParams(FTeskuBrokenSignature, AActor*, Pieces, FVector, Location);

UCLASS(ClassGroup = (Tesku), meta = (BlueprintSpawnableComponent, DisplayName = "Tesku Breakable"))
class TESKURECIPES_API UTeskuBreakableComponent : public UActorComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuBreakableComponent, UActorComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRecipes"), TESKURECIPES_API)

public:
	explicit UTeskuBreakableComponent(const FObjectInitializer& ObjectInitializer);

	/** Break now, whatever the threshold. Returns the pieces' actor (null without a geometry collection). */
	UFUNCTION(BlueprintCallable, Category = "Tesku|Recipes")
	AActor* Break(const FVector& Location, const FVector& Direction);
	/** The threshold in force: the override, else the profile row's BreakSpeed for the owner's class (0 = unbreakable). */
	UFUNCTION(BlueprintPure, Category = "Tesku|Recipes")
	float GetBreakSpeed() const;
	/** A shot hit the owner: breaks it when its material is brittle (0 < BreakSpeed <= ShotBreaksAtOrBelow); Impulse gives the direction. */
	UFUNCTION(BlueprintCallable, Category = "Tesku|Recipes")
	bool NotifyShot(const FHitResult& Hit, const FVector& Impulse);

	void BeginPlay() override;
	void EndPlay(const EEndPlayReason::Type EndPlayReason) override;

	TSoftObjectPtr<UGeometryCollection> GeometryCollection;
	UTeskuImpactProfile* Profile = nullptr;
	float BreakSpeedOverride = 0.0f;
	float ShotBreaksAtOrBelow = 500.0f;
	float PieceLifetime = 15.0f;
	float BurstSpeed = 250.0f;
	UPROPERTY(BlueprintAssignable, Category = "Tesku")
	FTeskuBrokenSignature OnBroken;
	bool bBroken = false;

protected:
	UFUNCTION()
	void HandleHit(UPrimitiveComponent* HitComponent, AActor* OtherActor, UPrimitiveComponent* OtherComp, FVector NormalImpulse, const FHitResult& Hit);

private:
	/** kg: the simulating body's mass, else its density times its collision volume, else 1 (never below 0.01). */
	float EffectiveMass() const;
	static void Burst(TWeakObjectPtr<UGeometryCollectionComponent> Pieces, FVector Origin, float Radius, float Strength, FVector Velocity);

	TWeakObjectPtr<UPrimitiveComponent> Body;
};
