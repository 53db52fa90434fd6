/*
 * Opens projects, collections and the built-in "__all__" and "__recent__" entries through
 * OpenProject, and checks what is answered from the cache and what starts a job. An open can give
 * a message alone, a message with a job that reads on in the background, or an error. Tests write
 * a cache, set up the fake service, open an id and wait for the job before they look at the cache
 * or the requests. Reopening is throttled by wall-clock time, so tests move that clock instead of
 * waiting.
 */
#include "CoreMinimal.h"

#include <atomic>
#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "Http/HttpClientTestSupport.h"
#include "Jobs/TeskuJobManager.h"
#include "Settings/TeskuConfig.h"
#include "LibraryServiceTestSupport.h"
#include "TeskuTestHelpers.h"
#include "Testing/ClockTesting.h"

namespace
{
	const int64 HourMs = 3600 * 1000;

	// Ticks are 100 nanoseconds long, so dividing by 10,000 ticks gives Unix time in milliseconds,
	// the unit of the fake assets' CreatedAtMs.
	int64 NowMs() { return (FDateTime::UtcNow() - FDateTime(1970, 1, 1)).GetTicks() / ETimespan::TicksPerMillisecond; }

	/** A cached record as a fetch leaves it: minted, with search text and a library id. */
	FTeskuAssetModel Detailed(const FString& Id)
	{
		FTeskuAssetModel Asset = AssetRecord(Id, TEXT("Cached ") + Id, true);
		Asset.LibraryAssetId = TEXT("lib-") + Id;
		return Asset;
	}
}

class FTeskuLibraryOpenProjectTest : public FTeskuLibraryServiceTest
{
protected:
	/** The fake project "p1" with Count minted assets "a0" ... made AgeMs ago. */
	void FakeProject(int32 Count, int64 AgeMs = HourMs)
	{
		Fake.AddProject({"p1", "Kitchen", "{}"});
		for (int32 Index = 0; Index < Count; ++Index)
		{
			FFakeLibraryAsset Asset = FakeAsset("a" + std::to_string(Index), true, "p1");
			Asset.CreatedAtMs = NowMs() - AgeMs;
			Fake.AddAsset(Asset);
		}
	}

	// For opens that must start a job: it waits up to 30 seconds for that job and returns it. An
	// open answered from the cache alone ends in the check below, because a TSharedRef cannot be
	// null; such opens call OpenProject directly.
	TSharedRef<FTeskuJob> Opened(const FString& Id, const char* Message = nullptr)
	{
		TValueOrError<FTeskuLibraryOpenResult, FTeskuError> Open = Library().OpenProject(Id);
		// Comes before the check so that the error message is reported before the process halts.
		EXPECT_TRUE(Open.HasValue()) << (Open.HasError() ? Utf8(Open.GetError().Message) : std::string());
		check(Open.HasValue() && Open.GetValue().Job.IsValid());
		if (Message) { EXPECT_EQ(Utf8(Open.GetValue().Message), Message); }
		const TSharedRef<FTeskuJob> Job = Open.GetValue().Job.ToSharedRef();
		EXPECT_TRUE(JobTest::WaitFinalized(Job, 30.0));
		return Job;
	}

	// Counts requests for single assets, apart from the listing requests that go to "/assets"
	// itself.
	size_t Details() const { return Fake.Requests("GET", "/assets/:id").size(); }
};

