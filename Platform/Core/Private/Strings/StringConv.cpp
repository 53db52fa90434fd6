/*
 * Converts between UTF-16 and UTF-8 in both directions. Input that is not well formed never fails
 * the call: the bad part becomes U+FFFD and conversion goes on after it. Lengths are explicit, so
 * zeros inside the text are converted like other units, and null or non-positive lengths give an
 * empty string.
 */
#include "Containers/StringConv.h"

namespace UE::Core::Private
{
	std::string Utf16ToUtf8(const TCHAR* Text, int32 Length)
	{
		std::string Out;
		if (!Text || Length <= 0) { return Out; }
		// Paths and names are mostly ASCII: that run is copied unit for byte, with no per-unit growth.
		int32 Ascii = 0;
		while (Ascii < Length && Text[Ascii] < 0x80) { ++Ascii; }
		Out.resize((SIZE_T)Ascii);
		for (int32 Index = 0; Index < Ascii; ++Index) { Out[(SIZE_T)Index] = (char)Text[Index]; }
		if (Ascii == Length) { return Out; }
		Out.reserve((SIZE_T)Length);
		for (int32 Index = Ascii; Index < Length; ++Index)
		{
			uint32 CodePoint = Text[Index];
			if (FChar::IsHighSurrogate((TCHAR)CodePoint))
			{
				if (Index + 1 < Length && FChar::IsLowSurrogate(Text[Index + 1]))
				{
					// Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
					// 0x1F600. The extra increment skips the low half.
					CodePoint = 0x10000 + ((CodePoint - 0xD800) << 10) + ((uint32)Text[Index + 1] - 0xDC00);
					++Index;
				}
				else
				{
					CodePoint = 0xFFFD;
				}
			}
			else if (FChar::IsLowSurrogate((TCHAR)CodePoint))
			{
				CodePoint = 0xFFFD;
			}

			if (CodePoint < 0x80)
			{
				Out.push_back((char)CodePoint);
			}
			else if (CodePoint < 0x800)
			{
				// U+00E9 becomes C3 A9: the top bits go in the lead byte and the low six in the
				// next.
				Out.push_back((char)(0xC0 | (CodePoint >> 6)));
				Out.push_back((char)(0x80 | (CodePoint & 0x3F)));
			}
			else if (CodePoint < 0x10000)
			{
				Out.push_back((char)(0xE0 | (CodePoint >> 12)));
				Out.push_back((char)(0x80 | ((CodePoint >> 6) & 0x3F)));
				Out.push_back((char)(0x80 | (CodePoint & 0x3F)));
			}
			else
			{
				Out.push_back((char)(0xF0 | (CodePoint >> 18)));
				Out.push_back((char)(0x80 | ((CodePoint >> 12) & 0x3F)));
				Out.push_back((char)(0x80 | ((CodePoint >> 6) & 0x3F)));
				Out.push_back((char)(0x80 | (CodePoint & 0x3F)));
			}
		}
		return Out;
	}

	std::u16string Utf8ToUtf16(const ANSICHAR* Text, int32 Length)
	{
		std::u16string Out;
		if (!Text || Length <= 0) { return Out; }
		// No sequence yields more units than it has bytes, so this is enough for the whole result.
		Out.reserve((SIZE_T)Length);
		const uint8* Bytes = (const uint8*)Text;
		int32 Index = 0;
		while (Index < Length)
		{
			const uint8 Lead = Bytes[Index];
			uint32 CodePoint = 0;
			int32 Extra = 0;
			// The smallest code point that needs this many bytes. C0 80 decodes to 0, which is
			// below 0x80, so the overlong form is rejected.
			uint32 Minimum = 0;
			if (Lead < 0x80) { CodePoint = Lead; }
			else if ((Lead & 0xE0) == 0xC0) { CodePoint = Lead & 0x1F; Extra = 1; Minimum = 0x80; }
			else if ((Lead & 0xF0) == 0xE0) { CodePoint = Lead & 0x0F; Extra = 2; Minimum = 0x800; }
			else if ((Lead & 0xF8) == 0xF0) { CodePoint = Lead & 0x07; Extra = 3; Minimum = 0x10000; }
			else { Out.push_back(0xFFFD); ++Index; continue; }

			int32 Consumed = 1;
			bool bValid = true;
			for (; Consumed <= Extra; ++Consumed)
			{
				// The length test comes first, so a sequence cut off at the end is not read past.
				if (Index + Consumed >= Length || (Bytes[Index + Consumed] & 0xC0) != 0x80) { bValid = false; break; }
				CodePoint = (CodePoint << 6) | (Bytes[Index + Consumed] & 0x3F);
			}
			if (!bValid || CodePoint < Minimum || CodePoint > 0x10FFFF || (CodePoint >= 0xD800 && CodePoint <= 0xDFFF))
			{
				Out.push_back(0xFFFD);
				// The byte that broke the sequence is not skipped, as it may start a new
				// character: E2 82 41 gives U+FFFD and then A.
				Index += bValid ? Consumed : (Consumed > 1 ? Consumed : 1);
				continue;
			}
			Index += Consumed;
			if (CodePoint >= 0x10000)
			{
				CodePoint -= 0x10000;
				Out.push_back((char16_t)(0xD800 + (CodePoint >> 10)));
				Out.push_back((char16_t)(0xDC00 + (CodePoint & 0x3FF)));
			}
			else
			{
				Out.push_back((char16_t)CodePoint);
			}
		}
		return Out;
	}
}
