// The library's files read on a worker ahead of their first use: what the game thread takes over
// is what the files hold when it takes them, whatever was written, reset or pointed elsewhere in
// between; the same of the names in the thumbnails folder.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "HAL/FileManager.h"
#include "LibraryServiceTestSupport.h"
#include "Misc/Paths.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuStorage.h"
#include "Storage/TeskuAllListing.h"
#include "Storage/TeskuFavouriteList.h"
#include "Storage/TeskuRecentList.h"
#include "TeskuTestHelpers.h"
#include "Testing/EngineLoopTesting.h"

namespace
{
	// Marks the listing as read to its end. A test that wants one with more to read clears
	// bComplete afterwards.
	FTeskuAllListing ListingOf(const TArray<FTeskuAssetModel>& Assets)
	{
		FTeskuAllListing Listing;
		Listing.Assets = Assets;
		Listing.bRead = true;
		Listing.bComplete = true;
		return Listing;
	}

	// With the id alone, the entry has no name or project of its own to show.
	FTeskuRecentEntry Entry(const TCHAR* AssetId, const TCHAR* Name = TEXT(""), const TCHAR* ProjectId = TEXT(""))
	{
		FTeskuRecentEntry Made;
		Made.AssetId = AssetId;
		Made.Name = Name;
		Made.ProjectId = ProjectId;
		return Made;
	}

	/** A view's every row, with the fields a row takes from its sources. */
	std::vector<std::string> RowsOf(const FTeskuProjectModel& View)
	{
		// The view's own id, name and count come first, then its rows in order. Comparing two such
		// lists therefore checks the order as well, and a difference prints as readable text.
		std::vector<std::string> Rows = {Utf8(View.Id) + "|" + Utf8(View.Name) + "|" + std::to_string(View.AssetCount)};
		for (const FTeskuAssetModel& Row : View.Assets)
		{
			Rows.push_back(Utf8(Row.AssetId) + "|" + Utf8(Row.Name) + "|" + Utf8(Row.RawName) + "|" + Utf8(Row.LibraryAssetId) + "|" + Utf8(Row.ProjectId) + "|" +
				Utf8(Row.CreatedAt.ToIso8601()) + "|" + Utf8(Row.SearchText) + "|" + Utf8(Row.EnrichedStatus) + "|" + (Row.bHasUsd ? "usd" : "-"));
		}
		return Rows;
	}
}

// Puts a projects cache and a complete listing on disk before each test, so that a preload or a
// first use has files to find. The service is shared by way of Library(), and the tests differ in
// what they do between the worker's read, the take-over and the first use.
class FTeskuLibraryPreloadTest : public FTeskuLibraryServiceTest
{
protected:
	void SetUp() override
	{
		FTeskuLibraryServiceTest::SetUp();
		WriteFiles();
	}

	// The two files share no id, so the ids in a view tell its source: l1 comes from the listing,
	// a1 and a2 from the cache.
	void WriteFiles() const
	{
		WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {AssetRecord(TEXT("a1"), TEXT("Mug"), true), AssetRecord(TEXT("a2"), TEXT("Cup"))})});
		WriteListing(ListingOf({AssetRecord(TEXT("l1"), TEXT("Lamp"), true)}));
	}

	// ASSERT_TRUE needs a function that returns void, and a failure leaves this helper only, not
	// the test that called it.
	void WriteListing(const FTeskuAllListing& Listing) const { ASSERT_TRUE(Listing.Save(CacheFile(TEXT("all_assets.json")))); }

	// Asking for the view is itself a use of the library: it takes over files that are still
	// waiting, so calling this changes the service's state.
	static std::vector<std::string> AllIds() { return IdsOf(Library().GetView(TEXT("__all__"))->Assets); }
};

