// Retexture prompts and results: labels, mentions and their links, the prompt with its
// enhancement, the quality warning and the size an image is sent at.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Api/Studio/StudioTestSupport.h"
#include "TeskuTestHelpers.h"

// Tables of inputs are run through static helpers of FTeskuTextureApi and each answer is compared
// with its exact text or size. The helpers build on one another: a label is cleaned first, the
// clean label decides what counts as a mention, and the same mentions are what the substitution
// turns into asset links. The remaining helpers join a prompt with its enhancement, word a warning
// from node properties and scale an image size. No test uses the fake service or shares state with
// another, so they may run in any order. The failure messages carry the input, which tells the
// failing row.
TEST(TeskuRetextureHelpers, ReferenceLabelsKeepAsciiWordCharactersOnly)
{
	struct FCase
	{
		FString Label;
		const char* Clean;
	};
	// Characters outside ASCII letters, digits, underscore and hyphen are dropped, not replaced:
	// the accented row keeps only its "t", and a space inside the label closes up. The row of 40
	// shows that the length is capped. The fallback word is chosen after the cleaning, so "!?#"
	// gets it just as an empty label does.
	const FCase Cases[] = {
		{TEXT("  @@my wood!  "), "mywood"},
		{TEXT("oak_2-b"), "oak_2-b"},
		{FString::ChrN(40, TEXT('x')), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"},
		{TEXT("!?#"), "reference"},
		{TEXT("\u00e9t\u00e9"), "t"},
		{TEXT("\u6728\u6750"), "reference"},
		{TEXT(""), "reference"},
		{TEXT("a@b"), "ab"},
	};
	for (const FCase& Case : Cases) { EXPECT_EQ(Utf8(FTeskuTextureApi::CleanReferenceLabel(Case.Label)), Case.Clean) << Utf8(Case.Label); }
}

TEST(TeskuRetextureHelpers, AMentionStandsAlone)
{
	struct FCase
	{
		const TCHAR* Prompt;
		int32 Mentions;
	};
	// A word character or hyphen right after the label, or a word character right before the @,
	// makes it part of something longer. The check before the @ takes more than ASCII, as the
	// accented letter blocks a mention too. A second @ in front does not block, and round brackets
	// count as free space while the square brackets of a link do not.
	const FCase Cases[] = {
		{TEXT("@wood"), 1},
		{TEXT("like @WOOD, then @wood."), 2},
		{TEXT("@wood-grain"), 0},
		{TEXT("@wood_2"), 0},
		{TEXT("@woody"), 0},
		{TEXT("a@wood"), 0},
		{TEXT("9@wood"), 0},
		{TEXT("_@wood"), 0},
		{TEXT("[@wood](asset:x)"), 0},
		{TEXT("(@wood)"), 1},
		{TEXT("\u00e9@wood"), 0},
		{TEXT("@@wood"), 1},
		{TEXT(""), 0},
	};
	for (const FCase& Case : Cases)
	{
		// The label is passed with its @ and a trailing space to show that it is cleaned before
		// the search. MentionsReference must agree with the count on each row.
		EXPECT_EQ(FTeskuTextureApi::CountMentions(Case.Prompt, TEXT("@wood ")), Case.Mentions) << Utf8(Case.Prompt);
		EXPECT_EQ(FTeskuTextureApi::MentionsReference(Case.Prompt, TEXT("wood")), Case.Mentions > 0) << Utf8(Case.Prompt);
	}
	// The three stars clean away to the fallback label, so both spellings of @reference are
	// counted.
	EXPECT_EQ(FTeskuTextureApi::CountMentions(TEXT("use @reference and @Reference"), TEXT("***")), 2) << "a label that cleans away is @reference";
}

TEST(TeskuRetextureHelpers, SubstitutionReplacesEveryMentionAndNothingElse)
{
	struct FCase
	{
		const TCHAR* Prompt;
		const char* Result;
	};
	// The link carries the clean label and not the case typed, so "@Wood" becomes
	// "@[wood](asset:a1)". Double spaces and "@woody" stay as they were. An existing link keeps
	// its old asset, since "@[" does not start a mention; a prompt that was already substituted is
	// therefore left alone.
	const FCase Cases[] = {
		{TEXT("Paint it like @Wood,  and  @wood; keep @woody."), "Paint it like @[wood](asset:a1),  and  @[wood](asset:a1); keep @woody."},
		{TEXT("no mention here"), "no mention here"},
		{TEXT("@wood"), "@[wood](asset:a1)"},
		{TEXT("@[wood](asset:old) @wood"), "@[wood](asset:old) @[wood](asset:a1)"},
	};
	for (const FCase& Case : Cases) { EXPECT_EQ(Utf8(FTeskuTextureApi::SubstituteReference(Case.Prompt, TEXT(" @wood"), TEXT("a1"))), Case.Result) << Utf8(Case.Prompt); }
}

TEST(TeskuRetextureHelpers, TheEditPromptJoinsTheEnhancement)
{
	// Read from the API so that a change of the default wording does not break the first row.
	const FString Enhance = FTeskuTextureApi::RetextureEnhanceDefault();
	struct FCase
	{
		const TCHAR* Prompt;
		FString Enhancement;
		std::string Result;
	};
	// Blanks and punctuation at the end of the prompt go before ", " is put in, so "moss;. ,"
	// joins as "moss, glossy". With a blank enhancement the prompt is only trimmed and keeps its
	// comma. The enhancement stands alone only when the prompt is blank before its punctuation is
	// removed, which is why ",,," still gets a separator.
	const FCase Cases[] = {
		{TEXT("  rusty metal, "), Enhance, "rusty metal, " + Utf8(Enhance)},
		{TEXT("moss;. ,"), TEXT(" glossy "), "moss, glossy"},
		{TEXT("rusty metal, "), TEXT("  "), "rusty metal,"},
		{TEXT("   "), TEXT(" glossy "), "glossy"},
		{TEXT(",,,"), TEXT("glossy"), ", glossy"},
	};
	for (const FCase& Case : Cases) { EXPECT_EQ(Utf8(FTeskuTextureApi::ComposeEditPrompt(Case.Prompt, Case.Enhancement)), Case.Result) << Utf8(Case.Prompt); }
}

TEST(TeskuRetextureHelpers, TheQualityNoteWordsWhatTheRetextureReported)
{
	struct FCase
	{
		const char* Properties;
		const char* Note;
	};
	// Counts are rounded to the nearest whole number, 2.5 to 3 and 3.49 to 3, and are left out
	// when both are zero or one is text. Reasons that are not strings are skipped. The
	// needs_review wording never takes the counts. When retexture_quality_status gives no warning,
	// quality_status is looked at: its trimmed message comes first, then its codes, then a pointer
	// to the studio.
	const FCase Cases[] = {
		{"{\"retexture_quality_status\":\"PARTIAL\",\"retexture_created_map_count\":3,\"retexture_map_count\":4,"
		 "\"retexture_quality_reasons\":[\"seams\",7,\"blurry roof\"]}",
			"Retexture quality warning: only some maps were retextured (3 of 4 maps made; seams, blurry roof)"},
		{"{\"retexture_quality_status\":\"partial\",\"retexture_created_map_count\":2.5,\"retexture_map_count\":3.49}",
			"Retexture quality warning: only some maps were retextured (3 of 3 maps made)"},
		{"{\"retexture_quality_status\":\"partial\",\"retexture_created_map_count\":0,\"retexture_map_count\":0}",
			"Retexture quality warning: only some maps were retextured"},
		{"{\"retexture_quality_status\":\"partial\",\"retexture_created_map_count\":\"3\",\"retexture_map_count\":4}",
			"Retexture quality warning: only some maps were retextured"},
		{"{\"retexture_quality_status\":\"needs_review\",\"retexture_created_map_count\":3,\"retexture_map_count\":4,\"retexture_quality_reasons\":[\"odd colours\"]}",
			"Retexture quality warning: check the result before using it (odd colours)"},
		{"{\"quality_status\":\"Warning\",\"quality_message\":\"  Low detail.  \",\"quality_codes\":[\"LOW\"]}", "Retexture quality warning: Low detail."},
		{"{\"quality_status\":\"warning\",\"quality_message\":\" \",\"quality_codes\":[\"LOW\",\"DARK\"]}", "Retexture quality warning: LOW, DARK"},
		{"{\"quality_status\":\"warning\",\"quality_message\":\" \"}", "Retexture quality warning: see Tesku Studio"},
		{"{\"retexture_quality_status\":\"ok\",\"quality_status\":\"warning\",\"quality_message\":\"m\"}", "Retexture quality warning: m"},
		{"{\"retexture_quality_status\":\"ok\",\"quality_status\":\"ok\"}", ""},
		{"{}", ""},
	};
	for (const FCase& Case : Cases) { EXPECT_EQ(Utf8(FTeskuTextureApi::RetextureQualityNote(JsonOf(Case.Properties))), Case.Note) << Case.Properties; }
	// A null object is valid input and gives no note, like an object without any status.
	EXPECT_TRUE(FTeskuTextureApi::RetextureQualityNote(nullptr).IsEmpty());
}

TEST(TeskuRetextureHelpers, TheSentSizeCapsTheLongerSide)
{
	struct FCase
	{
		int32 Width;
		int32 Height;
		FIntPoint Sent;
	};
	// The shorter side is scaled by 2048 over the longer one: 2000 * 2048 / 3000 is 1365.33, sent
	// as 1365. A side that would fall to 0 is held at 1, as for 5000x1, but a size within the cap
	// is returned untouched, zeros included. In the last row 1000000000 * 2048 does not fit in 32
	// bits, so the scaling needs a wider type.
	const FCase Cases[] = {
		{4096, 1024, FIntPoint(2048, 512)},
		{3000, 2000, FIntPoint(2048, 1365)},
		{2000, 3000, FIntPoint(1365, 2048)},
		{5000, 1, FIntPoint(2048, 1)},
		{2048, 2048, FIntPoint(2048, 2048)},
		{10, 0, FIntPoint(10, 0)},
		{0, 0, FIntPoint(0, 0)},
		{4097, 3, FIntPoint(2048, 1)},
		{2049, 1025, FIntPoint(2048, 1024)},
		{2000000000, 1000000000, FIntPoint(2048, 1024)},
	};
	for (const FCase& Case : Cases)
	{
		const FIntPoint Sent = FTeskuTextureApi::SentSize(Case.Width, Case.Height);
		// EXPECT_TRUE reports only that the comparison was false, so the message adds both sizes.
		EXPECT_TRUE(Sent == Case.Sent) << Case.Width << "x" << Case.Height << " gave " << Sent.X << "x" << Sent.Y;
	}
}
