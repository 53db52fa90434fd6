/*
 * Converts images between pixel formats and gamma spaces, with a linear FLinearColor as the middle
 * step: ReadPixel decodes one stored pixel and WritePixel encodes it for the target. FImage's
 * copying and single-pixel methods are built on this pair, while resizing is handed to
 * FImageCore::ResizeImage. Gamma matters only for G8 and BGRA8; EffectiveGamma turns it into
 * Linear for other formats. ReadPixel and WritePixel check no bounds, so the caller must pass a
 * pointer to a whole pixel.
 */
#include "ImageCore.h"

#include "ImageCoreUtils.h"
#include "ImagePixelCodec.h"

#include <cmath>
#include <cstring>

namespace ERawImageFormat
{
	int64 GetBytesPerPixel(Type Format)
	{
		switch (Format)
		{
		case G8: return 1;
		case BGRA8: return 4;
		case BGRE8: return 4;
		case RGBA16: return 8;
		case RGBA16F: return 8;
		case RGBA32F: return 16;
		case G16: return 2;
		case R16F: return 2;
		case R32F: return 4;
		// An unknown format has size 0, so code that divides by the size must guard against it, as
		// CopyTo does.
		default: return 0;
		}
	}

	bool GetFormatNeedsGammaSpace(Type Format) { return Format == G8 || Format == BGRA8; }

	const TCHAR* GetName(Type Format)
	{
		switch (Format)
		{
		case G8: return TEXT("G8");
		case BGRA8: return TEXT("BGRA8");
		case BGRE8: return TEXT("BGRE8");
		case RGBA16: return TEXT("RGBA16");
		case RGBA16F: return TEXT("RGBA16F");
		case RGBA32F: return TEXT("RGBA32F");
		case G16: return TEXT("G16");
		case R16F: return TEXT("R16F");
		case R32F: return TEXT("R32F");
		default: return TEXT("Invalid");
		}
	}
}

namespace UE::ImageCore
{
	uint16 FloatToHalf(float Value)
	{
		uint32 Bits;
		std::memcpy(&Bits, &Value, 4);
		const uint32 Sign = (Bits >> 16) & 0x8000u;
		// Moves the exponent from the float bias 127 to the half bias 15: 1.0 gets 15 here and
		// ends as 0x3C00.
		const int32 Exponent = (int32)((Bits >> 23) & 0xFF) - 127 + 15;
		uint32 Mantissa = Bits & 0x7FFFFFu;
		// A NaN gets a mantissa bit set, or it would turn into infinity once its payload is
		// dropped.
		if (((Bits >> 23) & 0xFF) == 0xFF) { return (uint16)(Sign | 0x7C00u | (Mantissa ? 0x200u : 0u)); }
		if (Exponent >= 31) { return (uint16)(Sign | 0x7C00u); }
		if (Exponent <= 0)
		{
			// Below 2^-25 a value is nearer to zero than to the smallest half, 2^-24, so only the
			// sign is left.
			if (Exponent < -10) { return (uint16)Sign; }
			// Subnormal halves have no implied leading 1, so it is made explicit and shifted into
			// place: 2^-24 has Exponent -9, shift 23 and result 1.
			Mantissa |= 0x800000u;
			const uint32 Shift = (uint32)(14 - Exponent);
			uint32 HalfMantissa = Mantissa >> Shift;
			// Round half to even.
			const uint32 Rest = Mantissa & ((1u << Shift) - 1u);
			const uint32 Half = 1u << (Shift - 1u);
			if (Rest > Half || (Rest == Half && (HalfMantissa & 1u))) { ++HalfMantissa; }
			return (uint16)(Sign | HalfMantissa);
		}
		uint32 Half = Sign | ((uint32)Exponent << 10) | (Mantissa >> 13);
		const uint32 Rest = Mantissa & 0x1FFFu;
		// Ties go to the even value. A carry out of the mantissa runs into the exponent as it
		// should: 65520 starts as 0x7BFF and becomes 0x7C00, infinity.
		if (Rest > 0x1000u || (Rest == 0x1000u && (Half & 1u))) { ++Half; }
		return (uint16)Half;
	}

