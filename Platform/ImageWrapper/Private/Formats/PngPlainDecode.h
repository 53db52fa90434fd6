// The PNGs textures nearly always are (8 bits a channel, grey, grey and alpha, RGB or RGBA, not
// interlaced, no palette or transparency chunk) read without libpng: its row filters go a byte at a
// time, and undoing them a pixel at a time in vector registers is several times faster.
#pragma once

#include "CoreMinimal.h"

namespace UE::ImageWrapper::Private
{
	/**
	 * Fills Target with the Height rows of the file's Width pixels, as grey (bGrayOut, only from a grey
	 * file) or as BGRA (alpha 255 where the file has none), exactly as libpng would give them. False
	 * when the file is of any other kind or anything in it is not perfectly well-formed: the caller then
	 * reads it with libpng, which decides what a damaged file gives, and Target holds nothing useful.
	 */
	bool DecodePlainPng(const uint8* Data, int64 Size, int32 Width, int32 Height, bool bGrayOut, uint8* Target);

	/** Whether the wrapper tries DecodePlainPng first (tests and benchmarks compare it with libpng). */
	bool IsPlainPngDecodeEnabled();
}
