// ASceneCapture2D: a placed capture into a 2D render target; its capture component hangs under the root.
#pragma once

#include "CoreMinimal.h"
#include "Engine/SceneCapture.h"

class USceneCaptureComponent2D;

UCLASS()
class ENGINE_API ASceneCapture2D : public ASceneCapture
{
	GENERATED_BODY()
	DECLARE_CLASS(ASceneCapture2D, ASceneCapture, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	ASceneCapture2D() = default;
	explicit ASceneCapture2D(const FObjectInitializer& ObjectInitializer);

	USceneCaptureComponent2D* GetCaptureComponent2D() const { return CaptureComponent2D; }

	USceneCaptureComponent2D* CaptureComponent2D = nullptr;
};
