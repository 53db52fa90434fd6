/*
 * Reads and writes PNG through libpng, using memory buffers in place of files. Loading the header
 * records the file's colour type, depth and transparency and derives the output format from them;
 * decoding depends on those values, so it comes second. Decoding tries the plain reader for simple
 * 8-bit files and falls back to libpng when that declines. Compression sends images whose rows are
 * all alike to a separate writer and the others to libpng. Errors inside libpng jump back to the
 * setjmp of the running function, which cleans up and returns false, leaving the message in the
 * reader or writer structure.
 */
#include "PngImageWrapper.h"

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include "ImageWrapperLimits.h"
#include "PngPlainDecode.h"
#include "PngRepeatedRows.h"

// libpng reports errors by longjmp, so everything between setjmp and the end of a read or write
// lives in plain C structures and the functions below hold no C++ objects with destructors.
namespace
{
	struct FPngReader
	{
		const uint8* Data = nullptr;
		size_t Size = 0;
		size_t Offset = 0;
		// OnError writes up to 256 bytes here through a bare pointer, so this size and the one in
		// FPngWriter must match the number used there.
		char Error[256] = {};
	};

	// A growing output buffer made with realloc. Whoever owns the structure frees Data with
	// std::free, after a failed write too.
	struct FPngWriter
	{
		uint8* Data = nullptr;
		size_t Size = 0;
		size_t Capacity = 0;
		bool bOutOfMemory = false;
		char Error[256] = {};
	};

	struct FPngHeader
	{
		png_uint_32 Width = 0;
		png_uint_32 Height = 0;
		int BitDepth = 0;
		int ColorType = 0;
		bool bTransparency = false;
	};

	// Keeps the message for the caller, then jumps to the setjmp point. libpng requires that an
	// error handler does not return.
	void OnError(png_structp Png, png_const_charp Message)
	{
		char* Target = static_cast<char*>(png_get_error_ptr(Png));
		if (Target) { std::snprintf(Target, 256, "%s", Message ? Message : "libpng error"); }
		png_longjmp(Png, 1);
	}

	// Warnings are dropped; without a handler libpng would print them to stderr.
	void OnWarning(png_structp, png_const_charp) {}

	void OnRead(png_structp Png, png_bytep Out, png_size_t Count)
	{
		FPngReader* Reader = static_cast<FPngReader*>(png_get_io_ptr(Png));
		// Offset does not pass Size, so the subtraction cannot wrap, whereas adding Count to
		// Offset could.
		if (Count > Reader->Size - Reader->Offset) { png_error(Png, "the file ends inside the image"); }
		std::memcpy(Out, Reader->Data + Reader->Offset, Count);
		Reader->Offset += Count;
	}

	void OnWrite(png_structp Png, png_bytep In, png_size_t Count)
	{
		FPngWriter* Writer = static_cast<FPngWriter*>(png_get_io_ptr(Png));
		if (Writer->Size + Count > Writer->Capacity)
		{
			// Starts at 64 KiB and doubles until the data fits. With 65536 bytes of capacity,
			// 60000 used and 100000 arriving, 131072 is still too small, so it grows to 262144.
			size_t NewCapacity = Writer->Capacity ? Writer->Capacity * 2 : 65536;
			while (NewCapacity < Writer->Size + Count) { NewCapacity *= 2; }
			uint8* Grown = static_cast<uint8*>(std::realloc(Writer->Data, NewCapacity));
			// A failed realloc leaves the old block alive and Data still points to it, so the
			// caller's free releases it.
			if (!Grown) { Writer->bOutOfMemory = true; png_error(Png, "out of memory"); }
			Writer->Data = Grown;
			Writer->Capacity = NewCapacity;
		}
		std::memcpy(Writer->Data + Writer->Size, In, Count);
		Writer->Size += Count;
	}

	// Memory output has nothing to flush, but a null callback would make libpng use its default,
	// which expects a FILE.
	void OnFlush(png_structp) {}

