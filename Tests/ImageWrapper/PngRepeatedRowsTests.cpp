// PNGs of images whose rows all repeat the first (solid colours, vertical stripes): the encoder
// writes them from one row, and the files must still decode to every pixel, through libpng and
// through a plain inflate of the pixel stream with its checksums.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "ImageFixtures.h"
#include "Modules/ModuleManager.h"
#include "TeskuTestHelpers.h"

using namespace UE::Testing;

namespace
{
	IImageWrapperModule& Wrappers() { return FModuleManager::LoadModuleChecked<IImageWrapperModule>(FName(TEXT("ImageWrapper"))); }

	uint32 BigEndian(const uint8* Bytes) { return ((uint32)Bytes[0] << 24) | ((uint32)Bytes[1] << 16) | ((uint32)Bytes[2] << 8) | Bytes[3]; }

	/**
	 * Walks the chunks (every CRC checked), inflates the IDAT stream to its end (zlib checks the
	 * Adler-32) and undoes the row filters PNG's encoder may use here (none, up); empty on any fault.
	 */
	FString UnfilteredRows(const TArray<uint8>& Png, int64 RowBytes, int32 Height, TArray<uint8>& OutRows)
	{
		OutRows.Reset();
		const uint8 Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
		if (Png.Num() < 8 || std::memcmp(Png.GetData(), Signature, 8) != 0) { return TEXT("no signature"); }
		TArray<uint8> Stream;
		bool bEnd = false;
		for (int64 At = 8; At < Png.Num() && !bEnd;)
		{
			if (At + 12 > Png.Num()) { return TEXT("a chunk runs past the end"); }
			const uint32 Length = BigEndian(Png.GetData() + At);
			if (At + 12 + (int64)Length > Png.Num()) { return TEXT("a chunk runs past the end"); }
			if (Crc32(Png.GetData() + At + 4, (int32)Length + 4) != BigEndian(Png.GetData() + At + 8 + Length)) { return TEXT("a chunk's CRC is wrong"); }
			const FString Type = FString(UTF8_TO_TCHAR(std::string(reinterpret_cast<const char*>(Png.GetData() + At + 4), 4).c_str()));
			if (Type == TEXT("IDAT")) { Stream.Append(Png.GetData() + At + 8, (int32)Length); }
			bEnd = Type == TEXT("IEND");
			At += 12 + Length;
		}
		if (!bEnd) { return TEXT("no IEND"); }
		const int64 Filtered = RowBytes + 1;
		TArray<uint8> Raw;
		Raw.SetNumUninitialized((int32)(Filtered * Height + 1));
		z_stream Inflater = {};
		if (inflateInit(&Inflater) != Z_OK) { return TEXT("inflate did not start"); }
		Inflater.next_in = Stream.GetData();
		Inflater.avail_in = (uInt)Stream.Num();
		Inflater.next_out = Raw.GetData();
		Inflater.avail_out = (uInt)Raw.Num();
		const int Result = inflate(&Inflater, Z_FINISH);
		const uint64 Produced = Inflater.total_out;
		const uInt Left = Inflater.avail_in;
		inflateEnd(&Inflater);
		if (Result != Z_STREAM_END) { return FString::Printf(TEXT("inflate answered %d"), Result); }
		if (Left != 0) { return TEXT("bytes after the zlib stream"); }
		if (Produced != (uint64)(Filtered * Height)) { return FString::Printf(TEXT("%llu bytes of rows, %lld expected"), Produced, Filtered * Height); }
		OutRows.SetNumZeroed((int32)(RowBytes * Height));
		for (int32 Row = 0; Row < Height; ++Row)
		{
			const uint8 Filter = Raw[Row * Filtered];
			const uint8* From = Raw.GetData() + Row * Filtered + 1;
			uint8* To = OutRows.GetData() + Row * RowBytes;
			const uint8* Above = Row > 0 ? To - RowBytes : nullptr;
			if (Filter > 2 || Filter == 1) { return FString::Printf(TEXT("row %d has filter %d"), Row, Filter); }
			for (int64 Byte = 0; Byte < RowBytes; ++Byte) { To[Byte] = (uint8)(From[Byte] + (Filter == 2 && Above ? Above[Byte] : 0)); }
		}
		return FString();
	}
}