TEST_F(FTeskuLibraryOpenProjectTest, AllIsReadAgainAtMostOnceAMinute)
{
	const TSharedRef<FTeskuJob> First = Opened(TEXT("__all__"), "Reading your library...");
	EXPECT_EQ(Utf8(First->Kind), "load_all_assets");
	EXPECT_EQ(Utf8(Library().GetOpenProjectId()), "__all__");
	// The other spelling must find the same entry and the same throttle, so no second job starts
	// within the minute.
	TValueOrError<FTeskuLibraryOpenResult, FTeskuError> Again = Library().OpenProject(TEXT("__ALL__"));
	ASSERT_TRUE(Again.HasValue());
	EXPECT_FALSE(Again.GetValue().Job.IsValid());
	EXPECT_EQ(Utf8(Again.GetValue().Message), "All assets: 0 known.");
	UE::Testing::AdvanceWallClock(FTeskuLibraryService::AllReopenSeconds + 1.0);
	const TValueOrError<FTeskuLibraryOpenResult, FTeskuError> Third = Library().OpenProject(TEXT("__all__"));
	ASSERT_TRUE(Third.HasValue() && Third.GetValue().Job.IsValid());
	JobTest::WaitFinalized(Third.GetValue().Job.ToSharedRef());

	ForgetKey();
	// Moves past the throttle again, which leaves the missing key as the one reason why no job
	// starts.
	UE::Testing::AdvanceWallClock(FTeskuLibraryService::AllReopenSeconds + 1.0);
	EXPECT_FALSE(Library().OpenProject(TEXT("__all__")).GetValue().Job.IsValid()) << "no key, no read";
	EXPECT_EQ(Utf8(Library().OpenProject(TEXT("__Recent__")).GetValue().Message), "Recent: 0 asset(s).");

	const TValueOrError<FTeskuLibraryOpenResult, FTeskuError> Empty = Library().OpenProject(FString());
	ASSERT_TRUE(Empty.HasError());
	EXPECT_EQ(Utf8(Empty.GetError().Code), "invalid_params");
	EXPECT_EQ(Utf8(Empty.GetError().Message), "A project id is required.");
}

// A cached project answers at once, with or without a key. With a key it is also read again in the
// background, at most once per ReopenThrottleSeconds unless the user asks for a refresh.
TEST_F(FTeskuLibraryOpenProjectTest, ACachedProjectAnswersFromTheCacheAndIsReadAgainAtMostEveryThirtySeconds)
{
	FakeProject(2);
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {Detailed(TEXT("a0")), Detailed(TEXT("a1"))})});
	ForgetKey();
	TValueOrError<FTeskuLibraryOpenResult, FTeskuError> Offline = Library().OpenProject(TEXT("p1"));
	ASSERT_TRUE(Offline.HasValue());
	EXPECT_EQ(Utf8(Offline.GetValue().Message), "Project 'Kitchen': 2 asset(s) from cache.");
	EXPECT_FALSE(Offline.GetValue().Job.IsValid());
	EXPECT_EQ(Service.Count(), 0u) << "the cache answers without a request";

	// Puts the key back after the offline part, so the next open can start its refresh.
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TestKey}});
	const TSharedRef<FTeskuJob> Refresh = Opened(TEXT("p1"), "Project 'Kitchen': 2 asset(s) from cache.");
	EXPECT_EQ(Refresh->BusyKey, NAME_None) << "a refresh holds no busy key";
	EXPECT_EQ(Utf8(Refresh->GetMessage()), "Project 'Kitchen': 2 asset(s).");
	EXPECT_FALSE(Library().OpenProject(TEXT("p1")).GetValue().Job.IsValid()) << "read less than 30 s ago";
	const TValueOrError<FTeskuLibraryOpenResult, FTeskuError> Forced = Library().RefreshProjectAssets();
	ASSERT_TRUE(Forced.HasValue());
	ASSERT_TRUE(Forced.GetValue().Job.IsValid()) << "a refresh asked for is not held back";
	JobTest::WaitFinalized(Forced.GetValue().Job.ToSharedRef());
	// Counted from the forced read just before, which is also a recent read of the project.
	UE::Testing::AdvanceWallClock(FTeskuLibraryService::ReopenThrottleSeconds + 1.0);
	const TValueOrError<FTeskuLibraryOpenResult, FTeskuError> Later = Library().OpenProject(TEXT("p1"));
	ASSERT_TRUE(Later.GetValue().Job.IsValid());
	JobTest::WaitFinalized(Later.GetValue().Job.ToSharedRef());
}

