// The operating system's own image decoder, which the editor tries last for a picture its own
// decoders refuse (Windows Imaging Component on Windows). This platform offers none the editor
// may use, so every decode fails; tests read how often it was tried.
#pragma once

#include "CoreMinimal.h"

namespace UE::ImageWrapper
{
	/** True with the size and B, G, R, A rows when the system decoded the bytes; never here. */
	IMAGEWRAPPER_API bool DecodeWithSystemCodec(const void* Data, int64 Size, int32& OutWidth, int32& OutHeight, TArray<uint8>& OutBGRA);
}
