// Pictures that tests make, written as PNG files into the tests' picture folder (SnapshotFolder.h),
// so a person can look at what the renderer drew. For test binaries that link Engine.
#pragma once

#include "CoreMinimal.h"
#include "ImageUtils.h"
#include "Misc/FileHelper.h"
#include "SnapshotFolder.h"

/** Writes the picture (Size.X * Size.Y colours, rows from the top) as <Name>.png, opaque; nothing when the variable is not set. */
inline void SaveRenderSnapshot(const FString& Name, const TArray<FColor>& Pixels, FIntPoint Size)
{
	if (TeskuSnapshots::Folder().IsEmpty() || Size.X <= 0 || Pixels.Num() != Size.X * Size.Y) { return; }
	TArray<FColor> Opaque = Pixels;
	for (FColor& Pixel : Opaque) { Pixel.A = 255; }
	TArray<uint8> Png;
	FImageUtils::PNGCompressImageArray(Size.X, Size.Y, Opaque, Png);
	FFileHelper::SaveArrayToFile(Png, *TeskuSnapshots::PathFor(Name + TEXT(".png")));
}
