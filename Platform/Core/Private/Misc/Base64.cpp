/*
 * Encodes bytes or text as Base64 and decodes it again, in the standard or the URL-safe alphabet.
 * The array and string overloads wrap the pointer versions, with text passing through UTF-8.
 * Decoding first strips and checks the padding, then validates characters while gathering bits.
 * Padding is optional on input but is written in both modes.
 */
#include "Misc/Base64.h"

#include "Containers/StringConv.h"

namespace
{
	const char StandardAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
	const char UrlSafeAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

	// Accepts only the last two characters of the chosen mode, so '-' fails in standard text and
	// '+' in URL-safe text.
	int32 DecodeChar(TCHAR Char, EBase64Mode Mode)
	{
		if (Char >= u'A' && Char <= u'Z') { return Char - u'A'; }
		if (Char >= u'a' && Char <= u'z') { return Char - u'a' + 26; }
		if (Char >= u'0' && Char <= u'9') { return Char - u'0' + 52; }
		if (Mode == EBase64Mode::Standard) { return Char == u'+' ? 62 : (Char == u'/' ? 63 : -1); }
		return Char == u'-' ? 62 : (Char == u'_' ? 63 : -1);
	}

	/** The length without padding, or -1 when the text cannot be Base64. */
	int32 PayloadLength(const TCHAR* Source, uint32 Length)
	{
		int32 Payload = (int32)Length;
		int32 Padding = 0;
		while (Payload > 0 && Source[Payload - 1] == u'=' && Padding < 2) { --Payload; ++Padding; }
		// Padded text must fill whole groups of four: "TQ" and "TQ==" pass, "TQ=" does not.
		if (Padding > 0 && Length % 4 != 0) { return -1; }
		// A single leftover character carries 6 bits, too few for a byte.
		if (Payload % 4 == 1) { return -1; }
		return Payload;
	}
}

FString FBase64::Encode(const uint8* Source, uint32 Length, EBase64Mode Mode)
{
	const char* Alphabet = Mode == EBase64Mode::UrlSafe ? UrlSafeAlphabet : StandardAlphabet;
	FString Out;
	Out.Reserve((int32)GetEncodedDataSize(Length));
	uint32 Index = 0;
	for (; Index + 2 < Length; Index += 3)
	{
		// Three bytes form 24 bits, read as four 6-bit indices: "Man" gives 19, 22, 5, 46, which
		// is "TWFu".
		const uint32 Bits = ((uint32)Source[Index] << 16) | ((uint32)Source[Index + 1] << 8) | Source[Index + 2];
		Out.AppendChar((TCHAR)Alphabet[(Bits >> 18) & 63]);
		Out.AppendChar((TCHAR)Alphabet[(Bits >> 12) & 63]);
		Out.AppendChar((TCHAR)Alphabet[(Bits >> 6) & 63]);
		Out.AppendChar((TCHAR)Alphabet[Bits & 63]);
	}
	const uint32 Left = Length - Index;
	if (Left > 0)
	{
		// Missing bytes count as zero bits and '=' fills the group: "M" becomes "TQ==".
		uint32 Bits = (uint32)Source[Index] << 16;
		if (Left == 2) { Bits |= (uint32)Source[Index + 1] << 8; }
		Out.AppendChar((TCHAR)Alphabet[(Bits >> 18) & 63]);
		Out.AppendChar((TCHAR)Alphabet[(Bits >> 12) & 63]);
		Out.AppendChar(Left == 2 ? (TCHAR)Alphabet[(Bits >> 6) & 63] : u'=');
		Out.AppendChar(u'=');
	}
	return Out;
}

FString FBase64::Encode(const TArray<uint8>& Source, EBase64Mode Mode) { return Encode(Source.GetData(), (uint32)Source.Num(), Mode); }

FString FBase64::Encode(const FString& Source, EBase64Mode Mode)
{
	const FTCHARToUTF8 Utf8(Source);
	return Encode((const uint8*)Utf8.Get(), (uint32)Utf8.Length(), Mode);
}

uint32 FBase64::GetDecodedDataSize(const TCHAR* Source, uint32 Length)
{
	const int32 Payload = Source ? PayloadLength(Source, Length) : -1;
	// Two leftover characters yield one byte and three yield two, so "TWE=" gives 2. Malformed
	// lengths also return 0, the same as empty text.
	return Payload < 0 ? 0 : (uint32)(Payload / 4 * 3 + (Payload % 4 == 0 ? 0 : Payload % 4 - 1));
}

uint32 FBase64::GetDecodedDataSize(const FString& Source) { return GetDecodedDataSize(*Source, (uint32)Source.Len()); }

// Dest needs room for GetDecodedDataSize bytes. It may already be partly written when a bad
// character makes this return false.
bool FBase64::Decode(const TCHAR* Source, uint32 Length, uint8* Dest, EBase64Mode Mode)
{
	if (!Source) { return false; }
	const int32 Payload = PayloadLength(Source, Length);
	if (Payload < 0) { return false; }
	uint32 Bits = 0;
	int32 BitCount = 0;
	uint32 Written = 0;
	for (int32 Index = 0; Index < Payload; ++Index)
	{
		const int32 Value = DecodeChar(Source[Index], Mode);
		if (Value < 0) { return false; }
		// At most 12 bits are pending at once; older ones simply shift off the top.
		Bits = (Bits << 6) | (uint32)Value;
		BitCount += 6;
		if (BitCount >= 8)
		{
			BitCount -= 8;
			Dest[Written++] = (uint8)((Bits >> BitCount) & 0xff);
		}
	}
	// Leftover bits must be zero, or the text was not written by an encoder.
	return (Bits & ((1u << BitCount) - 1)) == 0;
}

// OutDest ends up empty on failure, so partly decoded bytes do not reach the caller.
bool FBase64::Decode(const FString& Source, TArray<uint8>& OutDest, EBase64Mode Mode)
{
	const int32 Payload = PayloadLength(*Source, (uint32)Source.Len());
	if (Payload < 0) { OutDest.Reset(); return false; }
	OutDest.SetNumUninitialized((int32)GetDecodedDataSize(Source));
	if (!Decode(*Source, (uint32)Source.Len(), OutDest.GetData(), Mode)) { OutDest.Reset(); return false; }
	return true;
}

bool FBase64::Decode(const FString& Source, FString& OutDest, EBase64Mode Mode)
{
	TArray<uint8> Bytes;
	// Unlike the array overload, a failure here leaves OutDest untouched.
	if (!Decode(Source, Bytes, Mode)) { return false; }
	// The length is passed because the decoded bytes have no terminator.
	OutDest = FString(FUTF8ToTCHAR((const ANSICHAR*)Bytes.GetData(), Bytes.Num()).Get());
	return true;
}
