/*
 * Turns bytes into hex text and back, high nibble first. Both encoders share one loop and differ
 * in their digit table. Decoding does not report bad characters, since TCharToNibble gives 0 for
 * them, so text that must be valid is checked with CheckTCharIsHex first.
 */
#include "String/BytesToHex.h"
#include "String/HexToBytes.h"

#include "Misc/Char.h"

namespace
{
	FString ToHex(const uint8* Bytes, int32 Count, const char* Digits)
	{
		FString Out;
		Out.Reserve(Count * 2);
		for (int32 Index = 0; Index < Count; ++Index)
		{
			Out.AppendChar((TCHAR)Digits[Bytes[Index] >> 4]);
			Out.AppendChar((TCHAR)Digits[Bytes[Index] & 0xf]);
		}
		return Out;
	}
}

FString BytesToHex(const uint8* Bytes, int32 Count) { return ToHex(Bytes, Count, "0123456789ABCDEF"); }
FString BytesToHexLower(const uint8* Bytes, int32 Count) { return ToHex(Bytes, Count, "0123456789abcdef"); }

bool CheckTCharIsHex(const TCHAR Char) { return FChar::IsHexDigit(Char); }

uint8 TCharToNibble(const TCHAR Char)
{
	if (Char >= u'0' && Char <= u'9') { return (uint8)(Char - u'0'); }
	if (Char >= u'a' && Char <= u'f') { return (uint8)(Char - u'a' + 10); }
	if (Char >= u'A' && Char <= u'F') { return (uint8)(Char - u'A' + 10); }
	return 0;
}

int32 HexToBytes(const FString& HexString, uint8* OutBytes)
{
	const int32 Len = HexString.Len();
	int32 Written = 0;
	int32 Index = 0;
	// An odd length is read as if a 0 stood in front: "ABC" becomes 0A BC. OutBytes therefore
	// needs room for (Len + 1) / 2 bytes.
	if (Len % 2 == 1) { OutBytes[Written++] = TCharToNibble(HexString[0]); Index = 1; }
	for (; Index + 1 < Len + 1 && Index < Len; Index += 2)
	{
		OutBytes[Written++] = (uint8)((TCharToNibble(HexString[Index]) << 4) | TCharToNibble(HexString[Index + 1]));
	}
	return Written;
}
