/*
 * Checks localizable text: where an FText's namespace and key come from, how numbers are written
 * in English, and how patterns are filled with arguments. A pattern is itself an FText; Format
 * replaces its placeholders by position or by name, writes numbers with the culture's grouping,
 * and lets a modifier after a placeholder choose a word form by the number. Placeholders without
 * an argument stay in the output as written.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "TeskuTestHelpers.h"

// LOCTEXT takes its namespace from this macro, so it must be defined before the first use; the
// first test expects this very string.
#define LOCTEXT_NAMESPACE "STeskuCreate"

TEST(FText, SourceNamespaceAndKey)
{
	const FText Text = LOCTEXT("CostUnknown", "Price shows once prices are loaded");
	EXPECT_EQ(Utf8(Text.ToString()), "Price shows once prices are loaded");
	EXPECT_EQ(Utf8(FTextInspector::GetNamespace(Text).GetValue()), "STeskuCreate");
	EXPECT_EQ(Utf8(FTextInspector::GetKey(Text).GetValue()), "CostUnknown");
	EXPECT_TRUE(Text.ShouldGatherForLocalization());
	// NSLOCTEXT names its namespace itself and ignores the macro above.
	const FText Other = NSLOCTEXT("TeskuBlockouts", "ReplaceMany", "x");
	EXPECT_EQ(Utf8(FTextInspector::GetNamespace(Other).GetValue()), "TeskuBlockouts");
	// Text made from a plain string has no identity, so the key is an unset optional and must not
	// be read with GetValue.
	EXPECT_FALSE(FTextInspector::GetKey(FText::FromString(TEXT("plain"))).IsSet());
	EXPECT_TRUE(INVTEXT("same everywhere").IsCultureInvariant());
	EXPECT_TRUE(FText::GetEmpty().IsEmpty());
	EXPECT_TRUE(FText().IsEmpty());
	EXPECT_TRUE(FText::FromString(TEXT("  \t")).IsEmptyOrWhitespace());
	EXPECT_EQ(Utf8(FText::FromName(FName(TEXT("Mesh_2"))).ToString()), "Mesh_2");
	EXPECT_TRUE(FText::FromString(TEXT("Abc")).EqualTo(FText::FromString(TEXT("Abc"))));
	// EqualTo respects case, unlike == on FString.
	EXPECT_FALSE(FText::FromString(TEXT("Abc")).EqualTo(FText::FromString(TEXT("abc"))));
	EXPECT_TRUE(FText::FromString(TEXT("Abc")).EqualToCaseIgnored(FText::FromString(TEXT("abc"))));
	const FText Copy = Text;
	EXPECT_TRUE(Copy.IdenticalTo(Text));
}

TEST(FText, NumbersInTheEnglishCulture)
{
	struct FCase
	{
		FText Actual;
		const char* Expected;
	};
	// An equal minimum and maximum fix the number of decimals: 3.14159 is cut to 3.14 and 3.0
	// padded to 3.00.
	FNumberFormattingOptions TwoDigits;
	TwoDigits.MinimumFractionalDigits = 2;
	TwoDigits.MaximumFractionalDigits = 2;
	// Without options up to three decimals are kept and none are forced, so 2.0 gives "2". The tie
	// in 0.0625 goes to the even digit, 0.062, and -0.0001 rounds to "0" without a sign. The
	// smallest int64 is included because its magnitude does not fit in an int64.
	const FCase Cases[] = {
		{FText::AsNumber(0), "0"},
		{FText::AsNumber(999), "999"},
		{FText::AsNumber(1250), "1,250"},
		{FText::AsNumber(-1234567), "-1,234,567"},
		{FText::AsNumber((int64)9000000000LL), "9,000,000,000"},
		{FText::AsNumber((uint64)18446744073709551615ULL), "18,446,744,073,709,551,615"},
		{FText::AsNumber((int64)MIN_int64), "-9,223,372,036,854,775,808"},
		{FText::AsNumber(1234.5678), "1,234.568"},
		{FText::AsNumber(0.5), "0.5"},
		{FText::AsNumber(2.0), "2"},
		{FText::AsNumber(-0.0001), "0"},
		{FText::AsNumber(0.0625), "0.062"},
		{FText::AsNumber(3.14159, &TwoDigits), "3.14"},
		{FText::AsNumber(3.0, &TwoDigits), "3.00"},
		{FText::AsNumber(12345, &FNumberFormattingOptions::DefaultNoGrouping()), "12345"},
		{FText::AsPercent(0.25), "25%"},
	};
	for (const FCase& Case : Cases) { EXPECT_EQ(Utf8(Case.Actual.ToString()), Case.Expected); }
}

TEST(FText, FormatOrderedAndNamed)
{
	EXPECT_EQ(Utf8(FText::Format(LOCTEXT("CostFmt", "About {0} credits (3D + PBR)"), 1250).ToString()), "About 1,250 credits (3D + PBR)");
	// The index picks the argument, so placeholders may come in any order and repeat.
	EXPECT_EQ(Utf8(FText::Format(FText::FromString(TEXT("{1} then {0} then {1}")), FText::FromString(TEXT("a")), 2.5).ToString()), "2.5 then a then 2.5");
	EXPECT_EQ(Utf8(FText::Format(FText::FromString(TEXT("{0} and {3}")), 1).ToString()), "1 and {3}");
	// A backtick makes the brace after it literal, so the first part is not replaced; a brace that
	// is never closed, as in the next check, is literal as well.
	EXPECT_EQ(Utf8(FText::Format(FText::FromString(TEXT("`{0`} is {0}")), 1).ToString()), "{0} is 1");
	EXPECT_EQ(Utf8(FText::Format(FText::FromString(TEXT("open { brace")), 1).ToString()), "open { brace");

	FFormatNamedArguments Named;
	Named.Add(TEXT("Name"), FText::FromString(TEXT("chair")));
	Named.Add(TEXT("Count"), 3);
	EXPECT_EQ(Utf8(FText::Format(FText::FromString(TEXT("{Count} x {Name} ({Missing})")), Named).ToString()), "3 x chair ({Missing})");
	// Names and values alternate in the argument list.
	EXPECT_EQ(Utf8(FText::FormatNamed(FText::FromString(TEXT("{A}-{B}")), TEXT("A"), 1, TEXT("B"), FText::FromString(TEXT("b"))).ToString()), "1-b");

	FFormatOrderedArguments Ordered;
	Ordered.Add(FText::FromString(TEXT("x")));
	EXPECT_EQ(Utf8(FText::Format(FText::FromString(TEXT("[{0}]")), Ordered).ToString()), "[x]");

	TArray<FString> Names;
	FTextFormat(FText::FromString(TEXT("{A} {0} {A} `{B}"))).GetFormatArgumentNames(Names);
	// Names come in order of first appearance and without repeats; the escaped {B} is not a
	// placeholder, so it is absent.
	EXPECT_EQ(Names, (TArray<FString>{TEXT("A"), TEXT("0")}));
}

TEST(FText, PluralAndOrdinalForms)
{
	// The chosen form may hold placeholders of its own: for 1200 the "other" form is taken and its
	// {0} is written as 1,200. Zero takes "other" too, as English has it.
	const FText Replace = NSLOCTEXT("TeskuBlockouts", "ReplaceMany", "Tesku: Replace {0}|plural(one=1 blockout,other={0} blockouts)");
	EXPECT_EQ(Utf8(FText::Format(Replace, 1).ToString()), "Tesku: Replace 1 blockout");
	EXPECT_EQ(Utf8(FText::Format(Replace, 0).ToString()), "Tesku: Replace 0 blockouts");
	EXPECT_EQ(Utf8(FText::Format(Replace, 1200).ToString()), "Tesku: Replace 1,200 blockouts");
	// A placeholder with a modifier prints only the chosen form, so the number appears just where
	// a plain {0} stands.
	const FText Watch = FText::FromString(TEXT("{0} early {0}|plural(one=copy,other=copies) once Tesku mints {0}|plural(one=it,other=them)."));
	EXPECT_EQ(Utf8(FText::Format(Watch, 1).ToString()), "1 early copy once Tesku mints it.");
	EXPECT_EQ(Utf8(FText::Format(Watch, 2).ToString()), "2 early copies once Tesku mints them.");
	// Quotes let a form contain a comma, which would otherwise end it; they are not printed.
	EXPECT_EQ(Utf8(FText::Format(FText::FromString(TEXT("{0}|plural(one=\"a, b\",other=\"c, d\")")), 1).ToString()), "a, b");
	// Only the whole number 1 takes "one" in English, so 1.5 falls to "other".
	EXPECT_EQ(Utf8(FText::Format(FText::FromString(TEXT("{0}|plural(one=x,other=y)")), 1.5).ToString()), "y");
	// The first {0} prints the number and the second its suffix. The last digit decides, as in 23
	// and 102, except that 11 to 13 take "th" in English, which 12 covers.
	const FText Place = FText::FromString(TEXT("{0}{0}|ordinal(one=st,two=nd,few=rd,other=th)"));
	EXPECT_EQ(Utf8(FText::Format(Place, 1).ToString()), "1st");
	EXPECT_EQ(Utf8(FText::Format(Place, 12).ToString()), "12th");
	EXPECT_EQ(Utf8(FText::Format(Place, 23).ToString()), "23rd");
	EXPECT_EQ(Utf8(FText::Format(Place, 102).ToString()), "102nd");
}

#undef LOCTEXT_NAMESPACE
