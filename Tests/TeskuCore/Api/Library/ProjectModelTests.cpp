// The project record: service groups with their assets in either shape, the cache form, the
// ungrouped pseudo-project, view and collection ids, and the folder name.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Api/TeskuProjectModel.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Http/TeskuHttpClient.h"
#include "LibraryTestSupport.h"
#include "TeskuTestHelpers.h"

namespace
{
	using LibraryTest::AssetIds;
	using LibraryTest::Parse;
}

// Entries without an id of their own borrow their map key, which is how a1 gets an id here, while
// a2 already carries one.
TEST(FTeskuProjectModel, ReadsAServiceGroupWhoseAssetsAreAMap)
{
	const TSharedPtr<FJsonObject> Group = Parse(R"({"group_id": "p1", "name": "Kitchen Set", "thumbnail_url": "https://cdn.example/p1.webp",
		"assets": {"a1": {"name": "Mug"}, "a2": {"id": "a2", "name": "Bowl"}, "bad": 5, "a3": {"asset_id": "", "name": "Empty id"}}})");
	// The clock is read before the parse and again in the last time check, so AssetsAt has to be
	// stamped during the read itself; nothing in the group supplies a time.
	const FDateTime Before = FDateTime::UtcNow();
	const FTeskuProjectModel Project = FTeskuProjectModel::FromJson(Group, true);
	EXPECT_EQ(Utf8(Project.Id), "p1");
	EXPECT_EQ(Utf8(Project.Name), "Kitchen Set");
	EXPECT_EQ(Utf8(Project.ThumbnailUrl), "https://cdn.example/p1.webp");
	EXPECT_TRUE(Project.bAssetsLoaded);
	// Three object entries; the one with an empty id of its own is counted but not kept.
	EXPECT_EQ(Project.AssetCount, 3);
	// Asset a3 drops out because its own empty asset_id wins over its map key, and "bad" was never
	// an object. That leaves two assets kept against a count of 3, so AssetCount must not be used
	// as the length of Assets.
	EXPECT_EQ(AssetIds(Project.Assets), (std::vector<std::string>{"a1", "a2"}));
	EXPECT_GE(Project.AssetsAt, Before);
	EXPECT_LE(Project.AssetsAt, FDateTime::UtcNow());
	// The lookup ignores case. This has to be an ASSERT because the next line dereferences the
	// pointer.
	ASSERT_NE(Project.FindAsset(TEXT("A1")), nullptr);
	EXPECT_EQ(Utf8(Project.FindAsset(TEXT("a1"))->Name), "Mug");
	EXPECT_EQ(Project.FindAsset(TEXT("a9")), nullptr);
	EXPECT_EQ(Utf8(Project.SafeName()), "Kitchen_Set");
	// The map key went into a copy; the service's entry stays as it came.
	EXPECT_FALSE(Group->GetObjectField(TEXT("assets"))->GetObjectField(TEXT("a1"))->HasField(TEXT("id")));

	// Project is const, so a copy is needed to reach the writable lookup. The pointer must lead
	// into the copy's own array: the flag set through "a2" has to show up at index 1.
	FTeskuProjectModel Mutable = Project;
	Mutable.FindAsset(TEXT("a2"))->bFromGraph = true;
	EXPECT_TRUE(Mutable.Assets[1].bFromGraph);
}

