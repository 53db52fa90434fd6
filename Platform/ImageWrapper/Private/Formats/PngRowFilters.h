// Undoing PNG's row filters for 8-bit pixels of one to four bytes, and widening the rows to the
// layout the image wrapper gives. The filters that look left chain pixel to pixel, so each pixel's
// bytes are done together in a vector register rather than a byte at a time.
#pragma once

#include "CoreMinimal.h"

namespace UE::ImageWrapper::Private
{
	/** Undoes one row's filter in place, Prior being the row above as it decoded (zeros above the first); false for a filter PNG does not have. */
	bool UnfilterPngRow(uint8 Filter, int32 PixelBytes, uint8* Row, const uint8* Prior, int64 RowBytes);

	/** One decoded row of Width pixels (grey, grey and alpha, RGB or RGBA by PixelBytes) as grey (only from grey) or as BGRA, opaque where the row has no alpha. */
	void PngRowToWrapperLayout(const uint8* Row, int32 PixelBytes, bool bGrayOut, int32 Width, uint8* Out);
}
