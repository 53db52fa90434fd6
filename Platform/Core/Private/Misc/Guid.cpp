/*
 * Creates, prints and parses 128-bit identifiers held as four 32-bit parts. New values come from
 * the kernel's random source or from an MD5 over a path and a seed. ToString writes the layout a
 * format names and ParseExact reads that layout back, while Parse picks the layout from the text's
 * length. The parser chains small helpers with &&, each moving a shared cursor past what it
 * accepted, so the first mismatch ends the attempt.
 */
#include "Misc/Guid.h"

#include <cstring>
#include <sys/random.h>
#include "Containers/StringConv.h"
#include "Misc/AssertionMacros.h"
#include "Misc/Base64.h"
#include "Misc/Char.h"
#include "Misc/SecureHash.h"

namespace
{
	// getrandom may deliver fewer bytes than asked for, so the loop continues from Filled until
	// the buffer is full.
	void FillSecureRandom(uint8* Bytes, SIZE_T Count)
	{
		SIZE_T Filled = 0;
		while (Filled < Count)
		{
			const ssize_t Got = getrandom(Bytes + Filled, Count - Filled, 0);
			if (Got > 0) { Filled += (SIZE_T)Got; continue; }
			// Interrupted calls are retried; anything else means there is no random source at all.
			checkf(Got < 0 && errno == EINTR, TEXT("The system's secure random source failed"));
		}
	}

	/** Reads exactly Count hex digits into a value. */
	bool ReadHex(const TCHAR*& Char, int32 Count, uint32& OutValue)
	{
		OutValue = 0;
		for (int32 Index = 0; Index < Count; ++Index)
		{
			const TCHAR C = Char[Index];
			if (!FChar::IsHexDigit(C)) { return false; }
			// Each digit shifts the earlier ones up by four bits: "1f" gives 1, then 1 * 16 + 15 =
			// 31. The terminator is no hex digit, so short text fails before anything past its end
			// is read.
			OutValue = (OutValue << 4) | (uint32)(FChar::IsDigit(C) ? C - u'0' : (FChar::ToLower(C) - u'a' + 10));
		}
		Char += Count;
		return true;
	}

	// The comparison is case-sensitive, and the cursor stays put on a mismatch.
	bool Expect(const TCHAR*& Char, const TCHAR* Text)
	{
		const int32 Len = FCString::Strlen(Text);
		if (FCString::Strncmp(Char, Text, (SIZE_T)Len) != 0) { return false; }
		Char += Len;
		return true;
	}

	// Copies the parts in memory order, so the result depends on the machine's byte order. The
	// Short branch of ParseExact copies back the same way, and the two must stay matched.
	void ToBytes(const FGuid& Guid, uint8 (&Bytes)[16])
	{
		const uint32 Parts[4] = {Guid.A, Guid.B, Guid.C, Guid.D};
		std::memcpy(Bytes, Parts, 16);
	}
}

FGuid::FGuid(const FString& InGuidStr)
{
	// Text in no known layout yields the invalid GUID, not an error.
	if (!Parse(InGuidStr, *this)) { Invalidate(); }
}

FGuid FGuid::NewGuid()
{
	uint8 Bytes[16];
	FillSecureRandom(Bytes, sizeof(Bytes));
	FGuid Guid;
	std::memcpy(&Guid.A, Bytes, 4);
	std::memcpy(&Guid.B, Bytes + 4, 4);
	std::memcpy(&Guid.C, Bytes + 8, 4);
	std::memcpy(&Guid.D, Bytes + 12, 4);
	// Version 4 and the RFC variant, so the hyphenated text reads as a standard random UUID.
	Guid.B = (Guid.B & 0xFFFF0FFFu) | 0x00004000u;
	// The top two bits become 10, so the fourth hyphenated group starts with 8, 9, A or B:
	// 0xFFFFFFFF turns into 0xBFFFFFFF.
	Guid.C = (Guid.C & 0x3FFFFFFFu) | 0x80000000u;
	return Guid;
}

FGuid FGuid::NewDeterministicGuid(const FString& ObjectPath, uint64 Seed)
{
	FMD5 MD5;
	const FTCHARToUTF8 Utf8(ObjectPath);
	MD5.Update((const uint8*)Utf8.Get(), (uint64)Utf8.Length());
	// The seed's raw bytes follow the path, so the same path and seed repeat the same GUID.
	// Changing the order or the width of this input would change every GUID derived here.
	MD5.Update((const uint8*)&Seed, sizeof(Seed));
	uint8 Digest[16];
	MD5.Final(Digest);
	FGuid Guid;
	// Writes all four parts through the first, which relies on A, B, C and D lying next to each
	// other in that order.
	std::memcpy(&Guid.A, Digest, 16);
	return Guid;
}

