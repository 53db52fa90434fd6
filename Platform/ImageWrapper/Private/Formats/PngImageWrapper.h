// FPngImageWrapper: PNG files through libpng: 1 to 16-bit grey, colour, palette and alpha, interlaced or not;
// plain 8-bit grey and colour images read without it when nothing in them needs its judgement.
#pragma once

#include "ImageWrapperBase.h"

class FPngImageWrapper final : public FImageWrapperBase
{
protected:
	bool LoadHeader() override;
	bool Decode() override;
	bool Compress(int32 Quality, TArray<uint8>& OutData) override;
	bool CanCompress(ERGBFormat InFormat, int32 InBitDepth) const override;
	bool CompressesRepeatedRows() const override { return true; }

private:
	/** What libpng reports before any transform. */
	int32 ColorType = 0;
	int32 FileBitDepth = 0;
	bool bHasTransparency = false;
};
