// The image operations that work on views, so callers keep their pixels where they are.
#pragma once

#include "ImageCore.h"

namespace FImageCore
{
	/** Scales each slice of the source into the destination's size and format: the area average
	 *  (partial pixels weighted) when neither side grows, else bilinear between pixel centres.
	 *  Works a row at a time, so no full-size copy of either image is made. Views of different
	 *  slice counts, or with no pixels, leave the destination as it is. */
	IMAGECORE_API void ResizeImage(const FImageView& Source, const FImageView& Dest);
}