uint32& FGuid::operator[](int32 Index)
{
	check(Index >= 0 && Index < 4);
	return Index == 0 ? A : (Index == 1 ? B : (Index == 2 ? C : D));
}

const uint32& FGuid::operator[](int32 Index) const
{
	check(Index >= 0 && Index < 4);
	return Index == 0 ? A : (Index == 1 ? B : (Index == 2 ? C : D));
}

FString FGuid::ToString(EGuidFormats Format) const
{
	switch (Format)
	{
	case EGuidFormats::DigitsLower:
		return FString::Printf(TEXT("%08x%08x%08x%08x"), A, B, C, D);
	case EGuidFormats::DigitsWithHyphens:
		// B and C are each split into two groups: a B of 0x12345678 prints as 1234-5678. The last
		// group joins the low half of C with all of D.
		return FString::Printf(TEXT("%08X-%04X-%04X-%04X-%04X%08X"), A, B >> 16, B & 0xFFFF, C >> 16, C & 0xFFFF, D);
	case EGuidFormats::DigitsWithHyphensLower:
		return FString::Printf(TEXT("%08x-%04x-%04x-%04x-%04x%08x"), A, B >> 16, B & 0xFFFF, C >> 16, C & 0xFFFF, D);
	case EGuidFormats::DigitsWithHyphensInBraces:
		return FString::Printf(TEXT("{%08X-%04X-%04X-%04X-%04X%08X}"), A, B >> 16, B & 0xFFFF, C >> 16, C & 0xFFFF, D);
	case EGuidFormats::DigitsWithHyphensInParentheses:
		return FString::Printf(TEXT("(%08X-%04X-%04X-%04X-%04X%08X)"), A, B >> 16, B & 0xFFFF, C >> 16, C & 0xFFFF, D);
	case EGuidFormats::HexValuesInBraces:
		return FString::Printf(TEXT("{0x%08X,0x%04X,0x%04X,{0x%02X,0x%02X,0x%02X,0x%02X,0x%02X,0x%02X,0x%02X,0x%02X}}"),
			A, B >> 16, B & 0xFFFF, C >> 24, (C >> 16) & 0xFF, (C >> 8) & 0xFF, C & 0xFF, D >> 24, (D >> 16) & 0xFF, (D >> 8) & 0xFF, D & 0xFF);
	case EGuidFormats::UniqueObjectGuid:
		return FString::Printf(TEXT("%08X-%08X-%08X-%08X"), A, B, C, D);
	case EGuidFormats::Short:
	{
		uint8 Bytes[16];
		ToBytes(*this, Bytes);
		FString Text = FBase64::Encode(Bytes, 16, EBase64Mode::UrlSafe);
		// Sixteen bytes encode to 22 characters plus two of padding; without the padding the text
		// has the length Parse expects.
		Text.RemoveFromEnd(TEXT("=="));
		return Text;
	}
	case EGuidFormats::Digits:
	default:
		return FString::Printf(TEXT("%08X%08X%08X%08X"), A, B, C, D);
	}
}

