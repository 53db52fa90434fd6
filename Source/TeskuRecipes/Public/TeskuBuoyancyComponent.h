// UTeskuBuoyancyComponent: floats the owner's simulating body in water. The body's collision bounds
// are cut into equal cells, each lifting with its share of the collider's volume times how deep it
// is under; drag and a heave damper follow how much is under; entering fast plays a splash.
#pragma once

#include "Components/ActorComponent.h"
#include "CoreMinimal.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "TeskuBuoyancyComponent.generated.h"

class ATeskuWaterVolume;
class UPrimitiveComponent;
class UTeskuImpactProfile;

UCLASS(ClassGroup = (Tesku), meta = (BlueprintSpawnableComponent, DisplayName = "Tesku Buoyancy"))
class TESKURECIPES_API UTeskuBuoyancyComponent : public UActorComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuBuoyancyComponent, UActorComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRecipes"), TESKURECIPES_API)

public:
	explicit UTeskuBuoyancyComponent(const FObjectInitializer& ObjectInitializer);

	/** The water at a point: surface height, density and drags; false without water there. Overridable. */
	bool QueryWater(const FVector& WorldLocation, float& OutSurfaceZ, float& OutDensityKgM3, float& OutLinearDrag, float& OutAngularDrag);
	virtual bool QueryWater_Implementation(const FVector& WorldLocation, float& OutSurfaceZ, float& OutDensityKgM3, float& OutLinearDrag,
		float& OutAngularDrag);

	/** PerAxis^3 cell centres over the box (one cell below 2 per axis, at most 6), X outermost, Z innermost. */
	static void MakeSamples(const FBox& Box, int32 PerAxis, TArray<FVector>& OutCentres, FVector& OutHalfCell);
	/** How much of a cell of the height given is under the surface, 0..1. */
	static float CellSubmersion(float CellBottomZ, float CellHeight, float SurfaceZ);
	/** Each cell's lift at its world point (kg cm/s^2); answers the mean submerged fraction. */
	static float ComputeForces(const TArray<FVector>& Centres, const FVector& HalfCell, const FTransform& Body, float VolumeCm3, float SurfaceZ,
		float DensityKgM3, float GravityCmS2, TArray<FVector>& OutPoints, TArray<float>& OutForces);

	void BeginPlay() override;
	void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;

	int32 SamplesPerAxis = 3;
	bool bMassFromTeskuDensity = true;
	float DensityOverride = 0.0f;
	float VerticalDampingRatio = 0.7f;
	float SplashMinSpeed = 120.0f;
	UTeskuImpactProfile* Profile = nullptr;
	ATeskuWaterVolume* Water = nullptr;

	float SubmergedFraction = 0.0f;
	float MassKg = 0.0f;
	float DensityKgM3 = 0.0f;
	int32 Splashes = 0;

private:
	void BuildSamples();
	/** World height of the body's rotated, scaled collision bounds. */
	float HeaveHeight(const FTransform& BodyTransform) const;

	TWeakObjectPtr<UPrimitiveComponent> Body;
	TArray<FVector> Samples;
	FVector HalfCell = FVector::ZeroVector;
	FVector HalfExtent = FVector::ZeroVector;
	float ColliderVolumeCm3 = 0.0f;
	bool bWasInWater = false;
};
