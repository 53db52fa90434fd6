/*
 * Implements the string class over a std::u16string, together with its hash and the text
 * conversions for basic types. Positions, counts and widths are in UTF-16 units, not characters.
 * Searching, prefix tests, replacing and splitting share one matcher, which folds case unit by
 * unit, so a match is as long as the text sought. The Inline methods change the string itself;
 * their const twins copy it and call them. The LexFromString functions accept whatever they can
 * read, while LexTryParseString reports whether the text was acceptable.
 */
#include "Containers/UnrealString.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include "Containers/StringConv.h"

namespace
{
	bool UnitsEqual(TCHAR A, TCHAR B, ESearchCase::Type SearchCase)
	{
		return SearchCase == ESearchCase::CaseSensitive ? A == B : FChar::ToLower(A) == FChar::ToLower(B);
	}

	bool MatchesAt(const std::u16string& Text, SIZE_T Position, const TCHAR* Sub, SIZE_T SubLength, ESearchCase::Type SearchCase)
	{
		// Keeps the loop within Text, so callers may pass any position up to its end.
		if (Position + SubLength > Text.size()) { return false; }
		for (SIZE_T Index = 0; Index < SubLength; ++Index)
		{
			if (!UnitsEqual(Text[Position + Index], Sub[Index], SearchCase)) { return false; }
		}
		return true;
	}
}

FString::FString(const ANSICHAR* Text)
	: Data(Text ? UE::Core::Private::Utf8ToUtf16(Text, (int32)std::char_traits<char>::length(Text)) : std::u16string())
{
}

// Takes the length from the string, not from a terminator, so zeros inside it are kept.
FString::FString(const std::string& Utf8)
	: Data(UE::Core::Private::Utf8ToUtf16(Utf8.data(), (int32)Utf8.size()))
{
}

std::string FString::ToUtf8() const
{
	return UE::Core::Private::Utf16ToUtf8(Data.data(), Len());
}

FString& FString::AppendInt(int32 Value)
{
	return Append(FromInt(Value));
}

FString& FString::operator/=(const FString& Path)
{
	// Must come first: the test below reads the first unit of Path, which an empty path does not
	// have.
	if (Path.IsEmpty()) { return *this; }
	// A slash is added only between two parts that both lack one: "A" and "B" give "A/B", while an
	// empty string and "B" give "B".
	if (!Data.empty() && Data.back() != u'/' && Data.back() != u'\\' && Path.Data.front() != u'/' && Path.Data.front() != u'\\')
	{
		Data.push_back(u'/');
	}
	Data += Path.Data;
	return *this;
}

void FString::RemoveAt(int32 Index, int32 Count, bool bAllowShrinking)
{
	if (Index < 0 || Index >= Len() || Count <= 0) { return; }
	// A Count that runs past the end is cut there by erase.
	Data.erase((SIZE_T)Index, (SIZE_T)Count);
}

FString FString::Left(int32 Count) const
{
	return FString(std::u16string_view(Data).substr(0, (SIZE_T)Clamp(Count)));
}

FString FString::LeftChop(int32 Count) const
{
	// A negative Count removes nothing.
	return Left(Len() - (Count < 0 ? 0 : Count));
}

FString FString::Right(int32 Count) const
{
	const int32 Keep = Clamp(Count);
	return FString(std::u16string_view(Data).substr((SIZE_T)(Len() - Keep)));
}

FString FString::RightChop(int32 Count) const
{
	return FString(std::u16string_view(Data).substr((SIZE_T)Clamp(Count)));
}

FString FString::Mid(int32 Start, int32 Count) const
{
	if (Count <= 0) { return FString(); }
	// Summed in 64 bits because Start plus a very large Count, meaning the rest of the string,
	// would overflow int32. End uses Start as passed, before it is clamped.
	int64 End = (int64)Start + (int64)Count;
	const int32 First = Clamp(Start);
	if (End > Len()) { End = Len(); }
	if (End <= First) { return FString(); }
	return FString(std::u16string_view(Data).substr((SIZE_T)First, (SIZE_T)(End - First)));
}

