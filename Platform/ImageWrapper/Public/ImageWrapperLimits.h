// The caps on what the image wrappers accept: a compressed image over MaxCompressedImageBytes, a
// side over MaxImageDimension or more than MaxImagePixels pixels is refused before decoding.
#pragma once

#include "CoreMinimal.h"

namespace UE::ImageWrapper
{
	/** 512 MiB of compressed bytes. */
	inline constexpr int64 MaxCompressedImageBytes = 512ll * 1024 * 1024;
	/** The longest side of any texture the engine makes. */
	inline constexpr int32 MaxImageDimension = 16384;
	/** 8192 x 8192: at 16 bits per channel, 512 MiB of decoded pixels. */
	inline constexpr int64 MaxImagePixels = 8192ll * 8192;
}
