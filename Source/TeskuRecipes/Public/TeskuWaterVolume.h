// ATeskuWaterVolume: a simple body of water: a box whose top face is the surface, with an optional
// swell, its own density and the drag it puts on floating bodies. Buoyancy components find it by
// the point under them; a plane with the water material covers the top face.
#pragma once

#include "CoreMinimal.h"
#include "GameFramework/Actor.h"
#include "UObject/SoftObjectPtr.h"
#include "UObject/WeakObjectPtrTemplates.h"
#include "TeskuWaterVolume.generated.h"

class UBoxComponent;
class UMaterialInterface;
class UStaticMeshComponent;
class UTeskuImpactProfile;

UCLASS(Blueprintable, BlueprintType, meta = (DisplayName = "Tesku Water Volume"))
class TESKURECIPES_API ATeskuWaterVolume : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(ATeskuWaterVolume, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRecipes"), TESKURECIPES_API)

public:
	static constexpr const TCHAR* DefaultSurfaceMaterialPath = TEXT("/Tesku/Recipes/Materials/MI_Tesku_Water.MI_Tesku_Water");
	static constexpr const TCHAR* PlaneMeshPath = TEXT("/Engine/BasicShapes/Plane.Plane");

	explicit ATeskuWaterVolume(const FObjectInitializer& ObjectInitializer);

	/** Inside the box's sides, not below its bottom and at most 10 m above the surface there. */
	bool ContainsXY(const FVector& WorldLocation) const;
	/** World Z of the surface at the point: the top face, plus the swell. */
	float SurfaceZAt(const FVector& WorldLocation) const;
	/** kg/m^3: Density, else the project default. */
	float EffectiveDensity() const;
	/** The first volume of the world that began play and contains the point; null when none does. */
	static ATeskuWaterVolume* FindAt(const UWorld* World, const FVector& WorldLocation);

	void BeginPlay() override;
	void EndPlay(const EEndPlayReason::Type EndPlayReason) override;
	void OnConstruction(const FTransform& Transform) override;

	UBoxComponent* Volume = nullptr;
	UStaticMeshComponent* Surface = nullptr;

	TSoftObjectPtr<UMaterialInterface> SurfaceMaterial;
	float Density = 0.0f;
	float WaveAmplitude = 0.0f;
	float WaveLength = 600.0f;
	float LinearDrag = 1.2f;
	float AngularDrag = 1.5f;
	UTeskuImpactProfile* SplashProfile = nullptr;

private:
	/** The volumes that began play, in that order, of every world. */
	static TArray<TWeakObjectPtr<ATeskuWaterVolume>>& Registry();
	/** Puts the plane on the top face at its size, with the water material. */
	void FitSurface();
};
