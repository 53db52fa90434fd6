/*
 * Checks the small list files in the cache folder: recent uses, favourites and the listing of all
 * assets. The first tests work on the list types in memory, the next ones load and save real
 * files, and the later ones go through Library() and read the files back to see what it saved. The
 * rules in common are that ids match without regard to case, the newest entry comes first, bad
 * content gives an empty list instead of an error, and saving goes through a part file that is
 * then moved into place.
 */
#include "CoreMinimal.h"

#include <functional>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include "HAL/FileManager.h"
#include "LibraryServiceTestSupport.h"
#include "Misc/Paths.h"
#include "Storage/TeskuAllListing.h"
#include "Storage/TeskuFavouriteList.h"
#include "Storage/TeskuRecentList.h"
#include "TeskuTestHelpers.h"

namespace
{
	// The time of use stays unset unless a test fills it in.
	FTeskuRecentEntry Entry(const FString& Id, const FString& Name = FString(), const FString& Project = FString())
	{
		FTeskuRecentEntry Made;
		Made.AssetId = Id;
		Made.Name = Name;
		Made.ProjectId = Project;
		return Made;
	}

	std::vector<std::string> IdsOfEntries(const TArray<FTeskuRecentEntry>& Entries)
	{
		std::vector<std::string> Ids;
		for (const FTeskuRecentEntry& Made : Entries) { Ids.push_back(Utf8(Made.AssetId)); }
		return Ids;
	}

	const FDateTime Epoch(1970, 1, 1);
}

using FTeskuLibraryListFilesTest = FTeskuLibraryServiceTest;

// Each case pushes onto a fresh list and compares the ids from newest to oldest.
TEST(LibraryListFiles, PushesKeepTheNewestEntriesEachIdOnce)
{
	const struct
	{
		const char* Name;
		std::function<void(FTeskuRecentList&)> Pushes;
		std::vector<std::string> Expected;
	} Cases[] = {
		{"30 pushes keep the newest 24",
			[](FTeskuRecentList& List)
			{
				// The ids are padded to two digits. After 30 pushes a29 is in front, and the 24
				// kept end at a06 because 29 - 23 = 6.
				for (int32 Index = 0; Index < 30; ++Index) { List.Push(Entry(FString::Printf(TEXT("a%02d"), Index))); }
			},
			{"a29", "a28", "a27", "a26", "a25", "a24", "a23", "a22", "a21", "a20", "a19", "a18", "a17", "a16", "a15", "a14", "a13", "a12", "a11", "a10",
				"a09", "a08", "a07", "a06"}},
		{"a known id moves to the front once",
			[](FTeskuRecentList& List)
			{
				List.Push(Entry(TEXT("a")));
				List.Push(Entry(TEXT("b")));
				// The third push finds a already listed and moves it ahead of b instead of adding
				// it twice.
				List.Push(Entry(TEXT("a")));
			},
			{"a", "b"}},
		{"a case variant replaces its entry",
			[](FTeskuRecentList& List)
			{
				List.Push(Entry(TEXT("abc"), TEXT("old")));
				List.Push(Entry(TEXT("x")));
				// The newer spelling wins: ABC replaces abc and goes to the front.
				List.Push(Entry(TEXT("ABC"), TEXT("new")));
			},
			{"ABC", "x"}},
		{"an entry without an id changes nothing",
			[](FTeskuRecentList& List)
			{
				List.Push(Entry(TEXT("a")));
				List.Push(Entry(FString()));
			},
			{"a"}},
	};
	for (const auto& Case : Cases)
	{
		FTeskuRecentList List;
		Case.Pushes(List);
		EXPECT_EQ(IdsOfEntries(List.Entries), Case.Expected) << Case.Name;
	}
}

