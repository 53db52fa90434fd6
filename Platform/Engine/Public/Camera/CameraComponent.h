// UCameraComponent: a view point: field of view, aspect ratio and projection.
#pragma once

#include "Components/SceneComponent.h"
#include "CoreMinimal.h"

namespace ECameraProjectionMode
{
	// Unscoped inside a namespace, so values read ECameraProjectionMode::Perspective while the
	// storage stays one byte.
	enum Type : uint8
	{
		Perspective,
		Orthographic,
	};
}
using ECameraProjectionModeType = ECameraProjectionMode::Type;
// The alias gives the macro a single identifier, since the enum's own name contains a "::".
DECLARE_ENUM(ECameraProjectionModeType, ENGINE_API)

UCLASS()
class ENGINE_API UCameraComponent : public USceneComponent
{
	GENERATED_BODY()
	DECLARE_CLASS(UCameraComponent, USceneComponent, CLASS_None, CASTCLASS_None, TEXT("/Script/Engine"), ENGINE_API)

public:
	UCameraComponent() = default;
	explicit UCameraComponent(const FObjectInitializer& ObjectInitializer) : USceneComponent(ObjectInitializer) {}

	// Clamped rather than refused: 0 becomes 0.001 and 400 becomes 360. A direct write to the
	// public FieldOfView skips this range.
	void SetFieldOfView(float InFieldOfView) { FieldOfView = FMath::Clamp(InFieldOfView, 0.001f, 360.0f); }
	void SetAspectRatio(float InAspectRatio) { AspectRatio = InAspectRatio; }
	void SetProjectionMode(ECameraProjectionMode::Type InProjectionMode) { ProjectionMode = InProjectionMode; }
	void SetOrthoWidth(float InOrthoWidth) { OrthoWidth = InOrthoWidth; }

	/** Horizontal, in degrees. */
	float FieldOfView = 90.0f;
	// 16:9, width over height.
	float AspectRatio = 1.777778f;
	// Kept whatever the projection mode is, so switching modes back and forth loses neither this
	// nor FieldOfView.
	float OrthoWidth = 512.0f;
	bool bConstrainAspectRatio = false;
	bool bUsePawnControlRotation = false;
	ECameraProjectionMode::Type ProjectionMode = ECameraProjectionMode::Perspective;
};
