/*
 * Checks the static steps that turn raw search hits into judged results, with no service or
 * network involved. Text and image hits are merged into one row per asset, each row gets a verdict
 * from its scores, and verdict and score together give a strength that a tolerance then cuts. The
 * rows are JSON objects passed from step to step, so the field names used here are part of what is
 * tested.
 */
#include "CoreMinimal.h"

#include <limits>
#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Services/TeskuLibraryService.h"
#include "TeskuTestHelpers.h"

namespace
{
	/** One service search row: {"asset": {...}, "score": Score}. */
	TSharedPtr<FJsonObject> ServiceRow(const TCHAR* Name, const TCHAR* Kind, const TCHAR* PrimaryId, double Score, const TCHAR* Project = TEXT("p1"))
	{
		const TSharedPtr<FJsonObject> Asset = MakeShared<FJsonObject>();
		Asset->SetStringField(TEXT("name"), Name);
		Asset->SetArrayField(TEXT("project_ids"), {MakeShared<FJsonValueString>(Project)});
		Asset->SetStringField(TEXT("kind"), Kind);
		Asset->SetStringField(TEXT("primary_asset_id"), PrimaryId);
		Asset->SetStringField(TEXT("library_asset_id"), FString(TEXT("lib-")) + PrimaryId);
		const TSharedPtr<FJsonObject> Row = MakeShared<FJsonObject>();
		Row->SetObjectField(TEXT("asset"), Asset);
		Row->SetNumberField(TEXT("score"), Score);
		return Row;
	}

	// Keeps the array's order, so a comparison also checks which record came first.
	std::vector<std::string> TextsOf(const TSharedPtr<FJsonObject>& Row, const TCHAR* Key)
	{
		std::vector<std::string> Texts;
		for (const TSharedPtr<FJsonValue>& Value : Row->GetArrayField(Key)) { Texts.push_back(Utf8(Value->AsString())); }
		return Texts;
	}

	// An unset score leaves its field out altogether, whereas a merged row holds a null there.
	TSharedPtr<FJsonObject> JudgedRow(const TCHAR* Verdict, TOptional<double> Image, TOptional<double> Text)
	{
		const TSharedPtr<FJsonObject> Row = MakeShared<FJsonObject>();
		Row->SetStringField(TEXT("verdict"), Verdict);
		if (Image.IsSet()) { Row->SetNumberField(TEXT("image_score"), Image.GetValue()); }
		if (Text.IsSet()) { Row->SetNumberField(TEXT("text_score"), Text.GetValue()); }
		return Row;
	}
}

TEST(LibrarySearchRows, VerdictsFollowTheThresholdsOfWhatWasSearched)
{
	struct FCase
	{
		TOptional<double> Image;
		TOptional<double> Text;
		bool bWords;
		bool bPicture;
		const char* Expected;
	};
	const TOptional<double> None;
	// Most cases sit on either side of a limit. With words and picture both searched, an image
	// score of 0.70 is still possible and 0.69 is weak; without an image score, a text score of
	// 0.43 is possible and 0.42 weak. A search by one means alone never gets past possible here,
	// even at 0.99. The NaN case matters because comparisons with it are false, so it must end as
	// weak despite a text score of 0.9.
	const FCase Cases[] = {
		{0.78, 0.40, true, true, "match"},
		{0.70, 0.50, true, true, "possible"},
		{0.69, 0.50, true, true, "weak"},
		{0.85, 0.37, true, true, "weak"},
		{None, 0.43, true, true, "possible"},
		{None, 0.42, true, true, "weak"},
		{0.95, None, true, true, "weak"},
		{None, 0.99, true, false, "possible"},
		{None, 0.43, true, false, "possible"},
		{None, 0.42, true, false, "weak"},
		{0.99, None, false, true, "possible"},
		{0.87, None, false, true, "weak"},
		{0.99, 0.99, false, false, "possible"},
		{std::numeric_limits<double>::quiet_NaN(), 0.9, true, true, "weak"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Utf8(FTeskuLibraryService::VerdictFor(Case.Image, Case.Text, Case.bWords, Case.bPicture)), Case.Expected)
			<< "image " << (Case.Image.IsSet() ? Case.Image.GetValue() : -1) << " text " << (Case.Text.IsSet() ? Case.Text.GetValue() : -1) << " words "
			<< Case.bWords << " picture " << Case.bPicture;
	}
}