// Set returns whether the list changed. The library relies on that answer to skip the write when a
// star is already there.
TEST(LibraryListFiles, StarringAndUnstarringChangeTheListOnce)
{
	FTeskuFavouriteList List;
	EXPECT_TRUE(List.Set(Entry(TEXT("a")), true));
	EXPECT_FALSE(List.Set(Entry(TEXT("A")), true)) << "a second star changes nothing";
	EXPECT_TRUE(List.Set(Entry(TEXT("b")), true));
	EXPECT_EQ(IdsOfEntries(List.Entries), (std::vector<std::string>{"b", "a"})) << "the newest star first";
	EXPECT_FALSE(List.Set(Entry(TEXT("c")), false)) << "unstarring what is not starred changes nothing";
	// Removing also ignores case, so "B" takes out the entry saved as "b".
	EXPECT_TRUE(List.Set(Entry(TEXT("B")), false));
	EXPECT_FALSE(List.Contains(TEXT("b")));
	EXPECT_TRUE(List.Contains(TEXT("A")));
	// An entry without an id cannot be starred, just as it cannot be pushed as recent.
	EXPECT_FALSE(List.Set(Entry(FString()), true));
}

// Each case writes one text and loads it. Loading has to put up with damaged or older content,
// because these files outlive the session that wrote them.
TEST_F(FTeskuLibraryListFilesTest, ListFilesLoadWhatTheyCanUse)
{
	const struct
	{
		const char* Name;
		const TCHAR* File;
		std::string Text;
		// Gets the path and does its own loading, since the cases use different list types and
		// some also save the file again.
		std::function<void(const FString& Path)> Check;
	} Cases[] = {
		{"a missing recent file is an empty list", TEXT("none.json"), "", [](const FString& Path) { EXPECT_EQ(FTeskuRecentList::Load(Path).Entries.Num(), 0); }},
		{"a recent file holding an object is an empty list", TEXT("recent.json"), "{\"asset_id\":\"a\"}",
			[](const FString& Path)
			{
				bool bUnreadable = false;
				EXPECT_EQ(FTeskuRecentList::Load(Path, &bUnreadable).Entries.Num(), 0);
				// The list is just as empty as for a missing file, but the flag tells the two
				// apart, so content that could not be read can be treated differently from no
				// content.
				EXPECT_TRUE(bUnreadable);
			}},
		{"elements without an asset id are skipped", TEXT("recent.json"), "[{\"name\":\"x\"},1,{\"asset_id\":\"\"},{\"asset_id\":\"b\",\"name\":\"B\"}]",
			[](const FString& Path)
			{
				const FTeskuRecentList List = FTeskuRecentList::Load(Path);
				// Of the four elements only the last counts: the others have no id, are no object
				// or have an empty id.
				ASSERT_EQ(List.Entries.Num(), 1);
				EXPECT_EQ(Utf8(List.Entries[0].AssetId), "b");
				EXPECT_EQ(Utf8(List.Entries[0].Name), "B");
				EXPECT_EQ(Utf8(List.Entries[0].ProjectId), "");
			}},
		{"used_at with a half second reads as 500 ms", TEXT("recent.json"), "[{\"asset_id\":\"a\",\"used_at\":1700000000.5}]",
			[](const FString& Path)
			{
				const FTeskuRecentList List = FTeskuRecentList::Load(Path);
				ASSERT_EQ(List.Entries.Num(), 1);
				EXPECT_EQ(List.Entries[0].UsedAt, FDateTime::FromUnixTimestamp(1700000000) + FTimespan::FromMilliseconds(500));
				ASSERT_TRUE(List.Save(Path));
				// The fraction survives a load and a save: .5 is read as 500 ms and written as .5
				// again.
				EXPECT_NE(ReadText(Path).find("\"used_at\":1700000000.5}"), std::string::npos) << ReadText(Path);
			}},
		{"used_at of 0 or below is unset and written as 0", TEXT("recent.json"), "[{\"asset_id\":\"a\",\"used_at\":0},{\"asset_id\":\"b\",\"used_at\":-4},{\"asset_id\":\"c\",\"used_at\":\"x\"}]",
			[](const FString& Path)
			{
				const FTeskuRecentList List = FTeskuRecentList::Load(Path);
				ASSERT_EQ(List.Entries.Num(), 3);
				// Unset is the default FDateTime and not the start of 1970, so a stored 0 does not
				// turn into a real date. Text in place of a number is treated in the same way.
				for (const FTeskuRecentEntry& Made : List.Entries) { EXPECT_EQ(Made.UsedAt, FDateTime()); }
				ASSERT_TRUE(List.Save(Path));
				EXPECT_EQ(ReadText(Path),
					"[{\"asset_id\":\"a\",\"name\":\"\",\"project_id\":\"\",\"used_at\":0},{\"asset_id\":\"b\",\"name\":\"\",\"project_id\":\"\",\"used_at\":0},"
					"{\"asset_id\":\"c\",\"name\":\"\",\"project_id\":\"\",\"used_at\":0}]");
			}},
		{"a listing of version 2 is the empty listing", TEXT("all_assets.json"),
			"{\"version\":2,\"listing\":{\"project_id\":\"__all__\",\"assets_loaded\":true,\"assets\":[{\"asset_id\":\"a\"}]},\"complete\":true}",
			[](const FString& Path)
			{
				const FTeskuAllListing Listing = FTeskuAllListing::Load(Path);
				// Everything but the version is in order here, so the version alone is the reason
				// for refusing it.
				EXPECT_FALSE(Listing.bRead);
				EXPECT_EQ(Listing.Assets.Num(), 0);
			}},
		{"a listing without a project id is the empty listing", TEXT("all_assets.json"), "{\"version\":3,\"listing\":{\"assets_loaded\":true}}",
			[](const FString& Path) { EXPECT_FALSE(FTeskuAllListing::Load(Path).bRead); }},
		{"a listing without complete is complete and without read_at takes full_read_at", TEXT("all_assets.json"),
			"{\"version\":3,\"listing\":{\"project_id\":\"__all__\",\"assets_loaded\":true,\"assets\":[{\"asset_id\":\"a\"},{\"asset_id\":\"b\"}]},"
			"\"full_read_at\":1700000000.25,\"cursors\":[[\"c1\",\"a\"],[\"c2\"],5,[\"c3\",\"b\"]],\"next_cursor\":null}",
			[](const FString& Path)
			{
				const FTeskuAllListing Listing = FTeskuAllListing::Load(Path);
				EXPECT_TRUE(Listing.bRead);
				EXPECT_TRUE(Listing.bComplete);
				EXPECT_EQ(IdsOf(Listing.Assets), (std::vector<std::string>{"a", "b"}));
				EXPECT_EQ(Listing.FullReadAt, FDateTime::FromUnixTimestamp(1700000000) + FTimespan::FromMilliseconds(250));
				// The file has only full_read_at, so the time of the last read is taken from it.
				EXPECT_EQ(Listing.ReadAt, Listing.FullReadAt);
				ASSERT_EQ(Listing.Cursors.Num(), 2) << "pairs of two strings only";
				// Of the four elements ["c2"] is too short and 5 is no pair, so c1 and c3 remain
				// and c3 moves up to index 1.
				EXPECT_EQ(Utf8(Listing.Cursors[1].Key), "c3");
				EXPECT_EQ(Utf8(Listing.Cursors[1].Value), "b");
				EXPECT_EQ(Utf8(Listing.NextCursor), "");
			}},
		{"text that is no JSON is the empty listing", TEXT("all_assets.json"), "{\"version\":3,", [](const FString& Path) { EXPECT_FALSE(FTeskuAllListing::Load(Path).bRead); }},
	};
	for (const auto& Case : Cases)
	{
		// Puts the case's name into the message of any check that fails inside its function.
		SCOPED_TRACE(Case.Name);
		const FString Path = CacheFile(Case.File);
		// Cases share file names, so what the case before left behind has to go first, or the
		// missing-file case could find something.
		IFileManager::Get().Delete(*Path, false, true, true);
		if (!Case.Text.empty()) { WriteText(Path, Case.Text); }
		Case.Check(Path);
	}
}

