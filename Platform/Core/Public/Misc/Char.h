// FChar: character classes and case of UTF-16 code units.
#pragma once

#include "HAL/Platform.h"

// Classifies and converts single UTF-16 code units, so a character above U+FFFF arrives as two
// surrogates and each half is tested on its own.
struct CORE_API FChar
{
	static TCHAR ToUpper(TCHAR Char);
	static TCHAR ToLower(TCHAR Char);
	static bool IsUpper(TCHAR Char);
	static bool IsLower(TCHAR Char);
	static bool IsAlpha(TCHAR Char);
	static bool IsAlnum(TCHAR Char);
	static bool IsPunct(TCHAR Char);
	static bool IsPrint(TCHAR Char);
	static bool IsGraph(TCHAR Char);
	static bool IsControl(TCHAR Char);
	static bool IsWhitespace(TCHAR Char);
	static bool IsLinebreak(TCHAR Char);
	static bool IsDigit(TCHAR Char) { return Char >= u'0' && Char <= u'9'; }
	static bool IsOctDigit(TCHAR Char) { return Char >= u'0' && Char <= u'7'; }
	static bool IsHexDigit(TCHAR Char) { return IsDigit(Char) || (Char >= u'a' && Char <= u'f') || (Char >= u'A' && Char <= u'F'); }
	static bool IsUnderscore(TCHAR Char) { return Char == u'_'; }
	// Subtracts '0' with no range check, so test with IsDigit first: '7' gives 7, but 'A', which
	// IsHexDigit accepts, gives 17.
	static int32 ConvertCharDigitToInt(TCHAR Char) { return (int32)Char - (int32)u'0'; }
	static bool IsHighSurrogate(TCHAR Char) { return Char >= 0xD800 && Char <= 0xDBFF; }
	static bool IsLowSurrogate(TCHAR Char) { return Char >= 0xDC00 && Char <= 0xDFFF; }
};

template <typename CharType> struct TChar;
// Lets code templated on the character type reach FChar; the primary template has no body, so
// using another character type fails to compile.
template <> struct TChar<TCHAR> : FChar {};
using FCharWide = FChar;