// Finds the first or last match and returns its index, or INDEX_NONE for null, empty or absent
// text. From the end, StartPosition is the limit that a match may not reach past, not the index
// where it starts.
int32 FString::Find(const TCHAR* SubStr, ESearchCase::Type SearchCase, ESearchDir::Type SearchDir, int32 StartPosition) const
{
	if (!SubStr) { return INDEX_NONE; }
	const SIZE_T SubLength = (SIZE_T)FCString::Strlen(SubStr);
	if (SubLength == 0) { return INDEX_NONE; }
	if (SearchDir == ESearchDir::FromStart)
	{
		const SIZE_T First = StartPosition == INDEX_NONE || StartPosition < 0 ? 0 : (SIZE_T)StartPosition;
		if (SearchCase == ESearchCase::CaseSensitive)
		{
			// The library's search: it skips to each place the first unit occurs.
			const SIZE_T Found = First > Data.size() ? std::u16string::npos : Data.find(SubStr, First, SubLength);
			return Found == std::u16string::npos ? INDEX_NONE : (int32)Found;
		}
		// Adding on the left avoids subtracting from an unsigned size, which would wrap when the
		// text sought is longer than the string.
		for (SIZE_T Position = First; Position + SubLength <= Data.size(); ++Position)
		{
			if (MatchesAt(Data, Position, SubStr, SubLength, SearchCase)) { return (int32)Position; }
		}
		return INDEX_NONE;
	}
	// Without this the unsigned subtraction below would wrap to a huge position.
	if (SubLength > Data.size()) { return INDEX_NONE; }
	int64 Position = (int64)(Data.size() - SubLength);
	if (StartPosition != INDEX_NONE && (int64)StartPosition - (int64)SubLength < Position)
	{
		// In "abcabc", looking back for "abc" from 5 starts at 5 - 3 = 2, so the match at 3 is
		// passed over and 0 is returned.
		Position = (int64)StartPosition - (int64)SubLength;
	}
	// Position is signed so that the loop can end by going below 0.
	for (; Position >= 0; --Position)
	{
		if (MatchesAt(Data, (SIZE_T)Position, SubStr, SubLength, SearchCase)) { return (int32)Position; }
	}
	return INDEX_NONE;
}

bool FString::FindChar(TCHAR Char, int32& OutIndex) const
{
	const SIZE_T Position = Data.find(Char);
	// OutIndex is written on failure too, as INDEX_NONE.
	OutIndex = Position == std::u16string::npos ? INDEX_NONE : (int32)Position;
	return OutIndex != INDEX_NONE;
}

bool FString::FindLastChar(TCHAR Char, int32& OutIndex) const
{
	const SIZE_T Position = Data.rfind(Char);
	OutIndex = Position == std::u16string::npos ? INDEX_NONE : (int32)Position;
	return OutIndex != INDEX_NONE;
}

bool FString::StartsWith(const TCHAR* Prefix, ESearchCase::Type SearchCase) const
{
	// An empty prefix does not count as a match, so RemoveFromStart returns false for it.
	if (!Prefix || !*Prefix) { return false; }
	return MatchesAt(Data, 0, Prefix, (SIZE_T)FCString::Strlen(Prefix), SearchCase);
}

bool FString::StartsWith(const FString& Prefix, ESearchCase::Type SearchCase) const
{
	return StartsWith(*Prefix, SearchCase);
}

bool FString::EndsWith(const TCHAR* Suffix, ESearchCase::Type SearchCase) const
{
	if (!Suffix || !*Suffix) { return false; }
	const SIZE_T SuffixLength = (SIZE_T)FCString::Strlen(Suffix);
	// Guards the unsigned subtraction in the next step.
	if (SuffixLength > Data.size()) { return false; }
	return MatchesAt(Data, Data.size() - SuffixLength, Suffix, SuffixLength, SearchCase);
}

bool FString::EndsWith(const FString& Suffix, ESearchCase::Type SearchCase) const
{
	return EndsWith(*Suffix, SearchCase);
}

