// Text measured with the advance widths of the measuring font (DejaVu Sans: 2048 units per em,
// line height 2384 units), at a size in points at 96 DPI, with wrapping at a width.
#include <gtest/gtest.h>

#include "Fonts/FontMeasure.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Units of the font's horizontal metrics, to Slate units at a size in points.
	double FontMeasureUnits(double Units, double Size) { return Units * Size * 96.0 / 72.0 / 2048.0; }
}

TEST(FontMeasure, WidthsAndHeightsFromTheFontsMetrics)
{
	const FSlateFontMeasure& Measure = FSlateFontMeasure::Get();
	ASSERT_FALSE(Measure.GetFontFile(FSlateFontInfo()).IsEmpty()) << "the font package is installed by Scripts/setup.sh";
	const FSlateFontInfo Regular10(TEXT("Regular"), 10.0f);
	struct FCase
	{
		const TCHAR* Text;
		double Units;
		int32 Lines;
	};
	// "Hello World": H 1540, e 1260, l 569 x3, o 1253 x2, space 651, W 2025, r 842, d 1300.
	const FCase Cases[] = {
		{TEXT("Hello World"), 11831.0, 1},
		{TEXT("M"), 1767.0, 1},
		{TEXT(""), 0.0, 1},
		{TEXT("il\nMW"), 3792.0, 2},
	};
	for (const FCase& Case : Cases)
	{
		const FVector2D Size = Measure.Measure(Case.Text, Regular10);
		EXPECT_NEAR(Size.X, FontMeasureUnits(Case.Units, 10.0), 1e-3) << Utf8(Case.Text);
		EXPECT_NEAR(Size.Y, FontMeasureUnits(2384.0, 10.0) * Case.Lines, 1e-3) << Utf8(Case.Text);
	}
	EXPECT_NEAR(Measure.Measure(TEXT("M"), FSlateFontInfo(TEXT("Regular"), 20.0f)).X, FontMeasureUnits(1767.0, 20.0), 1e-3);
	EXPECT_GT(Measure.Measure(TEXT("Hello"), FSlateFontInfo(TEXT("Bold"), 10.0f)).X, Measure.Measure(TEXT("Hello"), Regular10).X);
	EXPECT_NEAR(Measure.Measure(TEXT("Hello World"), Regular10, 1.5f).X, FontMeasureUnits(11831.0, 10.0), 1e-3) << "Slate units do not change with the scale";
}

TEST(FontMeasure, WrapsAtWordsAndSplitsWordsWiderThanTheWidth)
{
	const FSlateFontMeasure& Measure = FSlateFontMeasure::Get();
	const FSlateFontInfo Font(TEXT("Regular"), 10.0f);
	// "Hello" is 1540 + 1260 + 569 * 2 + 1253 = 5191 units, 33.8 Slate units at 10 points.
	const TArray<FString> Lines = Measure.WrapLines(TEXT("Hello World Hello"), Font, 40.0f);
	ASSERT_EQ(Lines.Num(), 3);
	EXPECT_EQ(Utf8(Lines[0]), "Hello");
	EXPECT_EQ(Utf8(Lines[1]), "World");
	const TArray<FString> Two = Measure.WrapLines(TEXT("Hello World Hello"), Font, 78.0f);
	ASSERT_EQ(Two.Num(), 2);
	EXPECT_EQ(Utf8(Two[0]), "Hello World");
	const TArray<FString> Split = Measure.WrapLines(TEXT("Hello"), Font, 20.0f);
	ASSERT_EQ(Split.Num(), 2);
	EXPECT_EQ(Utf8(Split[0]), "He") << "H e l is 3369 units = 21.9, over 20: only H e fit";
	EXPECT_EQ(Utf8(Split[1]), "llo");
	const FVector2D Wrapped = Measure.MeasureWrapped(TEXT("Hello World Hello"), Font, 40.0f);
	EXPECT_NEAR(Wrapped.Y, FontMeasureUnits(2384.0, 10.0) * 3.0, 1e-3);
	EXPECT_NEAR(Wrapped.X, FontMeasureUnits(5989.0, 10.0), 1e-3) << "the widest line, \"World\": W 2025, o 1253, r 842, l 569, d 1300";
}
