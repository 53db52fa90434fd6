/*
 * Holds a viewport's camera, view modes and show flags, and turns them into the parameters of a
 * scene render. Changes to the view end in Invalidate, which asks the viewport for a redraw;
 * RenderView reads the state and changes none of it.
 */
#include "EditorViewportClient.h"

#include "Rendering/SceneRendering.h"

FEditorViewportClient::FEditorViewportClient() : EngineShowFlags(ESFIM_Editor), LastEngineShowFlags(ESFIM_Game), LastFocusBox(ForceInit)
{
	ViewTransformPerspective.SetLocation(FVector(-800.0, 0.0, 400.0));
	ViewTransformPerspective.SetRotation(FRotator(-20.0, 0.0, 0.0));
}

// Perspective and orthographic views keep separate modes, so this sets the one for the current
// projection.
void FEditorViewportClient::SetViewMode(EViewModeIndex InViewModeIndex)
{
	if (IsPerspective()) { PerspViewModeIndex = InViewModeIndex; }
	else { OrthoViewModeIndex = InViewModeIndex; }
	Invalidate();
}

void FEditorViewportClient::SetViewModes(EViewModeIndex InPerspViewModeIndex, EViewModeIndex InOrthoViewModeIndex)
{
	PerspViewModeIndex = InPerspViewModeIndex;
	OrthoViewModeIndex = InOrthoViewModeIndex;
	Invalidate();
}

void FEditorViewportClient::SetGameView(bool bGameViewEnable)
{
	// Without this return, a second enable would save the game flags over the editor flags kept
	// for the way back.
	if (bGameViewEnable == bInGameView) { return; }
	bInGameView = bGameViewEnable;
	if (bGameViewEnable)
	{
		LastEngineShowFlags = EngineShowFlags;
		FEngineShowFlags GameFlags(ESFIM_Game);
		// What the scene itself shows (lighting, fog, ...) stays as the user set it.
		GameFlags.Lighting = EngineShowFlags.Lighting;
		GameFlags.Fog = EngineShowFlags.Fog;
		GameFlags.PostProcessing = EngineShowFlags.PostProcessing;
		GameFlags.Translucency = EngineShowFlags.Translucency;
		GameFlags.StaticMeshes = EngineShowFlags.StaticMeshes;
		EngineShowFlags = GameFlags;
	}
	else
	{
		// Brings back the flags saved on entry, so flag changes made during game view are dropped.
		EngineShowFlags = LastEngineShowFlags;
	}
	Invalidate();
}

void FEditorViewportClient::Invalidate(bool, bool)
{
	++InvalidateCount;
	if (Viewport) { Viewport->Invalidate(); }
}

// Frames the box without turning the camera. An invalid box is still counted and recorded, but the
// camera stays put.
void FEditorViewportClient::FocusViewportOnBox(const FBox& BoundingBox, bool)
{
	++FocusCount;
	LastFocusBox = BoundingBox;
	if (!BoundingBox.IsValid) { return; }
	const FVector Center = BoundingBox.GetCenter();
	const double Radius = FMath::Max(BoundingBox.GetExtent().Size(), 1.0);
	FViewportCameraTransform& Transform = GetViewTransform();
	if (IsPerspective())
	{
		// The clamp keeps the sine below away from zero. With a box extent of (30, 40, 0) the
		// radius is 50, and at 90 degrees the distance is 50 / 0.7071, about 70.7.
		const double HalfFov = FMath::DegreesToRadians(FMath::Clamp((double)ViewFOV, 1.0, 170.0) * 0.5);
		const double Distance = Radius / FMath::Sin(HalfFov);
		Transform.SetLocation(Center - Transform.GetRotation().Vector() * Distance);
	}
	else
	{
		Transform.SetLocation(Center);
		// The zoom is the width of the view in world units, so twice the radius fits the sphere
		// across it.
		Transform.SetOrthoZoom((float)(Radius * 2.0));
	}
	Transform.SetLookAt(Center);
	Invalidate();
}

bool FEditorViewportClient::RenderView(FIntPoint Size, TArray<FColor>& OutPixels) const
{
	const UWorld* World = GetWorld();
	if (!World) { return false; }
	FSceneRenderParams View;
	View.Location = GetViewLocation();
	View.Rotation = GetViewRotation();
	View.FOVDegrees = ViewFOV;
	View.bPerspective = IsPerspective();
	View.OrthoWidth = GetViewTransform().GetOrthoZoom();
	View.ViewMode = GetViewMode();
	View.BufferVisualization = CurrentBufferVisualizationMode;
	View.ShowFlags = EngineShowFlags;
	View.bEditorView = !bInGameView;
	return UE::Engine::Rendering::RenderWorld(World, View, Size, OutPixels);
}
