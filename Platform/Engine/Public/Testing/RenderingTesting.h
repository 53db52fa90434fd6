// Knobs of the renderer for tests and benchmarks: stop Mesa and start it again (or make its starts
// fail, as on a machine without it), and count its starts.
#pragma once

#include "CoreMinimal.h"

class ENGINE_API FRenderingTesting
{
public:
	/** Stops Mesa and drops every copy of meshes and looks; the next picture starts it again. With bFailStarts, every start until the next call looks for Mesa's library under a name no machine has, and fails as where Mesa is not installed. */
	static void StopRenderer(bool bFailStarts = false);
	/** Mesa's successful starts in this process. */
	static int32 GetRendererStartCount();
	/** The bytes a baked colour look holds for a linear colour (alpha 255). */
	static FColor GetLookColour(const FLinearColor& Linear);
};