	// Has to run before png_read_info, because the size limits are applied as the header chunk is
	// read.
	void LimitReader(png_structp Png)
	{
		png_set_user_limits(Png, (png_uint_32)UE::ImageWrapper::MaxImageDimension, (png_uint_32)UE::ImageWrapper::MaxImageDimension);
		// Text and other ancillary chunks are capped too, so a file cannot make libpng allocate without bound.
		png_set_chunk_malloc_max(Png, 16 * 1024 * 1024);
		png_set_chunk_cache_max(Png, 1000);
	}

	bool ReadHeader(FPngReader* Reader, FPngHeader* Header)
	{
		png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, Reader->Error, OnError, OnWarning);
		if (!Png) { return false; }
		png_infop Info = png_create_info_struct(Png);
		// Errors raised by later libpng calls arrive here as a second, non-zero return from
		// setjmp, so this block handles both a failed allocation and a damaged file.
		if (!Info || setjmp(png_jmpbuf(Png)))
		{
			png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
			return false;
		}
		LimitReader(Png);
		png_set_read_fn(Png, Reader, OnRead);
		png_read_info(Png, Info);
		Header->Width = png_get_image_width(Png, Info);
		Header->Height = png_get_image_height(Png, Info);
		Header->BitDepth = png_get_bit_depth(Png, Info);
		Header->ColorType = png_get_color_type(Png, Info);
		// A tRNS chunk comes before the image data, so png_read_info has already met it.
		Header->bTransparency = png_get_valid(Png, Info, PNG_INFO_tRNS) != 0;
		png_destroy_read_struct(&Png, &Info, nullptr);
		return true;
	}

	/** Decodes into Target (Height rows of Stride bytes) as BGRA or grey, 8 or 16 bits (16 little-endian). */
	bool ReadPixels(FPngReader* Reader, uint8* Target, size_t Stride, bool bGrayOut, bool bSixteenOut, png_uint_32 ExpectedWidth, png_uint_32 ExpectedHeight)
	{
		png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, Reader->Error, OnError, OnWarning);
		if (!Png) { return false; }
		png_infop Info = png_create_info_struct(Png);
		// The pointer itself is volatile because it changes after setjmp; otherwise its value
		// would be indeterminate after a jump and the free below could not rely on it. Freeing it
		// while still null does nothing.
		png_bytep* volatile Rows = nullptr;
		if (!Info || setjmp(png_jmpbuf(Png)))
		{
			png_destroy_read_struct(&Png, Info ? &Info : nullptr, nullptr);
			std::free((void*)Rows);
			return false;
		}
		LimitReader(Png);
		png_set_read_fn(Png, Reader, OnRead);
		png_read_info(Png, Info);
		// Target was sized from an earlier header read, so other dimensions here could write
		// beyond it.
		if (png_get_image_width(Png, Info) != ExpectedWidth || png_get_image_height(Png, Info) != ExpectedHeight) { png_error(Png, "the header changed"); }
		const int ColorType = png_get_color_type(Png, Info);
		const int Depth = png_get_bit_depth(Png, Info);
		// From here to png_read_update_info the transforms are only registered; libpng applies
		// them to each row as it is read.
		if (ColorType == PNG_COLOR_TYPE_PALETTE) { png_set_palette_to_rgb(Png); }
		if (ColorType == PNG_COLOR_TYPE_GRAY && Depth < 8) { png_set_expand_gray_1_2_4_to_8(Png); }
		if (png_get_valid(Png, Info, PNG_INFO_tRNS)) { png_set_tRNS_to_alpha(Png); }
		if (!bSixteenOut && Depth == 16) { png_set_strip_16(Png); }
		if (bSixteenOut && Depth < 16) { png_set_expand_16(Png); }
		if (bGrayOut)
		{
			if (ColorType & PNG_COLOR_MASK_ALPHA) { png_set_strip_alpha(Png); }
			// The 1 asks for silent conversion even if the pixels are not grey, and the two -1
			// values select libpng's default weights.
			if (ColorType & PNG_COLOR_MASK_COLOR) { png_set_rgb_to_gray_fixed(Png, 1, -1, -1); }
		}
		else
		{
			if (!(ColorType & PNG_COLOR_MASK_COLOR)) { png_set_gray_to_rgb(Png); }
			// Only 8-bit colour is swapped to BGRA; 16-bit colour stays RGBA, as LoadHeader
			// reports it.
			if (!bSixteenOut) { png_set_bgr(Png); }
			// Adds an opaque alpha where the pixels have none; existing alpha, or alpha made from
			// tRNS, is kept.
			png_set_add_alpha(Png, bSixteenOut ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
		}
		// PNG stores 16-bit samples with the high byte first, so they are swapped to
		// little-endian.
		if (bSixteenOut) { png_set_swap(Png); }
		// Must be set before the update below. The pass count it returns is not needed, since
		// png_read_image runs every pass itself.
		png_set_interlace_handling(Png);
		png_read_update_info(Png, Info);
		// Confirms that the transforms gave the layout Target was sized for, before any row is
		// written: 100 pixels of 16-bit colour must take 100 * 4 * 2 = 800 bytes.
		if (png_get_rowbytes(Png, Info) != (png_size_t)(ExpectedWidth * (bGrayOut ? 1 : 4) * (bSixteenOut ? 2 : 1))) { png_error(Png, "unexpected row size"); }
		Rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * ExpectedHeight));
		if (!Rows) { png_error(Png, "out of memory"); }
		for (png_uint_32 Row = 0; Row < ExpectedHeight; ++Row) { Rows[Row] = Target + Row * Stride; }
		png_read_image(Png, Rows);
		// Reads on to the end chunk, so a file cut off after its pixels still fails.
		png_read_end(Png, nullptr);
		png_destroy_read_struct(&Png, &Info, nullptr);
		std::free((void*)Rows);
		return true;
	}

	// Encodes tightly packed rows into Writer. It leaves Writer's buffer to the caller on success
	// and failure alike.
	bool WritePixels(FPngWriter* Writer, const uint8* Source, png_uint_32 Width, png_uint_32 Height, int ColorType, int Depth, bool bBgr, int Level)
	{
		png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, Writer->Error, OnError, OnWarning);
		if (!Png) { return false; }
		png_infop Info = png_create_info_struct(Png);
		if (!Info || setjmp(png_jmpbuf(Png)))
		{
			png_destroy_write_struct(&Png, Info ? &Info : nullptr);
			return false;
		}
		png_set_write_fn(Png, Writer, OnWrite, OnFlush);
		png_set_compression_level(Png, Level);
		png_set_IHDR(Png, Info, Width, Height, Depth, ColorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
		png_write_info(Png, Info);
		// The swaps are set after the header is written and act on the rows: BGRA becomes PNG's
		// RGBA order, and little-endian samples become big-endian.
		if (bBgr) { png_set_bgr(Png); }
		if (Depth == 16) { png_set_swap(Png); }
		const size_t Stride = (size_t)Width * (ColorType == PNG_COLOR_TYPE_GRAY ? 1 : 4) * (Depth / 8);
		for (png_uint_32 Row = 0; Row < Height; ++Row) { png_write_row(Png, const_cast<png_bytep>(Source + Row * Stride)); }
		png_write_end(Png, Info);
		png_destroy_write_struct(&Png, &Info);
		return true;
	}
}