	float HalfToFloat(uint16 Half)
	{
		const uint32 Sign = ((uint32)Half & 0x8000u) << 16;
		const uint32 Exponent = ((uint32)Half >> 10) & 0x1Fu;
		uint32 Mantissa = (uint32)Half & 0x3FFu;
		uint32 Bits;
		if (Exponent == 0)
		{
			if (Mantissa == 0) { Bits = Sign; }
			else
			{
				// Shifts a subnormal up until its leading 1 appears. Mantissa 1 takes ten shifts,
				// E ends at 9 and the float exponent is 103, which is 2^-24.
				int32 E = -1;
				do { ++E; Mantissa <<= 1; } while ((Mantissa & 0x400u) == 0);
				Bits = Sign | ((uint32)(127 - 15 - E) << 23) | ((Mantissa & 0x3FFu) << 13);
			}
		}
		else if (Exponent == 31) { Bits = Sign | 0x7F800000u | (Mantissa << 13); }
		else { Bits = Sign | ((Exponent + 127 - 15) << 23) | (Mantissa << 13); }
		float Value;
		std::memcpy(&Value, &Bits, 4);
		return Value;
	}
}

namespace UE::ImageCore::Private
{
	float Decode8(uint8 Value, EGammaSpace Gamma)
	{
		switch (Gamma)
		{
		case EGammaSpace::sRGB: return FLinearColor::sRGBToLinearTable[Value];
		case EGammaSpace::Pow22: return std::pow(Value / 255.0f, 2.2f);
		default: return Value / 255.0f;
		}
	}

	uint8 Encode8(float Value, EGammaSpace Gamma)
	{
		Value = FMath::Clamp(Value, 0.0f, 1.0f);
		// Linear 0.5 becomes about 0.735 in sRGB and is stored as 188.
		if (Gamma == EGammaSpace::sRGB) { Value = Value <= 0.0031308f ? Value * 12.92f : std::pow(Value, 1.0f / 2.4f) * 1.055f - 0.055f; }
		else if (Gamma == EGammaSpace::Pow22) { Value = std::pow(Value, 1.0f / 2.2f); }
		return (uint8)FMath::Clamp(FMath::RoundToInt(Value * 255.0f), 0, 255);
	}

	uint16 Encode16(float Value) { return (uint16)FMath::Clamp(FMath::RoundToInt(FMath::Clamp(Value, 0.0f, 1.0f) * 65535.0f), 0, 65535); }

	FLinearColor ReadPixel(const uint8* Pixel, ERawImageFormat::Type Format, EGammaSpace Gamma)
	{
		switch (Format)
		{
		case ERawImageFormat::G8: { const float V = Decode8(Pixel[0], Gamma); return FLinearColor(V, V, V, 1.0f); }
		case ERawImageFormat::BGRA8: return FLinearColor(Decode8(Pixel[2], Gamma), Decode8(Pixel[1], Gamma), Decode8(Pixel[0], Gamma), Pixel[3] / 255.0f);
		case ERawImageFormat::BGRE8:
		{
			if (Pixel[3] == 0) { return FLinearColor(0, 0, 0, 1); }
			const float Scale = std::ldexp(1.0f / 255.0f, (int32)Pixel[3] - 128);
			return FLinearColor(Pixel[2] * Scale, Pixel[1] * Scale, Pixel[0] * Scale, 1.0f);
		}
		case ERawImageFormat::RGBA16:
		{
			uint16 C[4];
			std::memcpy(C, Pixel, 8);
			return FLinearColor(C[0] / 65535.0f, C[1] / 65535.0f, C[2] / 65535.0f, C[3] / 65535.0f);
		}
		case ERawImageFormat::RGBA16F:
		{
			uint16 C[4];
			std::memcpy(C, Pixel, 8);
			return FLinearColor(UE::ImageCore::HalfToFloat(C[0]), UE::ImageCore::HalfToFloat(C[1]), UE::ImageCore::HalfToFloat(C[2]), UE::ImageCore::HalfToFloat(C[3]));
		}
		case ERawImageFormat::RGBA32F: { FLinearColor Color; std::memcpy(&Color, Pixel, 16); return Color; }
		case ERawImageFormat::G16: { uint16 C; std::memcpy(&C, Pixel, 2); const float V = C / 65535.0f; return FLinearColor(V, V, V, 1.0f); }
		// The single-channel float formats fill red only, unlike G8 and G16, which spread their
		// value over all three colours.
		case ERawImageFormat::R16F: { uint16 C; std::memcpy(&C, Pixel, 2); return FLinearColor(UE::ImageCore::HalfToFloat(C), 0, 0, 1); }
		case ERawImageFormat::R32F: { float V; std::memcpy(&V, Pixel, 4); return FLinearColor(V, 0, 0, 1); }
		default: return FLinearColor(0, 0, 0, 0);
		}
	}

