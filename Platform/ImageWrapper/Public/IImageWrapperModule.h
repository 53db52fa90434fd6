// IImageWrapperModule: the "ImageWrapper" module, which tells image formats apart by their bytes and
// makes the wrapper for each.
#pragma once

#include "CoreMinimal.h"
#include "IImageWrapper.h"
#include "Modules/ModuleInterface.h"

struct FImage;

enum class EImageFormat : int8
{
	Invalid = -1,
	PNG = 0,
	JPEG,
	GrayscaleJPEG,
	BMP,
	ICO,
	EXR,
	ICNS,
	TGA,
	HDR,
	TIFF,
	DDS,
	UEJPEG,
	GrayscaleUEJPEG,
	WEBP,
};

class IImageWrapperModule : public IModuleInterface
{
public:
	/** A wrapper for the format; null for the formats this build cannot read. */
	virtual TSharedPtr<IImageWrapper> CreateImageWrapper(const EImageFormat InFormat) = 0;
	/** The format the bytes are in, from their signature (TGA, which has none, from a sane header); Invalid when unknown. */
	virtual EImageFormat DetectImageFormat(const void* InCompressedData, int64 InCompressedSize) = 0;
	virtual EImageFormat GetImageFormatFromExtension(const TCHAR* Name) = 0;
	virtual const TCHAR* GetExtension(EImageFormat Format) = 0;
	/** Detects, decodes and hands back the pixels; false (and OutImage empty) on any failure. */
	virtual bool DecompressImage(const void* InCompressedData, int64 InCompressedSize, FImage& OutImage) = 0;
	/** Compresses the image (converted as the format needs); false when the format cannot be written. */
	virtual bool CompressImage(TArray<uint8>& OutData, EImageFormat ToFormat, const FImage& InImage, int32 Quality = 0) = 0;
};

namespace UE::ImageWrapper::Private
{
	/** Referenced from every file that includes this header, so the module's library is linked and registered. */
	IMAGEWRAPPER_API extern const int32 ModuleAnchor;
}

namespace
{
	[[maybe_unused]] __attribute__((used)) const int32* const GImageWrapperModuleAnchorReference = &UE::ImageWrapper::Private::ModuleAnchor;
}