TEST_F(FTeskuLibraryPreloadTest, TheGameThreadTakesTheFilesOverOnALoopPassWithTheSameViews)
{
	Library().PreloadFiles();
	// Holds however fast the worker is, because nothing has pumped the loop or used the library
	// since the preload began.
	EXPECT_TRUE(Library().IsPreloading());
	ASSERT_TRUE(UE::Testing::PumpUntil([]() { return !Library().IsPreloading(); }, 20.0)) << "the worker's end reaches the game thread";
	EXPECT_EQ(AllIds(), (std::vector<std::string>{"l1"})) << "a complete listing alone";
	EXPECT_EQ(IdsOf(Library().GetCache().Projects[0].Assets), (std::vector<std::string>{"a1", "a2"}));
	EXPECT_EQ(Utf8(Library().GetOpenProjectId()), "p1") << "the open project settles as on a load at first use";
	EXPECT_TRUE(Library().IsListed(TEXT("l1")));

	Library().PreloadFiles();
	EXPECT_FALSE(Library().IsPreloading()) << "nothing is read again once both are loaded";
}

TEST_F(FTeskuLibraryPreloadTest, TheViewsAreReadyAfterTheTakeOverAndNeitherTheNextPassNorTheFirstUseBuildsThemAgain)
{
	Library().PreloadFiles();
	ASSERT_TRUE(UE::Testing::PumpUntil([]() { return !Library().IsPreloading(); }, 20.0));
	// The number marks one build of the views: zero when there are none, another one after they
	// are built again. Comparing it shows a rebuild that would leave the rows the same.
	const uint64 Built = Library().GetViewsBuild();
	EXPECT_NE(Built, 0u) << "the worker's views come with its files";
	// Passes of the loop give any work left over from the take-over its chance to run and build
	// again.
	UE::Testing::PumpOnce();
	UE::Testing::PumpOnce();
	EXPECT_EQ(Library().GetViewsBuild(), Built) << "the pass after the take-over finds them ready";
	EXPECT_EQ(AllIds(), (std::vector<std::string>{"l1"}));
	EXPECT_EQ(Library().GetViewsBuild(), Built) << "the first use finds them ready";
}

TEST_F(FTeskuLibraryPreloadTest, AResetBeforeThePassAfterTheTakeOverLeavesNothingBuiltOrRead)
{
	Library().PreloadFiles();
	ASSERT_TRUE(UE::Testing::PumpUntil([]() { return !Library().IsPreloading(); }, 20.0));
	// Drops the views that came with the take-over. The passes that follow must not bring them
	// back, which the build number of zero shows.
	Library().Reset();
	UE::Testing::PumpOnce();
	UE::Testing::PumpOnce();
	EXPECT_EQ(Library().GetViewsBuild(), 0u) << "a reset service reads its files at its first use, not on a pass";
	// The reset leaves the files on disk, so the first use reads them and finds l1 again.
	EXPECT_EQ(AllIds(), (std::vector<std::string>{"l1"}));
}

TEST_F(FTeskuLibraryPreloadTest, TheFirstUseBeforeTheWorkerIsDoneWaitsForIt)
{
	Library().PreloadFiles();
	// The loop has not been pumped, so the rows can only come from this call waiting for the
	// worker and taking over its files.
	EXPECT_EQ(AllIds(), (std::vector<std::string>{"l1"}));
	EXPECT_FALSE(Library().IsPreloading()) << "taken over by the use itself";
	// The worker's late report finds nothing left to take.
	UE::Testing::PumpFor(0.01);
	EXPECT_EQ(AllIds(), (std::vector<std::string>{"l1"}));
}

