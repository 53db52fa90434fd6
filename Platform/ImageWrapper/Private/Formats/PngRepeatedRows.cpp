#include "PngRepeatedRows.h"

#include <zlib.h>

// The first row is stored as it is and every later row as its difference from the row above
// (PNG's "up" filter), which is all zeros. Deflate looks back at most 32 KiB, so once that much
// of the stream is zero rows, every later piece of rows compresses to the same bytes: the piece
// is compressed once, ended on a byte boundary (a sync flush), and repeated. The checksum of the
// whole stream is combined from the checksum of one row.
namespace
{
	constexpr int32 DeflateWindow = 32768;
	/** The rows compressed once and repeated hold about this many bytes, so the flush after each costs little. */
	constexpr int64 PieceBytes = 1 << 20;
	/** The compressed stream goes out in chunks of this size, as PNG writers usually split it. */
	constexpr int32 ChunkBytes = 1 << 20;
	constexpr uint8 FilterNone = 0;
	constexpr uint8 FilterUp = 2;

	struct FDeflater
	{
		z_stream Stream = {};
		TArray<uint8> Out;
		bool bOk = false;

		explicit FDeflater(int32 Level) { bOk = deflateInit2(&Stream, Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK; }
		~FDeflater() { deflateEnd(&Stream); }

		/** Compresses the bytes; Flush is zlib's (Z_NO_FLUSH, Z_SYNC_FLUSH, Z_FINISH). */
		bool Add(const uint8* Data, int64 Size, int Flush)
		{
			Stream.next_in = const_cast<Bytef*>(Data);
			Stream.avail_in = (uInt)Size;
			for (;;)
			{
				const int32 Used = Out.Num();
				const int32 Room = 65536;
				if ((int64)Used + Room > MAX_int32) { return false; }
				Out.SetNumUninitialized(Used + Room, false);
				Stream.next_out = Out.GetData() + Used;
				Stream.avail_out = Room;
				const int Result = deflate(&Stream, Flush);
				Out.SetNum(Used + Room - (int32)Stream.avail_out, false);
				if (Result == Z_STREAM_ERROR) { return false; }
				if (Flush == Z_FINISH ? Result == Z_STREAM_END : (Stream.avail_in == 0 && Stream.avail_out != 0)) { return true; }
			}
		}

		bool AddRows(const uint8* Row, int64 RowSize, int64 Count, int Flush)
		{
			for (int64 Index = 0; Index < Count; ++Index)
			{
				if (!Add(Row, RowSize, Index + 1 == Count ? Flush : Z_NO_FLUSH)) { return false; }
			}
			return Count > 0 || Add(nullptr, 0, Flush);
		}
	};

	/** The Adler-32 of Count copies of bytes whose own Adler-32 is Single, each Size bytes long. */
	uLong RepeatedAdler(uLong Single, int64 Size, int64 Count)
	{
		uLong Result = 1;
		int64 ResultLength = 0;
		uLong Power = Single;
		int64 PowerLength = Size;
		for (int64 Left = Count; Left > 0; Left >>= 1)
		{
			if (Left & 1)
			{
				Result = ResultLength == 0 ? Power : adler32_combine(Result, Power, (z_off_t)PowerLength);
				ResultLength += PowerLength;
			}
			Power = adler32_combine(Power, Power, (z_off_t)PowerLength);
			PowerLength *= 2;
		}
		return Result;
	}

	void AppendBigEndian(TArray<uint8>& Out, uint32 Value) { Out.Append({(uint8)(Value >> 24), (uint8)(Value >> 16), (uint8)(Value >> 8), (uint8)Value}); }

	void AppendChunk(TArray<uint8>& Out, const char* Type, const uint8* Data, int32 Size)
	{
		AppendBigEndian(Out, (uint32)Size);
		Out.Append(reinterpret_cast<const uint8*>(Type), 4);
		uLong Crc = crc32(0, reinterpret_cast<const Bytef*>(Type), 4);
		// zlib reads a null buffer as a request for its starting value, so an empty chunk adds nothing.
		if (Size > 0)
		{
			Out.Append(Data, Size);
			Crc = crc32(Crc, Data, (uInt)Size);
		}
		AppendBigEndian(Out, (uint32)Crc);
	}