bool FString::RemoveFromStart(const TCHAR* Prefix, ESearchCase::Type SearchCase)
{
	if (!StartsWith(Prefix, SearchCase)) { return false; }
	// StartsWith has already ruled out null, and folding keeps lengths, so the length of Prefix is
	// the length of the matched text even when case was ignored.
	Data.erase(0, (SIZE_T)FCString::Strlen(Prefix));
	return true;
}

bool FString::RemoveFromEnd(const TCHAR* Suffix, ESearchCase::Type SearchCase)
{
	if (!EndsWith(Suffix, SearchCase)) { return false; }
	Data.erase(Data.size() - (SIZE_T)FCString::Strlen(Suffix));
	return true;
}

bool FString::Equals(const FString& Other, ESearchCase::Type SearchCase) const
{
	// Valid when ignoring case as well, since folding maps one unit to one unit.
	if (Data.size() != Other.Data.size()) { return false; }
	// The library's compare goes unit by unit; equal lengths compare as bytes.
	if (SearchCase == ESearchCase::CaseSensitive) { return Data.empty() || std::memcmp(Data.data(), Other.Data.data(), Data.size() * sizeof(TCHAR)) == 0; }
	for (SIZE_T Index = 0; Index < Data.size(); ++Index)
	{
		const TCHAR A = Data[Index];
		const TCHAR B = Other.Data[Index];
		if (A == B) { continue; }
		// Two ASCII units differ in case only as a letter and its capital.
		if (A < 0x80 && B < 0x80)
		{
			// Setting bit 0x20 joins a letter with its capital but also other pairs, such as [
			// (0x5B) and { (0x7B). The range test turns those away.
			if ((A | 0x20) != (B | 0x20) || (A | 0x20) < u'a' || (A | 0x20) > u'z') { return false; }
			continue;
		}
		// Reached when at least one unit is outside ASCII. The two can still match: the Kelvin
		// sign U+212A lowers to k.
		if (FChar::ToLower(A) != FChar::ToLower(B)) { return false; }
	}
	return true;
}

// Both sides are compared up to their first zero unit, unlike Equals, which compares the full
// length.
int32 FString::Compare(const FString& Other, ESearchCase::Type SearchCase) const
{
	return SearchCase == ESearchCase::CaseSensitive ? FCString::Strcmp(**this, *Other) : FCString::Stricmp(**this, *Other);
}

FString FString::ToLower() const& { FString Out(*this); Out.ToLowerInline(); return Out; }
// Called on a temporary, this reuses its buffer instead of copying it.
FString FString::ToLower() && { ToLowerInline(); return MoveTemp(*this); }
FString FString::ToUpper() const& { FString Out(*this); Out.ToUpperInline(); return Out; }
FString FString::ToUpper() && { ToUpperInline(); return MoveTemp(*this); }

void FString::ToLowerInline()
{
	for (TCHAR& Char : Data) { Char = FChar::ToLower(Char); }
}

void FString::ToUpperInline()
{
	for (TCHAR& Char : Data) { Char = FChar::ToUpper(Char); }
}

FString FString::TrimStart() const& { FString Out(*this); Out.TrimStartInline(); return Out; }
FString FString::TrimEnd() const& { FString Out(*this); Out.TrimEndInline(); return Out; }
FString FString::TrimStartAndEnd() const& { FString Out(*this); Out.TrimStartAndEndInline(); return Out; }

void FString::TrimStartInline()
{
	SIZE_T First = 0;
	while (First < Data.size() && FChar::IsWhitespace(Data[First])) { ++First; }
	Data.erase(0, First);
}

void FString::TrimEndInline()
{
	SIZE_T End = Data.size();
	while (End > 0 && FChar::IsWhitespace(Data[End - 1])) { --End; }
	// End is one past the last unit kept; for text that is all whitespace it is 0 and the string
	// becomes empty.
	Data.erase(End);
}

