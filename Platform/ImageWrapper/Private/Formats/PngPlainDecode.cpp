#include "PngPlainDecode.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <zlib.h>
#include "Testing/PngDecodeTesting.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

#if defined(__SSE2__)
	// One pixel of Bpp bytes at a time in the low lanes of a register: the filters that look left
	// chain pixel to pixel, so the gain is doing a pixel's bytes together, not pixels together.
	template <int32 Bpp>
	FORCEINLINE __m128i LoadPixel(const uint8* Pixel)
	{
		uint32 Value = 0;
		std::memcpy(&Value, Pixel, Bpp);
		return _mm_cvtsi32_si128((int)Value);
	}

	template <int32 Bpp>
	FORCEINLINE void StorePixel(uint8* Pixel, __m128i Value)
	{
		const uint32 Bytes = (uint32)_mm_cvtsi128_si32(Value);
		std::memcpy(Pixel, &Bytes, Bpp);
	}

	FORCEINLINE __m128i Select(__m128i Mask, __m128i IfSet, __m128i IfClear) { return _mm_or_si128(_mm_and_si128(Mask, IfSet), _mm_andnot_si128(Mask, IfClear)); }

	FORCEINLINE __m128i Abs16(__m128i Value) { return _mm_max_epi16(Value, _mm_sub_epi16(_mm_setzero_si128(), Value)); }

	/** Paeth's filter with each pixel kept in 16-bit lanes from one to the next, so no packing lies on the chain from pixel to pixel. */
	template <int32 Bpp>
	void UnfilterPaeth(uint8* Row, const uint8* Prior, int64 RowBytes)
	{
		const __m128i Zero = _mm_setzero_si128();
		const __m128i ByteMask = _mm_set1_epi16(0xFF);
		__m128i A = Zero;
		__m128i C = Zero;
		for (int64 At = 0; At < RowBytes; At += Bpp)
		{
			const __m128i B = _mm_unpacklo_epi8(LoadPixel<Bpp>(Prior + At), Zero);
			const __m128i Raw = _mm_unpacklo_epi8(LoadPixel<Bpp>(Row + At), Zero);
			const __m128i BMinusC = _mm_sub_epi16(B, C);
			const __m128i ToLeft = Abs16(BMinusC);
			const __m128i AMinusC = _mm_sub_epi16(A, C);
			const __m128i ToAbove = Abs16(AMinusC);
			const __m128i ToUpperLeft = Abs16(_mm_add_epi16(BMinusC, AMinusC));
			const __m128i NotLeft = _mm_or_si128(_mm_cmpgt_epi16(ToLeft, ToAbove), _mm_cmpgt_epi16(ToLeft, ToUpperLeft));
			const __m128i AboveOrCorner = Select(_mm_cmpgt_epi16(ToAbove, ToUpperLeft), C, B);
			A = _mm_and_si128(_mm_add_epi16(Raw, Select(NotLeft, AboveOrCorner, A)), ByteMask);
			StorePixel<Bpp>(Row + At, _mm_packus_epi16(A, Zero));
			C = B;
		}
	}

	/** The filters that add the left neighbour alone (sub) or its average with the byte above. */
	template <int32 Bpp>
	void UnfilterLeft(uint8 Filter, uint8* Row, const uint8* Prior, int64 RowBytes)
	{
		const __m128i Zero = _mm_setzero_si128();
		const __m128i One = _mm_set1_epi8(1);
		__m128i Left = Zero;
		for (int64 At = 0; At < RowBytes; At += Bpp)
		{
			const __m128i Raw = LoadPixel<Bpp>(Row + At);
			__m128i Predicted = Left;
			if (Filter == 3)
			{
				// The byte average rounded down: the rounded-up average less the carry of an odd sum.
				const __m128i Above = LoadPixel<Bpp>(Prior + At);
				Predicted = _mm_sub_epi8(_mm_avg_epu8(Left, Above), _mm_and_si128(_mm_xor_si128(Left, Above), One));
			}
			Left = _mm_add_epi8(Raw, Predicted);
			StorePixel<Bpp>(Row + At, Left);
		}
	}

	void UnfilterUp(uint8* Row, const uint8* Prior, int64 RowBytes)
	{
		int64 At = 0;
		for (; At + 16 <= RowBytes; At += 16)
		{
			const __m128i Sum = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Row + At)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(Prior + At)));
			_mm_storeu_si128(reinterpret_cast<__m128i*>(Row + At), Sum);
		}
		for (; At < RowBytes; ++At) { Row[At] = (uint8)(Row[At] + Prior[At]); }
	}
#else
	uint8 PaethPredictor(int32 Left, int32 Above, int32 UpperLeft)
	{
		const int32 ToLeft = FMath::Abs(Above - UpperLeft);
		const int32 ToAbove = FMath::Abs(Left - UpperLeft);
		const int32 ToUpperLeft = FMath::Abs(Above - UpperLeft + Left - UpperLeft);
		if (ToLeft <= ToAbove && ToLeft <= ToUpperLeft) { return (uint8)Left; }
		return (uint8)(ToAbove <= ToUpperLeft ? Above : UpperLeft);
	}

	template <int32 Bpp>
	void UnfilterLeft(uint8 Filter, uint8* Row, const uint8* Prior, int64 RowBytes)
	{
		for (int64 At = 0; At < RowBytes; ++At)
		{
			const int32 Left = At >= Bpp ? Row[At - Bpp] : 0;
			const int32 UpperLeft = At >= Bpp ? Prior[At - Bpp] : 0;
			const int32 Predicted = Filter == 1 ? Left : (Filter == 3 ? (Left + Prior[At]) >> 1 : PaethPredictor(Left, Prior[At], UpperLeft));
			Row[At] = (uint8)(Row[At] + Predicted);
		}
	}

	template <int32 Bpp>
	void UnfilterPaeth(uint8* Row, const uint8* Prior, int64 RowBytes) { UnfilterLeft<Bpp>(4, Row, Prior, RowBytes); }

	void UnfilterUp(uint8* Row, const uint8* Prior, int64 RowBytes)
	{
		for (int64 At = 0; At < RowBytes; ++At) { Row[At] = (uint8)(Row[At] + Prior[At]); }
	}
