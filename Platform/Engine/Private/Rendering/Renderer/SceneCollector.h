// Gathers a frame on the game thread: the view from the caller's parameters, the primitives a world
// shows (or a preview's components) with their proxies, and the lights and sky that light them.
#pragma once

#include "Containers/ArrayView.h"
#include "CoreMinimal.h"
#include "Rendering/Renderer/RenderScene.h"

struct FSceneRenderParams;
class UPrimitiveComponent;
class UWorld;

namespace UE::Engine::Private
{
	FRenderView MakeRenderView(const FSceneRenderParams& Params, FIntPoint Size);

	/** The world's visible primitives, lights and sky as the view's parameters select them. */
	void CollectWorld(const UWorld& World, const FSceneRenderParams& Params, FRenderScene& Out);

	/** The components at their own transforms, lit by the preview rig (a key light from the upper side of the view, sky and ground light). */
	void CollectPreview(TConstArrayView<const UPrimitiveComponent*> Components, const FRenderView& View, FRenderScene& Out);

	/** The scale that brings the light the scene's subject receives to 1, as the engine's eye adaptation does; 1 for a scene without light. */
	double ComputeExposure(const FRenderScene& Scene, const FRenderView& View);
}
