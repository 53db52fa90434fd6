/*
 * Runs sync, refresh, open and delete jobs against a fake library and checks what is left in the
 * cache, in memory and on disk. The overlapping cases are made repeatable by holding back one
 * answer: the sync stops at its collection listing, another job stores newer data, and then the
 * sync is released to merge its older listing. The merge must keep what was stored in the
 * meantime. A job whose answer is held can't finish until it is released, so the order of hold,
 * start, wait, change and release matters.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "Jobs/TeskuJob.h"
#include "Settings/TeskuConfig.h"
#include "LibraryServiceTestSupport.h"
#include "TeskuTestHelpers.h"

class FTeskuLibrarySyncTest : public FTeskuLibraryServiceTest
{
protected:
	/** Points the session at a port nobody listens on. */
	static void GoOffline() { FTeskuConfig::SetRuntimeOverrides({{TEXT("api_endpoint"), FString(TEXT("http://127.0.0.1:9/api"))}}); }

	// Keeps the order of the cache, which the sync test relies on when it expects the project at
	// the front.
	static std::vector<std::string> CachedIds()
	{
		std::vector<std::string> Ids;
		for (const FTeskuProjectModel& Project : Library().GetCache().Projects) { Ids.push_back(Utf8(Project.Id)); }
		return Ids;
	}
};

TEST_F(FTeskuLibrarySyncTest, AnUnreachableServiceKeepsTheCachedProjectsOrFailsWithoutThem)
{
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {}), ProjectRecord(TEXT("p2"), TEXT("Garden"), {})});
	// Taken before the sync, so that comparing the two texts shows an offline sync leaves the file
	// as it was.
	const std::string Before = ReadText(CacheFile(TEXT("projects.json")));
	GoOffline();
	const TSharedRef<FTeskuJob> Kept = Finished(Library().SyncProjects());
	ASSERT_EQ(Kept->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Kept->GetError().Message);
	const TSharedPtr<FJsonObject> Result = Kept->GetResult();
	EXPECT_TRUE(Result->GetBoolField(TEXT("offline")));
	EXPECT_EQ(Result->GetNumberField(TEXT("projects")), 2);
	EXPECT_EQ(Result->GetNumberField(TEXT("new_thumbnails")), 0);
	EXPECT_EQ(ReadText(CacheFile(TEXT("projects.json"))), Before) << "nothing is stored";

	// The same network error now has no cached projects to fall back on, so the job fails instead
	// of succeeding with offline set.
	StartOver();
	GoOffline();
	const TSharedRef<FTeskuJob> Failed = Finished(Library().SyncProjects());
	EXPECT_EQ(Failed->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Failed->GetError().Kind, ETeskuErrorKind::Network);
}

TEST_F(FTeskuLibrarySyncTest, ASyncMergesProjectsAndCollectionsAndOpensAProjectThatStillExists)
{
	Fake.AddProject({"p2", "Garden", "{}"});
	// This asset makes p2 a project with content, and so the one to open once "gone" turns out not
	// to exist.
	Fake.AddAsset(FakeAsset("g1", true, "p2"));
	Fake.AddCollection({"c1", "Picks", {}, {}});
	Library().SetOpenProjectId(TEXT("gone"));
	// Only the collection listing is refused. The job still succeeds, with one warning and a
	// collection count of 0; the status 0 set later brings back normal answers.
	Fake.SetCollectionStatus("list", 400);
	const TSharedRef<FTeskuJob> Warned = Finished(Library().SyncProjects());
	ASSERT_EQ(Warned->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Warned->GetError().Message);
	EXPECT_EQ(Warned->GetResult()->GetNumberField(TEXT("collections")), 0);
	const std::vector<std::string> Warnings = JobLog(Warned, ETeskuJobLogLevel::Warning);
	ASSERT_EQ(Warnings.size(), 1u);
	// Searching backwards from position 0 can match only at the very start, so this tests the
	// prefix and leaves the rest of the message free.
	EXPECT_EQ(Warnings[0].rfind("Collections not listed: ", 0), 0u) << Warnings[0];
	EXPECT_EQ(Utf8(Library().GetOpenProjectId()), "p2") << "the removed open project gives way to one with assets";

	Fake.SetCollectionStatus("list", 0);
	// A view's id is not among the listed projects, so the rule that replaces a removed project
	// must leave views out.
	Library().SetOpenProjectId(TEXT("__recent__"));
	const TSharedRef<FTeskuJob> Synced = Finished(Library().SyncProjects());
	ASSERT_EQ(Synced->GetStatus(), ETeskuJobStatus::Succeeded);
	EXPECT_EQ(Synced->GetResult()->GetNumberField(TEXT("collections")), 1);
	EXPECT_FALSE(Synced->GetResult()->GetBoolField(TEXT("offline")));
	EXPECT_EQ(Utf8(Library().GetOpenProjectId()), "__recent__") << "a view stays open";
	const std::vector<std::string> Ids = CachedIds();
	ASSERT_FALSE(Ids.empty());
	EXPECT_EQ(Ids.front(), "p2");
	EXPECT_NE(std::find(Ids.begin(), Ids.end(), "collection:c1"), Ids.end());
}