bool FGuid::ParseExact(const FString& GuidString, EGuidFormats Format, FGuid& OutGuid)
{
	const TCHAR* Char = *GuidString;
	uint32 Parts[11] = {};
	bool bOk = false;
	switch (Format)
	{
	case EGuidFormats::Digits:
	case EGuidFormats::DigitsLower:
		// ReadHex takes both letter cases, so upper and lower formats share a branch. The length
		// is tested first, which rules out trailing text.
		bOk = GuidString.Len() == 32 && ReadHex(Char, 8, Parts[0]) && ReadHex(Char, 8, Parts[1]) && ReadHex(Char, 8, Parts[2]) && ReadHex(Char, 8, Parts[3]);
		break;
	case EGuidFormats::DigitsWithHyphens:
	case EGuidFormats::DigitsWithHyphensLower:
	case EGuidFormats::DigitsWithHyphensInBraces:
	case EGuidFormats::DigitsWithHyphensInParentheses:
	{
		const bool bBraces = Format == EGuidFormats::DigitsWithHyphensInBraces;
		const bool bParens = Format == EGuidFormats::DigitsWithHyphensInParentheses;
		// 32 digits and 4 hyphens make 36; a pair of brackets makes 38.
		const int32 Expected = (bBraces || bParens) ? 38 : 36;
		uint32 B1, B2, C1, C2, D1;
		bOk = GuidString.Len() == Expected && (!bBraces || Expect(Char, TEXT("{"))) && (!bParens || Expect(Char, TEXT("(")))
			&& ReadHex(Char, 8, Parts[0]) && Expect(Char, TEXT("-")) && ReadHex(Char, 4, B1) && Expect(Char, TEXT("-"))
			&& ReadHex(Char, 4, B2) && Expect(Char, TEXT("-")) && ReadHex(Char, 4, C1) && Expect(Char, TEXT("-"))
			&& ReadHex(Char, 4, C2) && ReadHex(Char, 8, D1) && (!bBraces || Expect(Char, TEXT("}"))) && (!bParens || Expect(Char, TEXT(")")));
		if (bOk) { Parts[1] = (B1 << 16) | B2; Parts[2] = (C1 << 16) | C2; Parts[3] = D1; }
		break;
	}
	case EGuidFormats::HexValuesInBraces:
	{
		uint32 B1, B2, Bytes[8];
		bOk = Expect(Char, TEXT("{0x")) && ReadHex(Char, 8, Parts[0]) && Expect(Char, TEXT(",0x")) && ReadHex(Char, 4, B1)
			&& Expect(Char, TEXT(",0x")) && ReadHex(Char, 4, B2) && Expect(Char, TEXT(",{"));
		for (int32 Index = 0; bOk && Index < 8; ++Index)
		{
			bOk = (Index == 0 || Expect(Char, TEXT(","))) && Expect(Char, TEXT("0x")) && ReadHex(Char, 2, Bytes[Index]);
		}
		// This layout has no length test up front, so the end of the text is checked here.
		bOk = bOk && Expect(Char, TEXT("}}")) && *Char == 0;
		if (bOk)
		{
			Parts[1] = (B1 << 16) | B2;
			// The highest byte comes first, as ToString wrote it: 12, 34, 56, 78 become
			// 0x12345678.
			Parts[2] = (Bytes[0] << 24) | (Bytes[1] << 16) | (Bytes[2] << 8) | Bytes[3];
			Parts[3] = (Bytes[4] << 24) | (Bytes[5] << 16) | (Bytes[6] << 8) | Bytes[7];
		}
		break;
	}
	case EGuidFormats::UniqueObjectGuid:
		bOk = GuidString.Len() == 35 && ReadHex(Char, 8, Parts[0]) && Expect(Char, TEXT("-")) && ReadHex(Char, 8, Parts[1])
			&& Expect(Char, TEXT("-")) && ReadHex(Char, 8, Parts[2]) && Expect(Char, TEXT("-")) && ReadHex(Char, 8, Parts[3]);
		break;
	case EGuidFormats::Short:
	{
		uint8 Bytes[18] = {};
		if (GuidString.Len() != 22) { return false; }
		bOk = FBase64::Decode(*GuidString, 22, Bytes, EBase64Mode::UrlSafe);
		if (bOk) { std::memcpy(Parts, Bytes, 16); }
		break;
	}
	}
	if (!bOk) { return false; }
	// Reached only on success, so a failed parse leaves the caller's GUID as it was.
	OutGuid = FGuid(Parts[0], Parts[1], Parts[2], Parts[3]);
	return true;
}

bool FGuid::Parse(const FString& GuidString, FGuid& OutGuid)
{
	// Each layout has its own length, 38 excepted, where the first character decides. A new format
	// whose length is already listed would need a similar test.
	switch (GuidString.Len())
	{
	case 32: return ParseExact(GuidString, EGuidFormats::Digits, OutGuid);
	case 36: return ParseExact(GuidString, EGuidFormats::DigitsWithHyphens, OutGuid);
	case 38:
		return GuidString.StartsWith(TEXT("{")) ? ParseExact(GuidString, EGuidFormats::DigitsWithHyphensInBraces, OutGuid)
			: ParseExact(GuidString, EGuidFormats::DigitsWithHyphensInParentheses, OutGuid);
	case 35: return ParseExact(GuidString, EGuidFormats::UniqueObjectGuid, OutGuid);
	case 22: return ParseExact(GuidString, EGuidFormats::Short, OutGuid);
	case 68: return ParseExact(GuidString, EGuidFormats::HexValuesInBraces, OutGuid);
	default: return false;
	}
}

uint32 GetTypeHash(const FGuid& Guid)
{
	return HashCombineFast(HashCombineFast(Guid.A, Guid.B), HashCombineFast(Guid.C, Guid.D));
}

FString LexToString(const FGuid& Guid) { return Guid.ToString(); }
void LexFromString(FGuid& OutGuid, const TCHAR* Text) { FGuid::Parse(Text, OutGuid); }
