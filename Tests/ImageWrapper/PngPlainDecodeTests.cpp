// The PNG reader's own path for plain 8-bit images against libpng, byte for byte: on files made
// elsewhere, on images libpng writes with each row filter forced, and on damaged files, which the
// reader must refuse (or read) exactly as libpng alone refuses (or reads) them.
#include "CoreMinimal.h"

#include <cctype>
#include <csetjmp>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <png.h>
#include <string>
#include <vector>
#include <zlib.h>
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "ImageFixtures.h"
#include "Modules/ModuleManager.h"
#include "TeskuTestDataPaths.h"
#include "TeskuTestHelpers.h"
#include "Testing/PngDecodeTesting.h"

namespace PlainPngTests
{
	IImageWrapperModule& Module() { return FModuleManager::LoadModuleChecked<IImageWrapperModule>(FName(TEXT("ImageWrapper"))); }

	/** What the wrapper made of a file: the header, the pixels in each layout it gives, and whether libpng was skipped. */
	struct FRead
	{
		// When the header is refused, the size, format and pixel fields keep these defaults, so
		// two refusals of the same file compare equal field by field.
		bool bHeader = false;
		// True only if the native read worked and, for an 8-bit image, the three converted reads
		// worked as well.
		bool bPixels = false;
		FString Error;
		int32 Width = 0;
		int32 Height = 0;
		ERGBFormat Format = ERGBFormat::Invalid;
		int32 BitDepth = 0;
		TArray<uint8> Native;
		TArray<uint8> Bgra;
		TArray<uint8> Rgba;
		TArray<uint8> Gray;
		bool bPlain = false;
	};

	// The switch is shared by the whole process, so it is held only for the length of a scope. The
	// destructor turns the own path on whatever the setting was before, so these scopes are not
	// meant to be nested.
	struct FPlainDecodeScope
	{
		explicit FPlainDecodeScope(bool bEnabled) { UE::Testing::SetPlainPngDecodeEnabled(bEnabled); }
		~FPlainDecodeScope() { UE::Testing::SetPlainPngDecodeEnabled(true); }
	};

	FRead Read(const TArray<uint8>& File, bool bPlainAllowed)
	{
		const FPlainDecodeScope Scope(bPlainAllowed);
		// The decode counter only tells how many reads took the own path so far, so the count
		// before this read is kept and compared at the end.
		const int32 Before = UE::Testing::PlainPngDecodes();
		FRead Out;
		const TSharedPtr<IImageWrapper> Wrapper = Module().CreateImageWrapper(EImageFormat::PNG);
		Out.bHeader = Wrapper->SetCompressed(File.GetData(), File.Num());
		if (Out.bHeader)
		{
			Out.Width = Wrapper->GetWidth();
			Out.Height = Wrapper->GetHeight();
			Out.Format = Wrapper->GetFormat();
			Out.BitDepth = Wrapper->GetBitDepth();
			// The native layout comes first, in the format and depth the wrapper itself reported.
			// The conversions below are asked for only when that worked and the samples are 8 bits
			// wide.
			Out.bPixels = Wrapper->GetRaw(Out.Format, Out.BitDepth, Out.Native);
			if (Out.bPixels && Out.BitDepth == 8)
			{
				// The chain stops at the first layout that fails, which leaves the later arrays
				// empty. A comparison of two reads therefore also shows whether both stopped at
				// the same place.
				Out.bPixels = Wrapper->GetRaw(ERGBFormat::BGRA, 8, Out.Bgra) && Wrapper->GetRaw(ERGBFormat::RGBA, 8, Out.Rgba) && Wrapper->GetRaw(ERGBFormat::Gray, 8, Out.Gray);
			}
		}
		// Taken after the last call, so it covers a refused header as well as a failure while
		// reading pixels.
		Out.Error = Wrapper->GetLastError();
		Out.bPlain = UE::Testing::PlainPngDecodes() > Before;
		return Out;
	}

