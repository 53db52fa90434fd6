/*
 * Checks how the library creates, renames, fills, empties and deletes collections against a fake
 * service that records each request. A call either is refused at once with an error or gives a
 * job, which the tests wait for before reading its result. They then compare three views: the
 * job's result, the requests the fake received and the library's cache after the change. Tests
 * that write a cache file reset the library afterwards, so that it works from the new records.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJob.h"
#include "LibraryServiceTestSupport.h"
#include "TeskuTestHelpers.h"

class FTeskuLibraryCollectionsTest : public FTeskuLibraryServiceTest
{
protected:
	// Waits for the job and prints its error message if it did not succeed, then hands it over so
	// the result can be read.
	static TSharedRef<FTeskuJob> Succeeded(const FTeskuLibraryService::FJobResult& Started)
	{
		const TSharedRef<FTeskuJob> Job = Finished(Started);
		EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
		return Job;
	}

	// For calls refused before a job exists. A job that starts and then fails carries its error
	// itself and needs Finished instead.
	static std::string ErrorOf(const FTeskuLibraryService::FJobResult& Started)
	{
		EXPECT_TRUE(Started.HasError());
		return Started.HasError() ? Utf8(Started.GetError().Message) : std::string();
	}

	// Ids in cache order, so a comparison also checks how projects and collections are sorted.
	static std::vector<std::string> CachedIds()
	{
		std::vector<std::string> Ids;
		for (const FTeskuProjectModel& Project : Library().GetCache().Projects) { Ids.push_back(Utf8(Project.Id)); }
		return Ids;
	}
};

TEST_F(FTeskuLibraryCollectionsTest, EverySpellingOfACollectionNamesItsOwnId)
{
	Fake.AddCollection({"c1", "Picks", {}, {}});
	// The prefix is accepted in any case, with a colon or a hyphen, or left out. The result uses
	// "collection:c1" throughout, while the request path carries the bare "c1".
	for (const TCHAR* Spelling : {TEXT("collection:c1"), TEXT("COLLECTION:c1"), TEXT("Collection-c1"), TEXT("c1")})
	{
		const TSharedRef<FTeskuJob> Job = Succeeded(Library().RenameCollection(Spelling, TEXT("  Best picks ")));
		EXPECT_EQ(Utf8(Job->GetResult()->GetStringField(TEXT("collection_id"))), "collection:c1") << Utf8(Spelling);
		EXPECT_EQ(Utf8(Job->GetResult()->GetStringField(TEXT("name"))), "Best picks");
	}
	const std::vector<FFakeRequest> Renames = Fake.Requests("PATCH", "/mcp/collections/:id");
	ASSERT_EQ(Renames.size(), 4u);
	for (const FFakeRequest& Rename : Renames) { EXPECT_EQ(Rename.Path.substr(Rename.Path.rfind('/')), "/c1"); }
	EXPECT_EQ(Utf8(FTeskuLibraryService::BareCollectionId(TEXT("collection:"))), "");
	// The prefix counts only at the very start, so one leading blank leaves the text as it is.
	EXPECT_EQ(Utf8(FTeskuLibraryService::BareCollectionId(TEXT(" collection:c1"))), " collection:c1") << "no trimming";
}

TEST_F(FTeskuLibraryCollectionsTest, TagsAndNamesAreCleanedOrRefused)
{
	TArray<FString> TwentyOne;
	for (int32 Index = 0; Index < 21; ++Index) { TwentyOne.Add(FString::Printf(TEXT("tag%d"), Index)); }
	const FString Long33 = FString::ChrN(33, TEXT('t'));
	const FString Long32 = FString::ChrN(32, TEXT('t'));
	struct FCase
	{
		TArray<FString> Tags;
		std::vector<std::string> Kept;
		std::string Error;
	};
	// Tags are trimmed, blank ones vanish, and of tags that differ only in case the first spelling
	// stays: " Oak ", "oak" and "OAK" give "Oak". The limits are checked on both sides, with 33
	// characters refused and 32 kept. A case with an error text must fail; the others must give
	// Kept.
	const FCase Cases[] = {
		{{TEXT(" Oak "), TEXT("oak"), TEXT("OAK"), TEXT(""), TEXT("  "), TEXT("Pine")}, {"Oak", "Pine"}, ""},
		{TwentyOne, {}, "A collection has at most 20 tags."},
		{{Long33}, {}, "A collection tag has at most 32 characters: '" + Utf8(Long33) + "' has 33."},
		{{Long32}, {Utf8(Long32)}, ""},
	};
	for (const FCase& Case : Cases)
	{
		const TValueOrError<TArray<FString>, FTeskuError> Cleaned = FTeskuLibraryService::CleanCollectionTags(Case.Tags);
		if (!Case.Error.empty())
		{
			ASSERT_TRUE(Cleaned.HasError());
			EXPECT_EQ(Utf8(Cleaned.GetError().Message), Case.Error);
			EXPECT_EQ(Utf8(Cleaned.GetError().Code), "invalid_params");
			continue;
		}
		ASSERT_TRUE(Cleaned.HasValue());
		std::vector<std::string> Kept;
		for (const FString& Tag : Cleaned.GetValue()) { Kept.push_back(Utf8(Tag)); }
		EXPECT_EQ(Kept, Case.Kept);
	}

	const std::string NameRule = "A collection name has 1 to 100 characters.";
	EXPECT_EQ(ErrorOf(Library().CreateCollection(TEXT("   "), {}, {}, {})), NameRule);
	EXPECT_EQ(ErrorOf(Library().CreateCollection(FString::ChrN(101, TEXT('n')), {}, {}, {})), NameRule);
	EXPECT_EQ(ErrorOf(Library().RenameCollection(TEXT("c1"), FString::ChrN(101, TEXT('n')))),
		"Name the collection and give it a new name of 1 to 100 characters.");
	// 102 characters go in, but the limit applies after trimming, so the 100 that remain are
	// accepted.
	const TSharedRef<FTeskuJob> Hundred = Succeeded(Library().CreateCollection(TEXT(" ") + FString::ChrN(100, TEXT('n')) + TEXT(" "), {}, {}, {TEXT("oak")}));
	EXPECT_EQ(Hundred->GetResult()->GetStringField(TEXT("name")).Len(), 100);
	EXPECT_FALSE(Hundred->GetResult()->HasField(TEXT("skipped"))) << "a create reports no skipped";
	// The bare prefix leaves an empty id, which names nothing.
	EXPECT_EQ(ErrorOf(Library().DeleteCollection(TEXT("collection:"))), "Name the collection to delete.");
}

TEST_F(FTeskuLibraryCollectionsTest, AddsGoInHundredsAndUnresolvedAssetsAreReported)
{
	Fake.AddCollection({"c1", "Picks", {}, {}});
	TArray<FString> LibraryIds;
	for (int32 Index = 0; Index < 250; ++Index) { LibraryIds.Add(FString::Printf(TEXT("lib-%d"), Index)); }
	const TSharedRef<FTeskuJob> Added = Succeeded(Library().AddToCollection(TEXT("c1"), {}, LibraryIds));
	const std::vector<FFakeRequest> Adds = Fake.Requests("POST", "/mcp/collections/:id/assets");
	// 250 ids go out as 100 + 100 + 50, so three requests, and the result adds up their counts.
	ASSERT_EQ(Adds.size(), 3u);
	EXPECT_EQ(Added->GetResult()->GetNumberField(TEXT("added")), 250);
	EXPECT_EQ(Added->GetResult()->GetNumberField(TEXT("skipped")), 0);

	// One asset whose project knows its library id, one in no project at all.
	FFakeLibraryAsset Listed = FakeAsset("a1", true, "p1");
	// The library id is set only on the fake service's asset. The cached record below leaves it
	// unset, so adding "a1" has to ask project p1 for it, while "nowhere" has no project to ask.
	Listed.LibraryAssetId = "lib-a1";
	Fake.AddAsset(Listed);
	FTeskuAssetModel Unlisted = AssetRecord(TEXT("a1"));
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {Unlisted})});
	Library().Reset();
	const TSharedRef<FTeskuJob> Mixed = Succeeded(Library().AddToCollection(TEXT("collection:c1"), {TEXT("a1"), TEXT("nowhere")}, {}));
	EXPECT_EQ(Mixed->GetResult()->GetNumberField(TEXT("added")), 1);
	ASSERT_EQ(Mixed->GetResult()->GetArrayField(TEXT("unresolved")).Num(), 1);
	EXPECT_EQ(Utf8(Mixed->GetResult()->GetArrayField(TEXT("unresolved"))[0]->AsString()), "nowhere");
	EXPECT_EQ(JobLog(Mixed, ETeskuJobLogLevel::Warning), (std::vector<std::string>{"1 asset(s) not added: Tesku has no library entry for them."}));

	// With no project to ask for any of the assets, the call is refused at once. "ghost" below
	// does have a project, so the answer is known only inside the job, which then fails.
	EXPECT_EQ(ErrorOf(Library().AddToCollection(TEXT("c1"), {TEXT("nowhere")}, {})),
		"None of these assets is in the synced library: sync, or give library asset ids.");
	// The project is asked, but it has no library entry for the asset.
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {AssetRecord(TEXT("ghost"))})});
	Library().Reset();
	const TSharedRef<FTeskuJob> Ghost = Finished(Library().AddToCollection(TEXT("c1"), {TEXT("ghost")}, {}));
	EXPECT_EQ(Ghost->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Utf8(Ghost->GetError().Code), "not_in_library");
	// Unlike an add, a create has done something useful even if no asset resolves, so it succeeds
	// and lists what it left out.
	const TSharedRef<FTeskuJob> Created = Succeeded(Library().CreateCollection(TEXT("Ghosts"), {TEXT("ghost")}, {}, {}));
	EXPECT_EQ(Created->GetResult()->GetNumberField(TEXT("added")), 0) << "a create still creates";
	EXPECT_EQ(Created->GetResult()->GetArrayField(TEXT("unresolved")).Num(), 1);
}

TEST_F(FTeskuLibraryCollectionsTest, AFailedCreateIsSentOnceAndAPartialOneIsNamedAndReadBack)
{
	Fake.SetCollectionStatus("create", 503);
	const TSharedRef<FTeskuJob> Refused = Finished(Library().CreateCollection(TEXT("Picks"), {}, {}, {}));
	EXPECT_EQ(Refused->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Fake.Requests("POST", "/mcp/collections").size(), 1u) << "names need not be unique: never sent twice";

	// Status 0 lets creates through again, so only the add that follows fails and the collection
	// exists without its asset.
	Fake.SetCollectionStatus("create", 0);
	Fake.SetCollectionStatus("add", 400);
	const size_t ListingsBefore = Fake.Requests("GET", "/mcp/collections").size();
	const TSharedRef<FTeskuJob> Partial = Finished(Library().CreateCollection(TEXT("Picks"), {}, {TEXT("lib-1")}, {}));
	EXPECT_EQ(Partial->GetStatus(), ETeskuJobStatus::Failed);
	// rfind with start 0 matches only at the beginning, so this checks the prefix and leaves the
	// service's own reason open.
	EXPECT_EQ(Utf8(Partial->GetError().Message).rfind("Created \"Picks\", but adding assets failed: ", 0), 0u) << Utf8(Partial->GetError().Message);
	EXPECT_GT(Fake.Requests("GET", "/mcp/collections").size(), ListingsBefore) << "the change reached the service, so the list is read again";
	const std::vector<std::string> Ids = CachedIds();
	EXPECT_NE(std::find(Ids.begin(), Ids.end(), "collection:col-1"), Ids.end()) << "the created collection is cached";
}

TEST_F(FTeskuLibraryCollectionsTest, CollectionsFollowTheProjectsAndTheOpenOneCanBeDeletedOrEmptied)
{
	Fake.AddCollection({"c1", "Picks", {}, {"lib-a1"}});
	Fake.AddCollection({"c2", "Others", {}, {}});
	FTeskuProjectModel Kept = ProjectRecord(TEXT("collection:c2"), TEXT("Others"), {AssetRecord(TEXT("kept"))});
	WriteCache({ProjectRecord(TEXT("collection:c1"), TEXT("Picks"), {}), ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {AssetRecord(TEXT("a1"))}), Kept});
	Library().Reset();
	// Opening c1 makes it the target of calls that give an empty collection id.
	Library().SetOpenProjectId(TEXT("collection:c1"));

	EXPECT_EQ(ErrorOf(Library().RemoveFromCollection(TEXT(" "), {}, {})), "Name the collection and the assets to remove.");
	// The empty id falls back to the open collection, so the request goes to c1.
	Succeeded(Library().RemoveFromCollection(FString(), {}, {TEXT("lib-a1")}));
	const std::vector<FFakeRequest> Removes = Fake.Requests("DELETE", "/mcp/collections/:id/assets/:asset");
	ASSERT_EQ(Removes.size(), 1u);
	EXPECT_NE(Removes[0].Path.find("/mcp/collections/c1/assets/lib-a1"), std::string::npos) << Removes[0].Path;
	// The cache was written as c1, p1, c2; the refresh after the removal moves p1 to the front.
	EXPECT_EQ(CachedIds(), (std::vector<std::string>{"p1", "collection:c1", "collection:c2"})) << "collections after the projects, in service order";
	const FTeskuProjectModel* Others = Library().GetCache().Find(TEXT("collection:c2"));
	ASSERT_NE(Others, nullptr);
	// The fake's c2 holds no assets, so this one can only come from the record cached before the
	// refresh.
	EXPECT_EQ(Others->Assets.Num(), 1) << "loaded assets are kept";
	const FTeskuProjectModel* Picks = Library().GetCache().Find(TEXT("collection:c1"));
	ASSERT_NE(Picks, nullptr);
	EXPECT_TRUE(Picks->bAssetsLoaded) << "the open collection's assets were read back";

	Succeeded(Library().DeleteCollection(TEXT("collection:c1")));
	// Deleting the open collection also clears the open id, so no later call falls back to a
	// collection that is gone.
	EXPECT_EQ(Utf8(Library().GetOpenProjectId()), "");
	EXPECT_EQ(Library().GetCache().Find(TEXT("collection:c1")), nullptr);
	EXPECT_EQ(Library().Collections().Num(), 1);

	Library().SetOpenProjectId(TEXT("p1"));
	// Something is open, but p1 is a project and not a collection, so the empty id has nothing to
	// fall back to.
	EXPECT_EQ(ErrorOf(Library().RemoveFromCollection(FString(), {TEXT("a1")}, {})), "Name the collection (collection_id), or open one first.");
}
