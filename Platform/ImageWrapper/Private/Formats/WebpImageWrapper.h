// FWebpImageWrapper: WebP files through libwebp, decoded to BGRA; written lossy, or lossless when asked for no compression.
#pragma once

#include "ImageWrapperBase.h"

class FWebpImageWrapper final : public FImageWrapperBase
{
protected:
	bool LoadHeader() override;
	bool Decode() override;
	bool Compress(int32 Quality, TArray<uint8>& OutData) override;
	bool CanCompress(ERGBFormat InFormat, int32 InBitDepth) const override;
};
