// USceneCaptureComponent2D: draws the world from the component's place into a 2D render target.
#pragma once

#include "Camera/CameraComponent.h"
#include "Components/SceneCaptureComponent.h"
#include "CoreMinimal.h"

class UTextureRenderTarget2D;

UCLASS()
class ENGINE_API USceneCaptureComponent2D : public USceneCaptureComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(USceneCaptureComponent2D, USceneCaptureComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USceneCaptureComponent2D() = default;
	explicit USceneCaptureComponent2D(const FObjectInitializer& ObjectInitializer) : USceneCaptureComponent(ObjectInitializer) {}

	/**
	 * Draws the owner's world from the component's world transform into the target with the
	 * renderer, in the capture source's form (final colour, scene colour, base colour or normals;
	 * alpha 0, as a colour buffer leaves it). Does nothing without a target with a resource, or
	 * where nothing can render.
	 */
	void CaptureScene();

	/** Horizontal field of view in degrees (perspective). */
	float FOVAngle = 90.0f;
	ECameraProjectionMode::Type ProjectionType = ECameraProjectionMode::Perspective;
	/** World units across the picture (orthographic). */
	float OrthoWidth = 512.0f;
	UTextureRenderTarget2D* TextureTarget = nullptr;
};
