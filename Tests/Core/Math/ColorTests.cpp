/*
 * Checks the conversions between FColor, which holds bytes, and FLinearColor, which holds floats,
 * together with hex text, memory layout, HSV and the text forms. The sRGB curve applies to red,
 * green and blue but not to alpha, and each conversion back has to undo the one that was used
 * going in.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "TeskuTestHelpers.h"

TEST(FLinearColor, EightBitColoursGoThroughTheSRGBCurve)
{
	EXPECT_FLOAT_EQ(FLinearColor(FColor(0, 0, 0, 0)).R, 0.0f);
	EXPECT_FLOAT_EQ(FLinearColor(FColor(255, 0, 0)).R, 1.0f);
	EXPECT_NEAR(FLinearColor(FColor(128, 0, 0)).R, 0.2158605f, 1e-6f);
	// Dark values take the straight part of the curve: 10 / 255 is about 0.039, under the sRGB
	// limit of 0.04045, so it is just divided by 12.92.
	EXPECT_NEAR(FLinearColor(FColor(10, 0, 0)).R, 10.0f / 255.0f / 12.92f, 1e-7f);
	// Alpha skips the curve: 51 / 255 = 0.2.
	EXPECT_NEAR(FLinearColor(FColor(0, 0, 0, 51)).A, 0.2f, 1e-7f);
	// Every byte comes back as itself.
	for (int32 Value = 0; Value < 256; ++Value)
	{
		// Green runs against the other channels, so mixing it up with one of them would show.
		const FColor Color((uint8)Value, (uint8)(255 - Value), (uint8)Value, (uint8)Value);
		EXPECT_EQ(FLinearColor(Color).ToFColorSRGB(), Color) << Value;
		EXPECT_EQ(FLinearColor(Color).ToFColor(true), Color) << Value;
		// No curve in either direction here; applying it on one side only would shift the middle
		// values.
		EXPECT_EQ(Color.ReinterpretAsLinear().ToFColor(false), Color) << Value;
	}
	// Out-of-range values are clamped, and 0.5 * 255 = 127.5 rounds up to 128.
	EXPECT_EQ(FLinearColor(2.0f, -1.0f, 0.5f, 1.0f).ToFColor(false), FColor(255, 0, 128, 255));
	// Quantize cuts the fraction off, so the same 127.5 gives 127.
	EXPECT_EQ(FLinearColor(0.5f, 0.5f, 0.5f, 0.5f).Quantize(), FColor(127, 127, 127, 127));
}

TEST(FColor, HexTextReadsAsTheEngineReadsIt)
{
	struct FCase
	{
		const TCHAR* Text;
		FColor Expected;
	};
	// Six digits leave alpha at 255, and three digits are each doubled, so F80 reads as FF8800. A
	// length that fits no form gives zero throughout, alpha included, whereas a character that is
	// not a hex digit counts as 0 in a text of valid length.
	const FCase Cases[] = {
		{TEXT("FF8000"), FColor(255, 128, 0, 255)},
		{TEXT("#ff8000"), FColor(255, 128, 0, 255)},
		{TEXT("11223344"), FColor(0x11, 0x22, 0x33, 0x44)},
		{TEXT("#F80"), FColor(255, 136, 0, 255)},
		{TEXT("12345"), FColor(0, 0, 0, 0)},
		{TEXT(""), FColor(0, 0, 0, 0)},
		{TEXT("GG0000"), FColor(0, 0, 0, 255)},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FColor::FromHex(Case.Text), Case.Expected) << Utf8(Case.Text);
	}
	EXPECT_EQ(Utf8(FColor(255, 128, 0, 17).ToHex()), "FF800011");
}

TEST(FColor, MemoryOrderIsBlueGreenRedAlpha)
{
	const FColor Color(0x11, 0x22, 0x33, 0x44);
	const uint8* Bytes = reinterpret_cast<const uint8*>(&Color);
	EXPECT_EQ(Bytes[0], 0x33);
	EXPECT_EQ(Bytes[1], 0x22);
	EXPECT_EQ(Bytes[2], 0x11);
	EXPECT_EQ(Bytes[3], 0x44);
	// On a little-endian machine the bytes 33 22 11 44 read as one integer with alpha on top;
	// ToPackedRGBA gives the other order, with red on top.
	EXPECT_EQ(Color.DWColor(), 0x44112233u);
	EXPECT_EQ(FColor(0x44112233u), Color);
	EXPECT_EQ(Color.ToPackedRGBA(), 0x11223344u);
}

TEST(FLinearColor, HsvConversionsAndInterpolation)
{
	const FLinearColor Colors[] = {
		FLinearColor(1, 0, 0), FLinearColor(0, 1, 0), FLinearColor(0, 0, 1), FLinearColor(0.2f, 0.4f, 0.6f, 0.5f),
		FLinearColor(0.9f, 0.1f, 0.5f), FLinearColor(0.3f, 0.3f, 0.3f),
	};
	for (const FLinearColor& Color : Colors)
	{
		EXPECT_TRUE(Color.LinearRGBToHSV().HSVToLinearRGB().Equals(Color, 1e-5f)) << Color.ToString().ToUtf8();
	}
	// Hue in degrees is kept in R, saturation in G and value in B.
	EXPECT_TRUE(FLinearColor(0, 0, 1).LinearRGBToHSV().Equals(FLinearColor(240, 1, 1)));
	// Red (0) to blue (240) goes the short way, through magenta at 300.
	EXPECT_TRUE(FLinearColor::LerpUsingHSV(FLinearColor(1, 0, 0), FLinearColor(0, 0, 1), 0.5f).Equals(FLinearColor(1, 0, 1), 1e-5f));
	const FLinearColor Greyed = FLinearColor::LerpUsingHSV(FLinearColor(1, 0, 0, 1), FLinearColor(0.5f, 0.5f, 0.5f, 1), 0.35f);
	// Red is (0, 1, 1) in HSV and the grey (0, 0, 0.5). At 0.35 saturation is 0.65 and value
	// 0.825, so red is 0.825 and the others are 0.825 * (1 - 0.65) = 0.28875.
	EXPECT_TRUE(Greyed.Equals(FLinearColor(0.825f, 0.28875f, 0.28875f, 1), 1e-5f)) << Greyed.ToString().ToUtf8();
}

TEST(FLinearColor, TextFormsReadBack)
{
	const FLinearColor Color(1.0f, 0.5f, 0.25f, 0.75f);
	EXPECT_EQ(Utf8(Color.ToString()), "(R=1.000000,G=0.500000,B=0.250000,A=0.750000)");
	FLinearColor Read;
	EXPECT_TRUE(Read.InitFromString(Color.ToString()));
	EXPECT_EQ(Read, Color);
	EXPECT_TRUE(Read.InitFromString(TEXT("(R=0.1,G=0.2,B=0.3)")));
	// Read still held 0.75 from the text before, so a missing alpha is set to 1 and not left as it
	// was. A missing green, by contrast, fails the read.
	EXPECT_FLOAT_EQ(Read.A, 1.0f);
	EXPECT_FALSE(Read.InitFromString(TEXT("(R=0.1,B=0.3)")));
	EXPECT_EQ(Utf8(FColor(1, 2, 3, 4).ToString()), "(R=1,G=2,B=3,A=4)");
	FColor ReadColor;
	EXPECT_TRUE(ReadColor.InitFromString(TEXT("(R=1,G=2,B=3,A=4)")));
	EXPECT_EQ(ReadColor, FColor(1, 2, 3, 4));
}
