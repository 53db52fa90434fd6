/*
 * Pins down the behaviour of FString and its helpers: formatting, comparison and hashing, slicing
 * and searching, number parsing, UTF-8 conversion and escaping. Most checks feed a literal to one
 * operation and compare the result, with tables where many inputs share a rule. Case handling runs
 * through the tests, because == and hashing ignore case while Equals respects it by default.
 * Out-of-range, malformed and overflowing input has a defined result here, so a change to such a
 * result is a change for callers.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "TeskuTestHelpers.h"

namespace
{
	struct FPrintfCase
	{
		const TCHAR* Expected;
		FString Actual;
	};
}

TEST(FString, PrintfFormatsTheEngineDialect)
{
	const TCHAR* Name = TEXT("mesh");
	// The formatting runs while the table is built, before the first comparison. Among the rules:
	// -1 under %u reads as 4294967295, %s takes wide and narrow text alike and prints a null
	// pointer as "(null)", and %.2s cuts "mesh" to "me".
	const FPrintfCase Cases[] = {
		{TEXT("a 42 b"), FString::Printf(TEXT("a %d b"), 42)},
		{TEXT("-7"), FString::Printf(TEXT("%i"), -7)},
		{TEXT("4294967295"), FString::Printf(TEXT("%u"), -1)},
		{TEXT("9000000000"), FString::Printf(TEXT("%lld"), (int64)9000000000LL)},
		{TEXT("18446744073709551615"), FString::Printf(TEXT("%llu"), (uint64)~0ULL)},
		{TEXT("3.142"), FString::Printf(TEXT("%.3f"), 3.14159)},
		{TEXT("0.500000"), FString::Printf(TEXT("%f"), 0.5)},
		{TEXT("1e+20"), FString::Printf(TEXT("%g"), 1e20)},
		{TEXT("ff FF"), FString::Printf(TEXT("%x %X"), 255, 255)},
		{TEXT("[  5]"), FString::Printf(TEXT("[%3d]"), 5)},
		{TEXT("[5  ]"), FString::Printf(TEXT("[%-3d]"), 5)},
		{TEXT("[005]"), FString::Printf(TEXT("[%03d]"), 5)},
		{TEXT("x=mesh"), FString::Printf(TEXT("x=%s"), Name)},
		{TEXT("[  mesh]"), FString::Printf(TEXT("[%6s]"), Name)},
		{TEXT("narrow"), FString::Printf(TEXT("%s"), "narrow")},
		{TEXT("A"), FString::Printf(TEXT("%c"), TEXT('A'))},
		{TEXT("100%"), FString::Printf(TEXT("%d%%"), 100)},
		{TEXT("(null)"), FString::Printf(TEXT("%s"), (const TCHAR*)nullptr)},
		{TEXT("2 s"), FString::Printf(TEXT("%.0f s"), 2.4)},
		{TEXT("me"), FString::Printf(TEXT("%.2s"), Name)},
	};
	for (const FPrintfCase& Case : Cases)
	{
		// Compared as UTF-8 because == on FString ignores case and could not tell "ff" from "FF".
		EXPECT_EQ(Utf8(Case.Expected), Utf8(Case.Actual));
	}
}

TEST(FString, EqualityAndHashIgnoreCase)
{
	EXPECT_TRUE(FString(TEXT("Hello")) == FString(TEXT("hELLO")));
	EXPECT_FALSE(FString(TEXT("Hello")).Equals(TEXT("hello")));
	EXPECT_TRUE(FString(TEXT("Hello")).Equals(TEXT("hello"), ESearchCase::IgnoreCase));
	// Keys that compare equal must hash alike or map lookups would miss them; this holds beyond
	// ASCII as well.
	EXPECT_EQ(GetTypeHash(FString(TEXT("ÄBC"))), GetTypeHash(FString(TEXT("äbc"))));

	TMap<FString, int32> Map;
	Map.Add(TEXT("Key"), 1);
	// The key equals the one already there, so its value is replaced and the map keeps one entry.
	Map.Add(TEXT("KEY"), 2);
	EXPECT_EQ(Map.Num(), 1);
	EXPECT_EQ(Map.FindRef(TEXT("key")), 2);
	TSet<FString> Set{TEXT("a"), TEXT("A"), TEXT("b")};
	EXPECT_EQ(Set.Num(), 2);
}

TEST(FString, SlicesAndSearches)
{
	const FString Text(TEXT("Hello, World"));
	EXPECT_EQ(Text.Left(5), TEXT("Hello"));
	EXPECT_EQ(Text.Right(5), TEXT("World"));
	EXPECT_EQ(Text.Mid(7, 3), TEXT("Wor"));
	EXPECT_EQ(Text.Mid(7), TEXT("World"));
	// A start beyond the end gives an empty string, as does the negative count further down.
	EXPECT_EQ(Text.Mid(50, 2), TEXT(""));
	EXPECT_EQ(Text.LeftChop(7), TEXT("Hello"));
	EXPECT_EQ(Text.RightChop(7), TEXT("World"));
	EXPECT_EQ(Text.Left(-1), TEXT(""));
	// The text has an o at 4 and at 8: a forward search finds the first, a search from the end the
	// second.
	EXPECT_EQ(Text.Find(TEXT("o")), 4);
	EXPECT_EQ(Text.Find(TEXT("O"), ESearchCase::CaseSensitive), INDEX_NONE);
	EXPECT_EQ(Text.Find(TEXT("o"), ESearchCase::IgnoreCase, ESearchDir::FromEnd), 8);
	EXPECT_TRUE(Text.StartsWith(TEXT("hello")));
	EXPECT_FALSE(Text.StartsWith(TEXT("hello"), ESearchCase::CaseSensitive));
	EXPECT_TRUE(Text.EndsWith(TEXT("WORLD")));

	FString Left, Right;
	// Cuts at the first separator, leaving the second in the right part; searching from the end
	// cuts at the last one instead.
	EXPECT_TRUE(FString(TEXT("a=b=c")).Split(TEXT("="), &Left, &Right));
	EXPECT_EQ(Left, TEXT("a"));
	EXPECT_EQ(Right, TEXT("b=c"));
	EXPECT_TRUE(FString(TEXT("a=b=c")).Split(TEXT("="), &Left, &Right, ESearchCase::IgnoreCase, ESearchDir::FromEnd));
	EXPECT_EQ(Left, TEXT("a=b"));
	EXPECT_EQ(Right, TEXT("c"));

	TArray<FString> Parts;
	EXPECT_EQ(FString(TEXT("a,,b,")).ParseIntoArray(Parts, TEXT(","), true), 2);
	// Keeping empty pieces gives "a", "", "b" and "". The array is refilled, not appended to: the
	// join below shows four pieces, not six.
	EXPECT_EQ(FString(TEXT("a,,b,")).ParseIntoArray(Parts, TEXT(","), false), 4);
	EXPECT_EQ(FString::Join(Parts, TEXT("|")), TEXT("a||b|"));
	EXPECT_EQ(FString(TEXT("  x y \t")).TrimStartAndEnd(), TEXT("x y"));
	EXPECT_EQ(FString(TEXT("aAa")).Replace(TEXT("a"), TEXT("b")), TEXT("bbb"));
	EXPECT_EQ(FString(TEXT("aAa")).Replace(TEXT("a"), TEXT("b"), ESearchCase::CaseSensitive), TEXT("bAb"));
}

TEST(FString, NumbersReadAndWriteLikeTheEngine)
{
	struct FNumericCase { const TCHAR* Text; bool bNumeric; };
	// An optional sign, digits and at most one dot count as numeric. Exponents, hex prefixes and
	// leading spaces do not, although Atod below does read an exponent.
	const FNumericCase NumericCases[] = {
		{TEXT("12"), true}, {TEXT("-12"), true}, {TEXT("+1.5"), true}, {TEXT("1."), true}, {TEXT(".5"), true},
		{TEXT("1.2.3"), false}, {TEXT("1e5"), false}, {TEXT(" 1"), false}, {TEXT("abc"), false}, {TEXT("0x10"), false},
	};
	for (const FNumericCase& Case : NumericCases)
	{
		EXPECT_EQ(FCString::IsNumeric(Case.Text), Case.bNumeric) << TCHAR_TO_UTF8(Case.Text);
	}
	EXPECT_FALSE(FString().IsNumeric());

	struct FAtoiCase { const TCHAR* Text; int64 Value; };
	// Parsing skips leading spaces, stops at the first character that does not fit, gives 0 when
	// there are no digits, and clamps to the int32 range instead of wrapping.
	const FAtoiCase AtoiCases[] = {
		{TEXT("42"), 42}, {TEXT("  -17x"), -17}, {TEXT("abc"), 0}, {TEXT("+8"), 8}, {TEXT("99999999999"), MAX_int32}, {TEXT("-99999999999"), MIN_int32},
	};
	for (const FAtoiCase& Case : AtoiCases)
	{
		EXPECT_EQ(FCString::Atoi(Case.Text), Case.Value) << TCHAR_TO_UTF8(Case.Text);
	}
	EXPECT_EQ(FCString::Atoi64(TEXT("9000000000")), 9000000000LL);
	EXPECT_DOUBLE_EQ(FCString::Atod(TEXT("2.5e2")), 250.0);
	EXPECT_DOUBLE_EQ(FCString::Atod(TEXT("1.5abc")), 1.5);
	EXPECT_DOUBLE_EQ(FCString::Atod(TEXT("x")), 0.0);

	// By default at least one fractional digit is written; the 0 passed further down drops that
	// minimum but keeps digits the value needs, as in 1.5. Negative zero loses its sign.
	EXPECT_EQ(FString::SanitizeFloat(5.0), TEXT("5.0"));
	EXPECT_EQ(FString::SanitizeFloat(0.5), TEXT("0.5"));
	EXPECT_EQ(FString::SanitizeFloat(-0.0), TEXT("0.0"));
	EXPECT_EQ(FString::SanitizeFloat(0.1), TEXT("0.1"));
	EXPECT_EQ(FString::SanitizeFloat(10000000.0, 0), TEXT("10000000"));
	EXPECT_EQ(FString::SanitizeFloat(1.5, 0), TEXT("1.5"));
	EXPECT_EQ(FString::FromInt(-3), TEXT("-3"));
}

TEST(FString, Utf8RoundTripsNonBmpText)
{
	const char* Utf8Text = "caf\xC3\xA9 \xF0\x9F\x98\x80 \xE6\x97\xA5";
	const FString Text(UTF8_TO_TCHAR(Utf8Text));
	EXPECT_EQ(Text.Len(), 9); // the emoji takes two units
	EXPECT_STREQ(TCHAR_TO_UTF8(*Text), Utf8Text);
	// Length counts bytes without the terminator: 3 + 2 + 1 + 4 + 1 + 3 = 14.
	EXPECT_EQ(FTCHARToUTF8(*Text).Length(), (int32)strlen(Utf8Text));

	// Spelled unit by unit, since a lone surrogate cannot be written as a universal character name
	// in a literal.
	const TCHAR LoneSurrogate[] = {u'a', 0xD800, u'b', 0};
	// Half a pair has no UTF-8 form and becomes U+FFFD, three bytes. The literal is split so that
	// the b is not read as another hex digit.
	EXPECT_STREQ(TCHAR_TO_UTF8(LoneSurrogate), "a\xEF\xBF\xBD" "b");
	EXPECT_EQ(FString(UTF8_TO_TCHAR("a\xFF" "b")), FString(TEXT("a\xFFFD" "b")));
	// Two bytes of a three-byte sequence give one replacement character, not one for each byte.
	EXPECT_EQ(FString(UTF8_TO_TCHAR("\xE6\x97")).Len(), 1);
}

TEST(FString, ReplaceCharWithEscapedCharInlineEscapesTheDefaultSetOrTheGivenOne)
{
	FString Text(TEXT("a\\b\n\r\t'\"?"));
	// The backslash already in the text is doubled, but those added for other characters are not
	// escaped again. The question mark is outside the default set.
	EXPECT_EQ(Utf8(Text.ReplaceCharWithEscapedCharInline()), "a\\\\b\\n\\r\\t\\'\\\"?");
	FString Tabs(TEXT("x\ty\"z"));
	const TArray<TCHAR> Only = {TEXT('\t')};
	// A given set replaces the default one, so the tab is escaped and the quote stays.
	EXPECT_EQ(Utf8(Tabs.ReplaceCharWithEscapedCharInline(&Only)), "x\\ty\"z");
	FString Plain(TEXT("plain"));
	EXPECT_EQ(Utf8(Plain.ReplaceCharWithEscapedCharInline()), "plain");
}
