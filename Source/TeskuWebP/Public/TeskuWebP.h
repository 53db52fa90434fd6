// TeskuWebP: the WebP decoder the editor reads thumbnails with, a thin face over libwebp.
#pragma once

#include "CoreMinimal.h"

namespace TeskuWebP
{
	/** True with the picture's size when the bytes start a WebP file libwebp can read. */
	TESKUWEBP_API bool GetInfo(const uint8* Data, int64 Size, int32& OutWidth, int32& OutHeight);
	/** Decodes into Out (rows of Stride bytes, B, G, R, A); false when the bytes or the room do not fit. */
	TESKUWEBP_API bool DecodeBGRAInto(const uint8* Data, int64 Size, uint8* Out, int64 OutSize, int32 Stride);
	/** The decoder's version: major, minor and revision a byte each (0x010600 for 1.6.0). */
	TESKUWEBP_API int32 DecoderVersion();
}
