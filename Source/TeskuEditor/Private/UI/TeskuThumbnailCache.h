// FTeskuThumbnailCache: decoding of local picture files into 8-bit BGRA pixels, for the framing of
// scene crops and, later, the library's thumbnails.
#pragma once

#include "CoreMinimal.h"

class FTeskuThumbnailCache
{
public:
	/** Sides outside 1 to this many pixels are refused. */
	static constexpr int32 MaxSide = 16384;

	/** The decoded size a request for that many pixels is served from: a preview larger than a
	 *  library tile gets a sharper picture without one decode per size. */
	static constexpr int32 SizeBucket(int32 Pixels) { return Pixels <= 128 ? 128 : (Pixels <= 256 ? 256 : 512); }

	/** True with the size and row-major BGRA pixels (top row first); false when the file is missing,
	 *  not a PNG, JPEG, TGA or WebP picture, damaged, or over the image wrapper's byte or pixel caps. */
	static bool DecodeFile(const FString& Path, int32& OutWidth, int32& OutHeight, TArray<FColor>& OutPixels);
};
