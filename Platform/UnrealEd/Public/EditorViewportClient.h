// FEditorViewportClient: the camera and display of one editor viewport: the perspective and
// orthographic view transforms, field of view, view mode and buffer visualisation, show flags
// and game view. Redraws and focus requests are counted; its pixels are the renderer's picture of
// the client's world from its camera, in its view mode and with its show flags.
#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineBaseTypes.h"
#include "ShowFlags.h"
#include "UnrealClient.h"

/** Where a view looks from. */
struct FViewportCameraTransform
{
	void SetLocation(const FVector& Position) { ViewLocation = Position; }
	void SetRotation(const FRotator& Rotation) { ViewRotation = Rotation; }
	void SetLookAt(const FVector& InLookAt) { LookAt = InLookAt; }
	void SetOrthoZoom(float InOrthoZoom) { OrthoZoom = InOrthoZoom; }
	const FVector& GetLocation() const { return ViewLocation; }
	const FRotator& GetRotation() const { return ViewRotation; }
	const FVector& GetLookAt() const { return LookAt; }
	float GetOrthoZoom() const { return OrthoZoom; }
	/** Moves the camera (at once: nothing animates here). */
	void TransitionToLocation(const FVector& InDesiredLocation, bool bInstant = true) { ViewLocation = InDesiredLocation; }

private:
	FVector ViewLocation = FVector::ZeroVector;
	FRotator ViewRotation = FRotator::ZeroRotator;
	FVector LookAt = FVector::ZeroVector;
	float OrthoZoom = 10000.0f;
};

class UNREALED_API FEditorViewportClient : public FViewportClient
{
public:
	FEditorViewportClient();
	~FEditorViewportClient() override = default;

	/** The viewport this client draws into (set by whoever made the viewport). */
	FViewport* Viewport = nullptr;
	FViewportCameraTransform ViewTransformPerspective;
	FViewportCameraTransform ViewTransformOrthographic;
	/** Horizontal field of view in degrees. */
	float ViewFOV = 90.0f;
	float FOVAngle = 90.0f;
	FEngineShowFlags EngineShowFlags;
	/** The show flags before game view was turned on. */
	FEngineShowFlags LastEngineShowFlags;
	/** Whether the axis indicator is drawn in the corner. */
	bool bDrawAxes = true;

	FViewport* GetViewport() const { return Viewport; }
	/** The transform of the current projection (perspective or orthographic). */
	FViewportCameraTransform& GetViewTransform() { return IsPerspective() ? ViewTransformPerspective : ViewTransformOrthographic; }
	const FViewportCameraTransform& GetViewTransform() const { return IsPerspective() ? ViewTransformPerspective : ViewTransformOrthographic; }
	void SetViewLocation(const FVector& NewLocation) { GetViewTransform().SetLocation(NewLocation); }
	void SetViewRotation(const FRotator& NewRotation) { GetViewTransform().SetRotation(NewRotation); }
	FVector GetViewLocation() const { return GetViewTransform().GetLocation(); }
	FRotator GetViewRotation() const { return GetViewTransform().GetRotation(); }

	ELevelViewportType GetViewportType() const { return ViewportType; }
	void SetViewportType(ELevelViewportType InViewportType) { ViewportType = InViewportType; }
	bool IsPerspective() const { return ViewportType == LVT_Perspective; }
	bool IsOrtho() const { return !IsPerspective(); }

	EViewModeIndex GetViewMode() const { return IsPerspective() ? PerspViewModeIndex : OrthoViewModeIndex; }
	void SetViewMode(EViewModeIndex InViewModeIndex);
	void SetViewModes(EViewModeIndex InPerspViewModeIndex, EViewModeIndex InOrthoViewModeIndex);
	void ChangeBufferVisualizationMode(FName InName) { CurrentBufferVisualizationMode = InName; }
	FName GetCurrentBufferVisualizationMode() const { return CurrentBufferVisualizationMode; }
	bool IsBufferVisualizationModeSelected(FName InName) const { return CurrentBufferVisualizationMode == InName; }

	/** Game view shows the scene as the game would: the editor's helpers are hidden. */
	virtual void SetGameView(bool bGameViewEnable);
	bool IsInGameView() const { return bInGameView; }
	void SetRealtime(bool bInRealtime) { bIsRealtime = bInRealtime; }
	bool IsRealtime() const { return bIsRealtime; }

	/** Asks for a redraw. */
	void Invalidate(bool bInvalidateChildViews = true, bool bInvalidateHitProxies = true);
	/** Moves the camera back along its view so the box fills the view; the rotation stays. */
	void FocusViewportOnBox(const FBox& BoundingBox, bool bInstant = false);

	bool RenderView(FIntPoint Size, TArray<FColor>& OutPixels) const override;

	int32 GetInvalidateCount() const { return InvalidateCount; }
	int32 GetFocusCount() const { return FocusCount; }
	const FBox& GetLastFocusBox() const { return LastFocusBox; }

protected:
	ELevelViewportType ViewportType = LVT_Perspective;
	EViewModeIndex PerspViewModeIndex = VMI_Lit;
	EViewModeIndex OrthoViewModeIndex = VMI_BrushWireframe;
	FName CurrentBufferVisualizationMode;
	bool bInGameView = false;
	bool bIsRealtime = true;
	int32 InvalidateCount = 0;
	int32 FocusCount = 0;
	FBox LastFocusBox;
};
