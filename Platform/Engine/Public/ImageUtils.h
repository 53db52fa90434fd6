// FImageUtils: the engine's image helpers: resizing 8-bit colour buffers, PNG encoding of them, and
// loading, decoding and saving images in any format the image wrappers know.
#pragma once

#include "CoreMinimal.h"
#include "Containers/ArrayView.h"

struct FImage;

class ENGINE_API FImageUtils
{
public:
	/**
	 * Scales Src (SrcWidth x SrcHeight) to Dst (DstWidth x DstHeight, resized to fit): an area average
	 * going down, bilinear going up. bLinearSpace averages the colours as linear light (the sRGB curve
	 * undone and redone) rather than as stored values; bForceOpaqueOutput sets every alpha to 255.
	 */
	static void ImageResize(int32 SrcWidth, int32 SrcHeight, const TArray<FColor>& SrcData, int32 DstWidth, int32 DstHeight, TArray<FColor>& DstData, bool bLinearSpace, bool bForceOpaqueOutput = true);
	/** As above into a buffer of exactly DstWidth x DstHeight colours (nothing is written otherwise). */
	static void ImageResize(int32 SrcWidth, int32 SrcHeight, const TArrayView<const FColor>& SrcData, int32 DstWidth, int32 DstHeight, const TArrayView<FColor>& DstData, bool bLinearSpace, bool bForceOpaqueOutput);

	/** The colours as a PNG file (8-bit BGRA with alpha); DstData is empty when they cannot be encoded. */
	static void PNGCompressImageArray(int32 ImageWidth, int32 ImageHeight, const TArrayView<const FColor>& SrcData, TArray<uint8>& DstData);

	/** Detects the format and decodes; false (OutImage empty) for an unknown, damaged or too large image. */
	static bool DecompressImage(const void* CompressedData, int64 CompressedSize, FImage& OutImage);
	/** Encodes into the format of the extension ("png", "jpg", "tga", "webp"); false when that format cannot be written. */
	static bool CompressImage(TArray<uint8>& OutData, const TCHAR* ToFormatExtension, const FImage& InImage, int32 Quality = 0);
	/** Reads and decodes an image file; files over the image byte cap are refused unread. */
	static bool LoadImage(const TCHAR* Filename, FImage& OutImage);
	/** Encodes in the format of the file's extension and writes it. */
	static bool SaveImageByExtension(const TCHAR* Filename, const FImage& Image, int32 Quality = 0);
};