// Compares whole files as text, which fixes the key order, the lack of spaces and the absence of
// leading bytes. Each file is then loaded again to show that nothing is lost on the way.
TEST_F(FTeskuLibraryListFilesTest, ListFilesAreWrittenCompactInKeyOrderWithoutAByteOrderMark)
{
	FTeskuAllListing Listing;
	Listing.bComplete = false;
	// The 125 ms show up as .125 in the file, and the unset full_read_at as 0.
	Listing.ReadAt = FDateTime::FromUnixTimestamp(1700000001) + FTimespan::FromMilliseconds(125);
	Listing.Cursors.Emplace(TEXT("c1"), TEXT("a"));
	const FString ListingPath = CacheFile(TEXT("all_assets.json"));
	ASSERT_TRUE(Listing.Save(ListingPath));
	EXPECT_EQ(ReadText(ListingPath),
		"{\"version\":3,\"listing\":{\"project_id\":\"__all__\",\"name\":\"All assets\",\"assets_loaded\":true,\"asset_count\":0,\"assets\":[]},"
		"\"complete\":false,\"full_read_at\":0,\"read_at\":1700000001.125,\"cursors\":[[\"c1\",\"a\"]],\"next_cursor\":null}");
	const FTeskuAllListing Back = FTeskuAllListing::Load(ListingPath);
	EXPECT_TRUE(Back.bRead);
	EXPECT_FALSE(Back.bComplete);
	EXPECT_EQ(Back.ReadAt, Listing.ReadAt);
	EXPECT_EQ(Utf8(Back.NextCursor), "") << "an empty cursor is saved as null and read back empty";

	// Now with an asset and a next cursor, to cover the two values that were empty in the first
	// save.
	Listing.NextCursor = TEXT("c2");
	Listing.Assets.Add(AssetRecord(TEXT("a"), TEXT("Mug")));
	ASSERT_TRUE(Listing.Save(ListingPath));
	const FTeskuAllListing Kept = FTeskuAllListing::Load(ListingPath);
	EXPECT_EQ(IdsOf(Kept.Assets), (std::vector<std::string>{"a"}));
	EXPECT_EQ(Utf8(Kept.Assets[0].Name), "Mug");
	EXPECT_EQ(Utf8(Kept.NextCursor), "c2");

	FTeskuFavouriteList Favourites;
	// The quotes in the name have to be escaped in the file and come back plain.
	FTeskuRecentEntry Starred = Entry(TEXT("a"), TEXT("Mug \"blue\""), TEXT("p1"));
	Starred.UsedAt = FDateTime::FromUnixTimestamp(1700000000);
	Favourites.Set(Starred, true);
	const FString FavouritesPath = CacheFile(TEXT("favourites.json"));
	ASSERT_TRUE(Favourites.Save(FavouritesPath));
	// A time on a whole second is written without a fraction.
	EXPECT_EQ(ReadText(FavouritesPath), "[{\"asset_id\":\"a\",\"name\":\"Mug \\\"blue\\\"\",\"project_id\":\"p1\",\"used_at\":1700000000}]");
	const FTeskuFavouriteList Loaded = FTeskuFavouriteList::Load(FavouritesPath);
	ASSERT_EQ(Loaded.Entries.Num(), 1);
	EXPECT_EQ(Utf8(Loaded.Entries[0].Name), "Mug \"blue\"");
	EXPECT_EQ(Utf8(Loaded.Entries[0].ProjectId), "p1");
	EXPECT_EQ(Loaded.Entries[0].UsedAt, Starred.UsedAt);
	EXPECT_FALSE(Exists(FavouritesPath + TEXT(".part"))) << "the part file became the file";
}

