/*
 * Checks regular expression search over FString text: a pattern is compiled, a matcher is bound to
 * it and a text, and repeated FindNext calls step through the matches. Positions and groups
 * describe the latest match, so they are read after a FindNext that succeeded, and INDEX_NONE
 * stands for a position that does not exist. The cases run from naming patterns to UTF-16
 * positions, search limits, a pattern that does not compile and a very long input.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Internationalization/Regex.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Builds a new matcher each time, so the search starts at the beginning. It succeeds on a
	// match anywhere in the text unless the pattern is anchored.
	bool Finds(const TCHAR* Pattern, const TCHAR* Text, ERegexPatternFlags Flags = ERegexPatternFlags::CaseInsensitive)
	{
		FRegexMatcher Matcher(FRegexPattern(Pattern, Flags), Text);
		return Matcher.FindNext();
	}
}

TEST(FRegex, ThePatternsTheImportNamesUse)
{
	// Anchored at both ends: one listed word, then separators, then digits. "Mesh_01" splits into
	// "Mesh", "_" and "01"; "Chair_Mesh" already fails at the start.
	const TCHAR* Generic = TEXT("^(mesh|material|object|geometry|geom|shape|node|xform|group)[_\\-. ]*\\d*$");
	EXPECT_TRUE(Finds(Generic, TEXT("Mesh_01")));
	EXPECT_TRUE(Finds(Generic, TEXT("GEOMETRY")));
	EXPECT_FALSE(Finds(Generic, TEXT("Chair_Mesh")));
	// The final $ belongs to the last alternative only. The chair name matches the first, eight
	// hex digits and three groups of four; "lamp_042" matches the last, an underscore and at least
	// three closing digits.
	const TCHAR* Identifier = TEXT("[0-9a-f]{8}([_-]?[0-9a-f]{4}){3}|[0-9a-f]{16,}|_\\d{3,}$");
	EXPECT_TRUE(Finds(Identifier, TEXT("chair_1A2B3C4D-5E6F-7A8B-9C0D")));
	EXPECT_TRUE(Finds(Identifier, TEXT("lamp_042")));
	EXPECT_FALSE(Finds(Identifier, TEXT("Wooden Chair")));
	const TCHAR* ImageWord = TEXT("(^|[^a-z])(image|generated?|edited)([^a-z]|$)");
	EXPECT_TRUE(Finds(ImageWord, TEXT("Generated image 3")));
	// "image" is followed by the letter r here, and the pattern wants a non-letter or the end.
	EXPECT_FALSE(Finds(ImageWord, TEXT("Imagery")));
	EXPECT_TRUE(Finds(TEXT("^\\d+-image-\\d+$"), TEXT("12-image-3")));
	EXPECT_FALSE(Finds(TEXT("ABC"), TEXT("abc"), ERegexPatternFlags::None));
	EXPECT_TRUE(Finds(TEXT("ABC"), TEXT("abc")));
}

TEST(FRegex, GroupsAndPositionsCountUtf16Units)
{
	// The emoji is two UTF-16 units; positions are FString indices.
	const FString Text(TEXT("\U0001F600 id=42, id=7"));
	FRegexMatcher Matcher(FRegexPattern(TEXT("id=(\\d+)")), Text);
	ASSERT_TRUE(Matcher.FindNext());
	// Two units of emoji and a space put the match at 3. "id=42" is five units long, so the
	// exclusive end is 8, and the digits start at 3 + 3 = 6.
	EXPECT_EQ(Matcher.GetMatchBeginning(), 3);
	EXPECT_EQ(Matcher.GetMatchEnding(), 8);
	EXPECT_EQ(Utf8(Matcher.GetCaptureGroup(1)), "42");
	EXPECT_EQ(Matcher.GetCaptureGroupBeginning(1), 6);
	ASSERT_TRUE(Matcher.FindNext());
	EXPECT_EQ(Utf8(Matcher.GetCaptureGroup(0)), "id=7");
	EXPECT_FALSE(Matcher.FindNext());
	EXPECT_EQ(Matcher.GetCaptureGroupBeginning(5), INDEX_NONE);

	FRegexMatcher Emoji(FRegexPattern(TEXT("^.(.)")), Text);
	ASSERT_TRUE(Emoji.FindNext());
	EXPECT_EQ(Emoji.GetMatchEnding(), 3) << "'.' takes a whole code point";

	FRegexMatcher Optional(FRegexPattern(TEXT("a(b)?c")), TEXT("ac"));
	ASSERT_TRUE(Optional.FindNext());
	// A group that took no part has no position, which tells it from a group that matched empty
	// text.
	EXPECT_EQ(Optional.GetCaptureGroupBeginning(1), INDEX_NONE);
	EXPECT_TRUE(Optional.GetCaptureGroup(1).IsEmpty());
}

TEST(FRegex, LimitsAndBadPatterns)
{
	FRegexMatcher Matcher(FRegexPattern(TEXT("\\d")), TEXT("1a2b3"));
	// Limits 1 to 4 leave "a2b" of "1a2b3", the end being exclusive. The one digit inside is
	// reported at 2, its index in the whole text.
	Matcher.SetLimits(1, 4);
	EXPECT_EQ(Matcher.GetBeginLimit(), 1);
	EXPECT_EQ(Matcher.GetEndLimit(), 4);
	ASSERT_TRUE(Matcher.FindNext());
	EXPECT_EQ(Matcher.GetMatchBeginning(), 2);
	EXPECT_FALSE(Matcher.FindNext());

	const FRegexPattern Broken(TEXT("(unclosed"));
	EXPECT_FALSE(Broken.IsValid());
	FRegexMatcher Never(Broken, TEXT("(unclosed"));
	EXPECT_FALSE(Never.FindNext());
	EXPECT_EQ(Never.GetMatchBeginning(), INDEX_NONE);

	// A long input does not exhaust the stack.
	const FString Long = FString::ChrN(200000, TEXT('a'));
	FRegexMatcher LongMatcher(FRegexPattern(TEXT("^(a|b)*$")), Long);
	// The result is ignored on purpose; the test passes by returning from this call at all.
	LongMatcher.FindNext();
	SUCCEED();
}