TEST(PngRepeatedRows, ImagesWhoseRowsRepeatDecodeToEveryPixel)
{
	struct FCase
	{
		const char* Name;
		int32 Width;
		int32 Height;
		ERGBFormat Layout;
		int32 Depth;
		int32 Quality;
		/** When above zero, the file must be smaller than this. */
		int32 MaxFileBytes;
		/** All pixel bytes zero: the first row looks like the later ones, so the compressor reaches back into it. */
		bool bZero = false;
	};
	const FCase Cases[] = {
		{"solid BGRA 4096 x 4096 (pieces repeated, rows left over)", 4096, 4096, ERGBFormat::BGRA, 8, 0, 1 << 20},
		{"BGRA 4096 wide, whole pieces and nothing left over", 4096, 3 + 64 * 3, ERGBFormat::BGRA, 8, 0, 1 << 16},
		{"vertical stripes RGBA 8", 300, 3000, ERGBFormat::RGBA, 8, 0, 0},
		{"grey 8, a window of many rows before the pieces", 1000, 5000, ERGBFormat::Gray, 8, 0, 0},
		{"grey 16", 37, 500, ERGBFormat::Gray, 16, 0, 0},
		{"RGBA 16", 640, 2000, ERGBFormat::RGBA, 16, 0, 0},
		{"BGRA 16", 64, 2000, ERGBFormat::BGRA, 16, 0, 0},
		{"one pixel wide, taller than the compressor's window", 1, 16384, ERGBFormat::BGRA, 8, 0, 0},
		{"two rows", 3, 2, ERGBFormat::BGRA, 8, 0, 0},
		{"transparent black", 4096, 1000, ERGBFormat::BGRA, 8, 0, 1 << 16, true},
		{"uncompressed", 4096, 200, ERGBFormat::BGRA, 8, (int32)EImageCompressionQuality::Uncompressed, 0},
	};
	for (const FCase& Case : Cases)
	{
		const int32 PixelBytes = (Case.Layout == ERGBFormat::Gray ? 1 : 4) * Case.Depth / 8;
		const int64 RowBytes = (int64)Case.Width * PixelBytes;
		TArray<uint8> Row;
		for (int64 Byte = 0; Byte < RowBytes; ++Byte) { Row.Add(Case.bZero ? 0 : (uint8)((Byte * 29 + Byte / PixelBytes * 7 + 3) & 0xFF)); }
		TArray<uint8> Raw;
		for (int32 Copy = 0; Copy < Case.Height; ++Copy) { Raw.Append(Row); }
		const TSharedPtr<IImageWrapper> Writer = Wrappers().CreateImageWrapper(EImageFormat::PNG);
		ASSERT_TRUE(Writer->SetRaw(Raw.GetData(), Raw.Num(), Case.Width, Case.Height, Case.Layout, Case.Depth)) << Case.Name;
		const TArray<uint8> Png = Writer->GetCompressed(Case.Quality);
		ASSERT_FALSE(Png.IsEmpty()) << Case.Name << ": " << Utf8(Writer->GetLastError());
		if (Case.MaxFileBytes > 0) { EXPECT_LT(Png.Num(), Case.MaxFileBytes) << Case.Name; }
		if (Case.Quality == (int32)EImageCompressionQuality::Uncompressed) { EXPECT_GT(Png.Num(), Raw.Num()) << Case.Name; }

		// libpng, as every reader of the wrappers decodes.
		const TSharedPtr<IImageWrapper> Reader = Wrappers().CreateImageWrapper(EImageFormat::PNG);
		ASSERT_TRUE(Reader->SetCompressed(Png.GetData(), Png.Num())) << Case.Name << ": " << Utf8(Reader->GetLastError());
		EXPECT_EQ(Reader->GetWidth(), Case.Width) << Case.Name;
		EXPECT_EQ(Reader->GetHeight(), Case.Height) << Case.Name;
		TArray<uint8> Back;
		ASSERT_TRUE(Reader->GetRaw(Case.Layout, Case.Depth, Back)) << Case.Name << ": " << Utf8(Reader->GetLastError());
		EXPECT_TRUE(Back == Raw) << Case.Name;

		// The file's own bytes: big-endian samples, red first.
		TArray<uint8> FileRows;
		const FString Fault = UnfilteredRows(Png, RowBytes, Case.Height, FileRows);
		ASSERT_TRUE(Fault.IsEmpty()) << Case.Name << ": " << Utf8(Fault);
		const int32 SampleBytes = Case.Depth / 8;
		for (int64 Byte = 0; Byte < RowBytes; ++Byte)
		{
			const int64 Sample = Byte / SampleBytes;
			const int64 Channel = Sample % (PixelBytes / SampleBytes);
			const int64 FromSample = Case.Layout == ERGBFormat::BGRA && (Channel == 0 || Channel == 2) ? Sample + 2 - 2 * Channel : Sample;
			const int64 From = FromSample * SampleBytes + (SampleBytes - 1 - Byte % SampleBytes);
			ASSERT_EQ(FileRows[Byte], Row[From]) << Case.Name << ", byte " << Byte;
		}
		for (int32 Copy = 1; Copy < Case.Height; ++Copy) { ASSERT_EQ(std::memcmp(FileRows.GetData() + Copy * RowBytes, FileRows.GetData(), RowBytes), 0) << Case.Name << ", row " << Copy; }
	}
}

