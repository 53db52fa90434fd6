#include "Serialization/JsonNumberText.h"

#include <charconv>
#include <string>
#include <cmath>
#include <cstring>
#include <system_error>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace UE::Json::Private
{
	namespace
	{
		// 2^53: beyond it not every whole number is a double, so integer text would claim digits it lacks.
		constexpr double MaxExactWholeDouble = 9007199254740992.0;

		bool IsDigit(TCHAR Char) { return Char >= TEXT('0') && Char <= TEXT('9'); }

		void AppendAscii(FString& Out, const char* First, const char* Last)
		{
			// Number text is short: widened straight into the end of the output.
			std::u16string& Text = Out.GetStdString();
			const SIZE_T Start = Text.size();
			Text.resize(Start + (SIZE_T)(Last - First));
			TCHAR* Write = Text.data() + Start;
			for (const char* Char = First; Char != Last; ++Char)
			{
				*Write++ = (TCHAR)*Char;
			}
		}

		template <typename FloatType>
		void AppendFloatingPoint(FString& Out, FloatType Value)
		{
			if (!std::isfinite(Value))
			{
				Out.Append(TEXT("null"));
				return;
			}
			if (Value == std::floor(Value) && std::fabs((double)Value) <= MaxExactWholeDouble)
			{
				// Negative zero is written as 0.
				AppendJsonNumber(Out, (int64)Value);
				return;
			}
			char Buffer[64];
			const std::to_chars_result Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
			AppendAscii(Out, Buffer, Result.ptr);
		}

		// Whether any of four UTF-16 units is a control character, a quote or a backslash, tested on
		// all four lanes of one 64-bit word at once.
		bool NeedsEscapeInFour(const TCHAR* Text)
		{
			constexpr uint64 Lanes = 0x0001000100010001ull;
			constexpr uint64 High = Lanes * 0x8000;
			uint64 Word;
			std::memcpy(&Word, Text, sizeof(Word));
			const uint64 Quote = Word ^ (Lanes * TEXT('"'));
			const uint64 Backslash = Word ^ (Lanes * TEXT('\\'));
			const uint64 Control = (Word - Lanes * 0x20) & ~Word;
			const uint64 NoQuote = (Quote - Lanes) & ~Quote;
			const uint64 NoBackslash = (Backslash - Lanes) & ~Backslash;
			return ((Control | NoQuote | NoBackslash) & High) != 0;
		}

#if defined(__SSE2__)
		// The same for eight units in one SSE2 register: a unit below 0x20 (compared with the sign
		// bit flipped, as SSE2 only compares signed), a quote or a backslash.
		bool NeedsEscapeInEight(const TCHAR* Text)
		{
			const __m128i Units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text));
			const __m128i Flipped = _mm_xor_si128(Units, _mm_set1_epi16((short)0x8000));
			const __m128i Control = _mm_cmplt_epi16(Flipped, _mm_set1_epi16((short)(0x8000 + 0x20)));
			const __m128i Quote = _mm_cmpeq_epi16(Units, _mm_set1_epi16(TEXT('"')));
			const __m128i Backslash = _mm_cmpeq_epi16(Units, _mm_set1_epi16(TEXT('\\')));
			return _mm_movemask_epi8(_mm_or_si128(Control, _mm_or_si128(Quote, Backslash))) != 0;
		}
