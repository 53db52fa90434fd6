// USkyAtmosphereComponent and ASkyAtmosphere: the planet's atmosphere that scatters the sun's light into the sky.
#pragma once

#include "Components/SceneComponent.h"
#include "CoreMinimal.h"
#include "GameFramework/Actor.h"

UCLASS()
class ENGINE_API USkyAtmosphereComponent : public USceneComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(USkyAtmosphereComponent, USceneComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USkyAtmosphereComponent() = default;
	explicit USkyAtmosphereComponent(const FObjectInitializer& ObjectInitializer) : USceneComponent(ObjectInitializer) {}

	/** Kilometres. */
	float BottomRadius = 6360.0f;
	float AtmosphereHeight = 60.0f;
};

/** ASkyAtmosphere: the placed atmosphere (its component is the root). */
UCLASS()
class ENGINE_API ASkyAtmosphere : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(ASkyAtmosphere, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	ASkyAtmosphere() = default;
	explicit ASkyAtmosphere(const FObjectInitializer& ObjectInitializer);

	USkyAtmosphereComponent* GetComponent() const { return SkyAtmosphereComponent; }

	USkyAtmosphereComponent* SkyAtmosphereComponent = nullptr;
};
