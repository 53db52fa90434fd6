// FGeometry: where a widget was arranged: its size in Slate units, and its position and scale in
// desktop pixels.
#pragma once

#include "CoreMinimal.h"
#include "Layout/PaintGeometry.h"
#include "Layout/SlateRect.h"
#include "Rendering/SlateLayoutTransform.h"
#include "Rendering/SlateRenderTransform.h"

struct FGeometry
{
	/** Size in the widget's own (Slate) units. */
	FVector2D LocalSize = FVector2D(0.0, 0.0);
	/** Top-left corner in desktop pixels. */
	FVector2D AbsolutePosition = FVector2D(0.0, 0.0);
	/** Desktop pixels per Slate unit (the window's DPI scale). */
	float Scale = 1.0f;

	FGeometry() = default;
	FGeometry(const FVector2D& InLocalSize, const FVector2D& InAbsolutePosition, float InScale)
		: LocalSize(InLocalSize), AbsolutePosition(InAbsolutePosition), Scale(InScale)
	{
	}

	const FVector2D& GetLocalSize() const { return LocalSize; }
	FVector2D GetAbsoluteSize() const { return LocalSize * Scale; }
	const FVector2D& GetAbsolutePosition() const { return AbsolutePosition; }
	float GetAccumulatedLayoutTransformScale() const { return Scale; }
	FSlateRect GetLayoutBoundingRect() const { return FSlateRect(AbsolutePosition, AbsolutePosition + GetAbsoluteSize()); }
	/** Local space to desktop pixels; widgets carry no render transform of their own, so this is the layout's. */
	FSlateLayoutTransform GetAccumulatedLayoutTransform() const { return FSlateLayoutTransform(Scale, AbsolutePosition); }
	FSlateRenderTransform GetAccumulatedRenderTransform() const { return FSlateRenderTransform(Scale, AbsolutePosition); }
	/** A desktop point in local space: the inverse of the accumulated render transform (divided, so exact). */
	FVector2D AbsoluteToLocal(const FVector2D& Absolute) const { return (Absolute - AbsolutePosition) / Scale; }
	FVector2D LocalToAbsolute(const FVector2D& Local) const { return AbsolutePosition + Local * Scale; }

	/** Where to draw the whole widget. */
	FPaintGeometry ToPaintGeometry() const { return FPaintGeometry(GetAccumulatedLayoutTransform(), LocalSize); }
	/** Where to draw an element of the given local size, placed inside the widget by the layout transform. */
	FPaintGeometry ToPaintGeometry(const FVector2D& InLocalSize, const FSlateLayoutTransform& InLayoutTransform) const
	{
		return FPaintGeometry(InLayoutTransform.Concatenate(GetAccumulatedLayoutTransform()), InLocalSize);
	}
	bool IsUnderLocation(const FVector2D& Absolute) const { return GetLayoutBoundingRect().ContainsPoint(Absolute); }

	/** A child placed at Offset (Slate units) in this geometry with the given size. */
	FGeometry MakeChild(const FVector2D& ChildSize, const FVector2D& Offset) const
	{
		return FGeometry(ChildSize, AbsolutePosition + Offset * Scale, Scale);
	}

	bool operator==(const FGeometry& Other) const { return LocalSize == Other.LocalSize && AbsolutePosition == Other.AbsolutePosition && Scale == Other.Scale; }
};