#endif

		// Whether valid number text that did not fit a double is below 1 in size (an underflow, not an overflow).
		bool IsBelowOne(const char* Text, int32 Length)
		{
			int32 Index = Text[0] == '-' ? 1 : 0;
			int64 Magnitude = 0;
			int32 IntegerDigits = 0;
			bool bSeenNonZero = false;
			for (; Index < Length && Text[Index] >= '0' && Text[Index] <= '9'; ++Index)
			{
				bSeenNonZero = bSeenNonZero || Text[Index] != '0';
				IntegerDigits += bSeenNonZero ? 1 : 0;
			}
			if (IntegerDigits > 0)
			{
				Magnitude = IntegerDigits - 1;
			}
			else if (Index < Length && Text[Index] == '.')
			{
				for (++Index, Magnitude = -1; Index < Length && Text[Index] == '0'; ++Index) { --Magnitude; }
			}
			while (Index < Length && Text[Index] != 'e' && Text[Index] != 'E') { ++Index; }
			if (Index < Length)
			{
				++Index;
				const bool bNegative = Index < Length && Text[Index] == '-';
				if (Index < Length && (Text[Index] == '-' || Text[Index] == '+')) { ++Index; }
				int64 Exponent = 0;
				for (; Index < Length; ++Index)
				{
					Exponent = Exponent < 1000000000 ? Exponent * 10 + (Text[Index] - '0') : Exponent;
				}
				Magnitude += bNegative ? -Exponent : Exponent;
			}
			return Magnitude < 0;
		}

		template <typename IntType>
		bool ParseWhole(const FString& Text, IntType& OutNumber)
		{
			const TCHAR* Char = *Text;
			const TCHAR* End = Char + Text.Len();
			bool bNegative = false;
			if (Char != End && (*Char == TEXT('-') || *Char == TEXT('+')))
			{
				bNegative = *Char == TEXT('-');
				++Char;
			}
			if (Char == End || End - Char > 40)
			{
				return false;
			}
			char Buffer[48];
			char* Write = Buffer;
			if (bNegative)
			{
				*Write++ = '-';
			}
			for (; Char != End; ++Char)
			{
				if (!IsDigit(*Char)) { return false; }
				*Write++ = (char)*Char;
			}
			if constexpr (!std::is_signed_v<IntType>)
			{
				if (bNegative) { return false; }
			}
			IntType Value = 0;
			const std::from_chars_result Result = std::from_chars(Buffer, Write, Value);
			if (Result.ec != std::errc() || Result.ptr != Write)
			{
				return false;
			}
			OutNumber = Value;
			return true;
		}
	}

	namespace
	{
		template <typename CharType>
		bool IsNumberTextOf(const CharType* Text, int32 Length)
		{
			const auto IsDigitChar = [](CharType Char) { return Char >= '0' && Char <= '9'; };
			const CharType* Char = Text;
			const CharType* End = Text + Length;
			if (Char != End && *Char == '-') { ++Char; }
			if (Char == End) { return false; }
			if (*Char == '0')
			{
				++Char;
			}
			else if (IsDigitChar(*Char))
			{
				while (Char != End && IsDigitChar(*Char)) { ++Char; }
			}
			else
			{
				return false;
			}
			if (Char != End && *Char == '.')
			{
				++Char;
				if (Char == End || !IsDigitChar(*Char)) { return false; }
				while (Char != End && IsDigitChar(*Char)) { ++Char; }
			}
			if (Char != End && (*Char == 'e' || *Char == 'E'))
			{
				++Char;
				if (Char != End && (*Char == '+' || *Char == '-')) { ++Char; }
				if (Char == End || !IsDigitChar(*Char)) { return false; }
				while (Char != End && IsDigitChar(*Char)) { ++Char; }
			}
			return Char == End;
		}

		/** Number text already checked against JSON's grammar, as ASCII bytes. */
		bool ParseCheckedNumber(const char* Text, int32 Length, double& OutNumber)
		{
			double Value = 0.0;
			const std::from_chars_result Result = std::from_chars(Text, Text + Length, Value);
			if (Result.ec == std::errc::result_out_of_range)
			{
				// Too small to hold is zero, keeping the sign; too large cannot be held at all.
				if (IsBelowOne(Text, Length))
				{
					OutNumber = Text[0] == '-' ? -0.0 : 0.0;
					return true;
				}
				return false;
			}
			if (Result.ec != std::errc() || Result.ptr != Text + Length)
			{
				return false;
			}
			OutNumber = Value;
			return true;
		}
	}

	bool IsJsonNumberText(const TCHAR* Text, int32 Length)
	{
		return IsNumberTextOf(Text, Length);
	}

	bool TryParseJsonNumber(const TCHAR* Text, int32 Length, double& OutNumber)
	{
		if (!IsNumberTextOf(Text, Length))
		{
			return false;
		}
		// Number text is ASCII; a short copy on the stack covers nearly all of it.
		char Small[128];
		std::string Large;
		char* Buffer = Small;
		if (Length > (int32)sizeof(Small))
		{
			Large.resize((SIZE_T)Length);
			Buffer = Large.data();
		}
		for (int32 Index = 0; Index < Length; ++Index)
		{
			Buffer[Index] = (char)Text[Index];
		}
		return ParseCheckedNumber(Buffer, Length, OutNumber);
	}

	bool TryParseJsonNumber(const char* Text, int32 Length, double& OutNumber)
	{
		return IsNumberTextOf(Text, Length) && ParseCheckedNumber(Text, Length, OutNumber);
	}

	bool IsReadableJsonNumber(const char* Text, int32 Length)
	{
		if (!IsNumberTextOf(Text, Length)) { return false; }
		// Without an exponent, at most 308 digits before the point stay below the largest double, and
		// a fraction too small to hold reads as zero: only other text needs its value made.
		int32 Whole = 0;
		int32 At = Text[0] == '-' ? 1 : 0;
		for (; At < Length && Text[At] >= '0' && Text[At] <= '9'; ++At) { ++Whole; }
		bool bExponent = false;
		for (; At < Length; ++At) { bExponent |= Text[At] == 'e' || Text[At] == 'E'; }
		if (!bExponent && Whole <= 308) { return true; }
		double Ignored = 0.0;
		return ParseCheckedNumber(Text, Length, Ignored);
	}

	bool TryParseNumberText(const FString& Text, double& OutNumber)
	{
		if (TryParseJsonNumber(*Text, Text.Len(), OutNumber))
		{
			return true;
		}
		if (Text.IsNumeric())
		{
			OutNumber = FCString::Atod(*Text);
			return true;
		}
		return false;
	}

	bool TryParseWholeNumber(const FString& Text, int64& OutNumber) { return ParseWhole(Text, OutNumber); }
	bool TryParseWholeNumber(const FString& Text, uint64& OutNumber) { return ParseWhole(Text, OutNumber); }

	void AppendJsonNumber(FString& Out, double Value) { AppendFloatingPoint(Out, Value); }
	void AppendJsonNumber(FString& Out, float Value) { AppendFloatingPoint(Out, Value); }

	void AppendJsonNumber(FString& Out, int64 Value)
	{
		char Buffer[32];
		const std::to_chars_result Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
		AppendAscii(Out, Buffer, Result.ptr);
	}

	void AppendJsonNumber(FString& Out, uint64 Value)
	{
		char Buffer[32];
		const std::to_chars_result Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
		AppendAscii(Out, Buffer, Result.ptr);
	}

	void AppendJsonString(FString& Out, const FString& Value)
	{
		static const TCHAR HexDigits[] = TEXT("0123456789abcdef");
		// Runs of text that need no escape are found a block at a time and appended whole; each
		// escape (rare) is appended on its own.
		std::u16string& Text = Out.GetStdString();
		const TCHAR* Char = *Value;
		const TCHAR* const End = Char + Value.Len();
		Text.reserve(Text.size() + (SIZE_T)Value.Len() + 2);
		Text.push_back(TEXT('"'));
		while (Char != End)
		{
			const TCHAR* Run = Char;
#if defined(__SSE2__)
			while (End - Char >= 8 && !NeedsEscapeInEight(Char)) { Char += 8; }
#endif
			while (End - Char >= 4 && !NeedsEscapeInFour(Char)) { Char += 4; }
			while (Char != End && *Char >= 0x20 && *Char != TEXT('"') && *Char != TEXT('\\')) { ++Char; }
			Text.append(Run, (SIZE_T)(Char - Run));
			if (Char == End)
			{
				break;
			}
			const TCHAR Plain = *Char++;
			TCHAR Escape[6] = {TEXT('\\'), 0, 0, 0, 0, 0};
			SIZE_T EscapeLength = 2;
			switch (Plain)
			{
			case TEXT('"'): Escape[1] = TEXT('"'); break;
			case TEXT('\\'): Escape[1] = TEXT('\\'); break;
			case TEXT('\b'): Escape[1] = TEXT('b'); break;
			case TEXT('\f'): Escape[1] = TEXT('f'); break;
			case TEXT('\n'): Escape[1] = TEXT('n'); break;
			case TEXT('\r'): Escape[1] = TEXT('r'); break;
			case TEXT('\t'): Escape[1] = TEXT('t'); break;
			default:
				Escape[1] = TEXT('u');
				Escape[2] = TEXT('0');
				Escape[3] = TEXT('0');
				Escape[4] = HexDigits[(Plain >> 4) & 0xF];
				Escape[5] = HexDigits[Plain & 0xF];
				EscapeLength = 6;
				break;
			}
			Text.append(Escape, EscapeLength);
		}
		Text.push_back(TEXT('"'));
	}
}
