/*
 * Tells image formats apart by their leading bytes or by a file extension, and makes the wrapper
 * that reads or writes each. Decompressing chains detection, wrapper creation, header reading and
 * decoding; compressing first converts the image to a layout the target format takes, then passes
 * it through SetRaw and GetCompressed. More formats are recognised than have wrappers, so a
 * detected format may still yield no wrapper. The module keeps no state between calls.
 */
#include "IImageWrapperModule.h"

#include <cstring>
#include "Formats/JpegImageWrapper.h"
#include "Formats/PngImageWrapper.h"
#include "Formats/TgaImageWrapper.h"
#include "Formats/WebpImageWrapper.h"
#include "ImageCore.h"
#include "Modules/ModuleManager.h"

namespace UE::ImageWrapper::Private
{
	// A namespace-scope const is private to its source file by default; the extern declaration in
	// the included header is what lets other files link to it.
	const int32 ModuleAnchor = 0;
}

namespace
{
	// The length is passed because some signatures contain zero bytes, where a string length would
	// stop early. Testing Size first keeps the compare within the data.
	bool StartsWith(const uint8* Bytes, int64 Size, const char* Signature, int64 Length)
	{
		return Size >= Length && std::memcmp(Bytes, Signature, (size_t)Length) == 0;
	}

	// Both lookups scan the table from the top, so row order decides ties: "jpg" gives JPEG, never
	// GrayscaleJPEG, while GrayscaleJPEG still finds its own row and gives "jpg".
	struct FFormatName
	{
		EImageFormat Format;
		const TCHAR* Extension;
	};

	// The first extension of a format is the one GetExtension gives.
	const FFormatName FormatNames[] = {
		{EImageFormat::PNG, TEXT("png")},
		{EImageFormat::JPEG, TEXT("jpg")},
		{EImageFormat::JPEG, TEXT("jpeg")},
		{EImageFormat::GrayscaleJPEG, TEXT("jpg")},
		{EImageFormat::BMP, TEXT("bmp")},
		{EImageFormat::ICO, TEXT("ico")},
		{EImageFormat::EXR, TEXT("exr")},
		{EImageFormat::ICNS, TEXT("icns")},
		{EImageFormat::TGA, TEXT("tga")},
		{EImageFormat::HDR, TEXT("hdr")},
		{EImageFormat::TIFF, TEXT("tiff")},
		{EImageFormat::TIFF, TEXT("tif")},
		{EImageFormat::DDS, TEXT("dds")},
		{EImageFormat::UEJPEG, TEXT("uej")},
		{EImageFormat::GrayscaleUEJPEG, TEXT("ugj")},
		{EImageFormat::WEBP, TEXT("webp")},
	};
}

class FImageWrapperModule final : public IImageWrapperModule
{
public:
	TSharedPtr<IImageWrapper> CreateImageWrapper(const EImageFormat InFormat) override
	{
		switch (InFormat)
		{
		case EImageFormat::PNG: return MakeShared<FPngImageWrapper>();
		case EImageFormat::JPEG:
		// Both JPEG kinds share one wrapper; CompressImage picks grey or colour from the source
		// image's format.
		case EImageFormat::GrayscaleJPEG: return MakeShared<FJpegImageWrapper>();
		case EImageFormat::TGA: return MakeShared<FTgaImageWrapper>();
		case EImageFormat::WEBP: return MakeShared<FWebpImageWrapper>();
		// Formats such as BMP or DDS, which detection can name, end here, and callers must test
		// for null.
		default: return nullptr;
		}
	}

