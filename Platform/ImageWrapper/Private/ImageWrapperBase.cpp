/*
 * Keeps the state that the format wrappers share. An image arrives either as file bytes, whose
 * header is read at once and whose pixels are decoded only when needed, or as raw pixels to
 * compress. CompressedData, RawData and the two flags together tell which of these happened and
 * whether the pixels are still held, so code that changes one must keep the others in step. The
 * helpers at the top convert between layouts, through 16-bit RGBA where no shorter path fits.
 */
#include "ImageWrapperBase.h"

#include <cstring>
#include "ImageCore.h"
#include "ImageWrapperLimits.h"

namespace UE::ImageWrapper::Private
{
	// Zero means the layout is not supported, and callers test for it. RGBA at 16 bits gives 4 *
	// 16 / 8 = 8, Gray at 8 bits gives 1.
	int32 BytesPerPixel(ERGBFormat InFormat, int32 InBitDepth)
	{
		if (InBitDepth != 8 && InBitDepth != 16) { return 0; }
		switch (InFormat)
		{
		case ERGBFormat::RGBA:
		case ERGBFormat::BGRA: return 4 * InBitDepth / 8;
		case ERGBFormat::Gray: return InBitDepth / 8;
		default: return 0;
		}
	}

	bool AllRowsRepeatTheFirst(const uint8* Pixels, int64 Stride, int64 RowBytes, int32 Height)
	{
		// A single row gains nothing from being collapsed, so it takes the ordinary copy in
		// SetRaw.
		if (Height < 2 || RowBytes <= 0) { return false; }
		for (int32 Row = 1; Row < Height; ++Row)
		{
			// Only RowBytes are compared, so padding between rows may differ.
			if (std::memcmp(Pixels + Row * Stride, Pixels, (size_t)RowBytes) != 0) { return false; }
		}
		return true;
	}

	namespace
	{
		/** One pixel as 16-bit R, G, B, A. */
		void ReadPixel(const uint8* Pixel, ERGBFormat InFormat, int32 InBitDepth, uint16 Out[4])
		{
			auto Channel = [Pixel, InBitDepth](int32 Index) -> uint16
			{
				// Multiplying by 257 spreads 0..255 evenly over 0..65535: 255 becomes 65535 and
				// 128 becomes 32896.
				if (InBitDepth == 8) { return (uint16)(Pixel[Index] * 257); }
				uint16 Value;
				// Copied bytewise because a pixel's address in a byte array need not suit a uint16
				// read.
				std::memcpy(&Value, Pixel + Index * 2, 2);
				return Value;
			};
			// Grey has no alpha of its own, so it becomes fully opaque.
			if (InFormat == ERGBFormat::Gray) { Out[0] = Out[1] = Out[2] = Channel(0); Out[3] = 65535; return; }
			const bool bBgra = InFormat == ERGBFormat::BGRA;
			Out[0] = Channel(bBgra ? 2 : 0);
			Out[1] = Channel(1);
			Out[2] = Channel(bBgra ? 0 : 2);
			Out[3] = Channel(3);
		}

		void WritePixel(uint8* Pixel, ERGBFormat InFormat, int32 InBitDepth, const uint16 In[4])
		{
			auto Put = [Pixel, InBitDepth](int32 Index, uint16 Value)
			{
				// Adding half the divisor rounds to the nearest step, so an 8-bit value widened by
				// ReadPixel comes back unchanged: 32896 gives 128 again.
				if (InBitDepth == 8) { Pixel[Index] = (uint8)((Value * 255u + 32767u) / 65535u); }
				else { std::memcpy(Pixel + Index * 2, &Value, 2); }
			};
			// Alpha is dropped. The weights add up to 1, so equal channels keep their value; pure
			// red, 65535, becomes 13933, or 54 at 8 bits.
			if (InFormat == ERGBFormat::Gray)
			{
				// Rec. 709 luminance of the stored values.
				Put(0, (uint16)FMath::Clamp<int64>(FMath::RoundToInt(In[0] * 0.2126 + In[1] * 0.7152 + In[2] * 0.0722), 0, 65535));
				return;
			}
			const bool bBgra = InFormat == ERGBFormat::BGRA;
			Put(bBgra ? 2 : 0, In[0]);
			Put(1, In[1]);
			Put(bBgra ? 0 : 2, In[2]);
			Put(3, In[3]);
		}
	}