// The flag passed to FromJson decides whether assets are stored, not whether they are counted.
TEST(FTeskuProjectModel, CountsAssetsWithOrWithoutReadingThem)
{
	struct FCase
	{
		const char* Json;
		bool bWithAssets;
		const char* Name;
		int32 Count;
		std::vector<std::string> Assets;
		bool bLoaded;
	};
	// With reading on, an absent or unusable "assets" value still gives a loaded project with 0
	// assets. In the first p3 row the 4 is skipped and the entry without an id is counted but
	// dropped, giving count 3 and assets x and y. An empty or absent name falls back to the group
	// id.
	const FCase Cases[] = {
		{R"({"group_id": "p2"})", true, "p2", 0, {}, true},
		{R"({"group_id": "p2"})", false, "p2", 0, {}, false},
		{R"({"group_id": "p3", "name": "", "assets": [{"id": "x"}, 4, {"asset_id": "y"}, {"name": "no id"}]})", true, "p3", 3, {"x", "y"}, true},
		{R"({"group_id": "p3", "assets": [{"id": "x"}, {"asset_id": "y"}]})", false, "p3", 2, {}, false},
		{R"({"group_id": "p4", "assets": "many"})", true, "p4", 0, {}, true},
		{R"({"name": "No id"})", false, "No id", 0, {}, false},
	};
	for (const FCase& Case : Cases)
	{
		const FTeskuProjectModel Project = FTeskuProjectModel::FromJson(Parse(Case.Json), Case.bWithAssets);
		EXPECT_EQ(Utf8(Project.Name), Case.Name) << Case.Json;
		EXPECT_EQ(Project.AssetCount, Case.Count) << Case.Json;
		EXPECT_EQ(AssetIds(Project.Assets), Case.Assets) << Case.Json;
		EXPECT_EQ(Project.bAssetsLoaded, Case.bLoaded) << Case.Json;
		// A default FDateTime marks a project whose assets were not read, so the time must be set
		// exactly when bAssetsLoaded is.
		EXPECT_EQ(Project.AssetsAt != FDateTime(), Case.bLoaded) << Case.Json;
	}
	// A fresh record does not know its count, whereas reading a null group yields a known 0.
	// Callers can tell "not asked yet" from "nothing there".
	EXPECT_EQ(FTeskuProjectModel().AssetCount, FTeskuProjectModel::AssetCountUnknown);
	EXPECT_EQ(FTeskuProjectModel::FromJson(nullptr, true).AssetCount, 0);
}

TEST(FTeskuProjectModel, TakesAssetEntriesFromArraysAndMaps)
{
	// A null pointer, a string and a JSON null all give an empty array, so callers can pass on
	// whatever TryGetField returned without checking it first.
	EXPECT_EQ(FTeskuProjectModel::AssetEntries(nullptr).Num(), 0);
	EXPECT_EQ(FTeskuProjectModel::AssetEntries(MakeShared<FJsonValueString>(TEXT("x"))).Num(), 0);
	EXPECT_EQ(FTeskuProjectModel::AssetEntries(MakeShared<FJsonValueNull>()).Num(), 0);
	const TSharedPtr<FJsonObject> Doc = Parse(R"({"list": [{"id": "a"}, null, "b", {"x": 1}], "map": {"k1": {"asset_id": "own"}, "k2": {"id": ""}, "k3": {"n": 1}, "k4": []}})");
	const TArray<TSharedPtr<FJsonObject>> List = FTeskuProjectModel::AssetEntries(Doc->TryGetField(TEXT("list")));
	// Of the four elements only the two objects survive. The second has no id, and none is made up
	// for it, since an array has no key to borrow.
	ASSERT_EQ(List.Num(), 2);
	EXPECT_FALSE(List[1]->HasField(TEXT("id"))) << "array entries are taken as they are";
	const TArray<TSharedPtr<FJsonObject>> Map = FTeskuProjectModel::AssetEntries(Doc->TryGetField(TEXT("map")));
	// The array under k4 is not an object and is skipped. The checks by index below rely on the
	// entries coming out in the order of the text.
	ASSERT_EQ(Map.Num(), 3);
	EXPECT_EQ(Utf8(Map[0]->GetStringField(TEXT("asset_id"))), "own");
	EXPECT_FALSE(Map[0]->HasField(TEXT("id")));
	EXPECT_EQ(Utf8(Map[1]->GetStringField(TEXT("id"))), "") << "an entry with an id key keeps it, even empty";
	// Only k3 has neither id nor asset_id, so only it receives its map key as the id.
	EXPECT_EQ(Utf8(Map[2]->GetStringField(TEXT("id"))), "k3");
}

