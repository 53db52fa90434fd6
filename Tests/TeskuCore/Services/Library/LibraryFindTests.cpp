/*
 * Drives the library's find against a fake server and checks what is sent, how scored rows come
 * back and what the service remembers afterwards. The tests script assets with text and image
 * scores, start a find, wait for its job, then compare the fake's recorded requests, the job's
 * result and the state kept by Library(). Order matters in them: a find that succeeds replaces the
 * rows and raises the serial, while a failed one leaves both alone. The last test needs no server
 * and covers remembered rows and the cache search.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Commands/CommandTestHelpers.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Paths.h"
#include "LibraryServiceTestSupport.h"
#include "TeskuTestHelpers.h"

class FTeskuLibraryFindTest : public FTeskuLibraryServiceTest
{
protected:
	/** An image file of the given size in the cache folder. */
	FString ImageFile(const TCHAR* Name, size_t Bytes)
	{
		const FString Path = CacheFile(Name);
		std::string Body = FakeLibraryJson::PngBytes();
		// Growing to the larger size pads with 'x' and never shrinks the body. The second resize
		// does the cutting, so a size smaller than the PNG bytes is still met exactly, which the
		// size limit cases depend on.
		Body.resize(std::max(Bytes, Body.size()), 'x');
		Body.resize(Bytes);
		WriteText(Path, Body);
		return Path;
	}

	/** A searchable fake asset with scripted scores. */
	void Scored(const std::string& Id, const std::string& Name, const std::string& Kind, double Text, std::optional<double> Image)
	{
		FFakeLibraryAsset Asset = FakeAsset(Id, true, "p1");
		Asset.Name = Name;
		Asset.Kind = Kind;
		Asset.TextScore = Text;
		// Without a value the asset has no image score at all, which is how the lamps found by
		// words alone are set up.
		Asset.ImageScore = Image;
		Fake.AddAsset(Asset);
	}

	// The order of the rows is kept, so comparing the names checks the ranking too.
	static std::vector<std::string> NamesOf(const TArray<TSharedPtr<FJsonValue>>& Rows)
	{
		std::vector<std::string> Names;
		for (const TSharedPtr<FJsonValue>& Row : Rows) { Names.push_back(Utf8(Row->AsObject()->GetStringField(TEXT("name")))); }
		return Names;
	}
};

TEST_F(FTeskuLibraryFindTest, AFindByWordsAndPictureAsksBothSearchesAndKeepsTheRowsBestFirst)
{
	// Against the thresholds checked below, the first three have image scores of at least 0.7 and
	// text scores of at least 0.4, so they count as close. The crate, with 0.2 and 0.3, reaches
	// neither and is the one weaker result.
	Scored("m", "Oak Chair", "MESH", 0.5, 0.9);
	Scored("p1a", "Oak Table", "MESH", 0.6, 0.72);
	Scored("p2a", "Oak Shelf", "MESH", 0.45, 0.71);
	Scored("w", "Oak Crate", "MESH", 0.2, 0.3);
	const FString Image = ImageFile(TEXT("oak.png"), 2000);
	const int32 Serial = Library().GetFindSerial();

	// The input is untidy on purpose: the query has to be trimmed to "oak", the two spellings of
	// mesh merged into one kind and the kind "sofa" dropped before the request goes out.
	const FTeskuLibraryService::FJobResult Started = Library().FindInLibrary(TEXT("  oak \t "), Image, {TEXT("mesh"), TEXT("MESH"), TEXT("sofa")}, 10, false, true);
	ASSERT_TRUE(Started.HasValue());
	EXPECT_FALSE(Library().IsBusy()) << "a find leaves the library's own key free";
	const TSharedRef<FTeskuJob> Job = Finished(Started);
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);

	const std::vector<FFakeRequest> Texts = Fake.Requests("POST", "/mcp/library/search/text");
	ASSERT_EQ(Texts.size(), 1u);
	// The server is asked for 50 rows although the caller wants 10. The image search asks for 50
	// as well, but its query carries no kinds.
	EXPECT_EQ(Texts[0].Body, "{\"query\":\"oak\",\"limit\":50,\"kinds\":[\"mesh\"]}");
	const std::vector<FFakeRequest> Images = Fake.Requests("POST", "/mcp/library/search/image");
	ASSERT_EQ(Images.size(), 1u);
	EXPECT_EQ(Images[0].QueryParam("limit"), "50");
	EXPECT_EQ(Images[0].Query.find("kinds"), std::string::npos);
	EXPECT_NE(Images[0].Body.find(ReadText(Image)), std::string::npos) << "the whole picture is sent";

	const TSharedPtr<FJsonObject> Result = Job->GetResult();
	EXPECT_EQ(NamesOf(Result->GetArrayField(TEXT("results"))), (std::vector<std::string>{"Oak Chair", "Oak Table", "Oak Shelf", "Oak Crate"}));
	EXPECT_EQ(Result->GetNumberField(TEXT("close")), 3);
	EXPECT_EQ(Result->GetNumberField(TEXT("count")), 4);
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("query"))), "oak");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("image"))), Utf8(Image));
	const TSharedPtr<FJsonObject> Thresholds = Result->GetObjectField(TEXT("thresholds"));
	EXPECT_EQ(Condensed(Thresholds), "{\"match_image\":0.78,\"possible_image\":0.7,\"text_agrees\":0.4,\"text_only\":0.43,\"image_only\":0.88}");
	// Starts above the strengths expected here, so the first row passes. The comparison is strict,
	// so two rows of equal strength would fail as well as a wrong order.
	double Previous = 2.0;
	for (const TSharedPtr<FJsonValue>& Row : Result->GetArrayField(TEXT("results")))
	{
		const double Strength = Row->AsObject()->GetNumberField(TEXT("match_strength"));
		EXPECT_LT(Strength, Previous);
		Previous = Strength;
	}
	EXPECT_EQ(Utf8(Job->GetMessage()), "Found 3 close matches and 1 weaker result.");

	EXPECT_EQ(Library().GetFindSerial(), Serial + 1);
	EXPECT_EQ(Library().GetFindResults().Num(), 4);
	EXPECT_EQ(Utf8(Library().GetFindQuery()), "oak");
	EXPECT_TRUE(Library().IsFindWholeLibrary());

	// Clearing empties the rows and raises the serial once more, so anyone comparing serials
	// notices it. The whole-library choice is still set afterwards.
	Library().ClearFind();
	EXPECT_EQ(Library().GetFindResults().Num(), 0);
	EXPECT_EQ(Library().GetFindSerial(), Serial + 2);
	EXPECT_TRUE(Library().IsFindWholeLibrary());
}

