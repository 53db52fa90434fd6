/*
 * Turns filtered PNG rows back into pixel bytes and widens them to grey or BGRA. UnfilterPngRow
 * picks a template instance by pixel size, UnfilterRow picks the filter, and the row is rebuilt in
 * place. Rows have to go from top to bottom, since each one is rebuilt from the decoded row above
 * it. PngRowToWrapperLayout then takes a decoded row and writes it to another buffer. With SSE2
 * the filters run in registers, otherwise in plain byte loops with the same results.
 */
#include "PngRowFilters.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
#if defined(__SSE2__)
	// One pixel of Bpp bytes at a time in the low lanes of a register: the filters that look left
	// chain pixel to pixel, so the gain is doing a pixel's bytes together, not pixels together.
	template <int32 Bpp>
	FORCEINLINE __m128i LoadPixel(const uint8* Pixel)
	{
		// Copying just Bpp bytes keeps the read inside the row at its last pixel and leaves the
		// unused lanes zero.
		uint32 Value = 0;
		std::memcpy(&Value, Pixel, Bpp);
		return _mm_cvtsi32_si128((int)Value);
	}

	template <int32 Bpp>
	FORCEINLINE void StorePixel(uint8* Pixel, __m128i Value)
	{
		// Only Bpp bytes may be written: with three-byte pixels a fourth would overwrite the next
		// pixel's filtered byte before it is read.
		const uint32 Bytes = (uint32)_mm_cvtsi128_si32(Value);
		std::memcpy(Pixel, &Bytes, Bpp);
	}

	// Works bit by bit, so each mask lane must be all ones or all zeros, as the compare
	// instructions leave it.
	FORCEINLINE __m128i Select(__m128i Mask, __m128i IfSet, __m128i IfClear) { return _mm_or_si128(_mm_and_si128(Mask, IfSet), _mm_andnot_si128(Mask, IfClear)); }

	// The larger of a value and its negation. The inputs here stay within -510 to 510, so negating
	// cannot overflow.
	FORCEINLINE __m128i Abs16(__m128i Value) { return _mm_max_epi16(Value, _mm_sub_epi16(_mm_setzero_si128(), Value)); }

	/** Paeth's filter with each pixel kept in 16-bit lanes from one to the next, so no packing lies on the chain from pixel to pixel. */
	template <int32 Bpp>
	void UnfilterPaeth(uint8* Row, const uint8* Prior, int64 RowBytes)
	{
		const __m128i Zero = _mm_setzero_si128();
		const __m128i ByteMask = _mm_set1_epi16(0xFF);
		// A is the decoded pixel to the left and C the one above it. Both start at zero because
		// PNG treats everything left of the row as zero.
		__m128i A = Zero;
		__m128i C = Zero;
		for (int64 At = 0; At < RowBytes; At += Bpp)
		{
			const __m128i B = _mm_unpacklo_epi8(LoadPixel<Bpp>(Prior + At), Zero);
			const __m128i Raw = _mm_unpacklo_epi8(LoadPixel<Bpp>(Row + At), Zero);
			// Paeth's estimate is A + B - C, so its distance to A is |B - C|, to B |A - C|, and to
			// C the absolute sum of both differences. With A 100, B 110 and C 105 these are 5, 5
			// and 0, so C is chosen.
			const __m128i BMinusC = _mm_sub_epi16(B, C);
			const __m128i ToLeft = Abs16(BMinusC);
			const __m128i AMinusC = _mm_sub_epi16(A, C);
			const __m128i ToAbove = Abs16(AMinusC);
			const __m128i ToUpperLeft = Abs16(_mm_add_epi16(BMinusC, AMinusC));
			// Strict comparisons let ties fall to left first, then above, then the corner, the
			// order PNG prescribes; another order would decode wrong bytes.
			const __m128i NotLeft = _mm_or_si128(_mm_cmpgt_epi16(ToLeft, ToAbove), _mm_cmpgt_epi16(ToLeft, ToUpperLeft));
			const __m128i AboveOrCorner = Select(_mm_cmpgt_epi16(ToAbove, ToUpperLeft), C, B);
			// The mask wraps the sum to a byte, so 200 + 100 gives 44. It also keeps the lanes
			// within 255, so the pack below never saturates.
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
			// For sub the left pixel is the whole prediction, and Prior is not read.
			__m128i Predicted = Left;
			if (Filter == 3)
			{
				// The byte average rounded down: the rounded-up average less the carry of an odd sum.
				const __m128i Above = LoadPixel<Bpp>(Prior + At);
				// With 5 on the left and 8 above, the rounded-up average is 7; the lowest bits
				// differ, so 1 comes off and leaves 6.
				Predicted = _mm_sub_epi8(_mm_avg_epu8(Left, Above), _mm_and_si128(_mm_xor_si128(Left, Above), One));
			}
			Left = _mm_add_epi8(Raw, Predicted);
			StorePixel<Bpp>(Row + At, Left);
		}
	}

	// Nothing here depends on the left neighbour, so sixteen bytes go at once whatever the pixel
	// size. A row of 20 bytes takes one block and then four single bytes.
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
		// The <= tests settle ties as left, above, then corner, matching the vector version.
		if (ToLeft <= ToAbove && ToLeft <= ToUpperLeft) { return (uint8)Left; }
		return (uint8)(ToAbove <= ToUpperLeft ? Above : UpperLeft);
	}

	template <int32 Bpp>
	void UnfilterLeft(uint8 Filter, uint8* Row, const uint8* Prior, int64 RowBytes)
	{
		for (int64 At = 0; At < RowBytes; ++At)
		{
			// Going left to right means this byte is already decoded; the first pixel has no left
			// neighbour and uses zero.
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

	// Filter 0 leaves the row as it is, since its bytes are already pixels. An unknown filter
	// returns false with the row untouched.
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
}

void UE::ImageWrapper::Private::PngRowToWrapperLayout(const uint8* Row, int32 PixelBytes, bool bGrayOut, int32 Width, uint8* Out)
{
	if (bGrayOut)
	{
		// Copies one byte per pixel without looking at PixelBytes, so the row must be plain grey.
		std::memcpy(Out, Row, (size_t)Width);
		return;
	}
	int32 Pixel = 0;
	switch (PixelBytes)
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
				// Red sits in the low byte of each little-endian word and blue in the third, so
				// the two trade places while green and alpha stay put: 0x44332211 becomes
				// 0x44112233.
				const __m128i RedBlue = _mm_or_si128(_mm_and_si128(_mm_srli_epi32(Rgba, 16), Low), _mm_slli_epi32(_mm_and_si128(Rgba, Low), 16));
				_mm_storeu_si128(reinterpret_cast<__m128i*>(Out), _mm_or_si128(_mm_and_si128(Rgba, Keep), RedBlue));
			}
		}
#endif
		// Finishes the up to three pixels left by the vector loop, or does the whole row without
		// SSE2.
		for (; Pixel < Width; ++Pixel, Out += 4, Row += 4) { Out[0] = Row[2]; Out[1] = Row[1]; Out[2] = Row[0]; Out[3] = Row[3]; }
		return;
	}
}

// RowBytes must be a whole number of pixels, because the vector loops step a full pixel at a time.
// Making the pixel size a template argument turns the small copies into fixed-size ones.
bool UE::ImageWrapper::Private::UnfilterPngRow(uint8 Filter, int32 PixelBytes, uint8* Row, const uint8* Prior, int64 RowBytes)
{
	switch (PixelBytes)
	{
	case 1: return UnfilterRow<1>(Filter, Row, Prior, RowBytes);
	case 2: return UnfilterRow<2>(Filter, Row, Prior, RowBytes);
	case 3: return UnfilterRow<3>(Filter, Row, Prior, RowBytes);
	case 4: return UnfilterRow<4>(Filter, Row, Prior, RowBytes);
	default: return false;
	}
}
