// Knobs and records of the scene captures for tests: every capture's view, render targets that
// get no resource, failing reads and reads with the wrong number of pixels.
#pragma once

#include "Components/SceneCaptureComponent.h"
#include "CoreMinimal.h"

class UWorld;

/** One CaptureScene as the renderer saw it. */
struct FSceneCaptureRecord
{
	const UWorld* World = nullptr;
	FVector Location = FVector::ZeroVector;
	FRotator Rotation = FRotator::ZeroRotator;
	float FOVAngle = 0.0f;
	FIntPoint Size = FIntPoint(0, 0);
	ESceneCaptureSource CaptureSource = SCS_SceneColorHDR;
	bool bCaptureEveryFrame = false;
	bool bCaptureOnMovement = false;
	ESceneCapturePrimitiveRenderMode PrimitiveRenderMode = ESceneCapturePrimitiveRenderMode::PRM_RenderScenePrimitives;
	TArray<const AActor*> ShowOnlyActors;
};

class ENGINE_API FSceneCaptureTesting
{
public:
	/** Oldest first, since the last Reset. */
	static TArray<FSceneCaptureRecord> GetCaptures();
	/** Off: render targets made from now on have no resource. */
	static void SetResourcesAvailable(bool bAvailable);
	static bool AreResourcesAvailable();
	/** The next Count reads of a render target fail. */
	static void FailNextReads(int32 Count);
	/** Reads succeed but give this many pixels fewer (more when negative) than asked for. */
	static void SetPixelCountError(int32 MissingPixels);
	/** No records, resources available, no failures. */
	static void Reset();
};