	/** zlib's two header bytes for the level (the level field only informs). */
	void AppendZlibHeader(TArray<uint8>& Out, int32 Level)
	{
		const uint32 LevelField = Level < 2 ? 0 : (Level < 6 ? 1 : (Level == 6 ? 2 : 3));
		uint32 Header = (0x78u << 8) | (LevelField << 6);
		Header += 31 - Header % 31;
		Out.Append({(uint8)(Header >> 8), (uint8)Header});
	}
}

bool UE::ImageWrapper::Private::WriteRepeatedRowPng(const uint8* Row, int32 Width, int32 Height, ERGBFormat Format, int32 BitDepth, int32 Level, TArray<uint8>& OutData, FString& OutError)
{
	const int32 Channels = Format == ERGBFormat::Gray ? 1 : 4;
	const int32 SampleBytes = BitDepth / 8;
	if (Width <= 0 || Height <= 0 || (SampleBytes != 1 && SampleBytes != 2) || (Format != ERGBFormat::Gray && Format != ERGBFormat::RGBA && Format != ERGBFormat::BGRA))
	{
		OutError = TEXT("a layout PNG does not store");
		return false;
	}
	const int64 RowBytes = (int64)Width * Channels * SampleBytes;
	const int64 FilteredBytes = RowBytes + 1;
	if (FilteredBytes > MAX_int32) { OutError = TEXT("rows too long"); return false; }

	// The first row in the file's order: RGB(A) and big-endian samples.
	TArray<uint8> First;
	First.SetNumUninitialized((int32)FilteredBytes);
	First[0] = FilterNone;
	const bool bSwapRedBlue = Format == ERGBFormat::BGRA;
	for (int64 Sample = 0; Sample < (int64)Width * Channels; ++Sample)
	{
		const int64 Channel = Sample % Channels;
		const int64 From = bSwapRedBlue && Channel != 1 && Channel != 3 ? Sample - Channel + (2 - Channel) : Sample;
		for (int32 Byte = 0; Byte < SampleBytes; ++Byte) { First[1 + Sample * SampleBytes + Byte] = Row[From * SampleBytes + (SampleBytes - 1 - Byte)]; }
	}
	TArray<uint8> Later;
	Later.SetNumZeroed((int32)FilteredBytes);
	Later[0] = FilterUp;

	FDeflater Deflater(Level);
	if (!Deflater.bOk) { OutError = TEXT("zlib did not start"); return false; }
	TArray<uint8>& Stream = Deflater.Out;
	AppendZlibHeader(Stream, Level);
	// From this row on, the window deflate looks back into holds only zero rows.
	const int64 Settled = 1 + (DeflateWindow + FilteredBytes - 1) / FilteredBytes;
	const int64 PieceRows = FMath::Max<int64>(1, PieceBytes / FilteredBytes);
	const int64 Pieces = Height > Settled ? (Height - Settled) / PieceRows : 0;
	bool bOk = Deflater.Add(First.GetData(), FilteredBytes, Z_NO_FLUSH);
	if (Pieces >= 2)
	{
		bOk = bOk && Deflater.AddRows(Later.GetData(), FilteredBytes, Settled - 1, Z_SYNC_FLUSH);
		const int32 PieceStart = Stream.Num();
		bOk = bOk && Deflater.AddRows(Later.GetData(), FilteredBytes, PieceRows, Z_SYNC_FLUSH);
		TArray<uint8> Piece;
		Piece.Append(Stream.GetData() + PieceStart, Stream.Num() - PieceStart);
		if ((int64)Stream.Num() + (int64)Piece.Num() * (Pieces - 1) + 65536 > MAX_int32) { OutError = TEXT("the file would be too large"); return false; }
		Stream.Reserve((int32)(Stream.Num() + (int64)Piece.Num() * (Pieces - 1) + 65536));
		for (int64 Copy = 1; bOk && Copy < Pieces; ++Copy) { Stream.Append(Piece); }
		// The rest compresses as it would have after the repeated pieces: the window is zero rows either way.
		bOk = bOk && Deflater.AddRows(Later.GetData(), FilteredBytes, Height - Settled - Pieces * PieceRows, Z_FINISH);
	}
	else
	{
		bOk = bOk && Deflater.AddRows(Later.GetData(), FilteredBytes, Height - 1, Z_FINISH);
	}
	if (!bOk) { OutError = TEXT("zlib failed"); return false; }
	const uLong FirstAdler = adler32(1, First.GetData(), (uInt)FilteredBytes);
	const uLong Adler = Height > 1 ? adler32_combine(FirstAdler, RepeatedAdler(adler32(1, Later.GetData(), (uInt)FilteredBytes), FilteredBytes, Height - 1), (z_off_t)(FilteredBytes * (Height - 1))) : FirstAdler;
	AppendBigEndian(Stream, (uint32)Adler);

	const int64 Total = 8 + 25 + (int64)Stream.Num() + 12 * ((int64)Stream.Num() / ChunkBytes + 1) + 12;
	if ((int64)OutData.Num() + Total > MAX_int32) { OutError = TEXT("the file would be too large"); return false; }
	OutData.Reserve((int32)(OutData.Num() + Total));
	OutData.Append({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
	TArray<uint8> Header;
	AppendBigEndian(Header, (uint32)Width);
	AppendBigEndian(Header, (uint32)Height);
	Header.Append({(uint8)BitDepth, (uint8)(Channels == 1 ? 0 : 6), 0, 0, 0});
	AppendChunk(OutData, "IHDR", Header.GetData(), Header.Num());
	for (int32 Offset = 0; Offset < Stream.Num(); Offset += ChunkBytes)
	{
		AppendChunk(OutData, "IDAT", Stream.GetData() + Offset, FMath::Min(ChunkBytes, Stream.Num() - Offset));
	}
	AppendChunk(OutData, "IEND", nullptr, 0);
	return true;
}