// Removes at most one quote from each end, and each end is judged alone, so a string with only an
// opening quote loses it too.
FString FString::TrimQuotes(bool* bQuotesRemoved) const
{
	int32 Start = 0;
	int32 Count = Len();
	bool bRemoved = false;
	if (Count > 0 && Data[0] == u'"') { ++Start; --Count; bRemoved = true; }
	// Count was already reduced, so a string that is a single quote is not counted twice.
	if (Count > 0 && Data[(SIZE_T)(Start + Count - 1)] == u'"') { --Count; bRemoved = true; }
	if (bQuotesRemoved) { *bQuotesRemoved = bRemoved; }
	return Mid(Start, Count);
}

void FString::TrimCharInline(TCHAR Char, bool* bCharRemoved)
{
	bool bRemoved = false;
	// The second test checks for empty again because this erase may have removed the only unit.
	if (!Data.empty() && Data.front() == Char) { Data.erase(0, 1); bRemoved = true; }
	if (!Data.empty() && Data.back() == Char) { Data.pop_back(); bRemoved = true; }
	if (bCharRemoved) { *bCharRemoved = bRemoved; }
}

FString FString::Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase) const&
{
	FString Out(*this);
	Out.ReplaceInline(From, To, SearchCase);
	return Out;
}

FString FString::Replace(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase) &&
{
	ReplaceInline(From, To, SearchCase);
	return MoveTemp(*this);
}

// Builds the result in a separate buffer, so inserted text is not searched again and From and To
// may point into this string. Replacing "aa" with "b" in "aaa" gives "ba" and returns 1.
int32 FString::ReplaceInline(const TCHAR* From, const TCHAR* To, ESearchCase::Type SearchCase)
{
	if (!From || !*From || Data.empty()) { return 0; }
	const SIZE_T FromLength = (SIZE_T)FCString::Strlen(From);
	// A null To deletes the matches.
	const std::u16string_view ToText = To ? std::u16string_view(To) : std::u16string_view();
	std::u16string Out;
	Out.reserve(Data.size());
	int32 Count = 0;
	SIZE_T Position = 0;
	while (Position < Data.size())
	{
		if (MatchesAt(Data, Position, From, FromLength, SearchCase))
		{
			Out.append(ToText);
			Position += FromLength;
			++Count;
		}
		else
		{
			Out.push_back(Data[Position++]);
		}
	}
	// With no match the string and its buffer are left as they were.
	if (Count > 0) { Data = MoveTemp(Out); }
	return Count;
}

void FString::ReplaceCharInline(TCHAR From, TCHAR To, ESearchCase::Type SearchCase)
{
	for (TCHAR& Char : Data) { if (UnitsEqual(Char, From, SearchCase)) { Char = To; } }
}

// Works in one pass over the source, so backslashes added here are not escaped in turn.
FString FString::ReplaceCharWithEscapedChar() const
{
	FString Out;
	for (const TCHAR Char : Data)
	{
		switch (Char)
		{
		case u'\\': Out += u"\\\\"; break;
		case u'\n': Out += u"\\n"; break;
		case u'\r': Out += u"\\r"; break;
		case u'\t': Out += u"\\t"; break;
		case u'\'': Out += u"\\'"; break;
		case u'"': Out += u"\\\""; break;
		case u'?': Out += u"\\?"; break;
		case u'\a': Out += u"\\a"; break;
		case u'\b': Out += u"\\b"; break;
		case u'\f': Out += u"\\f"; break;
		case u'\v': Out += u"\\v"; break;
		default: Out.AppendChar(Char); break;
		}
	}
	return Out;
}

FString& FString::ReplaceCharWithEscapedCharInline(const TArray<TCHAR>* Chars)
{
	// Used when the caller passes null. It is a smaller set than the one in
	// ReplaceCharWithEscapedChar.
	static const TArray<TCHAR> Default = {u'\\', u'\n', u'\r', u'\t', u'\'', u'"'};
	const TArray<TCHAR>& Escaped = Chars ? *Chars : Default;
	FString Out;
	for (const TCHAR Char : Data)
	{
		if (!Escaped.Contains(Char))
		{
			Out.AppendChar(Char);
			continue;
		}
		Out.AppendChar(u'\\');
		switch (Char)
		{
		case u'\n': Out.AppendChar(u'n'); break;
		case u'\r': Out.AppendChar(u'r'); break;
		case u'\t': Out.AppendChar(u't'); break;
		case u'\a': Out.AppendChar(u'a'); break;
		case u'\b': Out.AppendChar(u'b'); break;
		case u'\f': Out.AppendChar(u'f'); break;
		case u'\v': Out.AppendChar(u'v'); break;
		// Characters without a letter form, such as quotes and the backslash, follow the added
		// backslash unchanged.
		default: Out.AppendChar(Char); break;
		}
	}
	*this = MoveTemp(Out);
	return *this;
}

