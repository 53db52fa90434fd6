// FJpegImageWrapper: JPEG files through libjpeg-turbo, colour (to BGRA) or greyscale; warnings about
// damaged data fail the decode rather than give a half-grey picture.
#pragma once

#include "ImageWrapperBase.h"

class FJpegImageWrapper final : public FImageWrapperBase
{
protected:
	bool LoadHeader() override;
	bool Decode() override;
	bool Compress(int32 Quality, TArray<uint8>& OutData) override;
	bool CanCompress(ERGBFormat InFormat, int32 InBitDepth) const override;
};
