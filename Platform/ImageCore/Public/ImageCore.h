// The engine's in-memory images: raw pixel formats, gamma spaces and FImage, a block of pixels of
// one format that can convert itself to another and be resized.
#pragma once

#include "CoreMinimal.h"
#include "Containers/ArrayView.h"

namespace ERawImageFormat
{
	enum Type : uint8
	{
		G8,
		BGRA8,
		/** Shared-exponent HDR: mantissas in B, G, R, exponent in A. */
		BGRE8,
		RGBA16,
		RGBA16F,
		RGBA32F,
		G16,
		R16F,
		R32F,
		MAX,
		Invalid = 0xFF,
	};

	IMAGECORE_API int64 GetBytesPerPixel(Type Format);
	/** Only the 8-bit formats store gamma-encoded values; the others are always linear. */
	IMAGECORE_API bool GetFormatNeedsGammaSpace(Type Format);
	IMAGECORE_API const TCHAR* GetName(Type Format);
}

enum class EGammaSpace : uint8
{
	Linear,
	Pow22,
	sRGB,
	Invalid,
};

/** The size and format of an image. */
struct IMAGECORE_API FImageInfo
{
	int32 SizeX = 0;
	int32 SizeY = 0;
	int32 NumSlices = 0;
	ERawImageFormat::Type Format = ERawImageFormat::Invalid;
	EGammaSpace GammaSpace = EGammaSpace::Linear;

	FImageInfo() = default;
	FImageInfo(int32 InSizeX, int32 InSizeY, int32 InNumSlices, ERawImageFormat::Type InFormat, EGammaSpace InGammaSpace)
		: SizeX(InSizeX), SizeY(InSizeY), NumSlices(InNumSlices), Format(InFormat), GammaSpace(InGammaSpace) {}

	int64 GetBytesPerPixel() const { return ERawImageFormat::GetBytesPerPixel(Format); }
	int64 GetNumPixels() const { return (int64)SizeX * SizeY * NumSlices; }
	int64 GetImageSizeBytes() const { return GetNumPixels() * GetBytesPerPixel(); }
	int32 GetWidth() const { return SizeX; }
	int32 GetHeight() const { return SizeY; }
	EGammaSpace GetGammaSpace() const { return GammaSpace; }
	bool IsGammaCorrected() const { return GammaSpace != EGammaSpace::Linear; }
	bool IsImageInfoValid() const
	{
		return SizeX >= 0 && SizeY >= 0 && NumSlices >= 0 && Format < ERawImageFormat::MAX
			&& (ERawImageFormat::GetFormatNeedsGammaSpace(Format) || GammaSpace == EGammaSpace::Linear) && GammaSpace != EGammaSpace::Invalid;
	}
};

/** Pixels of one format, slices one after another, rows top first, no padding. */
struct IMAGECORE_API FImage : public FImageInfo
{
	TArray<uint8> RawData;

	FImage() = default;
	FImage(int32 InSizeX, int32 InSizeY, int32 InNumSlices, ERawImageFormat::Type InFormat, EGammaSpace InGammaSpace = EGammaSpace::sRGB) { Init(InSizeX, InSizeY, InNumSlices, InFormat, InGammaSpace); }
	FImage(int32 InSizeX, int32 InSizeY, ERawImageFormat::Type InFormat, EGammaSpace InGammaSpace = EGammaSpace::sRGB) { Init(InSizeX, InSizeY, 1, InFormat, InGammaSpace); }