TEST_F(FTeskuLibraryListFilesTest, AFailedMoveLeavesTheTargetAndThePart)
{
	// A folder where the file should be: the part is written, the move onto it fails.
	const FString Path = CacheFile(TEXT("recent.json"));
	IFileManager::Get().MakeDirectory(*FPaths::Combine(Path, TEXT("inside")), true);
	FTeskuRecentList List;
	// One entry is enough to recognise the part file by its content afterwards.
	List.Push(Entry(TEXT("a")));
	EXPECT_FALSE(List.Save(Path));
	EXPECT_TRUE(IFileManager::Get().DirectoryExists(*FPaths::Combine(Path, TEXT("inside")))) << "the target stays as it was";
	EXPECT_NE(ReadText(Path + TEXT(".part")).find("\"asset_id\":\"a\""), std::string::npos) << "the part stays for the next save";
}

TEST_F(FTeskuLibraryListFilesTest, RecentUsesAreSavedAndCutWhenNextPushed)
{
	std::string Forty = "[";
	// Builds 40 entries that hold nothing but an id. The comma is left out before the first one.
	for (int32 Index = 0; Index < 40; ++Index) { Forty += (Index ? "," : "") + std::string("{\"asset_id\":\"r") + std::to_string(Index) + "\"}"; }
	WriteText(CacheFile(TEXT("recent.json")), Forty + "]");
	int32 Changes = 0;
	Library().OnChanged.AddLambda([&Changes]() { ++Changes; });

	// The limit of 24 applies when pushing, not when loading, so a longer file is shown in full
	// until the next use is recorded.
	EXPECT_EQ(Library().GetView(TEXT("__recent__"))->Assets.Num(), 40) << "a file of 40 loads whole";
	// The id given as the project is that of the recent view itself, so it must not be stored as
	// the asset's project.
	Library().RecordRecent(TEXT("new"), TEXT("New"), TEXT("__recent__"));
	const FTeskuRecentList Saved = FTeskuRecentList::Load(CacheFile(TEXT("recent.json")));
	ASSERT_EQ(Saved.Entries.Num(), 24) << "the next push cuts it";
	EXPECT_EQ(Utf8(Saved.Entries[0].AssetId), "new");
	EXPECT_EQ(Utf8(Saved.Entries[0].ProjectId), "") << "a view is no project to remember";
	// The old entries keep their order behind the new one, so r0 to r22 fill the other 23 places.
	EXPECT_EQ(Utf8(Saved.Entries[1].AssetId), "r0");
	EXPECT_EQ(Changes, 1);

	Library().RecordRecent(TEXT("kept"), TEXT("Kept"), TEXT("p1"));
	EXPECT_EQ(Utf8(FTeskuRecentList::Load(CacheFile(TEXT("recent.json"))).Entries[0].ProjectId), "p1");
	// The file is left alone and no change is announced, so the count stays at the two real uses.
	Library().RecordRecent(FString(), TEXT("None"), TEXT("p1"));
	EXPECT_EQ(Changes, 2) << "an empty id changes nothing";
}

