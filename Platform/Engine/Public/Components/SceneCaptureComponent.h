// USceneCaptureComponent: the settings every scene capture shares: when it captures and what it shows.
#pragma once

#include "Components/SceneComponent.h"
#include "CoreMinimal.h"

class AActor;

enum ESceneCaptureSource : uint8
{
	SCS_SceneColorHDR,
	SCS_SceneColorHDRNoAlpha,
	SCS_FinalColorLDR,
	SCS_SceneColorSceneDepth,
	SCS_SceneDepth,
	SCS_DeviceDepth,
	SCS_Normal,
	SCS_BaseColor,
	SCS_FinalColorHDR,
	SCS_FinalToneCurveHDR,
	SCS_MAX,
};
DECLARE_ENUM(ESceneCaptureSource, ENGINE_API)

/** Which primitives a capture draws. */
enum class ESceneCapturePrimitiveRenderMode : uint8
{
	PRM_LegacySceneCapture,
	/** The whole scene. */
	PRM_RenderScenePrimitives,
	/** Only the actors of ShowOnlyActors. */
	PRM_UseShowOnlyList,
};

UCLASS(abstract)
class ENGINE_API USceneCaptureComponent : public USceneComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(USceneCaptureComponent, USceneComponent, CLASS_Abstract, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	USceneCaptureComponent() = default;
	explicit USceneCaptureComponent(const FObjectInitializer& ObjectInitializer) : USceneComponent(ObjectInitializer) {}

	bool bCaptureEveryFrame = true;
	bool bCaptureOnMovement = true;
	ESceneCaptureSource CaptureSource = SCS_SceneColorHDR;
	ESceneCapturePrimitiveRenderMode PrimitiveRenderMode = ESceneCapturePrimitiveRenderMode::PRM_RenderScenePrimitives;
	/** Drawn alone when PrimitiveRenderMode asks for the show-only list. */
	TArray<AActor*> ShowOnlyActors;
};
