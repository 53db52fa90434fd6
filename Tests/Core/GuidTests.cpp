/*
 * Checks how FGuid turns into text, comes back from text, refuses bad text and makes new values.
 * Fixed digits pin down the layouts, while random values go through both ParseExact, which is told
 * the format, and Parse, which has to recognise it. Refused text must leave the output as it was.
 * Generated values are checked for their version and variant bits and for repeats.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Misc/Guid.h"
#include "TeskuTestHelpers.h"

TEST(FGuid, FormatsOfAKnownGuid)
{
	// The digits rise through two words and fall through the other two, so swapped words or bytes
	// would show in the text.
	const FGuid Guid(0x01234567, 0x89ABCDEF, 0xFEDCBA98, 0x76543210);
	EXPECT_EQ(Utf8(Guid.ToString()), "0123456789ABCDEFFEDCBA9876543210");
	EXPECT_EQ(Utf8(Guid.ToString(EGuidFormats::Digits)), "0123456789ABCDEFFEDCBA9876543210");
	EXPECT_EQ(Utf8(Guid.ToString(EGuidFormats::DigitsLower)), "0123456789abcdeffedcba9876543210");
	// The groups are 8-4-4-4-12 digits, so the second word 89ABCDEF is cut into 89AB and CDEF, and
	// the third runs on into the fourth.
	EXPECT_EQ(Utf8(Guid.ToString(EGuidFormats::DigitsWithHyphens)), "01234567-89AB-CDEF-FEDC-BA9876543210");
	EXPECT_EQ(Utf8(Guid.ToString(EGuidFormats::DigitsWithHyphensLower)), "01234567-89ab-cdef-fedc-ba9876543210");
	EXPECT_EQ(Utf8(Guid.ToString(EGuidFormats::DigitsWithHyphensInBraces)), "{01234567-89AB-CDEF-FEDC-BA9876543210}");
	EXPECT_EQ(Utf8(Guid.ToString(EGuidFormats::DigitsWithHyphensInParentheses)), "(01234567-89AB-CDEF-FEDC-BA9876543210)");
	EXPECT_EQ(Utf8(Guid.ToString(EGuidFormats::UniqueObjectGuid)), "01234567-89ABCDEF-FEDCBA98-76543210");
	EXPECT_EQ(Utf8(Guid.ToString(EGuidFormats::HexValuesInBraces)), "{0x01234567,0x89AB,0xCDEF,{0xFE,0xDC,0xBA,0x98,0x76,0x54,0x32,0x10}}");
	const FString Short = Guid.ToString(EGuidFormats::Short);
	// Sixteen bytes make 24 Base64 characters of which two are padding; without the padding 22
	// remain.
	EXPECT_EQ(Short.Len(), 22);
	EXPECT_FALSE(Short.Contains(TEXT("=")) || Short.Contains(TEXT("+")) || Short.Contains(TEXT("/")));
}

TEST(FGuid, EveryFormatParsesBack)
{
	const EGuidFormats Formats[] = {EGuidFormats::Digits, EGuidFormats::DigitsLower, EGuidFormats::DigitsWithHyphens,
		EGuidFormats::DigitsWithHyphensLower, EGuidFormats::DigitsWithHyphensInBraces, EGuidFormats::DigitsWithHyphensInParentheses,
		EGuidFormats::HexValuesInBraces, EGuidFormats::UniqueObjectGuid, EGuidFormats::Short};
	// Several random values are used because the characters in the short form depend on the bits.
	for (int32 Round = 0; Round < 20; ++Round)
	{
		const FGuid Guid = FGuid::NewGuid();
		for (const EGuidFormats Format : Formats)
		{
			FGuid Exact, Any;
			ASSERT_TRUE(FGuid::ParseExact(Guid.ToString(Format), Format, Exact)) << Utf8(Guid.ToString(Format));
			ASSERT_TRUE(FGuid::Parse(Guid.ToString(Format), Any)) << Utf8(Guid.ToString(Format));
			EXPECT_EQ(Exact, Guid);
			EXPECT_EQ(Any, Guid);
		}
	}
}

TEST(FGuid, BadTextIsRefused)
{
	// The near misses include 31 digits, a G as the last digit, an underscore for a hyphen, and a
	// brace closed by a parenthesis.
	const TCHAR* Bad[] = {TEXT(""), TEXT("0123456789ABCDEFFEDCBA987654321"), TEXT("0123456789ABCDEFFEDCBA987654321G"),
		TEXT("01234567-89AB-CDEF-FEDC_BA9876543210"), TEXT("{01234567-89AB-CDEF-FEDC-BA9876543210)"), TEXT("not a guid at all"),
		TEXT("!!!!!!!!!!!!!!!!!!!!!!")};
	for (const TCHAR* Text : Bad)
	{
		FGuid Guid(1, 2, 3, 4);
		EXPECT_FALSE(FGuid::Parse(Text, Guid)) << Utf8(Text);
		// A failed parse must not leave a half-read value behind.
		EXPECT_EQ(Guid, FGuid(1, 2, 3, 4));
	}
	// A constructor cannot return false, so bad text shows as an invalid guid.
	EXPECT_FALSE(FGuid(FString(TEXT("junk"))).IsValid());
}

TEST(FGuid, NewGuidsAreValidDistinctVersion4)
{
	TSet<FGuid> Seen;
	for (int32 Index = 0; Index < 10000; ++Index)
	{
		const FGuid Guid = FGuid::NewGuid();
		ASSERT_TRUE(Guid.IsValid());
		// The version is the third hex digit group's first digit: for B = 0x12344567, shifting by
		// 12 gives 0x12344 and the mask leaves 4.
		EXPECT_EQ((Guid.B >> 12) & 0xF, 4u);
		// The top two bits of C are binary 10, so its first hex digit is 8, 9, A or B.
		EXPECT_EQ(Guid.C >> 30, 2u);
		Seen.Add(Guid);
	}
	// The set drops repeats, so a full count means that no two values were equal.
	EXPECT_EQ(Seen.Num(), 10000);
	FGuid Guid = FGuid::NewGuid();
	Guid.Invalidate();
	EXPECT_FALSE(Guid.IsValid());
	EXPECT_EQ(FGuid::NewDeterministicGuid(TEXT("/Game/A")), FGuid::NewDeterministicGuid(TEXT("/Game/A")));
	EXPECT_NE(FGuid::NewDeterministicGuid(TEXT("/Game/A")), FGuid::NewDeterministicGuid(TEXT("/Game/B")));
}
