// The stand-in's renderer: a picture of a world from a camera, deterministic for the same world
// and view. Every visible primitive is a flat box in its actor's colour, nearest in front, over
// a sky-and-ground background; wireframe views draw the boxes' outlines only.
#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineBaseTypes.h"

class AActor;
class UWorld;

struct FSyntheticViewParams
{
	FVector Location = FVector::ZeroVector;
	FRotator Rotation = FRotator::ZeroRotator;
	/** Horizontal field of view in degrees (perspective views). */
	float FOVDegrees = 90.0f;
	bool bPerspective = true;
	/** World units across the picture's width (orthographic views). */
	float OrthoWidth = 2000.0f;
	EViewModeIndex ViewMode = VMI_Lit;
	/** Draws actors hidden in the game (the editor's view) as well. */
	bool bEditorView = true;
	/** When not empty, only these actors are drawn. */
	TArray<const AActor*> OnlyActors;
	/** Alpha of every pixel; a renderer's colour buffer is not opaque. */
	uint8 Alpha = 0;
};

namespace UE::Engine::Rendering
{
	/** The picture, Size.X * Size.Y colours row by row (empty for a size of 0). */
	ENGINE_API void RenderSyntheticView(const UWorld* World, const FSyntheticViewParams& View, FIntPoint Size, TArray<FColor>& OutPixels);
	/** The flat colour an actor is drawn in (from its name). */
	ENGINE_API FColor SyntheticActorColor(const AActor* Actor);
	/** Whether this process can render now (a commandlet cannot; tests can switch it off). */
	ENGINE_API bool CanRenderNow();
}