	/** Reads the file with and without the own path; both must give the same, and the own path must have run or not as expected. */
	void ExpectAsLibpng(const TArray<uint8>& File, const std::string& Name, bool bExpectPlain)
	{
		const FRead Libpng = Read(File, false);
		const FRead Plain = Read(File, true);
		// Guards the comparison itself: if the switch did not work, the own path would be compared
		// with itself and every check below would pass.
		EXPECT_FALSE(Libpng.bPlain) << Name;
		EXPECT_EQ(Plain.bPlain, bExpectPlain) << Name;
		EXPECT_EQ(Plain.bHeader, Libpng.bHeader) << Name;
		EXPECT_EQ(Plain.bPixels, Libpng.bPixels) << Name;
		EXPECT_EQ(::Utf8(Plain.Error), ::Utf8(Libpng.Error)) << Name;
		EXPECT_EQ(Plain.Width, Libpng.Width) << Name;
		EXPECT_EQ(Plain.Height, Libpng.Height) << Name;
		EXPECT_EQ(Plain.Format, Libpng.Format) << Name;
		EXPECT_EQ(Plain.BitDepth, Libpng.BitDepth) << Name;
		// Compared whole, not with EXPECT_EQ, so a large image's mismatch prints one line.
		EXPECT_TRUE(Plain.Native == Libpng.Native) << Name << ": native pixels differ";
		EXPECT_TRUE(Plain.Bgra == Libpng.Bgra) << Name << ": BGRA pixels differ";
		EXPECT_TRUE(Plain.Rgba == Libpng.Rgba) << Name << ": RGBA pixels differ";
		EXPECT_TRUE(Plain.Gray == Libpng.Gray) << Name << ": grey pixels differ";
	}

	// Each byte is widened before its shift, so a first byte of 0x80 or more does not run into the
	// sign bit of an int. The bytes 0, 0, 1, 2 give 258.
	uint32 BigEndian(const uint8* Bytes) { return ((uint32)Bytes[0] << 24) | ((uint32)Bytes[1] << 16) | ((uint32)Bytes[2] << 8) | Bytes[3]; }

	// One chunk without its length and CRC, which are not kept: Assemble passes only the type and
	// the data on, so a test can change either without patching the other fields.
	struct FChunk
	{
		std::string Type;
		TArray<uint8> Data;
	};

	/** The chunks of a well-formed file, in order. */
	std::vector<FChunk> Chunks(const TArray<uint8>& File)
	{
		std::vector<FChunk> Out;
		// Starts after the 8-byte signature. A chunk costs 12 bytes besides its data: length, type
		// and CRC, 4 each. The header chunk at 8 holds 13 bytes of data, so the next one starts at
		// 8 + 12 + 13 = 33.
		for (int32 At = 8; At + 12 <= File.Num();)
		{
			const uint32 Length = BigEndian(File.GetData() + At);
			FChunk Chunk;
			Chunk.Type.assign(reinterpret_cast<const char*>(File.GetData() + At + 4), 4);
			Chunk.Data.Append(File.GetData() + At + 8, (int32)Length);
			Out.push_back(Chunk);
			At += 12 + (int32)Length;
		}
		return Out;
	}

	TArray<uint8> Assemble(const std::vector<FChunk>& Parts)
	{
		TArray<uint8> Png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
		for (const FChunk& Part : Parts) { UE::Testing::AppendChunk(Png, Part.Type.c_str(), Part.Data); }
		return Png;
	}

	/** The image data of a file, inflated (at most MaxBytes): its rows with their filter bytes. */
	TArray<uint8> FilteredRows(const TArray<uint8>& File, int32 MaxBytes)
	{
		// PNG may split its one zlib stream over IDAT chunks at any byte, so the pieces are joined
		// before anything is inflated.
		TArray<uint8> Stream;
		for (const FChunk& Chunk : Chunks(File))
		{
			if (Chunk.Type == "IDAT") { Stream.Append(Chunk.Data); }
		}
		TArray<uint8> Out;
		Out.SetNumUninitialized(MaxBytes);
		// Goes in as the room in the buffer and comes back as the number of bytes written.
		uLongf Size = (uLongf)Out.Num();
		// A stream that is damaged, incomplete or larger than MaxBytes gives an empty array, which
		// the callers notice by checking the row count.
		if (uncompress(Out.GetData(), &Size, Stream.GetData(), (uLong)Stream.Num()) != Z_OK) { return {}; }
		Out.SetNum((int32)Size);
		return Out;
	}