TEST_F(FTeskuLibrarySyncTest, WhatIsStoredWhileTheListingIsInFlightSurvivesTheMerge)
{
	// The cache and the fake account begin with the same content. What differs after the sync must
	// then come from the two jobs run in the middle.
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {AssetRecord(TEXT("a1"), TEXT("Old name"))}),
		ProjectRecord(TEXT("collection:c1"), TEXT("Picks"), {})});
	Fake.AddProject({"p1", "Kitchen", "{}"});
	FFakeLibraryAsset Listed = FakeAsset("a1", true, "p1");
	Listed.Name = "Old name";
	Fake.AddAsset(Listed);
	Fake.AddCollection({"c1", "Picks", {}, {}});

	// The projects are listed and the collection listing is read but not yet answered.
	Fake.HoldNextAnswer("collections");
	const FTeskuLibraryService::FJobResult Sync = Library().SyncProjects();
	ASSERT_TRUE(Sync.HasValue()) << Utf8(Sync.GetError().Message);
	const bool bHeld = Fake.WaitForHeldAnswer("collections", 60.0);
	// If the wait ran out, the hold is lifted before the assertion leaves the test, so that a late
	// request isn't left waiting.
	if (!bHeld) { Fake.ReleaseHeldAnswer("collections"); }
	ASSERT_TRUE(bHeld) << "the sync read the collection listing";

	// The sync already has its project listing with "Old name", so this new name can reach the
	// cache only through the refresh below.
	ASSERT_TRUE(Fake.UpdateAsset("a1", [](FFakeLibraryAsset& Asset) { Asset.Name = "New name"; }));
	const TSharedRef<FTeskuJob> Refreshed = Finished(Library().RefreshAsset(TEXT("a1")));
	EXPECT_EQ(Refreshed->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Refreshed->GetError().Message);
	// The held collection listing still names c1. A merge that simply trusted it would bring the
	// deleted collection back.
	const TSharedRef<FTeskuJob> Deleted = Finished(Library().DeleteCollection(TEXT("c1")));
	EXPECT_EQ(Deleted->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Deleted->GetError().Message);
	Fake.ReleaseHeldAnswer("collections");

	const TSharedRef<FTeskuJob> Synced = Finished(Sync);
	ASSERT_EQ(Synced->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Synced->GetError().Message);
	const FTeskuAssetModel* Stored = Library().GetCache().FindAsset(TEXT("a1"));
	ASSERT_NE(Stored, nullptr);
	EXPECT_EQ(Utf8(Stored->Name), "New name") << "the refresh outlives the older listing";
	EXPECT_EQ(Library().GetCache().Find(TEXT("collection:c1")), nullptr) << "the deleted collection stays deleted";
	// The result counts what was kept after the merge: the listing had one collection, and none
	// remains.
	EXPECT_EQ(Synced->GetResult()->GetNumberField(TEXT("collections")), 0);
	EXPECT_NE(ReadText(CacheFile(TEXT("projects.json"))).find("New name"), std::string::npos);
}

