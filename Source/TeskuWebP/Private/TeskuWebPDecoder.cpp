/*
 * Puts libwebp's decode calls behind Unreal types and answers false for null pointers and sizes of
 * zero or less before libwebp is called.
 */
#include "TeskuWebP.h"

#include <webp/decode.h>

bool TeskuWebP::GetInfo(const uint8* Data, int64 Size, int32& OutWidth, int32& OutHeight)
{
	OutWidth = 0;
	OutHeight = 0;
	if (!Data || Size <= 0) { return false; }
	int Width = 0;
	int Height = 0;
	// libwebp reads just the header here, so no pixels are decoded.
	if (!WebPGetInfo(Data, (size_t)Size, &Width, &Height)) { return false; }
	OutWidth = Width;
	OutHeight = Height;
	return true;
}

bool TeskuWebP::DecodeBGRAInto(const uint8* Data, int64 Size, uint8* Out, int64 OutSize, int32 Stride)
{
	if (!Data || Size <= 0 || !Out || OutSize <= 0 || Stride <= 0) { return false; }
	return WebPDecodeBGRAInto(Data, (size_t)Size, Out, (size_t)OutSize, Stride) != nullptr;
}

int32 TeskuWebP::DecoderVersion()
{
	return WebPGetDecoderVersion();
}
