// One pixel of any raw format read as linear colour and written back, shared by the image's
// conversions and its resize.
#pragma once

#include "ImageCore.h"

namespace UE::ImageCore::Private
{
	/** An 8-bit stored value as linear colour in the given gamma. */
	float Decode8(uint8 Value, EGammaSpace Gamma);
	/** Linear colour (clamped to 0..1) as an 8-bit stored value in the given gamma. */
	uint8 Encode8(float Value, EGammaSpace Gamma);
	FLinearColor ReadPixel(const uint8* Pixel, ERawImageFormat::Type Format, EGammaSpace Gamma);
	void WritePixel(uint8* Pixel, ERawImageFormat::Type Format, EGammaSpace Gamma, const FLinearColor& Color);
	/** The gamma a format really stores: only the 8-bit formats keep one. */
	EGammaSpace EffectiveGamma(ERawImageFormat::Type Format, EGammaSpace Gamma);
}
