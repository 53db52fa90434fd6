// A PNG whose rows are all the same row (a solid image, a vertical stripe pattern): written from
// that one row, so the cost follows the width and not the whole image.
#pragma once

#include "CoreMinimal.h"
#include "IImageWrapper.h"

namespace UE::ImageWrapper::Private
{
	/**
	 * Appends the PNG of Height copies of Row (Width pixels in memory order: BGRA, RGBA or Gray,
	 * 8 bits, or 16 bits little-endian) at the zlib level; on failure OutError says why.
	 */
	bool WriteRepeatedRowPng(const uint8* Row, int32 Width, int32 Height, ERGBFormat Format, int32 BitDepth, int32 Level, TArray<uint8>& OutData, FString& OutError);
}
