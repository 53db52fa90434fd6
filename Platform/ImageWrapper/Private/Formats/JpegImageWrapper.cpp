/*
 * Turns JPEG bytes into grey or BGRA pixels and back through TurboJPEG, with a fresh handle for
 * each operation. Reading the header sets the size, format and bit depth, and decoding uses them
 * to size RawData and pick the pixel layout, so the header has to be loaded first. Compression
 * runs the other way, from RawData to bytes appended to the caller's array. Library errors are
 * passed to Fail with TurboJPEG's own message.
 */
#include "JpegImageWrapper.h"

#include <turbojpeg.h>

namespace
{
	/** A TurboJPEG handle that is destroyed with its scope. */
	struct FTurboHandle
	{
		explicit FTurboHandle(bool bCompress) : Handle(bCompress ? tjInitCompress() : tjInitDecompress()) {}
		~FTurboHandle() { if (Handle) { tjDestroy(Handle); } }
		// Copying is barred because two owners would destroy the same handle twice.
		FTurboHandle(const FTurboHandle&) = delete;
		FTurboHandle& operator=(const FTurboHandle&) = delete;
		FString Error() const { return FString(UTF8_TO_TCHAR(tjGetErrorStr2(Handle))); }
		tjhandle Handle;
	};
}

bool FJpegImageWrapper::LoadHeader()
{
	// A JPEG starts with the marker FF D8, and the next marker begins with FF. The length is
	// tested first so that short input is not indexed past its end.
	if (CompressedData.Num() < 3 || CompressedData[0] != 0xFF || CompressedData[1] != 0xD8 || CompressedData[2] != 0xFF) { return Fail(TEXT("not a JPEG file")); }
	FTurboHandle Turbo(false);
	if (!Turbo.Handle) { return Fail(TEXT("the JPEG decoder did not start")); }
	int JpegWidth = 0, JpegHeight = 0, Subsampling = 0, Colorspace = 0;
	if (tjDecompressHeader3(Turbo.Handle, CompressedData.GetData(), (unsigned long)CompressedData.Num(), &JpegWidth, &JpegHeight, &Subsampling, &Colorspace) != 0)
	{
		return Fail(FString::Printf(TEXT("damaged JPEG: %s"), *Turbo.Error()));
	}
	Width = JpegWidth;
	Height = JpegHeight;
	// Any colour space other than grey, CMYK included, is reported as BGRA, and Decode asks
	// TurboJPEG for that layout.
	Format = Colorspace == TJCS_GRAY ? ERGBFormat::Gray : ERGBFormat::BGRA;
	BitDepth = 8;
	return true;
}

bool FJpegImageWrapper::Decode()
{
	FTurboHandle Turbo(false);
	if (!Turbo.Handle) { return Fail(TEXT("the JPEG decoder did not start")); }
	const bool bGray = Format == ERGBFormat::Gray;
	RawData.SetNumUninitialized(Width * Height * (bGray ? 1 : 4));
	// The 0 after Width is the pitch, which tells TurboJPEG that rows follow each other without
	// padding.
	if (tjDecompress2(Turbo.Handle, CompressedData.GetData(), (unsigned long)CompressedData.Num(), RawData.GetData(), Width, 0, Height,
		bGray ? TJPF_GRAY : TJPF_BGRA, TJFLAG_STOPONWARNING | TJFLAG_ACCURATEDCT) != 0)
	{
		return Fail(FString::Printf(TEXT("damaged JPEG: %s"), *Turbo.Error()));
	}
	return true;
}

bool FJpegImageWrapper::CanCompress(ERGBFormat InFormat, int32 InBitDepth) const
{
	return InBitDepth == 8 && (InFormat == ERGBFormat::RGBA || InFormat == ERGBFormat::BGRA || InFormat == ERGBFormat::Gray);
}

bool FJpegImageWrapper::Compress(int32 Quality, TArray<uint8>& OutData)
{
	FTurboHandle Turbo(true);
	if (!Turbo.Handle) { return Fail(TEXT("the JPEG encoder did not start")); }
	// Quality 0 is the default, 85; "uncompressed" (1) is the best JPEG can do, 100.
	const int JpegQuality = Quality <= 0 ? 85 : (Quality == (int32)EImageCompressionQuality::Uncompressed ? 100 : FMath::Clamp(Quality, 1, 100));
	const bool bGray = RawFormat == ERGBFormat::Gray;
	const int PixelFormat = bGray ? TJPF_GRAY : (RawFormat == ERGBFormat::BGRA ? TJPF_BGRA : TJPF_RGBA);
	// A null buffer with size 0 makes TurboJPEG allocate the output itself, so it has to be
	// released with tjFree.
	unsigned char* Jpeg = nullptr;
	unsigned long JpegSize = 0;
	const int Result = tjCompress2(Turbo.Handle, RawData.GetData(), Width, 0, Height, PixelFormat, &Jpeg, &JpegSize, bGray ? TJSAMP_GRAY : TJSAMP_420, JpegQuality, TJFLAG_ACCURATEDCT);
	if (Result == 0 && JpegSize <= (unsigned long)MAX_int32) { OutData.Append(Jpeg, (int32)JpegSize); }
	// Freed before the result is examined, so success and failure both release the buffer; the
	// bytes worth keeping were copied just above.
	tjFree(Jpeg);
	if (Result != 0) { return Fail(FString::Printf(TEXT("JPEG encoding failed: %s"), *Turbo.Error())); }
	return true;
}
