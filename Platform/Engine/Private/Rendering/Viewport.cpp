/*
 * Reads a viewport by having its client draw the whole picture, then copying the wanted rectangle
 * out. Nothing is kept between reads, so each successful one draws again. FViewportTesting changes
 * the shared FKnobs that decide whether rendering is available and which reads fail.
 */
#include "UnrealClient.h"

#include "Rendering/SurfaceRead.h"
#include "Rendering/SceneRendering.h"
#include "Testing/ViewportTesting.h"

namespace Tesku::Private::Viewport
{
	struct FKnobs
	{
		bool bRenderingAvailable = true;
		int32 FailingReads = 0;
		int32 PixelCountError = 0;
	};

	FKnobs& Knobs()
	{
		static FKnobs Instance;
		return Instance;
	}
}

FViewport::FViewport(FViewportClient* InViewportClient, FIntPoint InSize) : ViewportClient(InViewportClient), Size(InSize)
{
}

bool FViewport::ReadPixels(TArray<FColor>& OutImageData, FReadSurfaceDataFlags, FIntRect InRect)
{
	using namespace Tesku::Private::Viewport;
	// Counted before any check, so refused reads count too.
	++ReadCount;
	OutImageData.Reset();
	if (!UE::Engine::Rendering::CanRenderNow() || !ViewportClient || Size.X <= 0 || Size.Y <= 0) { return false; }
	// A read that could not have been drawn anyway does not use up a forced failure.
	if (Knobs().FailingReads > 0)
	{
		--Knobs().FailingReads;
		return false;
	}
	TArray<FColor> Whole;
	// The count is checked because a client may return a picture of another size.
	if (!ViewportClient->RenderView(Size, Whole) || Whole.Num() != Size.X * Size.Y) { return false; }
	return Tesku::Private::SurfaceRead::CopyRect(Whole, Size, InRect, Knobs().PixelCountError, OutImageData);
}

void FViewport::Draw(bool)
{
	++DrawCount;
	if (ViewportClient) { ViewportClient->Draw(this, nullptr); }
}

void FViewport::Invalidate()
{
	++InvalidateCount;
}

void FViewport::InvalidateDisplay()
{
	// Shares its counter with Invalidate, so the two cannot be told apart.
	++InvalidateCount;
}

void FViewport::InvalidateHitProxy()
{
}

void FViewportTesting::SetRenderingAvailable(bool bAvailable)
{
	Tesku::Private::Viewport::Knobs().bRenderingAvailable = bAvailable;
}

// CanRenderNow asks this, so the switch also stops scene captures.
bool FViewportTesting::IsRenderingAvailable()
{
	return Tesku::Private::Viewport::Knobs().bRenderingAvailable;
}

void FViewportTesting::FailNextReads(int32 Count)
{
	Tesku::Private::Viewport::Knobs().FailingReads = FMath::Max(Count, 0);
}

void FViewportTesting::SetPixelCountError(int32 MissingPixels)
{
	Tesku::Private::Viewport::Knobs().PixelCountError = MissingPixels;
}

void FViewportTesting::Resize(FViewport& Viewport, FIntPoint Size)
{
	Viewport.SetInitialSize(Size);
}

void FViewportTesting::SetMousePos(FViewport& Viewport, FIntPoint Position)
{
	Viewport.MousePos = Position;
}

void FViewportTesting::Reset()
{
	// Leaves the counters of existing viewports alone.
	Tesku::Private::Viewport::Knobs() = Tesku::Private::Viewport::FKnobs();
}
