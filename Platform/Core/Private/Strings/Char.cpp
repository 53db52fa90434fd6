/*
 * Answers case and class questions about single UTF-16 units. Case mapping handles ASCII by
 * arithmetic and hands the rest to ICU, always giving back one unit, so mapping a string never
 * changes its length. The string comparisons and the hash rely on that.
 */
#include "Misc/Char.h"

#include <unicode/uchar.h>

// Case and classes follow Unicode for code units of the basic plane; surrogates pass through.
TCHAR FChar::ToUpper(TCHAR Char)
{
	if (Char < 0x80) { return (Char >= u'a' && Char <= u'z') ? (TCHAR)(Char - 32) : Char; }
	if (IsHighSurrogate(Char) || IsLowSurrogate(Char)) { return Char; }
	const UChar32 Upper = u_toupper((UChar32)Char);
	// A mapping that would need two units is dropped and the unit stays as it was.
	return Upper <= 0xFFFF ? (TCHAR)Upper : Char;
}

TCHAR FChar::ToLower(TCHAR Char)
{
	if (Char < 0x80) { return (Char >= u'A' && Char <= u'Z') ? (TCHAR)(Char + 32) : Char; }
	if (IsHighSurrogate(Char) || IsLowSurrogate(Char)) { return Char; }
	const UChar32 Lower = u_tolower((UChar32)Char);
	return Lower <= 0xFFFF ? (TCHAR)Lower : Char;
}

bool FChar::IsUpper(TCHAR Char) { return u_isupper((UChar32)Char); }
bool FChar::IsLower(TCHAR Char) { return u_islower((UChar32)Char); }
bool FChar::IsAlpha(TCHAR Char) { return u_isalpha((UChar32)Char); }
bool FChar::IsAlnum(TCHAR Char) { return u_isalnum((UChar32)Char); }
bool FChar::IsPunct(TCHAR Char) { return u_ispunct((UChar32)Char); }
bool FChar::IsPrint(TCHAR Char) { return u_isprint((UChar32)Char); }
bool FChar::IsGraph(TCHAR Char) { return u_isgraph((UChar32)Char); }
// ASCII's control characters are its first 32 and DEL, as Unicode has them.
bool FChar::IsControl(TCHAR Char) { return Char < 0x80 ? (Char < 0x20 || Char == 0x7F) : u_iscntrl((UChar32)Char); }

// A fixed list instead of an ICU call; the zero terminator is not in it, so loops that skip
// whitespace stop at the end of text.
bool FChar::IsWhitespace(TCHAR Char)
{
	switch (Char)
	{
	case u' ': case u'\t': case u'\n': case u'\r': case u'\v': case u'\f':
	case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
		return true;
	default:
		return Char >= 0x2000 && Char <= 0x200A;
	}
}

bool FChar::IsLinebreak(TCHAR Char)
{
	// The range covers line feed, vertical tab, form feed and carriage return.
	return (Char >= 0x0A && Char <= 0x0D) || Char == 0x85 || Char == 0x2028 || Char == 0x2029;
}