// Reading an uncached project needs the library's busy key, so it is refused while another job
// holds it. The project still becomes the open one, and the same open succeeds once the key is
// free.
TEST_F(FTeskuLibraryOpenProjectTest, AnUncachedProjectWaitsForTheLibraryButStaysOpen)
{
	FakeProject(1);
	WriteCache({ProjectRecord(TEXT("cached"), TEXT("Cached"), {Detailed(TEXT("c0"))})});
	std::atomic<bool> bRelease{false};
	// Occupies the busy key until bRelease is set, in place of a real import.
	const TSharedRef<FTeskuJob> Holder = JobTest::StartJob(TEXT("import_assets"), JobTest::WaitsFor(bRelease), FTeskuLibraryService::BusyKey(),
		FTeskuLibraryService::BusyMessage());
	const TValueOrError<FTeskuLibraryOpenResult, FTeskuError> Busy = Library().OpenProject(TEXT("p1"));
	ASSERT_TRUE(Busy.HasError());
	EXPECT_EQ(Busy.GetError().Kind, ETeskuErrorKind::Busy);
	EXPECT_EQ(Utf8(Busy.GetError().Message), "Library is already busy.");
	EXPECT_EQ(Utf8(Library().GetOpenProjectId()), "p1");
	const TValueOrError<FTeskuLibraryOpenResult, FTeskuError> FromCache = Library().OpenProject(TEXT("cached"));
	ASSERT_TRUE(FromCache.HasValue()) << "a cached project opens beside the busy library";
	EXPECT_FALSE(FromCache.GetValue().Job.IsValid());
	bRelease = true;
	JobTest::WaitFinalized(Holder);

	const TSharedRef<FTeskuJob> First = Opened(TEXT("p1"), "Searching project assets...");
	EXPECT_EQ(First->BusyKey, FTeskuLibraryService::BusyKey());
	ASSERT_EQ(First->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(First->GetError().Message);
	EXPECT_EQ(Library().GetCache().Find(TEXT("p1"))->Assets.Num(), 1);
	EXPECT_EQ(First->GetResult()->GetNumberField(TEXT("assets")), 1.0);
}

// A 404 for a project's assets leads to the project listing instead of a failure. The cache starts
// with a0 alone, so finding a1 afterwards shows that the rows came from that listing; an id
// missing there too is reported as unknown.
TEST_F(FTeskuLibraryOpenProjectTest, AProjectWhoseAssetsCannotBeListedIsFoundInTheProjectListing)
{
	FakeProject(2);
	Fake.SetProjectAssetsStatus(404);
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {Detailed(TEXT("a0"))})});
	const TSharedRef<FTeskuJob> Job = Opened(TEXT("p1"));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Fake.Requests("GET", "/assets").size(), 1u) << "the project listing";
	EXPECT_EQ(IdsOf(Library().GetCache().Find(TEXT("p1"))->Assets), (std::vector<std::string>{"a0", "a1"}));

	const TSharedRef<FTeskuJob> Missing = Opened(TEXT("nowhere"));
	EXPECT_EQ(Missing->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Utf8(Missing->GetError().Code), "unknown_project");
	EXPECT_EQ(Utf8(Missing->GetError().Message), "Project not found: nowhere");
}

TEST_F(FTeskuLibraryOpenProjectTest, RecentCachedAssetsWithoutSearchTextAreReadAgainTwelveAtATime)
{
	// Twenty assets are more than one open may ask for: the recent ones give 12 detail requests
	// and leave 8 for later, the two-day-old ones give none.
	for (const int64 Age : {HourMs, 48 * HourMs})
	{
		StartOver();
		FakeProject(20, Age);
		TArray<FTeskuAssetModel> Cached;
		for (int32 Index = 0; Index < 20; ++Index)
		{
			FTeskuAssetModel Asset = Detailed(FString::Printf(TEXT("a%d"), Index));
			// The empty search text is what marks a cached record as lacking its detail.
			Asset.SearchText.Empty();
			Cached.Add(Asset);
		}
		WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), Cached)});
		Opened(TEXT("p1"));
		EXPECT_EQ(Details(), Age == HourMs ? 12u : 0u) << "assets made " << Age / HourMs << " hours ago";
	}
}

// When a detail cannot be fetched, the cached record is merged with the listing row: the name
// stays "Cached a0" and the picture comes from the row. The job still succeeds.
TEST_F(FTeskuLibraryOpenProjectTest, ADetailLostOnTheWayKeepsTheCachedRecordWithTheRowsPicture)
{
	FakeProject(1);
	Fake.UpdateAsset("a0", [this](FFakeLibraryAsset& Asset) { Asset.ThumbnailUrl = Service.Url("/pictures/a0.png"); });
	// Every attempt of the detail ends before its body does.
	for (int32 Attempt = 0; Attempt <= FTeskuHttpClient::RetryAttempts; ++Attempt)
	{
		Service.Enqueue("GET", std::string(FFakeService::ApiPath) + "/assets/a0", FFakeResponse::Json(200, "{\"id\":\"a0\",\"name\":\"Lost\"}").ClosingAfter(3));
	}
	FTeskuAssetModel Cached = Detailed(TEXT("a0"));
	Cached.SearchText.Empty();
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), {Cached})});
	const FClockDriver Clock;
	const TSharedRef<FTeskuJob> Job = Opened(TEXT("p1"));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_GT(Details(), 0u);
	const FTeskuAssetModel& Kept = Library().GetCache().Find(TEXT("p1"))->Assets[0];
	EXPECT_EQ(Utf8(Kept.Name), "Cached a0");
	EXPECT_EQ(Utf8(Kept.ThumbnailUrl), Service.Url("/pictures/a0.png"));
}

