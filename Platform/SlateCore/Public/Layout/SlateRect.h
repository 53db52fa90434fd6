// FSlateRect: an axis-aligned rectangle by its edges (left, top, right, bottom).
#pragma once

#include "CoreMinimal.h"

// Stores float edges and derives size, centre and area from them on each call. The constructors do
// not sort the edges, so callers must pass left before right and top before bottom. Intersecting
// relies on that order to recognise rectangles that do not meet.
struct FSlateRect
{
	float Left = -1.0f;
	float Top = -1.0f;
	float Right = -1.0f;
	float Bottom = -1.0f;

	FSlateRect() = default;
	FSlateRect(float InLeft, float InTop, float InRight, float InBottom) : Left(InLeft), Top(InTop), Right(InRight), Bottom(InBottom) {}
	FSlateRect(const FVector2D& TopLeft, const FVector2D& BottomRight)
		: Left((float)TopLeft.X), Top((float)TopLeft.Y), Right((float)BottomRight.X), Bottom((float)BottomRight.Y)
	{
	}

	FVector2D GetTopLeft() const { return FVector2D(Left, Top); }
	FVector2D GetBottomRight() const { return FVector2D(Right, Bottom); }
	FVector2D GetSize() const { return FVector2D(Right - Left, Bottom - Top); }
	FVector2D GetCenter() const { return FVector2D((Left + Right) * 0.5f, (Top + Bottom) * 0.5f); }
	float GetArea() const { return (Right - Left) * (Bottom - Top); }
	// Inclusive on all four edges, so a point on the border shared by two neighbours is inside
	// both.
	bool ContainsPoint(const FVector2D& Point) const { return Point.X >= Left && Point.X <= Right && Point.Y >= Top && Point.Y <= Bottom; }

	/** The common part of two rectangles, and whether they overlap (touching edges count). */
	FSlateRect IntersectionWith(const FSlateRect& Other, bool& bOutOverlapping) const
	{
		// Spans 0 to 10 and 6 to 20 give 6 to 10; spans 0 to 10 and 12 to 20 give 12 to 10, an
		// inverted result the next line detects.
		const FSlateRect Out(FMath::Max(Left, Other.Left), FMath::Max(Top, Other.Top), FMath::Min(Right, Other.Right), FMath::Min(Bottom, Other.Bottom));
		bOutOverlapping = Out.Left <= Out.Right && Out.Top <= Out.Bottom;
		// A miss gives zeros, not the default -1 edges; only the flag tells it from a real empty
		// overlap at the origin.
		return bOutOverlapping ? Out : FSlateRect(0.0f, 0.0f, 0.0f, 0.0f);
	}
	FSlateRect IntersectionWith(const FSlateRect& Other) const
	{
		bool bOverlapping = false;
		return IntersectionWith(Other, bOverlapping);
	}

	bool operator==(const FSlateRect& Other) const { return Left == Other.Left && Top == Other.Top && Right == Other.Right && Bottom == Other.Bottom; }
	bool operator!=(const FSlateRect& Other) const { return !(*this == Other); }
};