FString FString::ReplaceQuotesWithEscapedQuotes() const
{
	FString Out;
	bool bEscaped = false;
	for (const TCHAR Char : Data)
	{
		if (Char == u'"' && !bEscaped) { Out.AppendChar(u'\\'); }
		// Tracks whether the next unit is escaped, so pairs of backslashes cancel out. A quote
		// after one backslash is left alone; after two it gets its own.
		bEscaped = Char == u'\\' && !bEscaped;
		Out.AppendChar(Char);
	}
	return Out;
}

// Cuts at one match and drops the separator. "a=b=c" gives "a" and "b=c" from the start, or "a=b"
// and "c" from the end. Without a match the outputs are not touched, and either output may be
// null.
bool FString::Split(const FString& InS, FString* LeftS, FString* RightS, ESearchCase::Type SearchCase, ESearchDir::Type SearchDir) const
{
	const int32 Position = Find(InS, SearchCase, SearchDir);
	if (Position == INDEX_NONE) { return false; }
	// Copy first: the outputs may alias this string.
	const FString LeftPart = Left(Position);
	const FString RightPart = Mid(Position + InS.Len());
	if (LeftS) { *LeftS = LeftPart; }
	if (RightS) { *RightS = RightPart; }
	return true;
}

// Replaces the contents of OutArray with the pieces between delimiters, compared case-sensitively,
// and returns their number. "a,,b" gives a and b with culling, or a, an empty string and b without
// it.
int32 FString::ParseIntoArray(TArray<FString>& OutArray, const TCHAR* Delimiter, bool bCullEmpty) const
{
	OutArray.Reset();
	const SIZE_T DelimiterLength = Delimiter ? (SIZE_T)FCString::Strlen(Delimiter) : 0;
	if (DelimiterLength == 0)
	{
		// With no delimiter the whole string is the only piece.
		if (!bCullEmpty || !Data.empty()) { OutArray.Add(*this); }
		return OutArray.Num();
	}
	SIZE_T Start = 0;
	SIZE_T Position = 0;
	while (Position + DelimiterLength <= Data.size())
	{
		if (MatchesAt(Data, Position, Delimiter, DelimiterLength, ESearchCase::CaseSensitive))
		{
			if (!bCullEmpty || Position > Start) { OutArray.Add(FString(std::u16string_view(Data).substr(Start, Position - Start))); }
			Position += DelimiterLength;
			Start = Position;
		}
		else
		{
			++Position;
		}
	}
	// Adds what follows the last delimiter. Without culling, "a," gives a last empty piece and an
	// empty string gives one empty piece.
	if (!bCullEmpty || Data.size() > Start) { OutArray.Add(FString(std::u16string_view(Data).substr(Start))); }
	return OutArray.Num();
}

int32 FString::ParseIntoArrayWS(TArray<FString>& OutArray, const TCHAR* ExtraDelimiter, bool bCullEmpty) const
{
	OutArray.Reset();
	FString Current;
	auto Flush = [&]()
	{
		if (!bCullEmpty || !Current.IsEmpty()) { OutArray.Add(Current); }
		Current.Reset();
	};
	const SIZE_T ExtraLength = ExtraDelimiter ? (SIZE_T)FCString::Strlen(ExtraDelimiter) : 0;
	for (SIZE_T Position = 0; Position < Data.size();)
	{
		// Tested before whitespace, so a delimiter that itself begins with a space is matched
		// whole.
		if (ExtraLength > 0 && MatchesAt(Data, Position, ExtraDelimiter, ExtraLength, ESearchCase::CaseSensitive))
		{
			Flush();
			Position += ExtraLength;
		}
		else if (FChar::IsWhitespace(Data[Position]))
		{
			Flush();
			++Position;
		}
		else
		{
			Current.AppendChar(Data[Position++]);
		}
	}
	// Without culling, text that ends in a separator gets a final empty piece, but an empty string
	// gives none.
	if (!Current.IsEmpty() || (!bCullEmpty && !Data.empty())) { Flush(); }
	return OutArray.Num();
}