	bool ConvertRaw(const TArray<uint8>& Source, ERGBFormat SourceFormat, int32 SourceBitDepth, int32 Width, int32 Height, ERGBFormat TargetFormat, int32 TargetBitDepth, TArray<uint8>& OutData)
	{
		const int32 SourceBytes = BytesPerPixel(SourceFormat, SourceBitDepth);
		const int32 TargetBytes = BytesPerPixel(TargetFormat, TargetBitDepth);
		const int64 NumPixels = (int64)Width * Height;
		// The loops below index the source without further tests, so its size must match exactly.
		// A RawData collapsed to one row would be refused here, which is why GetRaw expands it
		// first.
		if (SourceBytes == 0 || TargetBytes == 0 || Source.Num() != NumPixels * SourceBytes) { return false; }
		if (SourceFormat == TargetFormat && SourceBitDepth == TargetBitDepth)
		{
			OutData = Source;
			return true;
		}
		OutData.SetNumUninitialized((int32)(NumPixels * TargetBytes));
		// Equal layouts have already returned and unsupported ones were refused, so two 8-bit
		// colour layouts here must differ in channel order.
		if (SourceFormat != ERGBFormat::Gray && TargetFormat != ERGBFormat::Gray && SourceBitDepth == 8 && TargetBitDepth == 8)
		{
			// BGRA <-> RGBA: swap red and blue.
			for (int64 Index = 0; Index < NumPixels; ++Index)
			{
				const uint8* From = Source.GetData() + Index * 4;
				uint8* To = OutData.GetData() + Index * 4;
				To[0] = From[2]; To[1] = From[1]; To[2] = From[0]; To[3] = From[3];
			}
			return true;
		}
		uint16 Pixel[4];
		for (int64 Index = 0; Index < NumPixels; ++Index)
		{
			ReadPixel(Source.GetData() + Index * SourceBytes, SourceFormat, SourceBitDepth, Pixel);
			WritePixel(OutData.GetData() + Index * TargetBytes, TargetFormat, TargetBitDepth, Pixel);
		}
		return true;
	}
}

bool FImageWrapperBase::Fail(const FString& Reason)
{
	LastError = Reason;
	return false;
}

// Sides are tested before the product, which therefore cannot overflow. 16384 x 4096 is exactly
// the pixel cap and passes; 16384 x 4097 is refused.
bool FImageWrapperBase::CheckDimensions(int64 InWidth, int64 InHeight)
{
	if (InWidth <= 0 || InHeight <= 0) { return Fail(FString::Printf(TEXT("the image is %lld x %lld pixels"), InWidth, InHeight)); }
	if (InWidth > UE::ImageWrapper::MaxImageDimension || InHeight > UE::ImageWrapper::MaxImageDimension)
	{
		return Fail(FString::Printf(TEXT("the image is %lld x %lld pixels, more than %d on a side"), InWidth, InHeight, UE::ImageWrapper::MaxImageDimension));
	}
	if (InWidth * InHeight > UE::ImageWrapper::MaxImagePixels)
	{
		return Fail(FString::Printf(TEXT("the image has %lld pixels, more than %lld"), InWidth * InHeight, UE::ImageWrapper::MaxImagePixels));
	}
	return true;
}