TEST_F(FTeskuLibrarySyncTest, AProjectReadAgainWhileTheListingIsInFlightKeepsWhatItRead)
{
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {AssetRecord(TEXT("a1"), TEXT("Table"))})});
	Fake.AddProject({"p1", "Kitchen", "{}"});
	FFakeLibraryAsset Table = FakeAsset("a1", true, "p1");
	Table.Name = "Table";
	Fake.AddAsset(Table);
	// Used before each early exit while an answer is held, since leaving the test would otherwise
	// skip the release further down.
	const auto ReleaseAll = [this]() { Fake.ReleaseHeldAnswers(); };

	// The cached project is opened, so its assets are read again; that read reaches the service late.
	Fake.HoldNextAnswer("project_assets", FFakeLibrary::EHeldAnswer::AsAtRelease);
	TValueOrError<FTeskuLibraryOpenResult, FTeskuError> Open = Library().OpenProject(TEXT("p1"));
	// Opening a project can succeed without starting a job, so the job pointer is checked before
	// it is turned into a reference, which must not be null.
	ASSERT_TRUE(Open.HasValue() && Open.GetValue().Job.IsValid()) << "a refresh of the cached project starts";
	const TSharedRef<FTeskuJob> Refresh = Open.GetValue().Job.ToSharedRef();
	if (!Fake.WaitForHeldAnswer("project_assets", 60.0)) { ReleaseAll(); FAIL() << "the refresh read the project's assets"; }

	// A sync starts meanwhile: its listing still shows the project with one asset.
	Fake.HoldNextAnswer("collections");
	const FTeskuLibraryService::FJobResult Sync = Library().SyncProjects();
	if (Sync.HasError()) { ReleaseAll(); FAIL() << Utf8(Sync.GetError().Message); }
	if (!Fake.WaitForHeldAnswer("collections", 60.0)) { ReleaseAll(); FAIL() << "the sync read the collection listing"; }

	// A chair joins the project; the refresh reads it and stores the project while the sync waits.
	FFakeLibraryAsset Chair = FakeAsset("a2", true, "p1");
	Chair.Name = "Chair";
	Fake.AddAsset(Chair);
	// The refresh is released and awaited first, so its two assets are stored before the sync
	// merges. In the opposite order the newer read would come last and the merge rule would go
	// untested.
	Fake.ReleaseHeldAnswer("project_assets");
	ASSERT_TRUE(JobTest::WaitFinalized(Refresh, 30.0));
	EXPECT_EQ(Refresh->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Refresh->GetError().Message);
	Fake.ReleaseHeldAnswer("collections");

	const TSharedRef<FTeskuJob> Synced = Finished(Sync);
	ASSERT_EQ(Synced->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Synced->GetError().Message);
	const FTeskuProjectModel* Project = Library().GetCache().Find(TEXT("p1"));
	ASSERT_NE(Project, nullptr);
	// The sync's listing knew one asset and the refresh read two. Both must remain, in the order
	// a1, a2.
	EXPECT_EQ(IdsOf(Project->Assets), std::vector<std::string>({"a1", "a2"})) << "the older listing does not undo the re-read";
	EXPECT_TRUE(Project->bAssetsLoaded);
	EXPECT_NE(ReadText(CacheFile(TEXT("projects.json"))).find("Chair"), std::string::npos);
}

TEST_F(FTeskuLibrarySyncTest, ARefreshedAssetReplacesOnlyItsCachedRecord)
{
	// The cached record has a library id and a graph mark, while the fresh detail has a new name
	// and no library id. The refresh takes the name and keeps the other two.
	FTeskuAssetModel Cached = AssetRecord(TEXT("a1"), TEXT("Old name"));
	Cached.LibraryAssetId = TEXT("lib-cached");
	Cached.bFromGraph = true;
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {Cached})});
	FFakeLibraryAsset Fresh = FakeAsset("a1", true, "p1");
	Fresh.Name = "New name";
	Fresh.LibraryAssetId.clear();
	Fake.AddAsset(Fresh);
	// The service knows this asset but no cached project holds it. Its refresh succeeds and leaves
	// the cache alone, without adding a p9 project.
	Fake.AddAsset(FakeAsset("stranger", true, "p9"));

	const TSharedRef<FTeskuJob> Job = Finished(Library().RefreshAsset(TEXT("a1")));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Utf8(Job->GetResult()->GetStringField(TEXT("mint_state"))), "minted");
	const FTeskuAssetModel* Stored = Library().GetCache().FindAsset(TEXT("a1"));
	ASSERT_NE(Stored, nullptr);
	EXPECT_EQ(Utf8(Stored->Name), "New name");
	EXPECT_EQ(Utf8(Stored->LibraryAssetId), "lib-cached") << "the detail had none";
	EXPECT_TRUE(Stored->bFromGraph);

	const TSharedRef<FTeskuJob> Uncached = Finished(Library().RefreshAsset(TEXT("stranger")));
	ASSERT_EQ(Uncached->GetStatus(), ETeskuJobStatus::Succeeded);
	EXPECT_EQ(Library().GetCache().FindAsset(TEXT("stranger")), nullptr) << "no project gains it";
	EXPECT_EQ(Library().GetCache().Projects.Num(), 1);

	// The refusal comes from the call itself and no job starts, so the result is read directly;
	// Finished would stop the process on it.
	const FTeskuLibraryService::FJobResult Empty = Library().RefreshAsset(FString());
	ASSERT_TRUE(Empty.HasError());
	EXPECT_EQ(Utf8(Empty.GetError().Message), "An asset id is required.");
}