int32 FString::ParseIntoArrayLines(TArray<FString>& OutArray, bool bCullEmpty) const
{
	OutArray.Reset();
	SIZE_T Start = 0;
	// Runs one step past the last unit to store the final line; the size test comes first in the
	// condition, so that position is not read.
	for (SIZE_T Position = 0; Position <= Data.size(); ++Position)
	{
		if (Position == Data.size() || Data[Position] == u'\n' || Data[Position] == u'\r')
		{
			if (!bCullEmpty || Position > Start) { OutArray.Add(FString(std::u16string_view(Data).substr(Start, Position - Start))); }
			// Steps over the line feed of a CR LF pair, which would otherwise add an empty line
			// between the two.
			if (Position + 1 < Data.size() && Data[Position] == u'\r' && Data[Position + 1] == u'\n') { ++Position; }
			Start = Position + 1;
		}
	}
	// The loop has added one empty line for an empty string; this makes it no lines at all.
	if (!bCullEmpty && !OutArray.IsEmpty() && Data.empty()) { OutArray.Reset(); }
	return OutArray.Num();
}

FString FString::Reverse() const
{
	FString Out(*this);
	Out.ReverseString();
	return Out;
}

void FString::ReverseString()
{
	std::reverse(Data.begin(), Data.end());
}

FString FString::LeftPad(int32 ChCount) const
{
	// Text already at or beyond ChCount is returned whole, not cut.
	const int32 Pad = ChCount - Len();
	return Pad > 0 ? ChrN(Pad, u' ') + *this : *this;
}

FString FString::RightPad(int32 ChCount) const
{
	const int32 Pad = ChCount - Len();
	return Pad > 0 ? *this + ChrN(Pad, u' ') : *this;
}

bool FString::IsNumeric() const
{
	// The emptiness test is needed because FCString::IsNumeric accepts empty text.
	return !IsEmpty() && FCString::IsNumeric(**this);
}

FString FString::FromInt(int32 Value)
{
	return Printf(u"%d", Value);
}

// Prints without an exponent, using the fewest digits that read back as the same double, and then
// adds zeros up to MinFractionalDigits. With a minimum of 3, 1.5 becomes "1.500".
FString FString::SanitizeFloat(double Value, int32 MinFractionalDigits)
{
	if (Value == 0.0) { Value = 0.0; } // no negative zero
	if (std::isnan(Value)) { return FString(u"nan"); }
	if (std::isinf(Value)) { return FString(Value < 0 ? u"-inf" : u"inf"); }
	char Buffer[512];
	const auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer) - 1, Value, std::chars_format::fixed);
	std::string Text(Buffer, Result.ptr);
	const SIZE_T Dot = Text.find('.');
	int32 Fraction = Dot == std::string::npos ? 0 : (int32)(Text.size() - Dot - 1);
	if (Fraction < MinFractionalDigits)
	{
		// Whole numbers come without a dot, so it is added before the zeros: 2 with a minimum of 1
		// gives "2.0".
		if (Dot == std::string::npos) { Text.push_back('.'); }
		Text.append((SIZE_T)(MinFractionalDigits - Fraction), '0');
	}
	return FString(Text);
}

FString FString::Join(const TArray<FString>& Parts, const TCHAR* Separator)
{
	FString Out;
	for (int32 Index = 0; Index < Parts.Num(); ++Index)
	{
		if (Index > 0) { Out += Separator; }
		Out += Parts[Index];
	}
	return Out;
}