TEST(FTeskuProjectModel, SurvivesTheCacheForm)
{
	FTeskuProjectModel Project = FTeskuProjectModel::FromJson(Parse(R"({"group_id": "p1", "name": "Kitchen Set",
		"thumbnail_url": "https://cdn.example/p1.webp", "assets": [{"id": "a1", "name": "Mug"}, {"id": "a2", "name": "Bowl"}]})"), true);
	// Only the second asset is flagged, so a flag that was lost, or applied to both, would show
	// after the round trip.
	Project.Assets[1].bFromGraph = true;
	// The last argument is milliseconds, so 10 becomes ".010" in the text. The cached time has
	// three decimals, and a fixed time of whole milliseconds is what lets the exact comparison
	// after reading back hold.
	Project.AssetsAt = FDateTime(2026, 5, 6, 7, 8, 9, 10);
	const TSharedPtr<FJsonObject> Json = Project.ToJson();
	// The cache form names the id project_id where the service says group_id, so each form needs
	// its own reader.
	EXPECT_EQ(Utf8(Json->GetStringField(TEXT("project_id"))), "p1");
	EXPECT_EQ(Utf8(Json->GetStringField(TEXT("assets_at"))), "2026-05-06T07:08:09.010Z");
	EXPECT_FALSE(Json->HasField(TEXT("thumbnail_url")));

	const FTeskuProjectModel Back = FTeskuProjectModel::FromCache(Json);
	EXPECT_EQ(Utf8(Back.Id), "p1");
	EXPECT_EQ(Utf8(Back.Name), "Kitchen Set");
	EXPECT_EQ(Back.AssetCount, 2);
	EXPECT_TRUE(Back.bAssetsLoaded);
	ASSERT_EQ(Back.Assets.Num(), 2);
	EXPECT_EQ(Utf8(Back.Assets[0].Name), "Mug");
	EXPECT_EQ(Utf8(Back.Assets[1].Name), "Bowl");
	EXPECT_FALSE(Back.Assets[0].bFromGraph);
	EXPECT_TRUE(Back.Assets[1].bFromGraph);
	EXPECT_EQ(Back.AssetsAt, Project.AssetsAt);
	EXPECT_TRUE(Back.ThumbnailUrl.IsEmpty());

	// Unloaded records write no assets and no time; a -1 count stays -1.
	FTeskuProjectModel Unloaded;
	Unloaded.Id = TEXT("p2");
	const TSharedPtr<FJsonObject> Sparse = Unloaded.ToJson();
	EXPECT_FALSE(Sparse->HasField(TEXT("assets")));
	EXPECT_FALSE(Sparse->HasField(TEXT("assets_at")));
	EXPECT_EQ(Sparse->GetNumberField(TEXT("asset_count")), -1.0);
	EXPECT_EQ(FTeskuProjectModel::FromCache(Sparse).AssetCount, -1);
}

// Assets in a cache entry count only when assets_loaded is a real JSON true; otherwise they are
// ignored and just the stored count is taken.
TEST(FTeskuProjectModel, ReadsCacheEntriesOnlyAsFarAsTheyAreLoaded)
{
	struct FCase
	{
		const char* Json;
		const char* Id;
		const char* Name;
		int32 Count;
		std::vector<std::string> Assets;
	};
	// A missing flag and the string "true" both leave the assets unread, with the count at -1 when
	// none is stored. In the loaded row 3.7 is cut to 3 and stays 3 although only a and b have
	// ids. A count of 1e12 is held at the int32 maximum. Without a project_id the whole entry is
	// dropped, name included.
	const FCase Cases[] = {
		{R"({"project_id": "p", "assets_loaded": false, "asset_count": 2, "assets": [{"asset_id": "a"}]})", "p", "p", 2, {}},
		{R"({"project_id": "p", "assets": [{"asset_id": "a"}]})", "p", "p", -1, {}},
		{R"({"project_id": "p", "assets_loaded": "true", "assets": [{"asset_id": "a"}]})", "p", "p", -1, {}},
		{R"({"project_id": "p", "name": "N", "assets_loaded": true, "asset_count": 3.7, "assets": [{"asset_id": "a"}, 5, {"name": "x"}, {"asset_id": "b"}]})",
			"p", "N", 3, {"a", "b"}},
		{R"({"project_id": "p", "asset_count": 1e12})", "p", "p", MAX_int32, {}},
		{R"({"name": "no id", "assets_loaded": true, "assets": [{"asset_id": "a"}]})", "", "", -1, {}},
	};
	for (const FCase& Case : Cases)
	{
		const FTeskuProjectModel Project = FTeskuProjectModel::FromCache(Parse(Case.Json));
		EXPECT_EQ(Utf8(Project.Id), Case.Id) << Case.Json;
		EXPECT_EQ(Utf8(Project.Name), Case.Name) << Case.Json;
		EXPECT_EQ(Project.AssetCount, Case.Count) << Case.Json;
		EXPECT_EQ(AssetIds(Project.Assets), Case.Assets) << Case.Json;
	}
}

