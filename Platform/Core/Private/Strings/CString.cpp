/*
 * Compares, searches, copies and parses zero-terminated UTF-16 text without allocating, except
 * where a number goes through the C library. Comparisons treat a null pointer as empty text, while
 * searches return null for it. Decimal parsing by Atoi and Atoi64 is done here and saturates.
 * Parsing with a base or of floating point narrows the ASCII prefix to bytes, calls the library,
 * and maps the end pointer back to the caller's text.
 */
#include "Misc/CString.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace
{
	// Narrows the ASCII part of a number's text for the C library; stops at the first other unit.
	std::string NarrowNumberText(const TCHAR* Text, SIZE_T* OutConsumedPrefix = nullptr)
	{
		std::string Out;
		if (!Text) { return Out; }
		SIZE_T Index = 0;
		for (; Text[Index] != 0 && Text[Index] < 0x80; ++Index) { Out.push_back((char)Text[Index]); }
		if (OutConsumedPrefix) { *OutConsumedPrefix = Index; }
		return Out;
	}

	// Builds the magnitude in the unsigned twin type, because the lowest value has no positive
	// counterpart. Parsing stops at the first non-digit, and text without digits gives 0.
	template <typename IntType>
	IntType ParseSaturating(const TCHAR* Text)
	{
		if (!Text) { return 0; }
		while (FChar::IsWhitespace(*Text)) { ++Text; }
		bool bNegative = false;
		if (*Text == u'+' || *Text == u'-') { bNegative = *Text == u'-'; ++Text; }
		using UnsignedType = std::make_unsigned_t<IntType>;
		// The negative side reaches one further: for int32 the limits are 2147483647 and
		// 2147483648.
		const UnsignedType Limit = bNegative ? (UnsignedType)std::numeric_limits<IntType>::max() + 1 : (UnsignedType)std::numeric_limits<IntType>::max();
		UnsignedType Value = 0;
		bool bSaturated = false;
		for (; FChar::IsDigit(*Text); ++Text)
		{
			const UnsignedType Digit = (UnsignedType)(*Text - u'0');
			// Tests before multiplying, so Value * 10 + Digit cannot pass Limit. For int32 with
			// Value 214748364, digit 7 gives (2147483647 - 7) / 10 = 214748364 and is accepted,
			// while digit 8 gives 214748363 and saturates. Later digits are still consumed.
			if (bSaturated || Value > (Limit - Digit) / 10) { bSaturated = true; continue; }
			Value = Value * 10 + Digit;
		}
		if (bSaturated) { Value = Limit; }
		return bNegative ? (IntType)(0 - Value) : (IntType)Value;
	}
}

int32 FCString::Strlen(const TCHAR* Text)
{
	if (!Text) { return 0; }
	int32 Length = 0;
	while (Text[Length] != 0) { ++Length; }
	return Length;
}

// Orders by unit value, not by any language's rules; the result is exactly -1, 0 or 1.
int32 FCString::Strcmp(const TCHAR* A, const TCHAR* B)
{
	A = A ? A : u"";
	B = B ? B : u"";
	for (;; ++A, ++B)
	{
		if (*A != *B) { return *A < *B ? -1 : 1; }
		if (*A == 0) { return 0; }
	}
}

int32 FCString::Strncmp(const TCHAR* A, const TCHAR* B, SIZE_T Count)
{
	A = A ? A : u"";
	B = B ? B : u"";
	for (; Count > 0; --Count, ++A, ++B)
	{
		if (*A != *B) { return *A < *B ? -1 : 1; }
		// Both units are equal here, so one zero means both texts ended; without this the loop
		// would read past them.
		if (*A == 0) { return 0; }
	}
	return 0;
}

int32 FCString::Stricmp(const TCHAR* A, const TCHAR* B)
{
	// The largest count never runs out in practice, so the terminator ends the comparison.
	return Strnicmp(A, B, (SIZE_T)-1);
}

int32 FCString::Strnicmp(const TCHAR* A, const TCHAR* B, SIZE_T Count)
{
	A = A ? A : u"";
	B = B ? B : u"";
	for (; Count > 0; --Count, ++A, ++B)
	{
		const TCHAR LowerA = FChar::ToLower(*A);
		const TCHAR LowerB = FChar::ToLower(*B);
		if (LowerA != LowerB) { return LowerA < LowerB ? -1 : 1; }
		if (*A == 0) { return 0; }
	}
	return 0;
}

const TCHAR* FCString::Strstr(const TCHAR* Text, const TCHAR* Find)
{
	if (!Text || !Find) { return nullptr; }
	const int32 FindLength = Strlen(Find);
	if (FindLength == 0) { return Text; }
	// Only where the first unit matches is the rest compared.
	for (; *Text; ++Text) { if (*Text == *Find && Strncmp(Text, Find, (SIZE_T)FindLength) == 0) { return Text; } }
	return nullptr;
}

const TCHAR* FCString::Stristr(const TCHAR* Text, const TCHAR* Find)
{
	if (!Text || !Find) { return nullptr; }
	const int32 FindLength = Strlen(Find);
	for (; *Text; ++Text) { if (Strnicmp(Text, Find, (SIZE_T)FindLength) == 0) { return Text; } }
	// With an empty Find, a non-empty Text already matched in the loop at its first unit; this
	// covers an empty Text.
	return FindLength == 0 ? Text : nullptr;
}