	EImageFormat DetectImageFormat(const void* InCompressedData, int64 InCompressedSize) override
	{
		const uint8* Bytes = static_cast<const uint8*>(InCompressedData);
		// Null bytes count as length 0, so each signature test fails on length before reading.
		const int64 Size = Bytes ? InCompressedSize : 0;
		if (StartsWith(Bytes, Size, "\x89PNG\r\n\x1A\n", 8)) { return EImageFormat::PNG; }
		if (StartsWith(Bytes, Size, "\xFF\xD8\xFF", 3)) { return EImageFormat::JPEG; }
		// RIFF is a general container, so the type at byte 8 is needed too; the size bound matches
		// the one in FWebpImageWrapper::LoadHeader.
		if (Size > 12 && StartsWith(Bytes, Size, "RIFF", 4) && std::memcmp(Bytes + 8, "WEBP", 4) == 0) { return EImageFormat::WEBP; }
		// Two letters are a weak signature, so a minimum size is asked as well.
		if (StartsWith(Bytes, Size, "BM", 2) && Size >= 54) { return EImageFormat::BMP; }
		if (StartsWith(Bytes, Size, "\x00\x00\x01\x00", 4)) { return EImageFormat::ICO; }
		if (StartsWith(Bytes, Size, "\x76\x2F\x31\x01", 4)) { return EImageFormat::EXR; }
		if (StartsWith(Bytes, Size, "icns", 4)) { return EImageFormat::ICNS; }
		if (StartsWith(Bytes, Size, "#?RADIANCE", 10) || StartsWith(Bytes, Size, "#?RGBE", 6)) { return EImageFormat::HDR; }
		if (StartsWith(Bytes, Size, "II*\x00", 4) || StartsWith(Bytes, Size, "MM\x00*", 4)) { return EImageFormat::TIFF; }
		if (StartsWith(Bytes, Size, "DDS ", 4)) { return EImageFormat::DDS; }
		// TGA has no signature: a header that makes sense is taken, checked last.
		if (FTgaImageWrapper::IsPlausibleHeader(Bytes, Size)) { return EImageFormat::TGA; }
		return EImageFormat::Invalid;
	}

	EImageFormat GetImageFormatFromExtension(const TCHAR* Name) override
	{
		FString Extension(Name ? Name : TEXT(""));
		int32 Dot = INDEX_NONE;
		// Only the text after the last dot counts: "a.b.png" has it at 3 and leaves "png". Without
		// a dot the whole text is tried, so a bare "png" works too.
		if (Extension.FindLastChar(TEXT('.'), Dot)) { Extension.RightChopInline(Dot + 1); }
		for (const FFormatName& Entry : FormatNames)
		{
			if (Extension == Entry.Extension) { return Entry.Format; }
		}
		return EImageFormat::Invalid;
	}

	const TCHAR* GetExtension(EImageFormat Format) override
	{
		for (const FFormatName& Entry : FormatNames)
		{
			if (Entry.Format == Format) { return Entry.Extension; }
		}
		// Empty rather than null, so the result can be used as a string for Invalid as well.
		return TEXT("");
	}

	bool DecompressImage(const void* InCompressedData, int64 InCompressedSize, FImage& OutImage) override
	{
		OutImage = FImage();
		const TSharedPtr<IImageWrapper> Wrapper = CreateImageWrapper(DetectImageFormat(InCompressedData, InCompressedSize));
		// The order matters: a null wrapper stops the chain at once, and GetRaw needs the bytes
		// SetCompressed stored.
		return Wrapper && Wrapper->SetCompressed(InCompressedData, InCompressedSize) && Wrapper->GetRaw(OutImage);
	}

	bool CompressImage(TArray<uint8>& OutData, EImageFormat ToFormat, const FImage& InImage, int32 Quality) override
	{
		OutData.Reset();
		const TSharedPtr<IImageWrapper> Wrapper = CreateImageWrapper(ToFormat);
		// The wrappers hold one flat picture, so arrays and volumes are refused.
		if (!Wrapper || InImage.NumSlices != 1) { return false; }
		// 16-bit sources stay 16-bit where the format can hold it; everything else goes as 8-bit sRGB.
		const bool bSixteen = ToFormat == EImageFormat::PNG && (InImage.Format == ERawImageFormat::RGBA16 || InImage.Format == ERawImageFormat::G16);
		// TGA and WebP get grey sources as BGRA. A G16 image thus goes to PNG as G16, to JPEG as
		// G8 and to WebP as BGRA8.
		const bool bGray = (InImage.Format == ERawImageFormat::G8 || InImage.Format == ERawImageFormat::G16) && ToFormat != EImageFormat::TGA && ToFormat != EImageFormat::WEBP;
		FImage Source;
		if (bSixteen) { InImage.CopyTo(Source, bGray ? ERawImageFormat::G16 : ERawImageFormat::RGBA16, EGammaSpace::Linear); }
		else { InImage.CopyTo(Source, bGray ? ERawImageFormat::G8 : ERawImageFormat::BGRA8, EGammaSpace::sRGB); }
		const ERGBFormat Layout = bGray ? ERGBFormat::Gray : (bSixteen ? ERGBFormat::RGBA : ERGBFormat::BGRA);
		// No row size is passed, so the rows are taken as packed.
		if (!Wrapper->SetRaw(Source.RawData.GetData(), Source.RawData.Num(), Source.SizeX, Source.SizeY, Layout, bSixteen ? 16 : 8)) { return false; }
		OutData = Wrapper->GetCompressed(Quality);
		return OutData.Num() > 0;
	}
};

IMPLEMENT_MODULE(FImageWrapperModule, ImageWrapper)
