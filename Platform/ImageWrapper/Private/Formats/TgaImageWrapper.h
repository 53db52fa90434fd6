// FTgaImageWrapper: TGA files read by our own code: true-colour (15, 16, 24, 32 bits), greyscale
// (8 bits, or 16 with alpha) and colour-mapped images, plain or run-length encoded, any origin;
// written as plain 32-bit BGRA with the origin at the top left.
#pragma once

#include "ImageWrapperBase.h"

class FTgaImageWrapper final : public FImageWrapperBase
{
public:
	/** Whether the bytes start with a TGA header that makes sense (the format has no signature). */
	static bool IsPlausibleHeader(const uint8* Bytes, int64 Size);

protected:
	bool LoadHeader() override;
	bool Decode() override;
	bool Compress(int32 Quality, TArray<uint8>& OutData) override;
	bool CanCompress(ERGBFormat InFormat, int32 InBitDepth) const override;
};