TEST(PngRepeatedRows, TheSamePixelsGiveTheSameFileWhateverWasAskedBefore)
{
	TArray<uint8> Solid;
	for (int32 Pixel = 0; Pixel < 512 * 300; ++Pixel) { Solid.Append({30, 60, 90, 255}); }
	const TSharedPtr<IImageWrapper> Wrapper = Wrappers().CreateImageWrapper(EImageFormat::PNG);
	ASSERT_TRUE(Wrapper->SetRaw(Solid.GetData(), Solid.Num(), 512, 300, ERGBFormat::BGRA, 8));
	const TArray<uint8> First = Wrapper->GetCompressed();
	// Reading the pixels back gives every row, and compressing again gives the same file.
	TArray<uint8> Back;
	ASSERT_TRUE(Wrapper->GetRaw(ERGBFormat::BGRA, 8, Back));
	EXPECT_TRUE(Back == Solid);
	EXPECT_TRUE(Wrapper->GetCompressed() == First);
	// Rows with padding between them are the same image.
	TArray<uint8> Padded;
	for (int32 Row = 0; Row < 300; ++Row)
	{
		Padded.Append(Solid.GetData() + Row * 512 * 4, 512 * 4);
		Padded.Append({7, 7, 7, 7, 7, 7, 7, 7});
	}
	ASSERT_TRUE(Wrapper->SetRaw(Padded.GetData(), Padded.Num(), 512, 300, ERGBFormat::BGRA, 8, 512 * 4 + 8));
	EXPECT_TRUE(Wrapper->GetCompressed() == First);
	// One pixel changed in the last row: an ordinary image, every pixel kept.
	Solid[Solid.Num() - 2] = 91;
	ASSERT_TRUE(Wrapper->SetRaw(Solid.GetData(), Solid.Num(), 512, 300, ERGBFormat::BGRA, 8));
	const TArray<uint8> Changed = Wrapper->GetCompressed();
	const TSharedPtr<IImageWrapper> Reader = Wrappers().CreateImageWrapper(EImageFormat::PNG);
	ASSERT_TRUE(Reader->SetCompressed(Changed.GetData(), Changed.Num()));
	ASSERT_TRUE(Reader->GetRaw(ERGBFormat::BGRA, 8, Back));
	EXPECT_TRUE(Back == Solid);
}
