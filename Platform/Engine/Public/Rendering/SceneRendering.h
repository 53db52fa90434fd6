// The stand-in's renderer: a picture of a world from a camera, drawn on the CPU by Mesa's software
// OpenGL. It draws the triangles of every visible primitive component with each section's material
// (base colour from its textures and constants through the instance's parameters), lit by the
// level's directional, point and rect lights and its sky light, over the sky of its atmosphere.
// Shadows, reflections, translucency and post effects are left out. Where Mesa cannot start, or
// the process cannot render, nothing is drawn and the calls answer false.
#pragma once

#include "CoreMinimal.h"
#include "Containers/ArrayView.h"
#include "Engine/EngineBaseTypes.h"
#include "ShowFlags.h"

class AActor;
class UPrimitiveComponent;
class UWorld;

/** What a picture shows and where it is seen from. */
struct FSceneRenderParams
{
	FVector Location = FVector::ZeroVector;
	FRotator Rotation = FRotator::ZeroRotator;
	/** Horizontal field of view in degrees (perspective views). */
	float FOVDegrees = 90.0f;
	bool bPerspective = true;
	/** World units across the picture's width (orthographic views). */
	float OrthoWidth = 2000.0f;
	EViewModeIndex ViewMode = VMI_Lit;
	/** The buffer a buffer-visualisation view shows ("BaseColor", "Roughness", "Metallic", "Specular", "WorldNormal", "MaterialAO"). */
	FName BufferVisualization;
	/** Which parts of the scene are drawn (static meshes, lighting, ...). */
	FEngineShowFlags ShowFlags = FEngineShowFlags(ESFIM_Game);
	/** Draws what is hidden in the game but shown in the editor (the editor's view). */
	bool bEditorView = true;
	/** Only these actors' primitives are drawn (an empty list draws none); the level's lights and sky still count. */
	bool bShowOnlyList = false;
	TArray<const AActor*> ShowOnlyActors;
	/** Linear scene colour, without tone mapping or gamma (a capture of the scene colour). */
	bool bLinearOutput = false;
	/** Alpha of every pixel; a renderer's colour buffer is not opaque. */
	uint8 Alpha = 0;
};

/** What the last picture drew. */
struct FSceneRenderStats
{
	int32 Primitives = 0;
	int32 DrawCalls = 0;
	int64 Triangles = 0;
	/** Material looks worked out afresh for this frame (the others were kept from frames before). */
	int32 LooksBaked = 0;
	FIntPoint Size = FIntPoint(0, 0);
};

namespace UE::Engine::Rendering
{
	/** The world's picture, Size.X * Size.Y colours row by row from the top; false (nothing drawn) when the process cannot render. */
	ENGINE_API bool RenderWorld(const UWorld* World, const FSceneRenderParams& View, FIntPoint Size, TArray<FColor>& OutPixels);

	/** A picture of components outside any world (an asset's preview), lit by a fixed rig over a neutral background. */
	ENGINE_API bool RenderPreview(TConstArrayView<const UPrimitiveComponent*> Components, const FSceneRenderParams& View, FIntPoint Size, TArray<FColor>& OutPixels);

	/** Whether this process can render now: not a commandlet, not switched off by a test, and Mesa started. */
	ENGINE_API bool CanRenderNow();

	ENGINE_API FSceneRenderStats GetLastRenderStats();
}