// A caller gives only an id, so the library looks up the name and project itself. Asset a is known
// from a cached project, b only from the listing of all assets, and the third from neither.
TEST_F(FTeskuLibraryListFilesTest, AStarTakesItsNameAndProjectAndASecondStarWritesNothing)
{
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {AssetRecord(TEXT("a"), TEXT("Mug"))})});
	FTeskuAllListing Listing;
	Listing.bRead = true;
	FTeskuAssetModel Listed = AssetRecord(TEXT("b"), TEXT("Bowl"));
	Listed.ProjectId = TEXT("p2");
	Listing.Assets.Add(Listed);
	ASSERT_TRUE(Listing.Save(CacheFile(TEXT("all_assets.json"))));

	EXPECT_TRUE(Library().SetFavourite(TEXT("a"), true));
	// The id is given in another case than in the listing, and the name and project are still
	// found.
	EXPECT_TRUE(Library().SetFavourite(TEXT("B"), true));
	EXPECT_TRUE(Library().SetFavourite(TEXT("unknown"), true));
	const FString Path = CacheFile(TEXT("favourites.json"));
	const FTeskuFavouriteList Saved = FTeskuFavouriteList::Load(Path);
	// The newest star is first, so index 2 is a, 1 is b and 0 is the unknown asset, which is saved
	// with an empty name.
	ASSERT_EQ(Saved.Entries.Num(), 3);
	EXPECT_EQ(Utf8(Saved.Entries[2].Name), "Mug");
	EXPECT_EQ(Utf8(Saved.Entries[2].ProjectId), "p1");
	EXPECT_EQ(Utf8(Saved.Entries[1].Name), "Bowl");
	EXPECT_EQ(Utf8(Saved.Entries[1].ProjectId), "p2");
	EXPECT_EQ(Utf8(Saved.Entries[0].Name), "");

	// Deleting the file makes an unwanted write visible, as it would create the file again.
	IFileManager::Get().Delete(*Path);
	int32 Changes = 0;
	Library().OnChanged.AddLambda([&Changes]() { ++Changes; });
	EXPECT_FALSE(Library().SetFavourite(TEXT("A"), true));
	EXPECT_FALSE(Exists(Path)) << "nothing is written";
	EXPECT_EQ(Changes, 0);
	// The ids keep the spelling they were starred with, so it is "B" here and not the listing's
	// "b".
	EXPECT_EQ(Library().FavouriteIds(), (TArray<FString>{TEXT("unknown"), TEXT("B"), TEXT("a")}));
	EXPECT_TRUE(Library().SetFavourite(TEXT("a"), false));
	EXPECT_FALSE(Library().IsFavourite(TEXT("a")));
	EXPECT_TRUE(Library().IsFavourite(TEXT("b")));
}

