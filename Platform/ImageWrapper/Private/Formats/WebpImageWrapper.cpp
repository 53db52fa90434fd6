/*
 * Reads and writes WebP through libwebp's one-call functions: the header check fixes the size and
 * the 8-bit BGRA layout, decoding fills a buffer sized from them, and encoding picks a call by
 * channel order and quality.
 */
#include "WebpImageWrapper.h"

#include <cstring>
#include <webp/decode.h>
#include <webp/encode.h>

bool FWebpImageWrapper::LoadHeader()
{
	const uint8* Bytes = CompressedData.GetData();
	// The size test runs first, as the compares read up to byte 11; bytes 4 to 7 hold a RIFF
	// length and are not compared.
	if (CompressedData.Num() <= 12 || std::memcmp(Bytes, "RIFF", 4) != 0 || std::memcmp(Bytes + 8, "WEBP", 4) != 0) { return Fail(TEXT("not a WebP file")); }
	int WebpWidth = 0, WebpHeight = 0;
	if (!WebPGetInfo(Bytes, (size_t)CompressedData.Num(), &WebpWidth, &WebpHeight)) { return Fail(TEXT("damaged WebP header")); }
	Width = WebpWidth;
	Height = WebpHeight;
	Format = ERGBFormat::BGRA;
	BitDepth = 8;
	return true;
}

bool FWebpImageWrapper::Decode()
{
	const int32 Stride = Width * 4;
	RawData.SetNumUninitialized(Stride * Height);
	if (!WebPDecodeBGRAInto(CompressedData.GetData(), (size_t)CompressedData.Num(), RawData.GetData(), (size_t)RawData.Num(), Stride))
	{
		return Fail(TEXT("damaged WebP image"));
	}
	return true;
}

bool FWebpImageWrapper::CanCompress(ERGBFormat InFormat, int32 InBitDepth) const
{
	return InBitDepth == 8 && (InFormat == ERGBFormat::RGBA || InFormat == ERGBFormat::BGRA);
}

bool FWebpImageWrapper::Compress(int32 Quality, TArray<uint8>& OutData)
{
	uint8_t* Output = nullptr;
	const bool bBgra = RawFormat == ERGBFormat::BGRA;
	size_t Size = 0;
	// Uncompressed has the value 1, so a quality of 1 means lossless here, not the poorest lossy
	// setting.
	if (Quality == (int32)EImageCompressionQuality::Uncompressed)
	{
		Size = bBgra ? WebPEncodeLosslessBGRA(RawData.GetData(), Width, Height, Width * 4, &Output) : WebPEncodeLosslessRGBA(RawData.GetData(), Width, Height, Width * 4, &Output);
	}
	else
	{
		const float WebpQuality = Quality <= 0 ? 75.0f : (float)FMath::Clamp(Quality, 1, 100);
		Size = bBgra ? WebPEncodeBGRA(RawData.GetData(), Width, Height, Width * 4, WebpQuality, &Output) : WebPEncodeRGBA(RawData.GetData(), Width, Height, Width * 4, WebpQuality, &Output);
	}
	if (Size > 0 && Size <= (size_t)MAX_int32) { OutData.Append(Output, (int32)Size); }
	// libwebp allocated the output, so it is copied out above and released with its own function,
	// whether or not encoding worked.
	WebPFree(Output);
	if (Size == 0) { return Fail(TEXT("WebP encoding failed")); }
	return true;
}
