#include "PngPlainDecode.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <zlib.h>
#include "PngRowFilters.h"
#include "Testing/PngDecodeTesting.h"

namespace
{
	std::atomic<bool> bPlainDecodeEnabled{true};
	std::atomic<int32> PlainDecodeCount{0};

	constexpr uint8 Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
	/** The reader caps each chunk libpng allocates at 16 MiB; anything longer is left to libpng to judge. */
	constexpr uint32 MaxChunkBytes = 16u * 1024 * 1024;

	constexpr uint32 ChunkType(const char (&Name)[5]) { return ((uint32)(uint8)Name[0] << 24) | ((uint32)(uint8)Name[1] << 16) | ((uint32)(uint8)Name[2] << 8) | (uint32)(uint8)Name[3]; }
	constexpr uint32 TypeHeader = ChunkType("IHDR");
	constexpr uint32 TypeData = ChunkType("IDAT");
	constexpr uint32 TypeEnd = ChunkType("IEND");
	constexpr uint32 TypeTransparency = ChunkType("tRNS");

	uint32 BigEndian(const uint8* Bytes) { return ((uint32)Bytes[0] << 24) | ((uint32)Bytes[1] << 16) | ((uint32)Bytes[2] << 8) | Bytes[3]; }
	bool IsLetter(uint8 Char) { return (Char >= 'A' && Char <= 'Z') || (Char >= 'a' && Char <= 'z'); }

	struct FSpan
	{
		const uint8* Data = nullptr;
		uint32 Size = 0;
	};

	/**
	 * Walks the chunks from the signature to IEND, checking each one's length, type and CRC, and
	 * gives the pixels' channels and the image data's chunks. False for anything libpng has to judge:
	 * another kind of image, a palette or transparency, an unknown critical chunk, image data split by
	 * other chunks, a fault of any kind.
	 */
	bool FindImageData(const uint8* Data, int64 Size, int32 Width, int32 Height, int32& OutChannels, TArray<FSpan>& OutSpans)
	{
		if (Size < 8 || std::memcmp(Data, Signature, 8) != 0) { return false; }
		enum class EPlace { BeforeData, InData, AfterData } Place = EPlace::BeforeData;
		bool bFirst = true;
		for (int64 At = 8;;)
		{
			if (Size - At < 12) { return false; }
			const uint32 Length = BigEndian(Data + At);
			if (Length > MaxChunkBytes || (int64)Length > Size - At - 12) { return false; }
			const uint8* Type = Data + At + 4;
			if (!IsLetter(Type[0]) || !IsLetter(Type[1]) || !IsLetter(Type[2]) || !IsLetter(Type[3])) { return false; }
			const uint8* Body = Type + 4;
			if ((uint32)crc32(0, Type, Length + 4) != BigEndian(Body + Length)) { return false; }
			const uint32 Name = BigEndian(Type);
			At += 12 + (int64)Length;
			if (bFirst)
			{
				// Only plain 8-bit images with no interlacing, compressed and filtered the one standard way.
				if (Name != TypeHeader || Length != 13) { return false; }
				if (BigEndian(Body) != (uint32)Width || BigEndian(Body + 4) != (uint32)Height) { return false; }
				if (Body[8] != 8 || Body[10] != 0 || Body[11] != 0 || Body[12] != 0) { return false; }
				switch (Body[9])
				{
				case 0: OutChannels = 1; break;
				case 2: OutChannels = 3; break;
				case 4: OutChannels = 2; break;
				case 6: OutChannels = 4; break;
				default: return false;
				}
				bFirst = false;
				continue;
			}
			if (Name == TypeData)
			{
				if (Place == EPlace::AfterData) { return false; }
				Place = EPlace::InData;
				OutSpans.Add({Body, Length});
				continue;
			}
			if (Place == EPlace::InData) { Place = EPlace::AfterData; }
			if (Name == TypeEnd) { return Place == EPlace::AfterData && Length == 0; }
			// Critical chunks (an upper-case first letter) change how the image reads; transparency changes its pixels.
			if (!(Type[0] & 0x20) || Name == TypeTransparency) { return false; }
		}
	}

	/** Whether the stream's header is one the reader takes as libpng would. */
	bool IsPlainStreamHeader(const TArray<FSpan>& Spans, size_t RowsBytes)
	{
		// libpng inflates a row at a time and so keeps only the window the stream declares; a stream
		// that reaches further back than it says is left to it unless the whole image fits that window.
		uint8 Header[2] = {};
		int32 HeaderBytes = 0;
		for (const FSpan& Span : Spans)
		{
			for (uint32 Index = 0; Index < Span.Size && HeaderBytes < 2; ++Index) { Header[HeaderBytes++] = Span.Data[Index]; }
		}
		if (HeaderBytes < 2 || (Header[0] & 0x0F) != 8) { return false; }
		const int32 WindowBits = (Header[0] >> 4) + 8;
		return WindowBits <= 15 && (WindowBits == 15 || RowsBytes <= ((size_t)1 << WindowBits));
	}

	/** The image data's stream inflated a block of rows at a time, so each block is undone while it is in the cache. */
	struct FRowInflater
	{
		z_stream Stream = {};
		const TArray<FSpan>& Spans;
		int32 NextSpan = 0;
		bool bStarted = false;
		bool bEnded = false;

