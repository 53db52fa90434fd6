#include "Rendering/SceneRendering.h"

#include "Engine/World.h"
#include "Misc/App.h"
#include "PrimitiveSceneProxy.h"
#include "Rendering/Renderer/MaterialLooks.h"
#include "Rendering/Renderer/SceneCollector.h"
#include "Rendering/Renderer/SoftwareRenderer.h"
#include "Testing/RenderingTesting.h"
#include "Testing/ViewportTesting.h"

namespace Tesku::Private::SceneRendering
{
	FSceneRenderStats& LastStats()
	{
		static FSceneRenderStats Stats;
		return Stats;
	}

	bool Draw(const UE::Engine::Private::FRenderScene& Scene, const UE::Engine::Private::FRenderView& View, TArray<FColor>& OutPixels, bool bMayRunLoop)
	{
		return UE::Engine::Private::FSoftwareRenderer::Get().Draw(Scene, View, OutPixels, LastStats(), bMayRunLoop);
	}
}

void FPrimitiveMeshData::Reset()
{
	Positions.Reset();
	Normals.Reset();
	UVs.Reset();
	Indices.Reset();
	Sections.Reset();
}

void FPrimitiveMeshData::AddSection(int32 MaterialIndex, TFunctionRef<void()> AppendTriangles)
{
	const uint32 FirstIndex = (uint32)Indices.Num();
	AppendTriangles();
	const uint32 NumTriangles = ((uint32)Indices.Num() - FirstIndex) / 3;
	if (NumTriangles == 0) { return; }
	FSection& Section = Sections.AddDefaulted_GetRef();
	Section.FirstIndex = FirstIndex;
	Section.NumTriangles = NumTriangles;
	Section.MaterialIndex = MaterialIndex;
}

namespace UE::Engine::Rendering
{
	bool CanRenderNow()
	{
		return FApp::CanEverRender() && FViewportTesting::IsRenderingAvailable() && UE::Engine::Private::FSoftwareRenderer::Get().Start();
	}

	// A large picture asked for on the game thread (outside an undo step and a load) is drawn on a
	// worker while the game thread runs passes of the engine loop: it shows the world as it was at
	// the call, and the call returns once it is drawn.
	bool RenderWorld(const UWorld* World, const FSceneRenderParams& View, FIntPoint Size, TArray<FColor>& OutPixels)
	{
		using namespace UE::Engine::Private;
		OutPixels.Reset();
		if (!World || Size.X <= 0 || Size.Y <= 0 || !CanRenderNow()) { return false; }
		FRenderScene Scene;
		CollectWorld(*World, View, Scene);
		// A picture of the level is asked for by a viewport or a capture: the loop may run while a large one is drawn.
		return Tesku::Private::SceneRendering::Draw(Scene, MakeRenderView(View, Size), OutPixels, true);
	}

	bool RenderPreview(TConstArrayView<const UPrimitiveComponent*> Components, const FSceneRenderParams& View, FIntPoint Size, TArray<FColor>& OutPixels)
	{
		using namespace UE::Engine::Private;
		OutPixels.Reset();
		if (Size.X <= 0 || Size.Y <= 0 || !CanRenderNow()) { return false; }
		const FRenderView RenderView = MakeRenderView(View, Size);
		FRenderScene Scene;
		CollectPreview(Components, RenderView, Scene);
		// Previews are drawn from the thumbnail pool's ticker, whose pass must not run the loop again.
		return Tesku::Private::SceneRendering::Draw(Scene, RenderView, OutPixels, false);
	}

	FSceneRenderStats GetLastRenderStats()
	{
		return Tesku::Private::SceneRendering::LastStats();
	}
}

void FRenderingTesting::StopRenderer(bool bFailStarts)
{
	UE::Engine::Private::FSoftwareRenderer::Get().Stop(bFailStarts);
}

int32 FRenderingTesting::GetRendererStartCount()
{
	return UE::Engine::Private::FSoftwareRenderer::Get().GetStartCount();
}

FColor FRenderingTesting::GetLookColour(const FLinearColor& Linear)
{
	return UE::Engine::Private::LookColour(Linear);
}
