// Test access to the system image decoder: how often it was tried since the last reset, and a
// picture it can be told to give as if the system had decoded the bytes.
#pragma once

#include "CoreMinimal.h"

namespace UE::Testing
{
	IMAGEWRAPPER_API int32 SystemImageDecodeAttempts();
	/** Also makes the decoder fail again. */
	IMAGEWRAPPER_API void ResetSystemImageDecodeAttempts();
	/** Every later decode succeeds with a Width by Height picture of the colour (B, G, R, A rows). */
	IMAGEWRAPPER_API void SucceedSystemImageDecodes(int32 Width, int32 Height, FColor Colour);
}
