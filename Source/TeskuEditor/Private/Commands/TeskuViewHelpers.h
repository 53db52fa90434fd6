// The view helpers of the viewport, camera, lighting and play tools: which level viewports can be
// moved, whether this process can render at all, what a view command moves (a camera actor or the
// viewports), the active camera, a camera's field of view and the subject box framed and lit.
// Game thread only.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"

class AActor;
class FJsonObject;
class FLevelEditorViewportClient;

/** What one view command moves: the camera actor alone when set, else every client of Viewports. */
struct FTeskuViewTarget
{
	AActor* Camera = nullptr;
	TArray<FLevelEditorViewportClient*> Viewports;
};

namespace TeskuView
{
	/** The tag on the actors of a lighting rig; they are never part of a subject. */
	TESKUEDITOR_API FName LightingTag();

	/** False in a commandlet that may not render, on a dedicated server, or with -nullrhi. */
	TESKUEDITOR_API bool SessionCanRender();
	/** The editor's perspective level viewport clients that have a viewport, in the editor's order;
	 *  empty without an editor or when the session cannot render. */
	TESKUEDITOR_API TArray<FLevelEditorViewportClient*> GetLevelViewportClients();

	/** The camera create_camera last made active, while it lives. */
	TESKUEDITOR_API AActor* GetActiveCamera();
	TESKUEDITOR_API void SetActiveCamera(AActor* Camera);

	/** The actor named by "camera", else the open viewports, else the active camera, else no_viewport. */
	TESKUEDITOR_API TValueOrError<FTeskuViewTarget, FTeskuError> ResolveViewTarget(const TSharedPtr<FJsonObject>& Params);
	/** Moves the camera (recorded for undo) or each viewport's view (a view state, not recorded); centimetres. */
	TESKUEDITOR_API void ApplyViewTransform(const FTeskuViewTarget& Target, const FVector& Location, const FRotator& Rotation);
	/** Horizontal field of view (degrees) and width over height of the actor's camera; 90 and 16:9 without one. */
	TESKUEDITOR_API void GetCameraFovAndAspect(const AActor* Actor, double& OutFovDegrees, double& OutAspect);
	/** {"units", "target", "eye", "rotation_deg"} of a moved view (location in centimetres). */
	TESKUEDITOR_API TSharedPtr<FJsonObject> ViewTargetResult(const FTeskuViewTarget& Target, const FVector& Location, const FRotator& Rotation);
	/** The box of the named actors (rigs left out), else of the selection, else of the service's meshes,
	 *  else of every placed Static Mesh actor; centimetres, invalid when nothing qualifies. */
	TESKUEDITOR_API FBox ComputeSubjectBounds(const TArray<AActor*>& Actors);
}
