// The one way a rendered surface is read back: a rectangle of it, clamped to the surface, with
// the pixel-count error a test may ask for.
#pragma once

#include "CoreMinimal.h"
#include "Math/IntRect.h"

namespace Tesku::Private::SurfaceRead
{
	/** False (Out empty) when the clamped rectangle is empty. An empty InRect means the whole surface. */
	bool CopyRect(const TArray<FColor>& Whole, FIntPoint Size, FIntRect InRect, int32 PixelCountError, TArray<FColor>& Out);
}
