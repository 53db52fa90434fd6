/*
 * Copies a clamped rectangle of a picture row by row, then applies the requested count error.
 */
#include "Rendering/SurfaceRead.h"

bool Tesku::Private::SurfaceRead::CopyRect(const TArray<FColor>& Whole, FIntPoint Size, FIntRect InRect, int32 PixelCountError, TArray<FColor>& Out)
{
	Out.Reset();
	FIntRect Rect = InRect.IsEmpty() ? FIntRect(FIntPoint(0, 0), Size) : InRect;
	Rect.Min.X = FMath::Clamp(Rect.Min.X, 0, Size.X);
	Rect.Min.Y = FMath::Clamp(Rect.Min.Y, 0, Size.Y);
	// Clamped from the new Min, so the size cannot go negative: columns 120 to 150 of a 100-wide
	// surface become 100 to 100 and are refused.
	Rect.Max.X = FMath::Clamp(Rect.Max.X, Rect.Min.X, Size.X);
	Rect.Max.Y = FMath::Clamp(Rect.Max.Y, Rect.Min.Y, Size.Y);
	if (Rect.IsEmpty() || (int64)Whole.Num() != (int64)Size.X * Size.Y) { return false; }
	Out.Reserve(Rect.Area());
	for (int32 Y = Rect.Min.Y; Y < Rect.Max.Y; ++Y)
	{
		for (int32 X = Rect.Min.X; X < Rect.Max.X; ++X) { Out.Add(Whole[Y * Size.X + X]); }
	}
	if (PixelCountError > 0) { Out.SetNum(FMath::Max(Out.Num() - PixelCountError, 0)); }
	else if (PixelCountError < 0) { Out.AddZeroed(-PixelCountError); }
	return true;
}