	/** Sizes RawData for the image (zero-filled); a format without gamma is given linear gamma. */
	void Init(int32 InSizeX, int32 InSizeY, int32 InNumSlices, ERawImageFormat::Type InFormat, EGammaSpace InGammaSpace = EGammaSpace::sRGB);
	void Init(int32 InSizeX, int32 InSizeY, ERawImageFormat::Type InFormat, EGammaSpace InGammaSpace = EGammaSpace::sRGB) { Init(InSizeX, InSizeY, 1, InFormat, InGammaSpace); }
	void Init(const FImageInfo& Info) { Init(Info.SizeX, Info.SizeY, Info.NumSlices, Info.Format, Info.GammaSpace); }
	/** The image in another format, converting through linear colour (an 8-bit sRGB source is decoded first). */
	void CopyTo(FImage& DestImage, ERawImageFormat::Type DestFormat, EGammaSpace DestGammaSpace) const;
	void ChangeFormat(ERawImageFormat::Type DestFormat, EGammaSpace DestGammaSpace);
	/** Each slice scaled to the new size (area average going down, bilinear going up), in the destination format. */
	void ResizeTo(FImage& DestImage, int32 DestSizeX, int32 DestSizeY, ERawImageFormat::Type DestFormat, EGammaSpace DestGammaSpace) const;
	/** One pixel as linear colour (slice 0). */
	FLinearColor GetPixelLinear(int32 X, int32 Y) const;
	void SetPixelLinear(int32 X, int32 Y, const FLinearColor& Color);

	TArrayView<FColor> AsBGRA8() { check(Format == ERawImageFormat::BGRA8); return TArrayView<FColor>(reinterpret_cast<FColor*>(RawData.GetData()), (int32)GetNumPixels()); }
	TArrayView<const FColor> AsBGRA8() const { check(Format == ERawImageFormat::BGRA8); return TArrayView<const FColor>(reinterpret_cast<const FColor*>(RawData.GetData()), (int32)GetNumPixels()); }
	TArrayView<FLinearColor> AsRGBA32F() { check(Format == ERawImageFormat::RGBA32F); return TArrayView<FLinearColor>(reinterpret_cast<FLinearColor*>(RawData.GetData()), (int32)GetNumPixels()); }
	TArrayView<const FLinearColor> AsRGBA32F() const { check(Format == ERawImageFormat::RGBA32F); return TArrayView<const FLinearColor>(reinterpret_cast<const FLinearColor*>(RawData.GetData()), (int32)GetNumPixels()); }
	TArrayView<uint8> AsG8() { check(Format == ERawImageFormat::G8); return TArrayView<uint8>(RawData.GetData(), (int32)GetNumPixels()); }
	TArrayView<const uint8> AsG8() const { check(Format == ERawImageFormat::G8); return TArrayView<const uint8>(RawData.GetData(), (int32)GetNumPixels()); }
	TArrayView<uint16> AsG16() { check(Format == ERawImageFormat::G16); return TArrayView<uint16>(reinterpret_cast<uint16*>(RawData.GetData()), (int32)GetNumPixels()); }
	TArrayView<uint16> AsRGBA16() { check(Format == ERawImageFormat::RGBA16); return TArrayView<uint16>(reinterpret_cast<uint16*>(RawData.GetData()), (int32)GetNumPixels() * 4); }
	TArrayView<float> AsR32F() { check(Format == ERawImageFormat::R32F); return TArrayView<float>(reinterpret_cast<float*>(RawData.GetData()), (int32)GetNumPixels()); }
};

/** Pixels laid out as an FImage's, held elsewhere: an FImage's or a caller's own array. */
struct IMAGECORE_API FImageView : public FImageInfo
{
	void* RawData = nullptr;

	FImageView() = default;
	FImageView(const FImageInfo& Info, void* InRawData) : FImageInfo(Info), RawData(InRawData) {}
	/** The view of the image's own pixels; writing through it changes the image. */
	FImageView(const FImage& Image) : FImageInfo(Image), RawData(const_cast<uint8*>(Image.RawData.GetData())) {}
	/** 8-bit BGRA pixels of one slice. */
	FImageView(const FColor* Pixels, int32 InSizeX, int32 InSizeY, EGammaSpace InGammaSpace)
		: FImageInfo(InSizeX, InSizeY, 1, ERawImageFormat::BGRA8, InGammaSpace), RawData(const_cast<FColor*>(Pixels)) {}
};

/** Half-precision float conversions for the 16-bit float formats. */
namespace UE::ImageCore
{
	IMAGECORE_API uint16 FloatToHalf(float Value);
	IMAGECORE_API float HalfToFloat(uint16 Half);
}