#endif

	/** Undoes one row's filter in place, Prior being the row above as it decoded (zeros above the first); false for a filter PNG does not have. */
	template <int32 Bpp>
	bool UnfilterRow(uint8 Filter, uint8* Row, const uint8* Prior, int64 RowBytes)
	{
		switch (Filter)
		{
		case 0: return true;
		case 2: UnfilterUp(Row, Prior, RowBytes); return true;
		case 1:
		case 3: UnfilterLeft<Bpp>(Filter, Row, Prior, RowBytes); return true;
		case 4: UnfilterPaeth<Bpp>(Row, Prior, RowBytes); return true;
		default: return false;
		}
	}

	FORCEINLINE void StoreBgra(uint8* Out, uint32 Blue, uint32 Green, uint32 Red, uint32 Alpha)
	{
		const uint8 Bytes[4] = {(uint8)Blue, (uint8)Green, (uint8)Red, (uint8)Alpha};
		std::memcpy(Out, Bytes, 4);
	}

	/** One decoded row in the wrapper's layout: grey as it is, anything else as BGRA (opaque where the file has no alpha). */
	void ConvertRow(const uint8* Row, int32 Channels, bool bGrayOut, int32 Width, uint8* Out)
	{
		if (bGrayOut)
		{
			std::memcpy(Out, Row, (size_t)Width);
			return;
		}
		int32 Pixel = 0;
		switch (Channels)
		{
		// Each pixel is put together in a word and stored once (B, G, R, A in memory order).
		case 1:
			for (; Pixel < Width; ++Pixel, Out += 4) { StoreBgra(Out, Row[Pixel], Row[Pixel], Row[Pixel], 255); }
			return;
		case 2:
			for (; Pixel < Width; ++Pixel, Out += 4, Row += 2) { StoreBgra(Out, Row[0], Row[0], Row[0], Row[1]); }
			return;
		case 3:
			for (; Pixel < Width; ++Pixel, Out += 4, Row += 3) { StoreBgra(Out, Row[2], Row[1], Row[0], 255); }
			return;
		default:
#if defined(__SSE2__)
			{
				const __m128i Keep = _mm_set1_epi32((int)0xFF00FF00u);
				const __m128i Low = _mm_set1_epi32(0x000000FF);
				for (; Pixel + 4 <= Width; Pixel += 4, Out += 16, Row += 16)
				{
					const __m128i Rgba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Row));
					const __m128i RedBlue = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(Rgba, 16), Low), _mm_slli_epi32(_mm_and_si128(Rgba, Low), 16));
					_mm_storeu_si128(reinterpret_cast<__m128i*>(Out), _mm_or_si128(_mm_and_si128(Rgba, Keep), RedBlue));
				}
			}
#endif
			for (; Pixel < Width; ++Pixel, Out += 4, Row += 4) { Out[0] = Row[2]; Out[1] = Row[1]; Out[2] = Row[0]; Out[3] = Row[3]; }
			return;
		}
	}

	/** About this many bytes of filtered rows are inflated and undone at a time: they stay in the cache between the two. */
	constexpr int64 BlockBytes = 256 * 1024;

	template <int32 Bpp>
	bool DecodeRows(const TArray<FSpan>& Spans, int32 Width, int32 Height, bool bGrayOut, uint8* Target)
	{
		const int64 RowBytes = (int64)Width * Bpp;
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
				bOk = UnfilterRow<Bpp>(Line[0], Line + 1, Prior, RowBytes);
				if (bOk) { ConvertRow(Line + 1, Bpp, bGrayOut, Width, Target + (int64)Y * OutStride); }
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
	bool bOk = false;
	switch (Channels)
	{
	case 1: bOk = DecodeRows<1>(Spans, Width, Height, bGrayOut, Target); break;
	case 2: bOk = DecodeRows<2>(Spans, Width, Height, bGrayOut, Target); break;
	case 3: bOk = DecodeRows<3>(Spans, Width, Height, bGrayOut, Target); break;
	default: bOk = DecodeRows<4>(Spans, Width, Height, bGrayOut, Target); break;
	}
	if (bOk) { PlainDecodeCount.fetch_add(1, std::memory_order_relaxed); }
	return bOk;
}

bool UE::ImageWrapper::Private::IsPlainPngDecodeEnabled() { return bPlainDecodeEnabled.load(std::memory_order_relaxed); }

void UE::Testing::SetPlainPngDecodeEnabled(bool bEnabled) { bPlainDecodeEnabled.store(bEnabled, std::memory_order_relaxed); }

int32 UE::Testing::PlainPngDecodes() { return PlainDecodeCount.load(std::memory_order_relaxed); }