	TArray<uint8> Deflate(const TArray<uint8>& Raw, int Level = 6)
	{
		TArray<uint8> Out;
		// The bound is zlib's worst case for this input size, so data that does not compress still
		// fits; the array is cut to the real size afterwards.
		uLongf Size = compressBound((uLong)Raw.Num());
		Out.SetNumUninitialized((int32)Size);
		if (compress2(Out.GetData(), &Size, Raw.GetData(), (uLong)Raw.Num(), Level) != Z_OK) { return {}; }
		Out.SetNum((int32)Size);
		return Out;
	}

	/** The file with its image data replaced by one IDAT chunk of Stream. */
	TArray<uint8> WithImageData(const TArray<uint8>& File, const TArray<uint8>& Stream)
	{
		std::vector<FChunk> Parts;
		// The new chunk takes the place of the first IDAT and later ones are dropped, so the
		// chunks around the image data keep their order. A file with no IDAT gets none.
		bool bPlaced = false;
		for (const FChunk& Chunk : Chunks(File))
		{
			if (Chunk.Type != "IDAT") { Parts.push_back(Chunk); }
			else if (!bPlaced)
			{
				Parts.push_back({"IDAT", Stream});
				bPlaced = true;
			}
		}
		return Assemble(Parts);
	}

	struct FWriteBuffer
	{
		std::vector<uint8> Bytes;
	};

	// libpng hands over the file in many pieces, so each is added at the end. The buffer is the
	// pointer given to png_set_write_fn.
	void OnWrite(png_structp Png, png_bytep Data, png_size_t Size)
	{
		FWriteBuffer* Buffer = static_cast<FWriteBuffer*>(png_get_io_ptr(Png));
		Buffer->Bytes.insert(Buffer->Bytes.end(), Data, Data + Size);
	}

	// Has to exist although it does nothing: given a null flush function, libpng would use its
	// default one, which treats the write pointer as a FILE.
	void OnFlush(png_structp) {}

	/** libpng warns when it drops a filter that cannot help a one-row or one-column image; the rows are checked instead. */
	void OnWarning(png_structp, png_const_charp) {}

