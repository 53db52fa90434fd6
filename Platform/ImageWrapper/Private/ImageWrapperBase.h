// FImageWrapperBase: what every format's wrapper shares: the compressed bytes, the decoded pixels
// in the format's own layout, the caps, and conversion to the layout a caller asks for.
#pragma once

#include "CoreMinimal.h"
#include "IImageWrapper.h"

class FImageWrapperBase : public IImageWrapper
{
public:
	bool SetCompressed(const void* InCompressedData, int64 InCompressedSize) override;
	bool SetRaw(const void* InRawData, int64 InRawSize, const int32 InWidth, const int32 InHeight, const ERGBFormat InFormat, const int32 InBitDepth, const int32 InBytesPerRow = 0) override;
	TArray<uint8> GetCompressed(int32 Quality = 0) override;
	bool GetRaw(const ERGBFormat InFormat, int32 InBitDepth, TArray<uint8>& OutRawData) override;
	bool GetRaw(FImage& OutImage) override;

	int32 GetWidth() const override { return Width; }
	int32 GetHeight() const override { return Height; }
	int32 GetBitDepth() const override { return BitDepth; }
	ERGBFormat GetFormat() const override { return Format; }
	FString GetLastError() const override { return LastError; }

protected:
	/** Sets Width, Height, Format and BitDepth from CompressedData; false when the bytes are not this format. */
	virtual bool LoadHeader() = 0;
	/** Fills RawData from CompressedData in the layout of Format and BitDepth (one of BGRA or Gray, 8 or 16 bits, or RGBA 16). */
	virtual bool Decode() = 0;
	/** Compresses RawData (packed, in RawFormat and RawBitDepth); false when the format cannot take it. */
	virtual bool Compress(int32 Quality, TArray<uint8>& OutData);
	/** Which raw layouts Compress takes. */
	virtual bool CanCompress(ERGBFormat InFormat, int32 InBitDepth) const { return false; }
	/** Whether Compress takes an image whose rows all repeat the first as that one row (see bRawRowsRepeat). */
	virtual bool CompressesRepeatedRows() const { return false; }

	/** Fills RawData from CompressedData unless it holds the pixels; false (with the reason) when it cannot. */
	bool DecodeIfNeeded();
	/** Records the reason and returns false. */
	bool Fail(const FString& Reason);
	/** The size caps every format checks before it allocates. */
	bool CheckDimensions(int64 InWidth, int64 InHeight);

	TArray<uint8> CompressedData;
	TArray<uint8> RawData;
	ERGBFormat RawFormat = ERGBFormat::Invalid;
	int32 RawBitDepth = 0;
	/** RawData holds only the first row, and every row of the image is that row. */
	bool bRawRowsRepeat = false;
	/** RawData was handed out whole by GetRaw: the pixels are the file's, decoded again when next needed. */
	bool bRawHandedOut = false;
	int32 Width = 0;
	int32 Height = 0;
	int32 BitDepth = 0;
	ERGBFormat Format = ERGBFormat::Invalid;
	FString LastError;
};

namespace UE::ImageWrapper::Private
{
	/** Packed pixels of one layout in another ({RGBA, BGRA, Gray} x {8, 16}); false for other layouts. */
	bool ConvertRaw(const TArray<uint8>& Source, ERGBFormat SourceFormat, int32 SourceBitDepth, int32 Width, int32 Height, ERGBFormat TargetFormat, int32 TargetBitDepth, TArray<uint8>& OutData);
	int32 BytesPerPixel(ERGBFormat InFormat, int32 InBitDepth);
	/** True when there are two or more rows (RowBytes each, Stride apart) and every one equals the first. */
	bool AllRowsRepeatTheFirst(const uint8* Pixels, int64 Stride, int64 RowBytes, int32 Height);
}
