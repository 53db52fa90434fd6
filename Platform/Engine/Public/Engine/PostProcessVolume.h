// APostProcessVolume: post-process settings for the views inside its box, or everywhere when unbound.
#pragma once

#include "CoreMinimal.h"
#include "Engine/Scene.h"
#include "GameFramework/Actor.h"

UCLASS()
class ENGINE_API APostProcessVolume : public AActor
{
	GENERATED_BODY()
	DECLARE_CLASS(APostProcessVolume, AActor, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	APostProcessVolume() = default;
	explicit APostProcessVolume(const FObjectInitializer& ObjectInitializer);

	FPostProcessSettings Settings;
	/** Applies to every view, wherever the volume's box is. */
	bool bUnbound = false;
	bool bEnabled = true;
	float Priority = 0.0f;
	float BlendRadius = 100.0f;
	float BlendWeight = 1.0f;
};