TEST_F(FTeskuLibraryFindTest, WhatCannotBeSearchedIsRefusedBeforeAnyJob)
{
	const FString Gif = ImageFile(TEXT("oak.gif"), 100);
	// One byte over the limit is refused in the table below, while a file of exactly the limit
	// passes, so the limit itself is allowed.
	const FString Large = ImageFile(TEXT("big.jpg"), (size_t)FTeskuLibraryService::FindImageMaxBytes + 1);
	const FString Fits = ImageFile(TEXT("fits.jpeg"), (size_t)FTeskuLibraryService::FindImageMaxBytes);
	const FString NoExtension = ImageFile(TEXT("oak"), 100);
	struct FCase
	{
		FString Query;
		FString Image;
		const char* Code;
		std::string Message;
	};
	// Each case breaks one rule: the .gif and the file without an extension do exist, the missing
	// file has an accepted extension, and the large one is a .jpg. The first query is nothing but
	// whitespace, which counts as no words.
	const FCase Cases[] = {
		{TEXT(" \t "), FString(), "nothing_to_search", "Describe the object, pick an image of it, or both."},
		{FString(), CacheFile(TEXT("missing.png")), "invalid_image", "No such file: " + Utf8(CacheFile(TEXT("missing.png")))},
		{TEXT("oak"), Gif, "invalid_image", "Unsupported image format: .gif. Use a .png, .jpg or .webp file."},
		{TEXT("oak"), NoExtension, "invalid_image", "Unsupported image format: <none>. Use a .png, .jpg or .webp file."},
		{TEXT("oak"), Large, "invalid_image", "Images must be 5 MB or smaller."},
	};
	for (const FCase& Case : Cases)
	{
		const FTeskuLibraryService::FJobResult Refused = Library().FindInLibrary(Case.Query, Case.Image, {}, 10, false, false);
		ASSERT_TRUE(Refused.HasError()) << Case.Message;
		EXPECT_EQ(Utf8(Refused.GetError().Code), Case.Code);
		EXPECT_EQ(Utf8(Refused.GetError().Message), Case.Message);
	}
	// The .jpeg spelling is accepted too, though the refusal message lists only .jpg.
	EXPECT_TRUE(FTeskuLibraryService::CheckFindImage(Fits).HasValue());
	// An empty path means that no picture was chosen, which is valid for a find by words.
	EXPECT_TRUE(FTeskuLibraryService::CheckFindImage(FString()).HasValue());
	EXPECT_EQ(Fake.Requests("POST", "/mcp/library/search/text").size(), 0u);
}

