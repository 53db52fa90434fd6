/*
 * Checks how the library service fills its All, Recent and Favourites views from the projects
 * cache, a listing of all assets and the entries the user's actions leave. The fixture writes a
 * small cache to disk; a test may add a listing or a recent list, then asks for a view and
 * compares ids, projects and names row by row. Views are built when asked for and kept until
 * something marks them stale. Tests therefore write their files before the first read, and give a
 * notification after editing the cache in place.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "LibraryServiceTestSupport.h"
#include "Storage/TeskuAllListing.h"
#include "Storage/TeskuRecentList.h"
#include "TeskuTestHelpers.h"

namespace
{
	// The name prefix and the fixed date show that a row was made from the listing. For b1, which
	// both sources hold, "Rake" means that the cache's record was used and "Listed b1" would mean
	// the listing's.
	FTeskuAssetModel Listed(const FString& Id, const FString& Project = FString(), const FString& LibraryId = FString())
	{
		FTeskuAssetModel Asset = AssetRecord(Id, TEXT("Listed ") + Id);
		Asset.ProjectId = Project;
		Asset.LibraryAssetId = LibraryId;
		Asset.CreatedAt = FDateTime(2025, 1, 2);
		return Asset;
	}

	// The flag decides what becomes of assets that only the cache holds: after a partial listing
	// they follow the listed rows in All, after a complete one they are hidden.
	FTeskuAllListing ListingOf(const TArray<FTeskuAssetModel>& Assets, bool bComplete)
	{
		FTeskuAllListing Listing;
		Listing.Assets = Assets;
		Listing.bRead = true;
		Listing.bComplete = bComplete;
		return Listing;
	}

	// Gives one entry per row, repeats included, so the result lines up with that of IdsOf: the
	// second project belongs to the second id.
	std::vector<std::string> ProjectsOf(const TArray<FTeskuAssetModel>& Assets)
	{
		std::vector<std::string> Projects;
		for (const FTeskuAssetModel& Asset : Assets) { Projects.push_back(Utf8(Asset.ProjectId)); }
		return Projects;
	}
}

class FTeskuLibraryViewsTest : public FTeskuLibraryServiceTest
{
protected:
	void SetUp() override
	{
		FTeskuLibraryServiceTest::SetUp();
		// The collection comes first in the cache and shares a1 with p1. If collections counted
		// for All, a1 would be credited to the collection and "only-in-collection" would show up
		// as a row.
		FTeskuProjectModel Collection = ProjectRecord(TEXT("collection:c1"), TEXT("Picks"), {AssetRecord(TEXT("only-in-collection")), AssetRecord(TEXT("a1"))});
		// a1 is held by the collection, by p1 and, as "A1", by p2, so a test sees at once if the
		// wrong holder wins or if ids are compared with case. The order matters too: p1 is
		// Projects[1], which a later test relies on.
		WriteCache({
			Collection,
			ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {AssetRecord(TEXT("a1"), TEXT("Mug"), true), AssetRecord(TEXT("a2"), TEXT("Cup"))}),
			ProjectRecord(TEXT("p2"), TEXT("Garden"), {AssetRecord(TEXT("A1"), TEXT("Mug again")), AssetRecord(TEXT("b1"), TEXT("Rake"))}),
		});
	}

	// A failed assertion leaves only this helper, so the calling test is marked as failed but runs
	// on.
	void WriteListing(const FTeskuAllListing& Listing) const { ASSERT_TRUE(Listing.Save(CacheFile(TEXT("all_assets.json")))); }
};

// The names match whole and without case, so "alls" is no view name. After "collection-" the rest
// keeps its letters, as "Collection-X-1" gives "collection:X-1", and may be empty. Other text, ids
// included, passes through unchanged.
TEST(LibraryViews, ViewNamesResolveToViewIds)
{
	const struct
	{
		const TCHAR* Id;
		const char* Expected;
	} Cases[] = {
		{TEXT("All"), "__all__"},
		{TEXT("recent"), "__recent__"},
		{TEXT("Favorites"), "__favourites__"},
		{TEXT("favourites"), "__favourites__"},
		{TEXT("collection-abc"), "collection:abc"},
		{TEXT("Collection-X-1"), "collection:X-1"},
		{TEXT("collection-"), "collection:"},
		{TEXT("__all__"), "__all__"},
		{TEXT("aaaaaaaa-0000-4000-8000-000000000002"), "aaaaaaaa-0000-4000-8000-000000000002"},
		{TEXT("alls"), "alls"},
		{TEXT(""), ""},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(Utf8(FTeskuLibraryService::ResolveViewId(Case.Id)), Case.Expected) << Utf8(Case.Id); }
}

TEST_F(FTeskuLibraryViewsTest, TheRevisionMovesWithEveryChangeOfWhatTheViewsAreMadeOfAndNotWithReading)
{
	// A first load counts as a change, so what the reads below touch is loaded before the starting
	// revision is taken.
	Library().ReadCache();
	Library().GetAllListing();
	Library().KindOf(TEXT("a1"));
	uint64 Last = Library().GetRevision();
	// Moves Last forward as well as comparing it, so each call answers only for the time since the
	// previous one.
	const auto Moved = [&Last]()
	{
		const uint64 Now = Library().GetRevision();
		const bool bMoved = Now != Last;
		Last = Now;
		return bMoved;
	};
	// Reading, once loaded, leaves it.
	Library().ReadCache();
	Library().GetAllListing();
	Library().GetView(FTeskuProjectModel::AllId());
	Library().KindOf(TEXT("a2"));
	EXPECT_FALSE(Moved());

	struct FCase { const char* Name; TFunction<void()> Change; };
	// The order of the cases matters: the last one moves the revision only because the reset
	// before it dropped the loaded cache. The first one counts although its lambda writes nothing,
	// since the caller holds a cache it may change.
	const FCase Cases[] = {
		{"the cache handed out for writing", []() { Library().GetCache(); }},
		{"a change raised", []() { FTeskuLibraryServiceTesting::Changed(); }},
		{"the cache saved", []() { FTeskuLibraryServiceTesting::SaveCache(); }},
		{"the views marked stale", []() { Library().InvalidateViews(); }},
		{"a new kind", []() { Library().NoteKinds({{TEXT("a2"), true}}); }},
		{"a new listing", []() { FTeskuLibraryServiceTesting::ApplyAllListing(ListingOf({Listed(TEXT("l1"))}, false)); }},
		{"a reset", []() { Library().Reset(); }},
		{"the cache loaded again after the reset", []() { Library().ReadCache(); }},
	};
	for (const FCase& Case : Cases)
	{
		// Taken anew for each case, so a case cannot pass on the change of an earlier one. The
		// revision has to grow, by however much.
		const uint64 Before = Library().GetRevision();
		Case.Change();
		EXPECT_GT(Library().GetRevision(), Before) << Case.Name;
		Last = Library().GetRevision();
	}
	// The kinds are read again after the reset, which is a change of its own.
	Library().KindOf(TEXT("a2"));
	EXPECT_TRUE(Moved());
	// The kind noted before the reset is expected to be back after it, so noting the same value
	// again is no change.
	Library().NoteKinds({{TEXT("a2"), true}});
	EXPECT_FALSE(Moved()) << "a kind already known changes nothing";
}

// Projects and collections give null even though the cache holds them, so a caller has to look
// those up elsewhere. View ids compare without case.
TEST_F(FTeskuLibraryViewsTest, OnlyTheThreeViewsAreServed)
{
	EXPECT_EQ(Library().GetView(TEXT("p1")), nullptr);
	EXPECT_EQ(Library().GetView(TEXT("collection:c1")), nullptr);
	ASSERT_NE(Library().GetView(TEXT("__ALL__")), nullptr);
	EXPECT_EQ(Utf8(Library().GetView(TEXT("__recent__"))->Name), "Recent");
	EXPECT_EQ(Utf8(Library().GetView(TEXT("__favourites__"))->Name), "Favourites");
	EXPECT_EQ(Library().GetView(TEXT("__all__")), Library().GetView(TEXT("__All__"))) << "one record, kept by the service";
}

TEST_F(FTeskuLibraryViewsTest, AllHoldsTheCachedAssetsBeforeAnyListing)
{
	// The two projects have four rows between them. "A1" of p2 is dropped because p1 already gave
	// a1, which leaves three.
	const FTeskuProjectModel* All = Library().GetView(TEXT("__all__"));
	EXPECT_EQ(IdsOf(All->Assets), (std::vector<std::string>{"a1", "a2", "b1"})) << "collections aside, each asset from its first project";
	EXPECT_EQ(ProjectsOf(All->Assets), (std::vector<std::string>{"p1", "p1", "p2"}));
	EXPECT_EQ(All->AssetCount, 3);
	EXPECT_TRUE(All->bAssetsLoaded);
	EXPECT_EQ(Utf8(All->Name), "All assets");
	// Being in the All view is not the same as being listed: a1 is a row here, but no listing
	// names it.
	EXPECT_FALSE(Library().IsListed(TEXT("a1")));
}

TEST_F(FTeskuLibraryViewsTest, APartialListingGoesFirstThenTheCacheAndACompleteOneAlone)
{
	// NEW1 repeats new1, so five listed rows make four. Of the cached assets only a1 is not among
	// them, and it follows as the fifth row.
	WriteListing(ListingOf({Listed(TEXT("new1")), Listed(TEXT("b1"), TEXT("p9"), TEXT("lib-b1")), Listed(TEXT("new2"), TEXT("p3")), Listed(TEXT("NEW1")), Listed(TEXT("a2"))}, false));
	const FTeskuProjectModel* All = Library().GetView(TEXT("__all__"));
	EXPECT_EQ(IdsOf(All->Assets), (std::vector<std::string>{"new1", "b1", "new2", "a2", "a1"})) << "four listed rows (one id listed twice), then the cache";
	// The cache's project wins over the listing's: b1 is listed under p9 but shown under p2. new2
	// is not cached and keeps its listed p3, and new1 has no project in either place and counts as
	// ungrouped.
	EXPECT_EQ(ProjectsOf(All->Assets), (std::vector<std::string>{"__ungrouped__", "p2", "p3", "p1", "p1"}));
	EXPECT_EQ(Utf8(All->Assets[1].Name), "Rake") << "a cached asset shows the cache's record";
	EXPECT_EQ(Utf8(All->Assets[1].LibraryAssetId), "lib-b1") << "with the listing's library id where the cache has none";
	EXPECT_EQ(All->Assets[1].CreatedAt, FDateTime(2025, 1, 2));
	EXPECT_EQ(Utf8(All->Assets[0].Name), "Listed new1");
	for (const TCHAR* Id : {TEXT("new1"), TEXT("b1"), TEXT("new2"), TEXT("a2")}) { EXPECT_TRUE(Library().IsListed(Id)) << Utf8(Id); }
	EXPECT_FALSE(Library().IsListed(TEXT("a1")));

	// The new listing replaces the old one whole. b1 is still in the cache, yet it leaves the view
	// and is no longer listed.
	FTeskuLibraryServiceTesting::ApplyAllListing(ListingOf({Listed(TEXT("new1")), Listed(TEXT("a2"))}, true));
	EXPECT_EQ(IdsOf(Library().GetView(TEXT("__all__"))->Assets), (std::vector<std::string>{"new1", "a2"})) << "assets only the cache holds are hidden";
	EXPECT_FALSE(Library().IsListed(TEXT("b1")));
}

TEST_F(FTeskuLibraryViewsTest, RecentAndFavouriteRowsComeFromTheCacheTheListingOrTheEntry)
{
	// Sets up one id per source: a1 is in the cache, l1 only in this listing, and "gone" and
	// "named" only in the recent list.
	WriteListing(ListingOf({Listed(TEXT("l1"), TEXT("p7"))}, false));
	FTeskuRecentList Recent;
	// Push puts the newest entry first, so the view shows these three in reverse, after "named",
	// which is pushed last.
	for (const TCHAR* Id : {TEXT("gone"), TEXT("l1"), TEXT("a1")})
	{
		FTeskuRecentEntry Entry;
		Entry.AssetId = Id;
		// l1 and a1 carry no project, so theirs must be looked up: p7 from the listing and p1 from
		// the cache. "gone" is in neither, and its entry's own p5 is used.
		Entry.ProjectId = FString(Id) == TEXT("gone") ? TEXT("p5") : TEXT("");
		Recent.Push(Entry);
	}
	FTeskuRecentEntry Named;
	Named.AssetId = TEXT("named");
	Named.Name = TEXT("Lamp");
	Recent.Push(Named);
	ASSERT_TRUE(Recent.Save(CacheFile(TEXT("recent.json"))));

	const FTeskuProjectModel* View = Library().GetView(TEXT("__recent__"));
	EXPECT_EQ(IdsOf(View->Assets), (std::vector<std::string>{"named", "a1", "l1", "gone"}));
	EXPECT_EQ(ProjectsOf(View->Assets), (std::vector<std::string>{"__ungrouped__", "p1", "p7", "p5"}));
	EXPECT_EQ(Utf8(View->Assets[0].Name), "Lamp");
	EXPECT_EQ(Utf8(View->Assets[3].Name), "gone") << "an entry without a name is named by its id";
	// The id stands in only for the shown name; the raw name stays empty, so the two can still be
	// told apart.
	EXPECT_EQ(Utf8(View->Assets[3].RawName), "");
	EXPECT_TRUE(View->Assets[3].bHasUsd);
	EXPECT_EQ(Utf8(View->Assets[1].Name), "Mug");
	EXPECT_EQ(View->AssetCount, 4);

	ASSERT_TRUE(Library().SetFavourite(TEXT("a2"), true));
	// Only the id was given to SetFavourite. The row's project p1 comes from the cached record, as
	// it does for recent rows.
	EXPECT_EQ(IdsOf(Library().GetView(TEXT("__favourites__"))->Assets), (std::vector<std::string>{"a2"}));
	EXPECT_EQ(ProjectsOf(Library().GetView(TEXT("__favourites__"))->Assets), (std::vector<std::string>{"p1"}));
}

TEST_F(FTeskuLibraryViewsTest, NothingIsRebuiltWithoutAChangeNotification)
{
	EXPECT_EQ(Library().GetView(TEXT("__all__"))->Assets.Num(), 3);
	// GetCache hands out the live cache, so the new project is in it at once while the view keeps
	// its three rows. Code that edits the cache this way must give a notification before it reads
	// a view.
	Library().GetCache().Projects.Add(ProjectRecord(TEXT("p3"), TEXT("Hall"), {AssetRecord(TEXT("h1"))}));
	EXPECT_EQ(Library().GetView(TEXT("__all__"))->Assets.Num(), 3) << "the cache changed, but nobody said so";
	Library().InvalidateViews();
	EXPECT_EQ(Library().GetView(TEXT("__all__"))->Assets.Num(), 4);
	Library().GetCache().Projects.Pop();
	// Changed makes the views stale just as InvalidateViews does above: with p3 taken out again,
	// h1 goes and four rows become three.
	FTeskuLibraryServiceTesting::Changed();
	EXPECT_EQ(Library().GetView(TEXT("__all__"))->Assets.Num(), 3);
}

TEST_F(FTeskuLibraryViewsTest, ARebuildOverTheOldRowsLeavesNothingOfThem)
{
	// Each step changes the rows' number, order or source, so old rows are written over by other assets.
	WriteListing(ListingOf({Listed(TEXT("new1"), TEXT("p5"), TEXT("lib-new1")), Listed(TEXT("b1"), TEXT("p9"), TEXT("lib-b1")), Listed(TEXT("a2"))}, false));
	EXPECT_EQ(IdsOf(Library().GetView(TEXT("__all__"))->Assets), (std::vector<std::string>{"new1", "b1", "a2", "a1"}));
	// Rows with an index below this number come from the listing; the fourth row, a1, comes from
	// the cache alone.
	EXPECT_EQ(Library().ListedRowsOfAll(), 3) << "the listed rows come first";

	// Projects[1] is p1, as the collection comes first. a1 is not in the next listing, so this
	// library id shows only after the listing that follows it. No notification is needed here,
	// since applying a listing makes the views stale.
	Library().GetCache().Projects[1].Assets[0].LibraryAssetId = TEXT("lib-a1");
	FTeskuLibraryServiceTesting::ApplyAllListing(ListingOf({Listed(TEXT("a2")), Listed(TEXT("new2"))}, true));
	const FTeskuProjectModel* All = Library().GetView(TEXT("__all__"));
	EXPECT_EQ(IdsOf(All->Assets), (std::vector<std::string>{"a2", "new2"}));
	// The second row was b1 with project p2 and library id "lib-b1". new2 has neither, so a row
	// written over without being cleared would still show them.
	EXPECT_EQ(ProjectsOf(All->Assets), (std::vector<std::string>{"p1", "__ungrouped__"})) << "no project of the rows written over";
	EXPECT_EQ(Utf8(All->Assets[0].Name), "Cup");
	EXPECT_EQ(Utf8(All->Assets[0].LibraryAssetId), "") << "the listing's row has none, the cache's record neither";
	EXPECT_EQ(Utf8(All->Assets[1].Name), "Listed new2");
	EXPECT_EQ(Utf8(All->Assets[1].LibraryAssetId), "");
	EXPECT_EQ(All->AssetCount, 2);
	EXPECT_EQ(Library().ListedRowsOfAll(), 2);
	EXPECT_FALSE(Library().IsListed(TEXT("new1")));
	EXPECT_TRUE(Library().IsListed(TEXT("NEW2"))) << "ids compare without case";

	// The view grows from two rows to four, with b1 and a1 back from the cache and x1 known only
	// to the listing, which is why its p4 is used.
	FTeskuLibraryServiceTesting::ApplyAllListing(ListingOf({Listed(TEXT("b1")), Listed(TEXT("a1")), Listed(TEXT("a2")), Listed(TEXT("x1"), TEXT("p4"))}, true));
	// The view is asked for again because GetView is the call that brings it up to date.
	All = Library().GetView(TEXT("__all__"));
	EXPECT_EQ(IdsOf(All->Assets), (std::vector<std::string>{"b1", "a1", "a2", "x1"}));
	EXPECT_EQ(ProjectsOf(All->Assets), (std::vector<std::string>{"p2", "p1", "p1", "p4"}));
	// The listing gives a1 no library id, so the one set on the cached record earlier stays.
	EXPECT_EQ(Utf8(All->Assets[1].LibraryAssetId), "lib-a1");
	EXPECT_EQ(Utf8(All->Assets[0].Name), "Rake");
	EXPECT_EQ(All->AssetCount, 4);
}
