// Knobs of the renderer for tests and benchmarks: stop Mesa and start it again (or make its starts
// fail, as on a machine without it), count its starts, and choose which pictures are drawn on a
// worker while the game thread runs the loop.
#pragma once

#include "CoreMinimal.h"
#include "Templates/Function.h"

class ENGINE_API FRenderingTesting
{
public:
	/** Stops Mesa and drops every copy of meshes and looks; the next picture starts it again. With bFailStarts, every start until the next call looks for Mesa's library under a name no machine has, and fails as where Mesa is not installed. */
	static void StopRenderer(bool bFailStarts = false);
	/** Mesa's successful starts in this process. */
	static int32 GetRendererStartCount();
	/** The bytes a baked colour look holds for a linear colour (alpha 255). */
	static FColor GetLookColour(const FLinearColor& Linear);

	/** Pictures that cost at least this much (triangles plus a quarter of the pixels) are drawn on a worker while the game thread runs the loop; negative: none is. */
	static void SetLoopRunsDuringDrawFrom(int64 Cost);
	/** The size the renderer starts with. */
	static int64 GetDefaultLoopRunsDuringDrawFrom();
	/** Pictures drawn on a worker in this process. */
	static int32 GetFramesDrawnWhileLoopRan();
	/** Called on the worker before it draws (empty: nothing), so that a test can change the world after the hand-over. */
	static void SetBeforeWorkerDraws(TFunction<void()> Hook);
};