	// Indexed by the filter byte that stands in front of a row in the file, 0 to 4. libpng's
	// constants are bit flags instead, so the plans use the byte values and are translated here.
	constexpr int32 FilterMasks[5] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH};

	/** libpng's own file of the pixels (rows of Width * Channels bytes), row Y filtered with Filters[Y % Filters.size()]. */
	bool WriteWithLibpng(int32 Width, int32 Height, int ColorType, const std::vector<uint8>& Pixels, const std::vector<int32>& Filters, FWriteBuffer& Out)
	{
		png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, OnWarning);
		png_infop Info = Png ? png_create_info_struct(Png) : nullptr;
		// A null Info is tested first, so png_jmpbuf is never asked of a null Png. Any later
		// libpng error jumps back to this line with a non-zero answer and ends in the clean-up
		// below.
		if (!Info || setjmp(png_jmpbuf(Png)))
		{
			png_destroy_write_struct(&Png, Info ? &Info : nullptr);
			return false;
		}
		png_set_write_fn(Png, &Out, OnWrite, OnFlush);
		png_set_IHDR(Png, Info, (png_uint_32)Width, (png_uint_32)Height, 8, ColorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
		png_write_info(Png, Info);
		// Derived from the buffer rather than the colour type: 17 x 9 RGB pixels are 459 bytes, so
		// 51 a row. Height must not be zero.
		const size_t RowBytes = Pixels.size() / (size_t)Height;
		for (int32 Row = 0; Row < Height; ++Row)
		{
			// Set anew before every row, since the plan repeats over the image: with {2, 0, 1, 3,
			// 4}, row 5 is filtered with 2 again.
			png_set_filter(Png, PNG_FILTER_TYPE_BASE, FilterMasks[Filters[(size_t)Row % Filters.size()]]);
			png_write_row(Png, Pixels.data() + RowBytes * (size_t)Row);
		}
		png_write_end(Png, Info);
		png_destroy_write_struct(&Png, &Info);
		return true;
	}

	/** Noise, flat runs and ramps, so every predictor gets ties, wraps and large jumps. */
	std::vector<uint8> MadeUpPixels(int32 Width, int32 Height, int32 Channels, uint32 Seed)
	{
		std::vector<uint8> Pixels((size_t)Width * Height * Channels);
		uint32 State = Seed * 2654435761u + 1;
		for (int32 Y = 0; Y < Height; ++Y)
		{
			for (int32 X = 0; X < Width * Channels; ++X)
			{
				// Unsigned arithmetic wraps, so the same seed gives the same pixels on every run
				// and a failure can be repeated.
				State = State * 1664525u + 1013904223u;
				// The kind changes every seven bytes and shifts by one from row to row. Seven is
				// no multiple of 2, 3 or 4 channels, so changes also fall inside a pixel.
				const int32 Kind = (Y + X / 7) % 4;
				// In order: noise, nearly flat values from 200 to 203, a ramp that wraps, and a
				// value constant along the row. At X = 20, Y = 0 the kind is 20 / 7 = 2 and the
				// ramp gives 260, stored as 4.
				const uint8 Value = Kind == 0 ? (uint8)(State >> 24) : (Kind == 1 ? (uint8)(200 + (State >> 30)) : (Kind == 2 ? (uint8)(X * 13 + Y * 5) : (uint8)(255 - Y)));
				Pixels[(size_t)Y * Width * Channels + X] = Value;
			}
		}
		return Pixels;
	}

	TArray<uint8> ToArray(const std::vector<uint8>& Bytes) { return TArray<uint8>(Bytes.data(), (int32)Bytes.size()); }

	TArray<uint8> ReadFile(const std::filesystem::path& Path)
	{
		std::ifstream Stream(Path, std::ios::binary);
		// The extra parentheses around the first iterator keep this from being parsed as a
		// function declaration. A file that cannot be opened gives an empty array.
		const std::vector<char> Bytes((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
		return TArray<uint8>(reinterpret_cast<const uint8*>(Bytes.data()), (int32)Bytes.size());
	}

	/** The PNG entries of a package (a zip whose entries are stored, not compressed). */
	std::vector<std::pair<std::string, TArray<uint8>>> PackagedPngs(const TArray<uint8>& Zip)
	{
		std::vector<std::pair<std::string, TArray<uint8>>> Out;
		// Reads a little-endian number by starting at its last byte: 50 4B 03 04 becomes
		// 0x04034b50, the mark of a zip entry's local header.
		auto Little = [&](int32 At, int32 Bytes) {
			uint32 Value = 0;
			for (int32 Index = Bytes - 1; Index >= 0; --Index) { Value = (Value << 8) | Zip[At + Index]; }
			return Value;
		};
		// A local header has 30 fixed bytes before its name. The walk ends at the first record
		// with another mark, normally the central directory behind the last entry.
		for (int32 At = 0; At + 30 <= Zip.Num() && Little(At, 4) == 0x04034b50u;)
		{
			const uint32 Method = Little(At + 8, 2);
			const uint32 Size = Little(At + 18, 4);
			const uint32 NameLength = Little(At + 26, 2);
			const uint32 ExtraLength = Little(At + 28, 2);
			const std::string Name(reinterpret_cast<const char*>(Zip.GetData() + At + 30), NameLength);
			const int32 DataAt = At + 30 + (int32)NameLength + (int32)ExtraLength;
			// The sum is made in 64 bits so that a huge size cannot wrap past the test. An entry
			// that runs beyond the file ends the walk, and those found so far are kept.
			if (DataAt + (int64)Size > Zip.Num()) { break; }
			// Method 0 means stored, so the bytes can be taken as they are. The length test comes
			// first because Name.size() - 4 would wrap for a shorter name.
			if (Method == 0 && Name.size() > 4 && Name.compare(Name.size() - 4, 4, ".png") == 0) { Out.emplace_back(Name, TArray<uint8>(Zip.GetData() + DataAt, (int32)Size)); }
			At = DataAt + (int32)Size;
		}
		return Out;
	}

	/** Whether the own path takes the file: 8 bits a channel, grey or colour with or without alpha, not interlaced, no tRNS. */
	bool IsPlainKind(const TArray<uint8>& File)
	{
		// The signature and the whole header chunk take 8 + 25 = 33 bytes, so the fixed offsets
		// below are inside the file.
		if (File.Num() < 33) { return false; }
		// The header's data starts at 16, after the signature, the length and the type. Depth,
		// colour type and interlacing are its bytes 8, 9 and 12.
		const uint8 Depth = File[24], Type = File[25], Interlace = File[28];
		if (Depth != 8 || Interlace != 0 || !(Type == 0 || Type == 2 || Type == 4 || Type == 6)) { return false; }
		for (const FChunk& Chunk : Chunks(File))
		{
			// A PLTE chunk rules the file out too, even where it is only a suggestion for a colour
			// image.
			if (Chunk.Type == "tRNS" || Chunk.Type == "PLTE") { return false; }
		}
		return true;
	}
}

using namespace PlainPngTests;

TEST(PngPlainDecode, FilesMadeElsewhereReadAsLibpngReadsThem)
{
	std::vector<std::pair<std::string, TArray<uint8>>> Files;
	const std::filesystem::path Packages = std::filesystem::path(TESKU_TESTDATA_DIR) / "usd";
	if (std::filesystem::is_directory(Packages))
	{
		for (const auto& Entry : std::filesystem::directory_iterator(Packages))
		{
			if (Entry.path().extension() != ".usdz") { continue; }
			// The package's name goes in front of the entry's, so a failure names both.
			for (auto& Png : PackagedPngs(ReadFile(Entry.path()))) { Files.emplace_back(Entry.path().filename().string() + ":" + Png.first, MoveTemp(Png.second)); }
		}
	}
	const std::filesystem::path Models(TESKU_ASSIMP_MODELS_DIR);
	if (std::filesystem::is_directory(Models))
	{
		for (const auto& Entry : std::filesystem::recursive_directory_iterator(Models))
		{
			std::string Extension = Entry.path().extension().string();
			// The cast matters: tolower is undefined for a negative char, which a non-ASCII
			// extension can hold.
			for (char& Char : Extension) { Char = (char)std::tolower((unsigned char)Char); }
			if (Entry.is_regular_file() && Extension == ".png") { Files.emplace_back(Entry.path().string(), ReadFile(Entry.path())); }
		}
	}
	if (Files.empty()) { GTEST_SKIP() << "neither the shared test data nor the assimp test models are here"; }
	// Counted so that the test cannot pass merely because every file found was left to libpng.
	int32 Plain = 0;
	for (const auto& [Name, File] : Files)
	{
		const bool bPlainKind = IsPlainKind(File);
		Plain += bPlainKind ? 1 : 0;
		ExpectAsLibpng(File, Name, bPlainKind);
	}
	EXPECT_GT(Plain, 0) << "no file of the kinds the own path reads";
}

TEST(PngPlainDecode, EveryFilterOnEveryKindOfPixelMatchesLibpng)
{
	struct FKind
	{
		const char* Name;
		int ColorType;
		int32 Channels;
	};
	const FKind Kinds[] = {{"grey", PNG_COLOR_TYPE_GRAY, 1}, {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 2}, {"RGB", PNG_COLOR_TYPE_RGB, 3}, {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA, 4}};
	// One pixel wide (a row is one pixel), odd widths whose rows end inside a 16-byte block, one row.
	const int32 Sizes[][2] = {{1, 6}, {5, 1}, {17, 9}, {64, 11}};
	// libpng takes a filter that looks above only if the first row has one (it keeps no row above otherwise).
	const std::vector<std::vector<int32>> FilterPlans = {{0}, {1}, {2}, {3}, {4}, {2, 0, 1, 3, 4}, {4, 3, 2, 1, 0, 4, 4, 1}};
	for (const FKind& Kind : Kinds)
	{
		for (const auto& Size : Sizes)
		{
			for (size_t Plan = 0; Plan < FilterPlans.size(); ++Plan)
			{
				const std::string Name = std::string(Kind.Name) + " " + std::to_string(Size[0]) + "x" + std::to_string(Size[1]) + " plan " + std::to_string(Plan);
				FWriteBuffer Written;
				ASSERT_TRUE(WriteWithLibpng(Size[0], Size[1], Kind.ColorType, MadeUpPixels(Size[0], Size[1], Kind.Channels, (uint32)Plan), FilterPlans[Plan], Written)) << Name;
				const TArray<uint8> File = ToArray(Written.Bytes);
				// The file really holds the filters asked for, row by row (libpng itself drops the filters
				// that cannot help an image of one row or one column).
				const TArray<uint8> Rows = FilteredRows(File, 1 << 20);
				// One filter byte and then the pixels: 17 RGB pixels make 1 + 51 = 52 bytes.
				const int32 Stride = 1 + Size[0] * Kind.Channels;
				ASSERT_EQ(Rows.Num(), Stride * Size[1]) << Name;
				for (int32 Row = 0; Size[0] > 1 && Size[1] > 1 && Row < Size[1]; ++Row)
				{
					// Plans hold the same numbers as the file's filter bytes, so they compare
					// directly.
					ASSERT_EQ(Rows[Row * Stride], FilterPlans[Plan][(size_t)Row % FilterPlans[Plan].size()]) << Name << " row " << Row;
				}
				ExpectAsLibpng(File, Name, true);
			}
		}
	}
}

TEST(PngPlainDecode, DamagedAndUnusualFilesAreReadOrRefusedAsLibpngDoes)
{
	FWriteBuffer Written;
	ASSERT_TRUE(WriteWithLibpng(33, 17, PNG_COLOR_TYPE_RGB, MadeUpPixels(33, 17, 3, 7), {2, 0, 1, 3, 4}, Written));
	const TArray<uint8> Good = ToArray(Written.Bytes);
	const std::vector<FChunk> Parts = Chunks(Good);
	// The edits below rely on this: they change the front chunk as the header and insert at index
	// 1 to come right after it.
	ASSERT_EQ(Parts.front().Type, "IHDR");
	const TArray<uint8> Rows = FilteredRows(Good, 1 << 20);
	// Each row is 1 + 33 * 3 = 100 bytes, so 1700 in all; the row edits below count in these
	// hundreds.
	ASSERT_EQ(Rows.Num(), (1 + 33 * 3) * 17);
	const TArray<uint8> Stream = Deflate(Rows);
	const FChunk Text = {"tEXt", {'K', 'e', 'y', 0, 'v', 'a', 'l', 'u', 'e'}};

	auto Edited = [&](auto&& Edit) {
		std::vector<FChunk> Copy = Parts;
		Edit(Copy);
		return Assemble(Copy);
	};
	// Gives In.size() when the type is absent, which as an insert position means the end.
	auto Find = [](std::vector<FChunk>& In, const char* Type) {
		for (size_t Index = 0; Index < In.size(); ++Index)
		{
			if (In[Index].Type == Type) { return Index; }
		}
		return In.size();
	};
	auto WithRows = [&](TArray<uint8> Raw) { return WithImageData(Good, Deflate(Raw)); };
	// Works on its own copy of the file and touches only the first chunk of the type. A file
	// without that type comes back unchanged.
	auto FlipCrcOf = [&](const char* Type, TArray<uint8> File) {
		// The CRC is the chunk's last four bytes.
		int32 At = 8;
		while (At + 12 <= File.Num())
		{
			const uint32 Length = BigEndian(File.GetData() + At);
			if (std::memcmp(File.GetData() + At + 4, Type, 4) == 0)
			{
				File[At + 8 + (int32)Length] ^= 0x01;
				break;
			}
			At += 12 + (int32)Length;
		}
		return File;
	};

	TArray<uint8> ExtraRow = Rows;
	ExtraRow.Append(Rows.GetData(), 1 + 33 * 3);
	TArray<uint8> MissingRow = Rows;
	MissingRow.SetNum(Rows.Num() - (1 + 33 * 3));
	TArray<uint8> BadFilter = Rows;
	// Byte 500 is the filter byte of row 5, and 5 is one past the last filter PNG defines.
	BadFilter[(1 + 33 * 3) * 5] = 5;
	TArray<uint8> BadAdler = Stream;
	// A zlib stream ends with its Adler-32, so the compressed rows stay intact and only the
	// checksum is wrong.
	BadAdler.Last() ^= 0x10;
	TArray<uint8> StreamThenJunk = Stream;
	StreamThenJunk.Append({1, 2, 3, 4});
	TArray<uint8> HalfStream(Stream.GetData(), Stream.Num() / 2);
	TArray<uint8> TrailingBytes = Good;
	TrailingBytes.Append({'j', 'u', 'n', 'k'});
	// The end chunk is 12 bytes, so cutting 40 also takes the image data's CRC and the last 24
	// bytes of the stream.
	TArray<uint8> CutInImageData(Good.GetData(), Good.Num() - 40);
	// A stream that says its window is 256 bytes although the rows are larger.
	TArray<uint8> SmallWindow = Stream;
	// The low half, 8, names deflate; the high half, 0, stands for a window of 2^8 = 256 bytes.
	SmallWindow[0] = 0x08;
	// zlib wants the first two bytes, read as one big-endian number, to be a multiple of 31. 2048
	// % 31 is 2, so this byte becomes 29 and 2077 = 31 * 67. Without it the stream would be
	// refused for its header, not its window.
	SmallWindow[1] = (uint8)(31 - ((0x08 << 8) % 31));
	TArray<uint8> ZeroWidthHeader = Parts.front().Data;
	ZeroWidthHeader[0] = ZeroWidthHeader[1] = ZeroWidthHeader[2] = ZeroWidthHeader[3] = 0;
	TArray<uint8> InterlacedHeader = Parts.front().Data;
	// Only the header claims interlacing. The rows stay in plain order, so header and stream
	// disagree.
	InterlacedHeader[12] = 1;

	struct FCase
	{
		const char* Name;
		TArray<uint8> File;
		// Whether the own path is expected to deliver the pixels. False with bReads true marks a
		// file that libpng alone still reads.
		bool bPlain;
		bool bReads;
	};
	const FCase Cases[] = {
		{"as written", Good, true, true},
		{"bytes after the end", TrailingBytes, true, true},
		{"text before and after the image data", Edited([&](std::vector<FChunk>& In) {
			 In.insert(In.begin() + 1, Text);
			 // Searched for after the first insertion, which has moved the end chunk by one.
			 In.insert(In.begin() + (ptrdiff_t)Find(In, "IEND"), Text);
		 }), true, true},
		{"image data in one-byte chunks", Edited([&](std::vector<FChunk>& In) {
			 const size_t At = Find(In, "IDAT");
			 std::vector<FChunk> Split;
			 for (const uint8 Byte : Stream) { Split.push_back({"IDAT", {Byte}}); }
			 // An empty chunk closes the series, so a length of zero is covered too.
			 Split.push_back({"IDAT", {}});
			 // Removes a single chunk, which is enough because the small image was written with
			 // one IDAT.
			 In.erase(In.begin() + (ptrdiff_t)At);
			 In.insert(In.begin() + (ptrdiff_t)At, Split.begin(), Split.end());
		 }), true, true},
		{"transparency of one colour", Edited([&](std::vector<FChunk>& In) { In.insert(In.begin() + 1, FChunk{"tRNS", {0, 0, 0, 200, 0, 5}}); }), false, true},
		{"a suggested palette", Edited([&](std::vector<FChunk>& In) { In.insert(In.begin() + 1, FChunk{"PLTE", {1, 2, 3, 4, 5, 6}}); }), false, true},
		{"bad CRC in the image data", FlipCrcOf("IDAT", Good), false, false},
		{"bad CRC in the header", FlipCrcOf("IHDR", Good), false, false},
		{"bad CRC in the end", FlipCrcOf("IEND", Good), false, false},
		{"bad CRC in a text chunk", FlipCrcOf("tEXt", Edited([&](std::vector<FChunk>& In) { In.insert(In.begin() + 1, Text); })), false, true},
		{"image data cut in half", WithImageData(Good, HalfStream), false, false},
		{"file cut inside the image data", CutInImageData, false, false},
		{"no end chunk", Edited([&](std::vector<FChunk>& In) { In.pop_back(); }), false, false},
		{"a row too many", WithRows(ExtraRow), false, true},
		{"a row too few", WithRows(MissingRow), false, false},
		{"a filter PNG does not have", WithRows(BadFilter), false, false},
		{"a wrong checksum at the stream's end", WithImageData(Good, BadAdler), false, false},
		{"bytes after the stream's end", WithImageData(Good, StreamThenJunk), false, true},
		{"a window smaller than the stream reaches", WithImageData(Good, SmallWindow), false, false},
		{"text between image data chunks", Edited([&](std::vector<FChunk>& In) {
			 const size_t At = Find(In, "IDAT");
			 // Copied before the next line shortens the chunk, since the second half is still
			 // needed. With an odd size the second half gets the extra byte: 7 splits into 3 and
			 // 4.
			 const TArray<uint8> Whole = In[At].Data;
			 In[At].Data = TArray<uint8>(Whole.GetData(), Whole.Num() / 2);
			 In.insert(In.begin() + (ptrdiff_t)At + 1, Text);
			 In.insert(In.begin() + (ptrdiff_t)At + 2, FChunk{"IDAT", TArray<uint8>(Whole.GetData() + Whole.Num() / 2, Whole.Num() - Whole.Num() / 2)});
		 }), false, false},
		{"an unknown critical chunk", Edited([&](std::vector<FChunk>& In) { In.insert(In.begin() + 1, FChunk{"ZZZZ", {1}}); }), false, false},
		{"a chunk type that is not letters", Edited([&](std::vector<FChunk>& In) { In.insert(In.begin() + (ptrdiff_t)Find(In, "IEND"), FChunk{"te1t", {1}}); }), false, false},
		{"zero width", Edited([&](std::vector<FChunk>& In) { In.front().Data = ZeroWidthHeader; }), false, false},
		{"interlaced", Edited([&](std::vector<FChunk>& In) { In.front().Data = InterlacedHeader; }), false, false},
	};
	for (const FCase& Case : Cases)
	{
		ExpectAsLibpng(Case.File, Case.Name, Case.bPlain);
		const FRead Plain = Read(Case.File, true);
		// Agreement with libpng is not enough, as both reads could change together, so the outcome
		// is also held against the table.
		EXPECT_EQ(Plain.bHeader && Plain.bPixels, Case.bReads) << Case.Name << ": " << ::Utf8(Plain.Error);
		if (!Case.bReads) { EXPECT_FALSE(Plain.Error.IsEmpty()) << Case.Name; }
	}
}