		explicit FRowInflater(const TArray<FSpan>& InSpans) : Spans(InSpans) { bStarted = inflateInit(&Stream) == Z_OK; }
		~FRowInflater()
		{
			if (bStarted) { inflateEnd(&Stream); }
		}

		/** Gives the stream more input; false when none is left. */
		bool Feed()
		{
			while (Stream.avail_in == 0 && NextSpan < Spans.Num())
			{
				Stream.next_in = const_cast<Bytef*>(Spans[NextSpan].Data);
				Stream.avail_in = Spans[NextSpan].Size;
				++NextSpan;
			}
			return Stream.avail_in > 0;
		}

		/** Exactly Size bytes of rows; false when the stream ends first or is damaged. */
		bool Fill(uint8* Out, size_t Size)
		{
			if (!bStarted || bEnded) { return false; }
			Stream.next_out = Out;
			Stream.avail_out = (uInt)Size;
			while (Stream.avail_out > 0)
			{
				if (!Feed()) { return false; }
				const int Result = inflate(&Stream, Z_NO_FLUSH);
				if (Result == Z_STREAM_END)
				{
					bEnded = true;
					return Stream.avail_out == 0;
				}
				if (Result != Z_OK) { return false; }
			}
			return true;
		}

		/** After the last row: true only when the stream ends there, checksum and all, with nothing after it. */
		bool Finish()
		{
			uint8 Spare = 0;
			while (!bEnded)
			{
				if (!Feed()) { return false; }
				Stream.next_out = &Spare;
				Stream.avail_out = 1;
				const int Result = inflate(&Stream, Z_NO_FLUSH);
				if (Stream.avail_out == 0) { return false; }
				if (Result == Z_STREAM_END) { bEnded = true; }
				else if (Result != Z_OK) { return false; }
			}
			return !Feed();
		}
	};

	/** About this many bytes of filtered rows are inflated and undone at a time: they stay in the cache between the two. */
	constexpr int64 BlockBytes = 256 * 1024;

	bool DecodeRows(const TArray<FSpan>& Spans, int32 Width, int32 Height, int32 Channels, bool bGrayOut, uint8* Target)
	{
		const int64 RowBytes = (int64)Width * Channels;
		const int64 Stride = RowBytes + 1;
		const int64 OutStride = (int64)Width * (bGrayOut ? 1 : 4);
		const int64 BlockRows = FMath::Max<int64>(1, BlockBytes / Stride);
		// The row above the block (zeros above the first row), then the block's rows with their filter bytes.
		uint8* const Buffer = static_cast<uint8*>(std::calloc((size_t)(RowBytes + Stride * BlockRows), 1));
		if (!Buffer) { return false; }
		uint8* const Block = Buffer + RowBytes;
		FRowInflater Inflater(Spans);
		bool bOk = true;
		for (int32 Y = 0; bOk && Y < Height;)
		{
			const int32 Rows = (int32)FMath::Min<int64>(BlockRows, Height - Y);
			bOk = Inflater.Fill(Block, (size_t)(Stride * Rows));
			for (int32 Row = 0; bOk && Row < Rows; ++Row, ++Y)
			{
				uint8* const Line = Block + Row * Stride;
				const uint8* const Prior = Row == 0 ? Buffer : Line - Stride + 1;
				bOk = UE::ImageWrapper::Private::UnfilterPngRow(Line[0], Channels, Line + 1, Prior, RowBytes);
				if (bOk) { UE::ImageWrapper::Private::PngRowToWrapperLayout(Line + 1, Channels, bGrayOut, Width, Target + (int64)Y * OutStride); }
			}
			if (bOk) { std::memcpy(Buffer, Block + (Rows - 1) * Stride + 1, (size_t)RowBytes); }
		}
		bOk = bOk && Inflater.Finish();
		std::free(Buffer);
		return bOk;
	}
}

bool UE::ImageWrapper::Private::DecodePlainPng(const uint8* Data, int64 Size, int32 Width, int32 Height, bool bGrayOut, uint8* Target)
{
	if (!Data || Width <= 0 || Height <= 0) { return false; }
	int32 Channels = 0;
	TArray<FSpan> Spans;
	if (!FindImageData(Data, Size, Width, Height, Channels, Spans)) { return false; }
	// Grey comes out as grey only from a grey file; libpng's weighting of colour into grey is left to it.
	if (bGrayOut && Channels != 1) { return false; }
	const int64 FilteredBytes = ((int64)Width * Channels + 1) * Height;
	if (FilteredBytes > (int64)MAX_uint32 || !IsPlainStreamHeader(Spans, (size_t)FilteredBytes)) { return false; }
	const bool bOk = DecodeRows(Spans, Width, Height, Channels, bGrayOut, Target);
	if (bOk) { PlainDecodeCount.fetch_add(1, std::memory_order_relaxed); }
	return bOk;
}

bool UE::ImageWrapper::Private::IsPlainPngDecodeEnabled() { return bPlainDecodeEnabled.load(std::memory_order_relaxed); }

void UE::Testing::SetPlainPngDecodeEnabled(bool bEnabled) { bPlainDecodeEnabled.store(bEnabled, std::memory_order_relaxed); }

int32 UE::Testing::PlainPngDecodes() { return PlainDecodeCount.load(std::memory_order_relaxed); }