uint32 GetTypeHash(const FString& Text)
{
	// FNV-1a over lower-cased units, so equal-ignoring-case strings hash alike.
	uint32 Hash = 2166136261u;
	for (const TCHAR Char : Text)
	{
		// Keys are nearly always ASCII: lower those here rather than through the character tables.
		const TCHAR Lower = Char < 0x80 ? (Char >= u'A' && Char <= u'Z' ? (TCHAR)(Char + 32) : Char) : FChar::ToLower(Char);
		// Feeds the low byte and then the high byte, so the result does not depend on the
		// machine's byte order. The lowering must stay in step with Equals, or equal keys would
		// land in different buckets.
		Hash = (Hash ^ (uint32)(Lower & 0xFF)) * 16777619u;
		Hash = (Hash ^ (uint32)(Lower >> 8)) * 16777619u;
	}
	return Hash;
}

FString LexToString(const FString& Value) { return Value; }
FString LexToString(int32 Value) { return FString::Printf(u"%d", Value); }
FString LexToString(int64 Value) { return FString::Printf(u"%lld", Value); }
FString LexToString(uint32 Value) { return FString::Printf(u"%u", Value); }
FString LexToString(uint64 Value) { return FString::Printf(u"%llu", Value); }
FString LexToString(double Value) { return FString::SanitizeFloat(Value); }
FString LexToString(float Value) { return FString::SanitizeFloat(Value); }
FString LexToString(bool Value) { return Value ? FString(u"true") : FString(u"false"); }
FString LexToString(const TCHAR* Value) { return FString(Value); }
// Reports no failure: text without a number gives 0, and a number out of range gives the nearest
// limit.
void LexFromString(int32& OutValue, const TCHAR* Text) { OutValue = FCString::Atoi(Text); }
void LexFromString(int64& OutValue, const TCHAR* Text) { OutValue = FCString::Atoi64(Text); }
void LexFromString(uint32& OutValue, const TCHAR* Text) { OutValue = (uint32)FCString::Strtoui64(Text, nullptr, 10); }
void LexFromString(float& OutValue, const TCHAR* Text) { OutValue = FCString::Atof(Text); }
void LexFromString(double& OutValue, const TCHAR* Text) { OutValue = FCString::Atod(Text); }
void LexFromString(bool& OutValue, const TCHAR* Text) { OutValue = FCString::ToBool(Text); }
void LexFromString(FString& OutValue, const TCHAR* Text) { OutValue = Text; }

bool LexTryParseString(int32& OutValue, const TCHAR* Text)
{
	// IsNumeric allows a dot, so it is ruled out separately for integers. Leading spaces are
	// refused too. On failure OutValue keeps its old value.
	if (!Text || !*Text || !FCString::IsNumeric(Text) || FCString::Strchr(Text, u'.')) { return false; }
	OutValue = FCString::Atoi(Text);
	return true;
}

bool LexTryParseString(int64& OutValue, const TCHAR* Text)
{
	if (!Text || !*Text || !FCString::IsNumeric(Text) || FCString::Strchr(Text, u'.')) { return false; }
	OutValue = FCString::Atoi64(Text);
	return true;
}

bool LexTryParseString(double& OutValue, const TCHAR* Text)
{
	if (!Text || !*Text) { return false; }
	TCHAR* End = nullptr;
	OutValue = FCString::Strtod(Text, &End);
	// The whole text must be used up, so "1.5x" fails. OutValue has already been set to 1.5 by
	// then, unlike in the float version, which writes only on success.
	return End && *End == 0 && End != Text;
}

bool LexTryParseString(float& OutValue, const TCHAR* Text)
{
	double Value = 0.0;
	if (!LexTryParseString(Value, Text)) { return false; }
	OutValue = (float)Value;
	return true;
}

bool LexTryParseString(bool& OutValue, const TCHAR* Text)
{
	if (!Text) { return false; }
	// Stricter than FCString::ToBool: "yes", "on" and numbers other than 0 and 1 are refused and
	// leave OutValue alone.
	if (FCString::Stricmp(Text, u"true") == 0 || FCString::Stricmp(Text, u"1") == 0) { OutValue = true; return true; }
	if (FCString::Stricmp(Text, u"false") == 0 || FCString::Stricmp(Text, u"0") == 0) { OutValue = false; return true; }
	return false;
}