bool FPngImageWrapper::LoadHeader()
{
	if (CompressedData.Num() < 8 || png_sig_cmp(CompressedData.GetData(), 0, 8) != 0) { return Fail(TEXT("not a PNG file")); }
	FPngReader Reader;
	Reader.Data = CompressedData.GetData();
	Reader.Size = (size_t)CompressedData.Num();
	FPngHeader Header;
	if (!ReadHeader(&Reader, &Header)) { return Fail(FString::Printf(TEXT("damaged PNG: %s"), UTF8_TO_TCHAR(Reader.Error))); }
	Width = (int32)Header.Width;
	Height = (int32)Header.Height;
	ColorType = Header.ColorType;
	FileBitDepth = Header.BitDepth;
	bHasTransparency = Header.bTransparency;
	// Palettes and fewer than 8 bits come out as 8; grey stays grey unless it has alpha.
	const bool bGray = (ColorType == PNG_COLOR_TYPE_GRAY) && !bHasTransparency;
	// Grey with a tRNS chunk needs alpha and so becomes four channels: a 4-bit grey file with
	// transparency is reported as 8-bit BGRA, and without it as 8-bit grey.
	Format = bGray ? ERGBFormat::Gray : (FileBitDepth == 16 ? ERGBFormat::RGBA : ERGBFormat::BGRA);
	BitDepth = FileBitDepth == 16 ? 16 : 8;
	return true;
}