	void WritePixel(uint8* Pixel, ERawImageFormat::Type Format, EGammaSpace Gamma, const FLinearColor& Color)
	{
		switch (Format)
		{
		// Grey is taken from red alone, with no luminance weighting, so pure green becomes 0.
		case ERawImageFormat::G8: Pixel[0] = Encode8(Color.R, Gamma); break;
		case ERawImageFormat::BGRA8:
			Pixel[0] = Encode8(Color.B, Gamma);
			Pixel[1] = Encode8(Color.G, Gamma);
			Pixel[2] = Encode8(Color.R, Gamma);
			// Alpha stays linear whatever the gamma space, as ReadPixel expects.
			Pixel[3] = (uint8)FMath::Clamp(FMath::RoundToInt(FMath::Clamp(Color.A, 0.0f, 1.0f) * 255.0f), 0, 255);
			break;
		case ERawImageFormat::BGRE8:
		{
			const float Primary = FMath::Max3(Color.R, Color.G, Color.B);
			// Exponent byte 0 means black to ReadPixel. Colours that pass this limit have an
			// exponent of at least -106, so byte 22 or more, and cannot be mistaken for it.
			if (Primary < 1e-32f) { Pixel[0] = Pixel[1] = Pixel[2] = Pixel[3] = 0; break; }
			int32 Exponent = 0;
			// frexp gives a fraction from 0.5 up to 1, so the largest channel is scaled to between
			// 127.5 and 255 and the others share its exponent. For 1.0 the fraction is 0.5 and the
			// exponent 1: bytes 127 and 129, read back as 127 * 2 / 255, about 0.996.
			const float Scale = std::frexp(Primary, &Exponent) / Primary * 255.0f;
			Pixel[2] = (uint8)FMath::Clamp(FMath::TruncToInt(Color.R * Scale), 0, 255);
			Pixel[1] = (uint8)FMath::Clamp(FMath::TruncToInt(Color.G * Scale), 0, 255);
			Pixel[0] = (uint8)FMath::Clamp(FMath::TruncToInt(Color.B * Scale), 0, 255);
			Pixel[3] = (uint8)(FMath::Clamp(Exponent, -128, 127) + 128);
			break;
		}
		case ERawImageFormat::RGBA16:
		{
			const uint16 C[4] = {Encode16(Color.R), Encode16(Color.G), Encode16(Color.B), Encode16(Color.A)};
			std::memcpy(Pixel, C, 8);
			break;
		}
		case ERawImageFormat::RGBA16F:
		{
			const uint16 C[4] = {UE::ImageCore::FloatToHalf(Color.R), UE::ImageCore::FloatToHalf(Color.G), UE::ImageCore::FloatToHalf(Color.B), UE::ImageCore::FloatToHalf(Color.A)};
			std::memcpy(Pixel, C, 8);
			break;
		}
		case ERawImageFormat::RGBA32F: std::memcpy(Pixel, &Color, 16); break;
		case ERawImageFormat::G16: { const uint16 C = Encode16(Color.R); std::memcpy(Pixel, &C, 2); break; }
		case ERawImageFormat::R16F: { const uint16 C = UE::ImageCore::FloatToHalf(Color.R); std::memcpy(Pixel, &C, 2); break; }
		case ERawImageFormat::R32F: std::memcpy(Pixel, &Color.R, 4); break;
		default: break;
		}
	}

	EGammaSpace EffectiveGamma(ERawImageFormat::Type Format, EGammaSpace Gamma)
	{
		return ERawImageFormat::GetFormatNeedsGammaSpace(Format) ? Gamma : EGammaSpace::Linear;
	}
}

using namespace UE::ImageCore::Private;