TEST_F(FTeskuLibraryFindTest, AFailedSearchKeepsTheLastFindAndLimitsAreHeldToOneToTwenty)
{
	// There are 25 lamps, more than the highest limit, so a count of 20 must come from the limit
	// and not from running out of assets.
	for (int32 Index = 0; Index < 25; ++Index) { Scored("a" + std::to_string(Index), "Lamp " + std::to_string(Index), "MESH", 0.5, std::nullopt); }
	// A limit of 0 is raised to 1 here, and the 50 further down is lowered to 20.
	const TSharedRef<FTeskuJob> Lowest = Finished(Library().FindInLibrary(TEXT("lamp"), FString(), {}, 0, false, false));
	EXPECT_EQ(Lowest->GetResult()->GetNumberField(TEXT("count")), 1);
	EXPECT_TRUE(Lowest->GetResult()->HasTypedField<EJson::Null>(TEXT("kinds")));
	EXPECT_TRUE(Lowest->GetResult()->HasTypedField<EJson::Null>(TEXT("image")));
	const TSharedRef<FTeskuJob> Highest = Finished(Library().FindInLibrary(TEXT("lamp"), FString(), {}, 50, false, false));
	EXPECT_EQ(Highest->GetResult()->GetNumberField(TEXT("count")), 20);
	// The text score of 0.5 is over the text_only threshold of 0.43, yet the verdict stays at
	// "possible".
	const TSharedPtr<FJsonObject> Row = Highest->GetResult()->GetArrayField(TEXT("results"))[0]->AsObject();
	EXPECT_EQ(Utf8(Row->GetStringField(TEXT("verdict"))), "possible") << "words alone never make a match";
	EXPECT_GE(Row->GetNumberField(TEXT("match_strength")), 0.5);
	// Taken after both finds that worked, so the failed one below must leave exactly this value.
	const int32 Serial = Library().GetFindSerial();

	Fake.SetSearchStatus(400);
	const TSharedRef<FTeskuJob> Failed = Finished(Library().FindInLibrary(TEXT("lamp"), FString(), {}, 5, false, false));
	EXPECT_EQ(Failed->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Utf8(Failed->GetError().Code), "search_failed");
	// Finding the text at position 0 means the message starts with it; what follows is left open.
	EXPECT_EQ(Utf8(Failed->GetError().Message).rfind("Library search failed: ", 0), 0u) << Utf8(Failed->GetError().Message);
	EXPECT_EQ(Library().GetFindResults().Num(), 20) << "the last find stays";
	EXPECT_EQ(Library().GetFindSerial(), Serial);
}

TEST_F(FTeskuLibraryFindTest, RememberedRowsKeepTheNewestHundredAndTheLocalSearchAnswersFromTheCache)
{
	TArray<TSharedPtr<FJsonObject>> Rows;
	for (int32 Index = 0; Index < 150; ++Index)
	{
		const TSharedPtr<FJsonObject> Row = MakeShared<FJsonObject>();
		Row->SetNumberField(TEXT("n"), Index);
		Rows.Add(Row);
	}
	// A null row among the real ones must do no harm.
	Rows.Insert(TSharedPtr<FJsonObject>(), 3);
	Library().RememberSearchRows(Rows);
	const TArray<TSharedPtr<FJsonObject>>& Kept = Library().GetRememberedRows();
	ASSERT_EQ(Kept.Num(), 100);
	// Newest first: of the rows 0 to 149 the last hundred stay, so index 0 holds 149 and index 99
	// holds 149 - 99 = 50.
	EXPECT_EQ(Kept[0]->GetNumberField(TEXT("n")), 149);
	EXPECT_EQ(Kept[99]->GetNumberField(TEXT("n")), 50);

	FTeskuAssetModel Mug = AssetRecord(TEXT("mug"), TEXT("Blue Mug"), true);
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {Mug, AssetRecord(TEXT("cup"), TEXT("Blue Cup"))})});
	// The folder is "MUG" while the id is "mug". The mug still counts as downloaded, so the case
	// of the folder name does not matter. The cup has no file and reports false.
	WriteText(FPaths::Combine(DownloadsDir, TEXT("Projects"), TEXT("Kitchen"), TEXT("MUG"), TEXT("model.usdz")), "usdz");
	const TSharedPtr<FJsonObject> Answer = Library().SearchLocal(TEXT("BLUE"));
	EXPECT_EQ(Condensed(Answer),
		"{\"query\":\"BLUE\",\"matches\":[{\"asset_id\":\"mug\",\"name\":\"Blue Mug\",\"project_id\":\"p1\",\"minted\":true,\"downloaded\":true},"
		"{\"asset_id\":\"cup\",\"name\":\"Blue Cup\",\"project_id\":\"p1\",\"minted\":false,\"downloaded\":false}]}");
}