const TCHAR* FCString::Strchr(const TCHAR* Text, TCHAR Char)
{
	if (!Text) { return nullptr; }
	for (; *Text; ++Text) { if (*Text == Char) { return Text; } }
	// Searching for zero finds the terminator itself, as the C function does.
	return Char == 0 ? Text : nullptr;
}

const TCHAR* FCString::Strrchr(const TCHAR* Text, TCHAR Char)
{
	if (!Text) { return nullptr; }
	const TCHAR* Last = nullptr;
	for (; *Text; ++Text) { if (*Text == Char) { Last = Text; } }
	return Char == 0 ? Text : Last;
}

TCHAR* FCString::Strcpy(TCHAR* Dest, SIZE_T DestCount, const TCHAR* Src)
{
	if (!Dest || DestCount == 0) { return Dest; }
	SIZE_T Index = 0;
	// Index + 1 keeps one unit for the terminator: a DestCount of 4 turns "hello" into "hel". A
	// null Src gives empty text.
	for (; Src && Src[Index] != 0 && Index + 1 < DestCount; ++Index) { Dest[Index] = Src[Index]; }
	Dest[Index] = 0;
	return Dest;
}

int32 FCString::Atoi(const TCHAR* Text) { return ParseSaturating<int32>(Text); }
int64 FCString::Atoi64(const TCHAR* Text) { return ParseSaturating<int64>(Text); }

double FCString::Atod(const TCHAR* Text)
{
	return Strtod(Text, nullptr);
}

float FCString::Atof(const TCHAR* Text) { return (float)Atod(Text); }

bool FCString::ToBool(const TCHAR* Text)
{
	if (!Text) { return false; }
	if (Stricmp(Text, u"true") == 0 || Stricmp(Text, u"yes") == 0 || Stricmp(Text, u"on") == 0) { return true; }
	if (Stricmp(Text, u"false") == 0 || Stricmp(Text, u"no") == 0 || Stricmp(Text, u"off") == 0) { return false; }
	// Anything but the six words is read as an integer, so "2" is true and "maybe" is false.
	return Atoi(Text) != 0;
}

int32 FCString::Strtoi(const TCHAR* Text, TCHAR** End, int32 Base)
{
	// Parses in 64 bits and then clamps, so an out-of-range number gives the nearest int32 limit.
	const int64 Value = Strtoi64(Text, End, Base);
	if (Value > std::numeric_limits<int32>::max()) { return std::numeric_limits<int32>::max(); }
	if (Value < std::numeric_limits<int32>::min()) { return std::numeric_limits<int32>::min(); }
	return (int32)Value;
}

int64 FCString::Strtoi64(const TCHAR* Text, TCHAR** End, int32 Base)
{
	SIZE_T Prefix = 0;
	const std::string Narrow = NarrowNumberText(Text, &Prefix);
	char* NarrowEnd = nullptr;
	errno = 0;
	const long long Value = std::strtoll(Narrow.c_str(), &NarrowEnd, Base);
	// Each narrowed byte stands for one unit, so the byte offset is also the unit offset in Text.
	// If nothing was parsed, End points at the start of Text.
	if (End) { *End = const_cast<TCHAR*>(Text ? Text + (NarrowEnd - Narrow.c_str()) : nullptr); }
	return (int64)Value;
}

uint64 FCString::Strtoui64(const TCHAR* Text, TCHAR** End, int32 Base)
{
	const std::string Narrow = NarrowNumberText(Text);
	char* NarrowEnd = nullptr;
	const unsigned long long Value = std::strtoull(Narrow.c_str(), &NarrowEnd, Base);
	if (End) { *End = const_cast<TCHAR*>(Text ? Text + (NarrowEnd - Narrow.c_str()) : nullptr); }
	return (uint64)Value;
}

double FCString::Strtod(const TCHAR* Text, TCHAR** End)
{
	const std::string Narrow = NarrowNumberText(Text);
	char* NarrowEnd = nullptr;
	// strtod follows the C locale, which the programs never change.
	const double Value = std::strtod(Narrow.c_str(), &NarrowEnd);
	if (End) { *End = const_cast<TCHAR*>(Text ? Text + (NarrowEnd - Narrow.c_str()) : nullptr); }
	return Value;
}

// Accepts one leading sign, digits and at most one dot, with no spaces or exponent. Empty text
// passes, so callers that need a digit must check for it themselves.
bool FCString::IsNumeric(const TCHAR* Text)
{
	if (!Text) { return false; }
	if (*Text == u'-' || *Text == u'+') { ++Text; }
	bool bHasDot = false;
	for (; *Text; ++Text)
	{
		if (*Text == u'.')
		{
			if (bHasDot) { return false; }
			bHasDot = true;
		}
		else if (!FChar::IsDigit(*Text))
		{
			return false;
		}
	}
	return true;
}

const TCHAR* FCString::Spc(int32 NumSpaces)
{
	static const std::u16string Spaces(256, u' ');
	if (NumSpaces < 0) { NumSpaces = 0; }
	if (NumSpaces > 256) { NumSpaces = 256; }
	// Returns the tail of one shared run of 256 spaces: for 3 the offset is 253, leaving 3 spaces
	// and the terminator. Callers must not free it.
	return Spaces.c_str() + (256 - NumSpaces);
}