bool FImageWrapperBase::SetCompressed(const void* InCompressedData, int64 InCompressedSize)
{
	// Everything from an earlier image is cleared before the first test, so a refused call cannot
	// leave old pixels or sizes behind.
	CompressedData.Reset();
	RawData.Reset();
	bRawRowsRepeat = false;
	bRawHandedOut = false;
	RawFormat = ERGBFormat::Invalid;
	RawBitDepth = 0;
	Width = Height = BitDepth = 0;
	Format = ERGBFormat::Invalid;
	LastError.Reset();
	if (!InCompressedData || InCompressedSize <= 0) { return Fail(TEXT("no image bytes")); }
	// This cap also keeps the narrowing to int32 in the append below within range.
	if (InCompressedSize > UE::ImageWrapper::MaxCompressedImageBytes)
	{
		return Fail(FString::Printf(TEXT("the image file is %lld bytes, more than %lld"), InCompressedSize, UE::ImageWrapper::MaxCompressedImageBytes));
	}
	CompressedData.Append(static_cast<const uint8*>(InCompressedData), (int32)InCompressedSize);
	// LoadHeader reads CompressedData, so the bytes are stored first, and its sizes are checked
	// before anything is decoded. On refusal the bytes are dropped again, so a later GetRaw
	// reports that no image was set.
	if (!LoadHeader() || !CheckDimensions(Width, Height))
	{
		CompressedData.Reset();
		Width = Height = BitDepth = 0;
		Format = ERGBFormat::Invalid;
		if (LastError.IsEmpty()) { LastError = TEXT("not an image of this format"); }
		return false;
	}
	return true;
}

bool FImageWrapperBase::SetRaw(const void* InRawData, int64 InRawSize, const int32 InWidth, const int32 InHeight, const ERGBFormat InFormat, const int32 InBitDepth, const int32 InBytesPerRow)
{
	// CompressedData stays empty from here on; that is how GetRaw and GetCompressed tell pixels
	// set by a caller from pixels decoded from a file.
	CompressedData.Reset();
	RawData.Reset();
	bRawRowsRepeat = false;
	bRawHandedOut = false;
	LastError.Reset();
	Width = Height = BitDepth = 0;
	Format = ERGBFormat::Invalid;
	const int32 PixelBytes = UE::ImageWrapper::Private::BytesPerPixel(InFormat, InBitDepth);
	if (!InRawData || PixelBytes == 0) { return Fail(TEXT("raw pixels of a layout the wrappers do not take")); }
	if (!CheckDimensions(InWidth, InHeight)) { return false; }
	if (!CanCompress(InFormat, InBitDepth)) { return Fail(TEXT("this format cannot store pixels of that layout")); }
	const int64 PackedRow = (int64)InWidth * PixelBytes;
	const int64 Stride = InBytesPerRow > 0 ? InBytesPerRow : PackedRow;
	// The last row needs no padding: 3 BGRA pixels per row at 8 bits with a stride of 16 and 2
	// rows need 16 + 12 = 28 bytes, not 32.
	if (Stride < PackedRow || InRawSize < Stride * (InHeight - 1) + PackedRow) { return Fail(TEXT("fewer raw bytes than the size needs")); }
	const uint8* Source = static_cast<const uint8*>(InRawData);
	if (CompressesRepeatedRows() && UE::ImageWrapper::Private::AllRowsRepeatTheFirst(Source, Stride, PackedRow, InHeight))
	{
		// Rows that all repeat the first (a solid colour) are kept as that one row: a solid 4096 x 4096
		// image would otherwise be copied whole (64 MiB).
		RawData.Append(Source, (int32)PackedRow);
		bRawRowsRepeat = true;
	}
	else
	{
		// Appended row by row: each byte is written once, with no clearing pass before the copy.
		RawData.Reserve((int32)(PackedRow * InHeight));
		for (int32 Row = 0; Row < InHeight; ++Row) { RawData.Append(Source + Row * Stride, (int32)PackedRow); }
	}
	RawFormat = InFormat;
	RawBitDepth = InBitDepth;
	Width = InWidth;
	Height = InHeight;
	Format = InFormat;
	BitDepth = InBitDepth;
	return true;
}

// Formats that do not override this can only be read. SetRaw already refuses them through
// CanCompress, so it is reached when a file's decoded pixels are to be compressed.
bool FImageWrapperBase::Compress(int32 Quality, TArray<uint8>& OutData)
{
	return Fail(TEXT("this format cannot be written"));
}