TEST_F(FTeskuLibraryPreloadTest, WhatTheFilesHoldWhenTakenOverWins)
{
	// Between runs once the worker has read the files and before anything takes them over. Cached
	// holds the ids then expected in the first cached project, All those expected in the view of
	// everything.
	const struct
	{
		const char* Name;
		TFunction<void()> Between;
		std::vector<std::string> Cached;
		std::vector<std::string> All;
	} Cases[] = {
		{"both files written after the worker read them",
			[this]()
			{
				// a3 and l2 are in the new files only, so a result without them would have come
				// from the worker's older read.
				WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {AssetRecord(TEXT("a1")), AssetRecord(TEXT("a2")), AssetRecord(TEXT("a3"))})});
				WriteListing(ListingOf({AssetRecord(TEXT("l1")), AssetRecord(TEXT("l2"))}));
			},
			{"a1", "a2", "a3"}, {"l1", "l2"}},
		{"a reset, then new files",
			[this]()
			{
				Library().Reset();
				WriteCache({ProjectRecord(TEXT("p2"), TEXT("Hall"), {AssetRecord(TEXT("h1"))})});
				// With no listing left, the view of everything falls back on the cached projects,
				// so both expectations are h1.
				IFileManager::Get().Delete(*CacheFile(TEXT("all_assets.json")));
			},
			{"h1"}, {"h1"}},
		{"the cache folder moved elsewhere",
			[this]()
			{
				// The worker read the old folder, so nothing it holds may be used. The override is
				// set before the save, because the path for the new cache is taken from the
				// settings in force. This folder gets no listing, so s1 is expected in both
				// places.
				const FString Elsewhere = TempDir(TEXT("library-cache-elsewhere"));
				FTeskuConfig::SetRuntimeOverrides({{TEXT("cache_dir"), Elsewhere}});
				FTeskuProjectsCache Cache;
				Cache.Projects = {ProjectRecord(TEXT("p3"), TEXT("Shed"), {AssetRecord(TEXT("s1"))})};
				ASSERT_TRUE(Cache.Save(FTeskuConfig::Effective().Storage().ProjectsCachePath()).HasValue());
			},
			{"s1"}, {"s1"}},
	};
	for (const auto& Case : Cases)
	{
		StartOver();
		// Set anew in each round, so that a case that moves the folder cannot carry over into one
		// that follows it.
		FTeskuConfig::SetRuntimeOverrides({{TEXT("cache_dir"), CacheDir}});
		WriteFiles();
		Library().PreloadFiles();
		// Read, not yet taken over: what follows comes after the worker's read.
		FTeskuLibraryServiceTesting::WaitForPreloadRead();
		Case.Between();
		// The first use after the change, with no pass of the loop in between: the take-over
		// happens inside this call and has to notice what Between did.
		EXPECT_EQ(IdsOf(Library().GetCache().Projects[0].Assets), Case.Cached) << Case.Name;
		EXPECT_EQ(AllIds(), Case.All) << Case.Name;
		// Only now does the loop run, so the worker's report arrives after its files have been
		// dealt with.
		ASSERT_TRUE(UE::Testing::PumpUntil([]() { return !Library().IsPreloading(); }, 20.0)) << Case.Name;
		EXPECT_EQ(AllIds(), Case.All) << Case.Name << ": the worker's late report changes nothing";
	}
}

TEST_F(FTeskuLibraryPreloadTest, TheWorkerReadsTheThumbnailsFolderAndALaterChangeOfItStillShows)
{
	const FString Folder = FTeskuConfig::Effective().Storage().ThumbnailsDir();
	// An hour back, so that a file added later moves the folder's stamp by far more than a file
	// system's coarse clock could hide.
	const FDateTime Old = FDateTime::UtcNow() - FTimespan::FromHours(1.0);
	const auto Found = [](const TCHAR* AssetId) { return !Library().ThumbnailPath(AssetId).IsEmpty(); };
	// The first and last cases leave the same file and the same old stamp behind and differ only
	// in the reset. That "late" is found after the reset shows that the worker's names were
	// dropped with it.
	const struct
	{
		const char* Name;
		TFunction<void()> Between;
		const TCHAR* AssetId;
		bool bFound;
	} Cases[] = {
		// A name added with the stamp put back is unseen only when the worker's names are the ones used.
		{"as read", [&] { WriteText(FPaths::Combine(Folder, TEXT("late.png")), "p"); ASSERT_TRUE(IFileManager::Get().SetTimeStamp(*Folder, Old)); }, TEXT("late"), false},
		{"a picture added after the worker read the folder", [&] { WriteText(FPaths::Combine(Folder, TEXT("late.png")), "p"); }, TEXT("late"), true},
		{"a reset after the worker read the folder", [&] { Library().Reset(); WriteText(FPaths::Combine(Folder, TEXT("late.png")), "p"); ASSERT_TRUE(IFileManager::Get().SetTimeStamp(*Folder, Old)); }, TEXT("late"), true},
	};
	for (const auto& Case : Cases)
	{
		StartOver();
		FTeskuConfig::SetRuntimeOverrides({{TEXT("cache_dir"), CacheDir}});
		WriteFiles();
		// Removes the late.png of the round before. Left there, the worker would read it and the
		// first case's kind of check would mean nothing.
		IFileManager::Get().DeleteDirectory(*Folder, false, true);
		WriteText(FPaths::Combine(Folder, TEXT("a1.png")), "p");
		// Comes after the picture is written, because adding a file renews the folder's own stamp.
		ASSERT_TRUE(IFileManager::Get().SetTimeStamp(*Folder, Old));
		Library().PreloadFiles();
		FTeskuLibraryServiceTesting::WaitForPreloadRead();
		Case.Between();
		ASSERT_TRUE(UE::Testing::PumpUntil([]() { return !Library().IsPreloading(); }, 20.0)) << Case.Name;
		EXPECT_TRUE(Found(TEXT("a1"))) << Case.Name;
		EXPECT_EQ(Found(Case.AssetId), Case.bFound) << Case.Name;
	}
}

