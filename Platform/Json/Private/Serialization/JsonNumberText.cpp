#include "Serialization/JsonNumberText.h"

#include <charconv>
#include <string>
#include <cmath>
#include <system_error>

namespace UE::Json::Private
{
	namespace
	{
		// 2^53: beyond it not every whole number is a double, so integer text would claim digits it lacks.
		constexpr double MaxExactWholeDouble = 9007199254740992.0;

		bool IsDigit(TCHAR Char) { return Char >= TEXT('0') && Char <= TEXT('9'); }

		void AppendAscii(FString& Out, const char* First, const char* Last)
		{
			for (const char* Char = First; Char != Last; ++Char)
			{
				Out.AppendChar((TCHAR)*Char);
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

	bool IsJsonNumberText(const TCHAR* Text, int32 Length)
	{
		const TCHAR* Char = Text;
		const TCHAR* End = Text + Length;
		if (Char != End && *Char == TEXT('-')) { ++Char; }
		if (Char == End) { return false; }
		if (*Char == TEXT('0'))
		{
			++Char;
		}
		else if (IsDigit(*Char))
		{
			while (Char != End && IsDigit(*Char)) { ++Char; }
		}
		else
		{
			return false;
		}
		if (Char != End && *Char == TEXT('.'))
		{
			++Char;
			if (Char == End || !IsDigit(*Char)) { return false; }
			while (Char != End && IsDigit(*Char)) { ++Char; }
		}
		if (Char != End && (*Char == TEXT('e') || *Char == TEXT('E')))
		{
			++Char;
			if (Char != End && (*Char == TEXT('+') || *Char == TEXT('-'))) { ++Char; }
			if (Char == End || !IsDigit(*Char)) { return false; }
			while (Char != End && IsDigit(*Char)) { ++Char; }
		}
		return Char == End;
	}

	bool TryParseJsonNumber(const TCHAR* Text, int32 Length, double& OutNumber)
	{
		if (!IsJsonNumberText(Text, Length))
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
		double Value = 0.0;
		const std::from_chars_result Result = std::from_chars(Buffer, Buffer + Length, Value);
		if (Result.ec == std::errc::result_out_of_range)
		{
			// Too small to hold is zero, keeping the sign; too large cannot be held at all.
			if (IsBelowOne(Buffer, Length))
			{
				OutNumber = Buffer[0] == '-' ? -0.0 : 0.0;
				return true;
			}
			return false;
		}
		if (Result.ec != std::errc() || Result.ptr != Buffer + Length)
		{
			return false;
		}
		OutNumber = Value;
		return true;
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
		Out.Reserve(Out.Len() + Value.Len() + 2);
		Out.AppendChar(TEXT('"'));
		const TCHAR* Char = *Value;
		const TCHAR* End = Char + Value.Len();
		while (Char != End)
		{
			// Runs of plain characters go in one append.
			const TCHAR* Run = Char;
			while (Char != End && *Char >= 0x20 && *Char != TEXT('"') && *Char != TEXT('\\')) { ++Char; }
			if (Char != Run) { Out.Append(Run, (int32)(Char - Run)); }
			if (Char == End) { break; }
			switch (*Char)
			{
			case TEXT('"'): Out.Append(TEXT("\\\"")); break;
			case TEXT('\\'): Out.Append(TEXT("\\\\")); break;
			case TEXT('\b'): Out.Append(TEXT("\\b")); break;
			case TEXT('\f'): Out.Append(TEXT("\\f")); break;
			case TEXT('\n'): Out.Append(TEXT("\\n")); break;
			case TEXT('\r'): Out.Append(TEXT("\\r")); break;
			case TEXT('\t'): Out.Append(TEXT("\\t")); break;
			default:
				Out.Append(TEXT("\\u00"));
				Out.AppendChar(HexDigits[(*Char >> 4) & 0xF]);
				Out.AppendChar(HexDigits[*Char & 0xF]);
				break;
			}
			++Char;
		}
		Out.AppendChar(TEXT('"'));
	}
}
