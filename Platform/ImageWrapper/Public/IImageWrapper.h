// IImageWrapper: one image in a compressed file format (PNG, JPEG, TGA, WebP), decoded to raw pixels
// on request, or raw pixels compressed into that format.
#pragma once

#include "CoreMinimal.h"

struct FImage;

enum class ERGBFormat : int8
{
	Invalid = -1,
	RGBA = 0,
	BGRA = 1,
	Gray = 2,
	RGBAF = 3,
	BGRE = 4,
	GrayF = 5,
};

enum class EImageCompressionQuality : uint8
{
	Default = 0,
	Uncompressed = 1,
};

class IImageWrapper
{
public:
	virtual ~IImageWrapper() = default;

	/** Takes the file's bytes and reads its header; false for bytes that are not such an image or over the caps. */
	virtual bool SetCompressed(const void* InCompressedData, int64 InCompressedSize) = 0;
	/** Takes raw pixels to compress; rows of InBytesPerRow bytes (0: packed). */
	virtual bool SetRaw(const void* InRawData, int64 InRawSize, const int32 InWidth, const int32 InHeight, const ERGBFormat InFormat, const int32 InBitDepth, const int32 InBytesPerRow = 0) = 0;
	/** The image in the file format; empty when it cannot be made. Quality 0 is the format's default. */
	virtual TArray<uint8> GetCompressed(int32 Quality = 0) = 0;
	/** The pixels decoded into the format and bit depth; false for a damaged image or a conversion not offered. */
	virtual bool GetRaw(const ERGBFormat InFormat, int32 InBitDepth, TArray<uint8>& OutRawData) = 0;
	/** The pixels as an image of the nearest raw format (BGRA8 sRGB, G8, RGBA16 or G16). */
	virtual bool GetRaw(FImage& OutImage) = 0;

	virtual int32 GetWidth() const = 0;
	virtual int32 GetHeight() const = 0;
	virtual int32 GetBitDepth() const = 0;
	virtual ERGBFormat GetFormat() const = 0;
	/** Why the last call failed, for logs. */
	virtual FString GetLastError() const = 0;
};