TEST_F(FTeskuLibraryPreloadTest, TheViewsTheWorkerBuiltAreTheOnesTheGameThreadBuilds)
{
	// Every source a row can have: an asset in two projects (the first wins) and in a collection, a
	// listed asset the cache knows without its library id and time, one only listed, a listed row
	// twice, ids that differ in case only, and list entries found in the cache, the listing or neither.
	const auto WriteSources = [this](bool bComplete)
	{
		FTeskuAssetModel Bare = AssetRecord(TEXT("a2"), TEXT("Cup"));
		Bare.LibraryAssetId.Empty();
		Bare.CreatedAt = FDateTime();
		// Placed first in the cache, yet c9 is not expected in the view of everything: an asset
		// known only from a collection stays out of it, though the recent list still shows it.
		FTeskuProjectModel Collection = ProjectRecord(TEXT("collection:c1"), TEXT("Picks"), {AssetRecord(TEXT("c9"), TEXT("Kept aside"))});
		WriteCache({Collection, ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {AssetRecord(TEXT("a1"), TEXT("Mug"), true), Bare, AssetRecord(TEXT("a3"), TEXT("Bowl"))}),
			ProjectRecord(TEXT("p2"), TEXT("Hall"), {AssetRecord(TEXT("A1"), TEXT("Mug again")), AssetRecord(TEXT("h1"), TEXT("Hook"))})});
		FTeskuAssetModel ListedCup = AssetRecord(TEXT("a2"), TEXT("Listed cup"));
		ListedCup.LibraryAssetId = TEXT("lib-a2");
		ListedCup.CreatedAt = FDateTime(2025, 3, 4);
		FTeskuAssetModel Lamp = AssetRecord(TEXT("l1"), TEXT("Lamp"), true);
		Lamp.ProjectId.Empty();
		// Four rows but three assets, since L1 repeats l1 in another case.
		FTeskuAllListing Listing = ListingOf({Lamp, ListedCup, AssetRecord(TEXT("L1"), TEXT("Lamp twice")), AssetRecord(TEXT("l2"), TEXT("Shade"))});
		FTeskuRecentList Recent;
		Recent.Entries = {Entry(TEXT("l2"), TEXT("Shade"), TEXT("p9")), Entry(TEXT("A1")), Entry(TEXT("gone"), TEXT("Gone")), Entry(TEXT("c9")), Entry(TEXT("nameless"))};
		EXPECT_TRUE(Recent.Save(CacheFile(FTeskuRecentList::FileName())));
		FTeskuFavouriteList Favourites;
		Favourites.Entries = {Entry(TEXT("h1")), Entry(TEXT("L1")), Entry(TEXT("gone"), TEXT(""), TEXT("p2"))};
		EXPECT_TRUE(Favourites.Save(CacheFile(FTeskuFavouriteList::FileName())));
		Listing.bComplete = bComplete;
		WriteListing(Listing);
	};
	// Both kinds are needed: a complete listing makes up the view of everything alone, while one
	// with more to read has the cached projects' rows added after its own.
	for (const bool bComplete : {true, false})
	{
		StartOver();
		FTeskuConfig::SetRuntimeOverrides({{TEXT("cache_dir"), CacheDir}});
		WriteSources(bComplete);
		const char* Name = bComplete ? "a complete listing" : "a listing with more to read";
		Library().PreloadFiles();
		ASSERT_TRUE(UE::Testing::PumpUntil([]() { return !Library().IsPreloading(); }, 20.0)) << Name;
		const uint64 Taken = Library().GetViewsBuild();
		EXPECT_NE(Taken, 0u) << Name << ": the views came with the files";
		std::vector<std::vector<std::string>> FromWorker;
		// Read before anything is invalidated, so these are the rows the worker built. The
		// unchanged build number afterwards confirms it.
		for (const TCHAR* View : {TEXT("__all__"), TEXT("__recent__"), TEXT("__favourites__")}) { FromWorker.push_back(RowsOf(*Library().GetView(View))); }
		EXPECT_EQ(Library().GetViewsBuild(), Taken) << Name << ": not built again at the first read";
		// Taken now for the same reason: after the views are invalidated, both answers would come
		// from the game thread's build.
		const int32 ListedRows = Library().ListedRowsOfAll();
		const bool bListedLamp = Library().IsListed(TEXT("L1"));

		// Forces the next read to build the views on the game thread from the same sources, which
		// gives the second side of the comparison.
		Library().InvalidateViews();
		std::vector<std::vector<std::string>> Built;
		for (const TCHAR* View : {TEXT("__all__"), TEXT("__recent__"), TEXT("__favourites__")}) { Built.push_back(RowsOf(*Library().GetView(View))); }
		// Without a new build number the worker's views would only be compared with themselves.
		EXPECT_NE(Library().GetViewsBuild(), Taken) << Name;
		EXPECT_EQ(FromWorker, Built) << Name;
		EXPECT_EQ(ListedRows, Library().ListedRowsOfAll()) << Name;
		EXPECT_EQ(ListedRows, 3) << Name;
		EXPECT_TRUE(bListedLamp) << Name;
		// With more to read, the cache adds a1 and a3 from p1 and h1 from p2. Its a2 is already
		// listed, and A1 is a1 again, so neither makes another row.
		EXPECT_EQ(IdsOf(Library().GetView(TEXT("__all__"))->Assets),
			bComplete ? (std::vector<std::string>{"l1", "a2", "l2"}) : (std::vector<std::string>{"l1", "a2", "l2", "a1", "a3", "h1"})) << Name;
		// The entry A1 shows up under the cached spelling a1. Entries found in no source, such as
		// "gone" and "nameless", keep their place.
		EXPECT_EQ(IdsOf(Library().GetView(TEXT("__recent__"))->Assets), (std::vector<std::string>{"l2", "a1", "gone", "c9", "nameless"})) << Name;
		EXPECT_EQ(IdsOf(Library().GetView(TEXT("__favourites__"))->Assets), (std::vector<std::string>{"h1", "l1", "gone"})) << Name;
	}
}

TEST_F(FTeskuLibraryPreloadTest, ACacheTakenAndChangedBeforeTheListingIsTakenShowsInTheViews)
{
	FTeskuAllListing Open = ListingOf({AssetRecord(TEXT("l1"))});
	// Left open so that cached rows show in the view of everything. Under a complete listing a9
	// would be missing whatever the service did.
	Open.bComplete = false;
	WriteListing(Open);
	Library().PreloadFiles();
	FTeskuLibraryServiceTesting::WaitForPreloadRead();
	// The cache is taken alone; what is done to it before the views are read must show in them.
	Library().GetCache().Projects[0].Assets.Add(AssetRecord(TEXT("a9"), TEXT("Late")));
	// The worker built its views from a cache without a9, so they no longer fit and the rows have
	// to come from the changed cache.
	EXPECT_EQ(AllIds(), (std::vector<std::string>{"l1", "a1", "a2", "a9"}));
	ASSERT_TRUE(UE::Testing::PumpUntil([]() { return !Library().IsPreloading(); }, 20.0));
	// The late report must neither bring back the worker's views nor replace the changed cache.
	EXPECT_EQ(AllIds(), (std::vector<std::string>{"l1", "a1", "a2", "a9"}));
}
