// Pictures that tests make, written as PNG files under the folder TESKU_SNAPSHOT_DIR names (when
// it is set), so a person can look at what the renderer drew. For test binaries that link Engine.
#pragma once

#include "CoreMinimal.h"
#include "HAL/PlatformMisc.h"
#include "ImageUtils.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"

/** Writes the picture (Size.X * Size.Y colours, rows from the top) as <Name>.png, opaque; nothing when the variable is not set. */
inline void SaveRenderSnapshot(const FString& Name, const TArray<FColor>& Pixels, FIntPoint Size)
{
	const FString Folder = FPlatformMisc::GetEnvironmentVariable(TEXT("TESKU_SNAPSHOT_DIR"));
	if (Folder.IsEmpty() || Size.X <= 0 || Pixels.Num() != Size.X * Size.Y) { return; }
	TArray<FColor> Opaque = Pixels;
	for (FColor& Pixel : Opaque) { Pixel.A = 255; }
	TArray<uint8> Png;
	FImageUtils::PNGCompressImageArray(Size.X, Size.Y, Opaque, Png);
	FFileHelper::SaveArrayToFile(Png, *FPaths::Combine(Folder, Name + TEXT(".png")));
}