void FImage::Init(int32 InSizeX, int32 InSizeY, int32 InNumSlices, ERawImageFormat::Type InFormat, EGammaSpace InGammaSpace)
{
	SizeX = FMath::Max(InSizeX, 0);
	SizeY = FMath::Max(InSizeY, 0);
	NumSlices = FMath::Max(InNumSlices, 0);
	Format = InFormat;
	GammaSpace = EffectiveGamma(InFormat, InGammaSpace);
	// Emptied first because SetNumZeroed zeroes only the elements it adds; a reused image would
	// otherwise keep old bytes.
	RawData.Reset();
	RawData.SetNumZeroed((int32)GetImageSizeBytes());
}

void FImage::CopyTo(FImage& DestImage, ERawImageFormat::Type DestFormat, EGammaSpace DestGammaSpace) const
{
	const EGammaSpace SourceGamma = EffectiveGamma(Format, GammaSpace);
	const EGammaSpace TargetGamma = EffectiveGamma(DestFormat, DestGammaSpace);
	// Init would wipe the source pixels when both images are the same, so the result is built in a
	// separate image and moved in.
	if (&DestImage == this)
	{
		FImage Copy;
		CopyTo(Copy, DestFormat, DestGammaSpace);
		DestImage = MoveTemp(Copy);
		return;
	}
	DestImage.Init(SizeX, SizeY, NumSlices, DestFormat, TargetGamma);
	// Equal layouts are copied byte for byte, which avoids rounding.
	if (DestFormat == Format && TargetGamma == SourceGamma)
	{
		DestImage.RawData = RawData;
		return;
	}
	const int64 SourceBytes = GetBytesPerPixel();
	const int64 TargetBytes = DestImage.GetBytesPerPixel();
	// Stops at the shorter of the stated size and the bytes really held; target pixels beyond that
	// stay zero from Init. The inner Max avoids dividing by a pixel size of 0.
	const int64 NumPixels = FMath::Min<int64>(GetNumPixels(), RawData.Num() / FMath::Max<int64>(SourceBytes, 1));
	for (int64 Index = 0; Index < NumPixels; ++Index)
	{
		WritePixel(DestImage.RawData.GetData() + Index * TargetBytes, DestFormat, TargetGamma, ReadPixel(RawData.GetData() + Index * SourceBytes, Format, SourceGamma));
	}
}

void FImage::ChangeFormat(ERawImageFormat::Type DestFormat, EGammaSpace DestGammaSpace)
{
	// Gamma is compared after EffectiveGamma, so asking for sRGB on a float format causes no
	// conversion.
	if (DestFormat == Format && EffectiveGamma(DestFormat, DestGammaSpace) == EffectiveGamma(Format, GammaSpace)) { return; }
	CopyTo(*this, DestFormat, DestGammaSpace);
}

FLinearColor FImage::GetPixelLinear(int32 X, int32 Y) const
{
	check(X >= 0 && Y >= 0 && X < SizeX && Y < SizeY);
	// Rows follow each other without padding: at SizeX 4, pixel (1, 2) has index 9. No slice
	// enters the offset, so this reads the first slice.
	return ReadPixel(RawData.GetData() + ((int64)Y * SizeX + X) * GetBytesPerPixel(), Format, EffectiveGamma(Format, GammaSpace));
}

void FImage::SetPixelLinear(int32 X, int32 Y, const FLinearColor& Color)
{
	check(X >= 0 && Y >= 0 && X < SizeX && Y < SizeY);
	WritePixel(RawData.GetData() + ((int64)Y * SizeX + X) * GetBytesPerPixel(), Format, EffectiveGamma(Format, GammaSpace), Color);
}

void FImage::ResizeTo(FImage& DestImage, int32 DestSizeX, int32 DestSizeY, ERawImageFormat::Type DestFormat, EGammaSpace DestGammaSpace) const
{
	// The result is built apart and moved in last, so DestImage may be this same image.
	FImage Result(FMath::Max(DestSizeX, 0), FMath::Max(DestSizeY, 0), NumSlices, DestFormat, DestGammaSpace);
	FImageCore::ResizeImage(FImageView(*this), FImageView(Result));
	DestImage = MoveTemp(Result);
}
