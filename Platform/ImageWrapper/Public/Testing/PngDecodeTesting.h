// Test access to the PNG reader's own path for plain 8-bit images: turned off, every PNG reads
// through libpng, whose result the own path must match byte for byte.
#pragma once

#include "CoreMinimal.h"

namespace UE::Testing
{
	/** On by default. */
	IMAGEWRAPPER_API void SetPlainPngDecodeEnabled(bool bEnabled);
	/** How many PNGs were read without libpng since the process began. */
	IMAGEWRAPPER_API int32 PlainPngDecodes();
}
