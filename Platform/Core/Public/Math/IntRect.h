// FIntRect: a rectangle of whole pixels, Min inclusive and Max exclusive.
#pragma once

#include "CoreTypes.h"
#include "Math/IntPoint.h"

// Stores two pixel corners and derives sizes by plain subtraction: (2,3) to (5,7) is 3 by 4, area
// 12.
struct FIntRect
{
	FIntPoint Min;
	FIntPoint Max;

	FIntRect() = default;
	FIntRect(int32 X0, int32 Y0, int32 X1, int32 Y1) : Min(X0, Y0), Max(X1, Y1) {}
	FIntRect(const FIntPoint& InMin, const FIntPoint& InMax) : Min(InMin), Max(InMax) {}

	int32 Width() const { return Max.X - Min.X; }
	int32 Height() const { return Max.Y - Min.Y; }
	int32 Area() const { return Width() * Height(); }
	// Corners reversed on either axis count as empty, so test this rather than the sign of Area.
	bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }
	FIntPoint Size() const { return FIntPoint(Width(), Height()); }

	bool operator==(const FIntRect& Other) const { return Min == Other.Min && Max == Other.Max; }
	bool operator!=(const FIntRect& Other) const { return !(*this == Other); }
};
