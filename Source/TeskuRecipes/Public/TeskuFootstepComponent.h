// UTeskuFootstepComponent: plays footsteps by what is underfoot: every StrideLength of ground the
// owner covers (or on PlayFootstep) it traces down and plays the profile's footstep for the floor.
#pragma once

#include "Components/ActorComponent.h"
#include "CoreMinimal.h"
#include "TeskuImpactTypes.h"
#include "TeskuFootstepComponent.generated.h"

class UTeskuImpactProfile;

UCLASS(ClassGroup = (Tesku), meta = (BlueprintSpawnableComponent, DisplayName = "Tesku Footsteps"))
class TESKURECIPES_API UTeskuFootstepComponent : public UActorComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UTeskuFootstepComponent, UActorComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/TeskuRecipes"), TESKURECIPES_API)

public:
	explicit UTeskuFootstepComponent(const FObjectInitializer& ObjectInitializer);

	/** Traces down and plays one footstep; what was stepped on (a default result when nothing). */
	UFUNCTION(BlueprintCallable, Category = "Tesku|Recipes")
	FTeskuImpactResult PlayFootstep();

	void BeginPlay() override;
	void TickComponent(float DeltaTime, ELevelTick TickType, FActorComponentTickFunction* ThisTickFunction) override;

	UTeskuImpactProfile* Profile = nullptr;
	float StrideLength = 140.0f;
	float TraceDistance = 160.0f;
	float FullVolumeSpeed = 450.0f;
	FTeskuImpactResult LastStep;
	int32 Steps = 0;

private:
	FVector OwnerLocation() const;

	FVector LastLocation = FVector::ZeroVector;
	float Travelled = 0.0f;
};