TEST_F(FTeskuLibraryListFilesTest, AStarOrUseBeforeTheCacheFolderExistsIsSaved)
{
	// Without its folder the first save can work only if saving creates the folder too.
	ASSERT_TRUE(IFileManager::Get().DeleteDirectory(*CacheDir, false, true));
	ASSERT_TRUE(Library().SetFavourite(TEXT("a"), true));
	Library().RecordRecent(TEXT("b"), TEXT("Bowl"), TEXT("p1"));
	EXPECT_EQ(IdsOfEntries(FTeskuFavouriteList::Load(CacheFile(TEXT("favourites.json"))).Entries), (std::vector<std::string>{"a"}));
	EXPECT_EQ(IdsOfEntries(FTeskuRecentList::Load(CacheFile(TEXT("recent.json"))).Entries), (std::vector<std::string>{"b"}));
}

// Stars are made by hand and cannot be fetched again from this file once it is overwritten, so one
// that cannot be read is renamed and kept before a new list takes its place.
TEST_F(FTeskuLibraryListFilesTest, AnUnreadableFavouritesFileIsMovedAsideBeforeItIsReplaced)
{
	const FString Path = CacheFile(TEXT("favourites.json"));
	WriteText(Path, "[{\"asset_id\":\"lost\"");
	// Reading alone gives an empty list; the star set next is what replaces the file.
	EXPECT_EQ(Library().FavouriteIds().Num(), 0);
	ASSERT_TRUE(Library().SetFavourite(TEXT("new"), true));

	TArray<FString> Aside;
	// The suffix after the dash is left open in the pattern, and only files are looked for, not
	// folders.
	IFileManager::Get().FindFiles(Aside, *FPaths::Combine(CacheDir, TEXT("favourites.json.unreadable-*")), true, false);
	ASSERT_EQ(Aside.Num(), 1);
	EXPECT_EQ(ReadText(FPaths::Combine(CacheDir, Aside[0])), "[{\"asset_id\":\"lost\"") << "the old stars are kept as they were";
	EXPECT_EQ(IdsOfEntries(FTeskuFavouriteList::Load(Path).Entries), (std::vector<std::string>{"new"}));
	EXPECT_TRUE(Log->Contains(TEXT("aside")));

	// By now the file holds a valid list, so this save must not leave a second copy behind.
	ASSERT_TRUE(Library().SetFavourite(TEXT("second"), true));
	TArray<FString> Again;
	IFileManager::Get().FindFiles(Again, *FPaths::Combine(CacheDir, TEXT("favourites.json.unreadable-*")), true, false);
	EXPECT_EQ(Again.Num(), 1) << "a readable file is replaced as usual";
}