TArray<uint8> FImageWrapperBase::GetCompressed(int32 Quality)
{
	TArray<uint8> Out;
	// Quality plays no part on this path. Once a GetRaw that converted has left decoded pixels in
	// RawData, the image is compressed anew instead.
	if (!CompressedData.IsEmpty() && RawData.IsEmpty() && !bRawHandedOut)
	{
		// Set from a file and not changed: the file's own bytes.
		return CompressedData;
	}
	// Pixels handed out are compressed as when they were kept: they are decoded again.
	if (bRawHandedOut && !DecodeIfNeeded()) { return Out; }
	if (RawData.IsEmpty()) { Fail(TEXT("no pixels to compress")); return Out; }
	// Partial output is dropped, because an empty array is how the caller learns of failure.
	if (!Compress(Quality, Out)) { Out.Reset(); }
	return Out;
}

bool FImageWrapperBase::DecodeIfNeeded()
{
	// Pixels from SetRaw count as well, so they never reach Decode.
	if (!RawData.IsEmpty()) { return true; }
	if (CompressedData.IsEmpty()) { return Fail(TEXT("no image was set")); }
	if (!Decode())
	{
		// Half-filled pixels must go: any content in RawData would be taken for a finished decode
		// by the next call.
		RawData.Reset();
		if (LastError.IsEmpty()) { LastError = TEXT("the image is damaged"); }
		return false;
	}
	RawFormat = Format;
	RawBitDepth = BitDepth;
	bRawHandedOut = false;
	return true;
}

bool FImageWrapperBase::GetRaw(const ERGBFormat InFormat, int32 InBitDepth, TArray<uint8>& OutRawData)
{
	OutRawData.Reset();
	if (!DecodeIfNeeded()) { return false; }
	// Conversion and callers need all the rows, so the single kept row is repeated Height times.
	// The flag is cleared with it, or Compress would still take the buffer for one row.
	if (bRawRowsRepeat)
	{
		const TArray<uint8> Row = MoveTemp(RawData);
		RawData.Reset();
		RawData.Reserve(Row.Num() * Height);
		for (int32 Copy = 0; Copy < Height; ++Copy) { RawData.Append(Row); }
		bRawRowsRepeat = false;
	}
	// Only pixels that can be decoded again are given away; those from SetRaw exist nowhere else
	// and are copied. A buffer of the wrong size falls through to ConvertRaw, which refuses it.
	if (InFormat == RawFormat && InBitDepth == RawBitDepth && !CompressedData.IsEmpty() && RawData.Num() == (int64)Width * Height * UE::ImageWrapper::Private::BytesPerPixel(InFormat, InBitDepth))
	{
		// Pixels decoded from a file are handed out as they are (a 2048 x 2048 map is 16 MiB); a later
		// call decodes the file again.
		OutRawData = MoveTemp(RawData);
		RawData.Reset();
		bRawHandedOut = true;
		return true;
	}
	// RawData is kept after a conversion, so a request for another layout needs no second decode.
	if (!UE::ImageWrapper::Private::ConvertRaw(RawData, RawFormat, RawBitDepth, Width, Height, InFormat, InBitDepth, OutRawData))
	{
		return Fail(TEXT("the pixels cannot be given in that layout"));
	}
	return true;
}

bool FImageWrapperBase::GetRaw(FImage& OutImage)
{
	OutImage = FImage();
	TArray<uint8> Pixels;
	const bool bSixteen = BitDepth == 16;
	const bool bGray = Format == ERGBFormat::Gray;
	// These are the layouts Decode produces, so a file's pixels can be moved out without
	// conversion.
	const ERGBFormat Layout = bGray ? ERGBFormat::Gray : (bSixteen ? ERGBFormat::RGBA : ERGBFormat::BGRA);
	if (!GetRaw(Layout, bSixteen ? 16 : 8, Pixels)) { return false; }
	const ERawImageFormat::Type ImageFormat = bGray ? (bSixteen ? ERawImageFormat::G16 : ERawImageFormat::G8) : (bSixteen ? ERawImageFormat::RGBA16 : ERawImageFormat::BGRA8);
	// No values change here: 16-bit pixels are labelled linear and 8-bit ones sRGB.
	OutImage.Init(Width, Height, ImageFormat, bSixteen ? EGammaSpace::Linear : EGammaSpace::sRGB);
	OutImage.RawData = MoveTemp(Pixels);
	return true;
}
