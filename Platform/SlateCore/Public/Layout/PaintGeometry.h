// FPaintGeometry: where a draw element goes: its local size and the accumulated transform that
// takes its local space to desktop pixels.
#pragma once

#include "CoreMinimal.h"
#include "Rendering/SlateLayoutTransform.h"
#include "Rendering/SlateRenderTransform.h"

struct FPaintGeometry
{
	/** Top-left corner in desktop pixels. */
	FVector2D DrawPosition = FVector2D(0.0, 0.0);
	/** Size in desktop pixels. */
	FVector2D DrawSize = FVector2D(0.0, 0.0);
	/** Desktop pixels per local unit. */
	float DrawScale = 1.0f;

	FPaintGeometry() = default;
	FPaintGeometry(const FSlateLayoutTransform& InAccumulatedLayoutTransform, const FVector2D& InLocalSize)
		: DrawPosition(InAccumulatedLayoutTransform.GetTranslation()), DrawSize(InLocalSize * (double)InAccumulatedLayoutTransform.GetScale()),
		  DrawScale(InAccumulatedLayoutTransform.GetScale()), LocalSize(InLocalSize)
	{
	}

	const FVector2D& GetLocalSize() const { return LocalSize; }
	FSlateLayoutTransform GetAccumulatedLayoutTransform() const { return FSlateLayoutTransform(DrawScale, DrawPosition); }
	FSlateRenderTransform GetAccumulatedRenderTransform() const { return FSlateRenderTransform(DrawScale, DrawPosition); }
	/** A point of the element's local space in desktop pixels. */
	FVector2D LocalToAbsolute(const FVector2D& Local) const { return DrawPosition + Local * (double)DrawScale; }

private:
	FVector2D LocalSize = FVector2D(0.0, 0.0);
};