bool FPngImageWrapper::Decode()
{
	const bool bGray = Format == ERGBFormat::Gray;
	const bool bSixteen = BitDepth == 16;
	const size_t Stride = (size_t)Width * (bGray ? 1 : 4) * (bSixteen ? 2 : 1);
	RawData.SetNumUninitialized((int32)(Stride * (size_t)Height));
	// A palette file can pass these tests, but the plain reader turns it down. When that reader
	// returns false it may already have written some rows; libpng then starts again from the first
	// byte and overwrites them, and any error message comes from libpng.
	if (!bSixteen && FileBitDepth == 8 && !bHasTransparency && UE::ImageWrapper::Private::IsPlainPngDecodeEnabled()
		&& UE::ImageWrapper::Private::DecodePlainPng(CompressedData.GetData(), CompressedData.Num(), Width, Height, bGray, RawData.GetData()))
	{
		return true;
	}
	FPngReader Reader;
	Reader.Data = CompressedData.GetData();
	Reader.Size = (size_t)CompressedData.Num();
	if (!ReadPixels(&Reader, RawData.GetData(), Stride, bGray, bSixteen, (png_uint_32)Width, (png_uint_32)Height))
	{
		return Fail(FString::Printf(TEXT("damaged PNG: %s"), UTF8_TO_TCHAR(Reader.Error)));
	}
	return true;
}

bool FPngImageWrapper::CanCompress(ERGBFormat InFormat, int32 InBitDepth) const
{
	return (InFormat == ERGBFormat::RGBA || InFormat == ERGBFormat::BGRA || InFormat == ERGBFormat::Gray) && (InBitDepth == 8 || InBitDepth == 16);
}

bool FPngImageWrapper::Compress(int32 Quality, TArray<uint8>& OutData)
{
	const bool bGray = RawFormat == ERGBFormat::Gray;
	// Uncompressed asks for level 0; everything else gets zlib's usual balance.
	const int Level = Quality == (int32)EImageCompressionQuality::Uncompressed ? 0 : 6;
	// Rows are packed without padding, so the same number serves as row length and as stride in
	// the comparison below.
	const int64 RowBytes = (int64)Width * UE::ImageWrapper::Private::BytesPerPixel(RawFormat, RawBitDepth);
	// The same pixels give the same file whether SetRaw kept one row or all of them.
	if (bRawRowsRepeat || UE::ImageWrapper::Private::AllRowsRepeatTheFirst(RawData.GetData(), RowBytes, RowBytes, Height))
	{
		FString Error;
		if (!UE::ImageWrapper::Private::WriteRepeatedRowPng(RawData.GetData(), Width, Height, RawFormat, RawBitDepth, Level, OutData, Error))
		{
			return Fail(FString::Printf(TEXT("PNG encoding failed: %s"), *Error));
		}
		return true;
	}
	FPngWriter Writer;
	const bool bOk = WritePixels(&Writer, RawData.GetData(), (png_uint_32)Width, (png_uint_32)Height, bGray ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB_ALPHA, RawBitDepth, RawFormat == ERGBFormat::BGRA, Level);
	if (bOk && Writer.Size <= (size_t)MAX_int32) { OutData.Append(Writer.Data, (int32)Writer.Size); }
	// Reached after failure as well, when the buffer may hold a partly written file; free accepts
	// null if nothing was written.
	std::free(Writer.Data);
	if (!bOk) { return Fail(FString::Printf(TEXT("PNG encoding failed: %s"), UTF8_TO_TCHAR(Writer.Error))); }
	return true;
}
