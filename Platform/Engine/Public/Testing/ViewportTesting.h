// Knobs of the viewports for tests: switch rendering off, fail reads, make a read give the wrong
// number of pixels, and resize a viewport.
#pragma once

#include "CoreMinimal.h"

class FViewport;

class ENGINE_API FViewportTesting
{
public:
	/** Off: every read fails, as in a process without a renderer. */
	static void SetRenderingAvailable(bool bAvailable);
	static bool IsRenderingAvailable();
	/** The next Count reads fail. */
	static void FailNextReads(int32 Count);
	/** Reads succeed but give this many pixels fewer (more when negative) than asked for. */
	static void SetPixelCountError(int32 MissingPixels);
	static void Resize(FViewport& Viewport, FIntPoint Size);
	/** Moves the mouse to the pixel of the viewport ((-1, -1): away from it). */
	static void SetMousePos(FViewport& Viewport, FIntPoint Position);
	/** Back to rendering with no failures. */
	static void Reset();
};
