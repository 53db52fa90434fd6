/*
 * Pins down the JSON snapshot that the library service's State call returns: its empty form, the
 * project and collection entries, the limit on long lists and the fields of each asset. The tests
 * write the cache file and add selections, kinds, transfers or import hooks where they need them,
 * then open a project or view and read the snapshot. Objects compared as condensed text also fix
 * the field order, while single-field checks leave it free. A snapshot doesn't follow later
 * changes, so State is called again after the open project or a hook changes.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Commands/CommandTestHelpers.h"
#include "Dom/JsonObject.h"
#include "LibraryServiceTestSupport.h"
#include "Misc/Paths.h"
#include "TeskuTestHelpers.h"

namespace
{
	TArray<FTeskuAssetModel> Many(int32 Count)
	{
		TArray<FTeskuAssetModel> Assets;
		// The zero padding makes text order equal to index order: 250 assets run from m000 to
		// m249. Their names are their ids.
		for (int32 Index = 0; Index < Count; ++Index) { Assets.Add(AssetRecord(FString::Printf(TEXT("m%03d"), Index))); }
		return Assets;
	}

	// Finds the first entry with the id, ignoring case, and gives null when there is none. Callers
	// that dereference the result directly rely on the entry being there.
	TSharedPtr<FJsonObject> EntryOf(const TSharedPtr<FJsonObject>& State, const TCHAR* Array, const TCHAR* Id)
	{
		for (const TSharedPtr<FJsonValue>& Value : State->GetArrayField(Array))
		{
			if (Value->AsObject()->GetStringField(TEXT("id")) == Id) { return Value->AsObject(); }
		}
		return nullptr;
	}
}

using FTeskuLibraryStateTest = FTeskuLibraryServiceTest;

TEST_F(FTeskuLibraryStateTest, AnEmptyServiceAnswersItsEmptyState)
{
	// The three views are listed even when no project is cached, each with a count of 0. A time or
	// project that isn't known is null, not left out, so adding, removing or moving a field
	// changes this text.
	EXPECT_EQ(Condensed(Library().State()),
		"{\"synced_at\":null,\"open_project\":null,\"active_project_id\":null,\"open_project_name\":\"\",\"projects\":[],"
		"\"views\":[{\"id\":\"__all__\",\"name\":\"All assets\",\"asset_count\":0},{\"id\":\"__recent__\",\"name\":\"Recent\",\"asset_count\":0},"
		"{\"id\":\"__favourites__\",\"name\":\"Favourites\",\"asset_count\":0}],"
		"\"all_listing\":{\"read\":false,\"complete\":false,\"assets\":0,\"full_read_at\":null,\"reading\":false},\"activity\":\"\",\"assets\":[],"
		"\"assets_total\":0,\"assets_truncated\":false,\"selected_count\":0,\"busy\":false,\"status\":\"\","
		"\"find\":{\"query\":\"\",\"image\":null,\"results\":0,\"close\":0}}");
}

TEST_F(FTeskuLibraryStateTest, ProjectsAndCollectionsAreListedWithTheirCounts)
{
	FTeskuProjectModel Unknown = ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {AssetRecord(TEXT("a1"))});
	// The count stays null although one asset is loaded: an unknown count is not filled in from
	// the length of the list.
	Unknown.AssetCount = -1;
	// The capital prefix shows that a collection is recognised whatever the case. Its
	// collection_id is the part after the colon, "c1".
	FTeskuProjectModel Collection = ProjectRecord(TEXT("COLLECTION:c1"), TEXT("Picks"), {});
	// Thumbnails are found by project id. One byte will do, because the entry carries the file's
	// path and not its picture.
	WriteText(CacheFile(TEXT("thumbnails/p1.webp")), "w");
	// Downloads are found under the project's name, "Kitchen", and not under its id "p1".
	WriteText(FPaths::Combine(DownloadsDir, TEXT("Projects"), TEXT("Kitchen"), TEXT("a1"), TEXT("model.usdz")), "z");
	WriteCache({Unknown, Collection});
	const TSharedPtr<FJsonObject> State = Library().State();
	const TSharedPtr<FJsonObject> Project = EntryOf(State, TEXT("projects"), TEXT("p1"));
	ASSERT_TRUE(Project.IsValid());
	EXPECT_EQ(Condensed(Project), "{\"id\":\"p1\",\"project_id\":\"p1\",\"name\":\"Kitchen\",\"asset_count\":null,\"assets_loaded\":true,\"is_collection\":false,"
								  "\"kind\":\"project\",\"thumbnail\":\"" + Utf8(CacheFile(TEXT("thumbnails/p1.webp"))) + "\",\"has_downloads\":true}");
	const TSharedPtr<FJsonObject> Picks = EntryOf(State, TEXT("projects"), TEXT("collection:c1"));
	ASSERT_TRUE(Picks.IsValid());
	EXPECT_TRUE(Picks->GetBoolField(TEXT("is_collection")));
	EXPECT_EQ(Utf8(Picks->GetStringField(TEXT("kind"))), "collection");
	EXPECT_EQ(Utf8(Picks->GetStringField(TEXT("collection_id"))), "c1");
	// A known count of 0 stays a number, unlike the -1 above, which becomes null.
	EXPECT_EQ(Picks->GetNumberField(TEXT("asset_count")), 0.0);
	EXPECT_EQ(Utf8(Picks->GetStringField(TEXT("thumbnail"))), "");
}

TEST_F(FTeskuLibraryStateTest, AViewListsTwoHundredAssetsAndAProjectAllOfThem)
{
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("Big"), Many(250))});
	// m240 lies beyond the first 200 assets and "other" is not cached at all, so the selected
	// count is 2 in both cases.
	FTeskuLibraryServiceTesting::Selection().Append({TEXT("m001"), TEXT("m240"), TEXT("other")});
	const struct
	{
		const TCHAR* Open;
		int32 Listed;
		bool bTruncated;
	} Cases[] = {{TEXT("__all__"), 200, true}, {TEXT("p1"), 250, false}};
	for (const auto& Case : Cases)
	{
		// The cache and the selection carry over between the cases; only the open id differs. With
		// 250 assets the view lists 200 and reports truncation, while the project lists all 250.
		Library().SetOpenProjectId(Case.Open);
		const TSharedPtr<FJsonObject> State = Library().State();
		EXPECT_EQ(State->GetArrayField(TEXT("assets")).Num(), Case.Listed) << Utf8(Case.Open);
		EXPECT_EQ(State->GetNumberField(TEXT("assets_total")), 250.0);
		EXPECT_EQ(State->GetBoolField(TEXT("assets_truncated")), Case.bTruncated);
		EXPECT_EQ(State->GetNumberField(TEXT("selected_count")), 2.0) << "counted over every asset, listed or not";
		EXPECT_EQ(Utf8(State->GetStringField(TEXT("open_project_name"))), FString(Case.Open) == TEXT("p1") ? "Big" : "All assets");
	}
}

TEST_F(FTeskuLibraryStateTest, AssetEntriesCarryTheirKindTransferAndImport)
{
	FTeskuAssetModel Minted = AssetRecord(TEXT("minted"), TEXT("Minted"), true);
	Minted.CreatedAt = FDateTime(2025, 2, 3, 4, 5, 6);
	// This record names "shared-lib" as its library asset. The last record has that id and no
	// library id of its own, yet it reports "shared-lib" because another asset refers to it;
	// "plain", which nothing refers to, reports null.
	FTeskuAssetModel Library_ = AssetRecord(TEXT("lib"), TEXT("Carrier"));
	Library_.LibraryAssetId = TEXT("shared-lib");
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {Minted, AssetRecord(TEXT("plain")), AssetRecord(TEXT("material")), Library_, AssetRecord(TEXT("shared-lib"))})});
	Library().NoteKinds({{TEXT("material"), true}});
	Library().SetOpenProjectId(TEXT("p1"));
	// A fraction of -1 and no message leave only the state in the entry, while the failed transfer
	// below shows all three fields.
	FTeskuLibraryServiceTesting::SetTransfer(TEXT("plain"), ETeskuTransferState::Queued, -1.0f, FString());
	FTeskuLibraryServiceTesting::SetTransfer(TEXT("minted"), ETeskuTransferState::Failed, 0.5f, TEXT("broken"));
	int32 PerAsset = 0;
	// The counter is captured by reference and must outlive both State calls. An asset for which
	// the hook gives no path is reported as not imported.
	Library().FindImportedAssetHook = [&PerAsset](const FString& AssetId)
	{
		++PerAsset;
		return AssetId == TEXT("plain") ? FString(TEXT("/Game/Plain.Plain")) : FString();
	};

	TSharedPtr<FJsonObject> State = Library().State();
	EXPECT_EQ(PerAsset, 5) << "without the map, each asset is asked";
	const TSharedPtr<FJsonObject> First = EntryOf(State, TEXT("assets"), TEXT("minted"));
	EXPECT_EQ(Utf8(First->GetStringField(TEXT("kind"))), "model") << "a minted asset of no known kind is a model";
	// The date is written in ISO form with milliseconds and a Z. A record whose date was never
	// set, such as "plain", gives null.
	EXPECT_EQ(Utf8(First->GetStringField(TEXT("created_at"))), "2025-02-03T04:05:06.000Z");
	EXPECT_EQ(Utf8(First->GetStringField(TEXT("mint_state"))), "minted");
	EXPECT_EQ(Condensed(First->GetObjectField(TEXT("transfer"))), "{\"state\":\"failed\",\"fraction\":0.5,\"message\":\"broken\"}");
	// The field is present and holds JSON null. A transfer is different: its field is missing
	// altogether when the asset has none, as "material" shows.
	EXPECT_TRUE(First->TryGetField(TEXT("imported_as"))->IsNull());
	const TSharedPtr<FJsonObject> Plain = EntryOf(State, TEXT("assets"), TEXT("plain"));
	EXPECT_TRUE(Plain->TryGetField(TEXT("kind"))->IsNull());
	EXPECT_TRUE(Plain->TryGetField(TEXT("library_asset_id"))->IsNull());
	EXPECT_TRUE(Plain->TryGetField(TEXT("created_at"))->IsNull());
	EXPECT_EQ(Condensed(Plain->GetObjectField(TEXT("transfer"))), "{\"state\":\"queued\"}");
	EXPECT_EQ(Utf8(Plain->GetStringField(TEXT("imported_as"))), "/Game/Plain.Plain");
	EXPECT_EQ(Utf8(Plain->GetStringField(TEXT("project_id"))), "p1");
	EXPECT_EQ(Utf8(EntryOf(State, TEXT("assets"), TEXT("material"))->GetStringField(TEXT("kind"))), "material");
	EXPECT_FALSE(EntryOf(State, TEXT("assets"), TEXT("material"))->HasField(TEXT("transfer")));
	EXPECT_EQ(Utf8(EntryOf(State, TEXT("assets"), TEXT("shared-lib"))->GetStringField(TEXT("library_asset_id"))), "shared-lib");

	// The per-asset hook stays set, so this also checks which of the two is preferred. The map is
	// the full answer: "plain" is missing from it and becomes null, though the other hook would
	// have given a path.
	Library().FindImportedAssetsHook = []() { return TMap<FString, FString>{{TEXT("minted"), TEXT("/Game/Minted.Minted")}}; };
	PerAsset = 0;
	State = Library().State();
	EXPECT_EQ(PerAsset, 0) << "with the map the per-asset hook is never called";
	EXPECT_EQ(Utf8(EntryOf(State, TEXT("assets"), TEXT("minted"))->GetStringField(TEXT("imported_as"))), "/Game/Minted.Minted");
	EXPECT_TRUE(EntryOf(State, TEXT("assets"), TEXT("plain"))->TryGetField(TEXT("imported_as"))->IsNull());
}