TEST(FTeskuProjectModel, MakesTheUngroupedPseudoProject)
{
	FTeskuAssetModel Asset;
	Asset.AssetId = TEXT("u1");
	const FTeskuProjectModel Loaded = FTeskuProjectModel::Ungrouped({Asset}, true);
	EXPECT_EQ(Utf8(Loaded.Id), "__ungrouped__");
	EXPECT_EQ(Utf8(Loaded.Name), "Ungrouped");
	EXPECT_TRUE(Loaded.IsUngrouped());
	EXPECT_EQ(Loaded.AssetCount, 1);
	EXPECT_NE(Loaded.AssetsAt, FDateTime());
	EXPECT_TRUE(Loaded.bAssetsLoaded);
	// A pending record still holds the assets it was given, but the count of -1 and the unset time
	// say that the list may not be complete.
	const FTeskuProjectModel Pending = FTeskuProjectModel::Ungrouped({Asset}, false);
	EXPECT_EQ(Pending.AssetCount, -1);
	EXPECT_EQ(Pending.AssetsAt, FDateTime());
	EXPECT_EQ(Pending.Assets.Num(), 1);
	EXPECT_FALSE(Pending.bAssetsLoaded);
}

TEST(FTeskuProjectModel, TellsViewsCollectionsAndTheUngrouped)
{
	struct FCase
	{
		const char* Id;
		bool bView;
		bool bCollection;
		bool bUngrouped;
		const char* CollectionId;
	};
	// Ids are matched ignoring case, and a collection is told by the prefix including its colon,
	// so "collections" is an ordinary id. The rest after the prefix is returned untouched, slash
	// included, and may be empty. The ungrouped project is neither a view nor a collection.
	const FCase Cases[] = {
		{"__all__", true, false, false, ""},
		{"__RECENT__", true, false, false, ""},
		{"__favourites__", true, false, false, ""},
		{"__ungrouped__", false, false, true, ""},
		{"collection:77", false, true, false, "77"},
		{"COLLECTION:ab/c", false, true, false, "ab/c"},
		{"collection:", false, true, false, ""},
		{"collections", false, false, false, ""},
		{"p1", false, false, false, ""},
	};
	for (const FCase& Case : Cases)
	{
		FTeskuProjectModel Project;
		Project.Id = Case.Id;
		EXPECT_EQ(Project.IsView(), Case.bView) << Case.Id;
		// The static test on a bare id has to agree with the member, as does the collection pair
		// below.
		EXPECT_EQ(FTeskuProjectModel::IsViewId(Project.Id), Case.bView) << Case.Id;
		EXPECT_EQ(Project.IsCollection(), Case.bCollection) << Case.Id;
		EXPECT_EQ(FTeskuProjectModel::IsCollectionId(Project.Id), Case.bCollection) << Case.Id;
		EXPECT_EQ(Project.IsUngrouped(), Case.bUngrouped) << Case.Id;
		EXPECT_EQ(Utf8(Project.CollectionId()), Case.CollectionId) << Case.Id;
	}
	EXPECT_EQ(Utf8(FTeskuProjectModel::AllName()), "All assets");
	EXPECT_EQ(Utf8(FTeskuProjectModel::RecentName()), "Recent");
	EXPECT_EQ(Utf8(FTeskuProjectModel::FavouritesName()), "Favourites");
}

TEST(FTeskuProjectModel, ItsFolderNameNeverLeavesItsFolder)
{
	struct FCase
	{
		const char* Name;
		const char* Id;
		const char* Safe;
	};
	// Names made only of dots become underscores, since "." and ".." would mean the current and
	// the parent folder. In "../../etc" the dots may stay: once both slashes are replaced,
	// ".._.._etc" is a single folder name. An empty name falls back to the id, and letters outside
	// ASCII are kept.
	const FCase Cases[] = {
		{"Kitchen Set", "p1", "Kitchen_Set"},
		{"", "p 2", "p_2"},
		{"..", "p", "__"},
		{".", "p", "_"},
		{"../../etc", "p", ".._.._etc"},
		{"a/b\\c:d*e", "p", "a_b_c_d_e"},
		{"Küche", "p", "Küche"},
	};
	for (const FCase& Case : Cases)
	{
		FTeskuProjectModel Project;
		Project.Id = Case.Id;
		Project.Name = Case.Name;
		const FString Safe = Project.SafeName();
		EXPECT_EQ(Utf8(Safe), Case.Safe) << Case.Name;
		EXPECT_FALSE(Safe.Contains(TEXT("/")) || Safe.Contains(TEXT("\\"))) << Case.Name;
	}
}