TEST_F(FTeskuLibraryOpenProjectTest, ACollectionIsReadWithoutGraphAssets)
{
	Fake.AddAsset(FakeAsset("c0", true, ""));
	Fake.AddCollection({"col", "Picks", {}, {"c0"}});
	FTeskuProjectModel Collection = ProjectRecord(TEXT("Collection:col"), TEXT("Picks"), {});
	// Marks the collection as known but not yet read; otherwise its empty asset list could pass
	// for a cached answer.
	Collection.bAssetsLoaded = false;
	WriteCache({Collection});
	const TSharedRef<FTeskuJob> Job = Opened(TEXT("Collection:col"));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Fake.Requests("GET", "/mcp/collections/:id/assets").size(), 1u);
	EXPECT_EQ(Fake.Requests("GET", "/mcp/projects/:id").size(), 0u) << "collections have no graphs";
	// Found under a lower-case prefix although it was written as "Collection:col", so cache
	// lookups must ignore case.
	EXPECT_EQ(IdsOf(Library().GetCache().Find(TEXT("collection:col"))->Assets), (std::vector<std::string>{"c0"}));
}

// Assets of unknown kind are checked in batches, at most 300 per open: 350 assets give three
// requests of 100 ids and leave 50 unasked.
TEST_F(FTeskuLibraryOpenProjectTest, TheMaterialCheckAsksThreeHundredIdsInHundredsAndAgainForAnUnknownKind)
{
	Fake.AddProject({"p1", "Kitchen", "{}"});
	TArray<FTeskuAssetModel> Cached;
	for (int32 Index = 0; Index < 350; ++Index)
	{
		FFakeLibraryAsset Asset = FakeAsset("u" + std::to_string(Index), false, "p1");
		// Only u0 gets a texture map, so it alone becomes a material; the others stay unknown and
		// may be asked about again.
		if (Index == 0) { Asset.Files = {{"texture", Service.Url("/files/albedo.png"), "albedo"}}; }
		Fake.AddAsset(Asset);
		FTeskuAssetModel Record = AssetRecord(FString::Printf(TEXT("u%d"), Index));
		// Far older than the 48 hours at which the test above expects no detail requests.
		Record.CreatedAt = FDateTime(2020, 1, 1);
		Cached.Add(Record);
	}
	WriteCache({ProjectRecord(TEXT("p1"), TEXT("Kitchen"), Cached)});
	const TSharedRef<FTeskuJob> Job = Opened(TEXT("p1"));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	const std::vector<FFakeRequest> Checks = Fake.Requests("POST", "/assets/download");
	ASSERT_EQ(Checks.size(), 3u);
	// A body with 100 ids has 99 commas between them.
	for (const FFakeRequest& Check : Checks) { EXPECT_EQ(std::count(Check.Body.begin(), Check.Body.end(), ','), 99) << "a hundred ids"; }
	EXPECT_EQ(Job->GetResult()->GetNumberField(TEXT("new_materials")), 1.0);
	EXPECT_EQ(Utf8(Library().KindOf(TEXT("u0"))), "material");

	Service.ClearRequests();
	UE::Testing::AdvanceWallClock(FTeskuLibraryService::ReopenThrottleSeconds + 1.0);
	Opened(TEXT("p1"));
	const std::vector<FFakeRequest> Again = Fake.Requests("POST", "/assets/download");
	ASSERT_FALSE(Again.empty());
	// The quotes are part of the search, so "u1" cannot match u10 or u100.
	EXPECT_NE(Again[0].Body.find("\"u1\""), std::string::npos) << "an asset with neither package nor maps is asked again";
	EXPECT_EQ(Again[0].Body.find("\"u0\""), std::string::npos) << "a known kind is not";
}