TEST(LibrarySearchRows, RecordsOfOneAssetMergeIntoOneRowAndAreJudgedBestFirst)
{
	// Two records of one chair, whose names differ only in case and whose kinds differ, must
	// become one row. It keeps the better text score, 0.5 over 0.45. The stool has the highest
	// text score, 0.6, yet comes second, as it has no image score.
	const TArray<TSharedPtr<FJsonObject>> Text = {
		ServiceRow(TEXT("Oak Chair"), TEXT("PBR_MATERIAL"), TEXT("chair-pbr"), 0.5),
		ServiceRow(TEXT("oak chair"), TEXT("MESH"), TEXT("chair-mesh"), 0.45),
		ServiceRow(TEXT("Stool"), TEXT("MESH"), TEXT("stool"), 0.6),
	};
	const TArray<TSharedPtr<FJsonObject>> Image = {ServiceRow(TEXT("Oak Chair"), TEXT("PBR_MATERIAL"), TEXT("chair-pbr"), 0.8)};
	TArray<TSharedPtr<FJsonObject>> Rows = FTeskuLibraryService::MergeSearchRows(Text, Image, {});
	// Stops here on a wrong count, since the rows are read by index below.
	ASSERT_EQ(Rows.Num(), 2);
	const TSharedPtr<FJsonObject> Chair = Rows[0];
	EXPECT_EQ(Utf8(Chair->GetStringField(TEXT("name"))), "Oak Chair");
	EXPECT_EQ(Utf8(Chair->GetStringField(TEXT("pbr_asset_id"))), "chair-pbr");
	EXPECT_EQ(Utf8(Chair->GetStringField(TEXT("mesh_asset_id"))), "chair-mesh");
	EXPECT_EQ(TextsOf(Chair, TEXT("kinds")), (std::vector<std::string>{"PBR_MATERIAL", "MESH"}));
	EXPECT_EQ(TextsOf(Chair, TEXT("library_asset_ids")), (std::vector<std::string>{"lib-chair-pbr", "lib-chair-mesh"}));
	EXPECT_DOUBLE_EQ(Chair->GetNumberField(TEXT("text_score")), 0.5);
	EXPECT_DOUBLE_EQ(Chair->GetNumberField(TEXT("image_score")), 0.8);
	EXPECT_TRUE(Chair->GetBoolField(TEXT("has_pbr")));
	// A score that was not found is present as null, so a reader has to check the type before
	// taking a number.
	EXPECT_TRUE(Rows[1]->HasTypedField<EJson::Null>(TEXT("image_score"))) << "the stool was not in the image search";

	// The chair's 0.8 and 0.5 make a match. The stool has only its 0.6 for text, which is enough
	// for possible.
	FTeskuLibraryService::JudgeSearchResults(Rows, true, true);
	EXPECT_EQ(Utf8(Rows[0]->GetStringField(TEXT("name"))), "Oak Chair");
	EXPECT_EQ(Utf8(Rows[0]->GetStringField(TEXT("verdict"))), "match");
	EXPECT_EQ(Utf8(Rows[1]->GetStringField(TEXT("verdict"))), "possible") << "on its words alone";

	// The filter ignores case: "pbr_material" keeps the chair, which has a record of that kind,
	// and drops the stool, which is a mesh only.
	const TArray<TSharedPtr<FJsonObject>> Materials = FTeskuLibraryService::MergeSearchRows(Text, Image, {TEXT("pbr_material")});
	ASSERT_EQ(Materials.Num(), 1);
	EXPECT_EQ(Utf8(Materials[0]->GetStringField(TEXT("name"))), "Oak Chair");

	// A row without an asset counts for nothing; a score is rounded to four places.
	const TSharedPtr<FJsonObject> Bare = MakeShared<FJsonObject>();
	Bare->SetNumberField(TEXT("score"), 0.9);
	const TArray<TSharedPtr<FJsonObject>> Rounded = FTeskuLibraryService::MergeSearchRows({Bare, ServiceRow(TEXT("Lamp"), TEXT("MESH"), TEXT("l"), 0.123456)}, {}, {});
	ASSERT_EQ(Rounded.Num(), 1);
	EXPECT_NEAR(Rounded[0]->GetNumberField(TEXT("text_score")), 0.1235, 1e-12);
}

TEST(LibrarySearchRows, StrengthsSpreadEachBandAndTheToleranceCutsThem)
{
	const TOptional<double> None;
	const TArray<TSharedPtr<FJsonObject>> Rows = {
		JudgedRow(TEXT("match"), None, 0.5),
		JudgedRow(TEXT("possible"), None, 0.5),
		JudgedRow(TEXT("Possible"), None, 0.44),
		JudgedRow(TEXT("weak"), None, 0.3),
	};
	const TArray<double> Strengths = FTeskuLibraryService::MatchStrengths(Rows);
	ASSERT_EQ(Strengths.Num(), 4);
	// The verdict outweighs the score: 0.5 gives 1.0 as a match but 0.74 as possible. Within
	// possible the lower score of 0.44 drops to 0.5048, which is still above the weak row's 0.49.
	// The capital in "Possible" makes no difference.
	const double Expected[] = {1.0, 0.74, 0.5048, 0.49};
	for (int32 Index = 0; Index < 4; ++Index) { EXPECT_NEAR(Strengths[Index], Expected[Index], 1e-9) << "row " << Index; }

	struct FCase
	{
		double Strength;
		double Tolerance;
		bool bPasses;
	};
	// The cases fit a needed strength of one minus the tolerance: at 0.5, 0.5048 passes and 0.49
	// does not, and at 0 only a full 1.0 passes. Tolerances outside 0 to 1 are tried as well: 2.0
	// lets even a strength of 0 through, and -1.0 still refuses 0.99.
	const FCase Cases[] = {
		{0.5048, 0.5, true}, {0.49, 0.5, false}, {1.0, 0.0, true}, {0.74, 0.0, false}, {0.49, 1.0, true}, {0.0, 2.0, true}, {0.99, -1.0, false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FTeskuLibraryService::PassesTolerance(Case.Strength, Case.Tolerance), Case.bPasses) << Case.Strength << " at " << Case.Tolerance;
	}
}
