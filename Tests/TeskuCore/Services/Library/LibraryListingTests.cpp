/*
 * Runs listing reads of the library service against a fake HTTP service and checks the requests
 * sent, the rows applied, the saved all_assets.json and the activity note. A test fills the fake
 * library, starts a read through LoadAllAssets or LoadMoreAssets and waits for the returned job
 * before it looks at the listing. Pages are chained by cursors, so the kept listing has to
 * remember where it stopped and whether it reached the end. The listing demand decides how far a
 * start read goes, and tests that leave it unset get the behaviour without a browser.
 */
#include "CoreMinimal.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformProcess.h"
#include "LibraryServiceTestSupport.h"
#include "Storage/TeskuAllListing.h"
#include "TeskuTestHelpers.h"
#include "Testing/ClockTesting.h"
#include "Testing/EngineLoopTesting.h"

namespace
{
	// The two query parameters of a listing request that the tests compare. Both stay text as
	// sent, so a first page is {"24", ""} and a later one {"100", "o2"}; the equality operator is
	// what lets EXPECT_EQ compare whole vectors of them.
	struct FListingRequest
	{
		std::string Limit;
		std::string Cursor;
		bool operator==(const FListingRequest& Other) const { return Limit == Other.Limit && Cursor == Other.Cursor; }
	};

	// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
	// FListingRequest. Without it a failed comparison would print raw bytes instead of the limit
	// and cursor.
	void PrintTo(const FListingRequest& Request, std::ostream* Out) { *Out << "{limit " << Request.Limit << ", cursor '" << Request.Cursor << "'}"; }

	// A missing result gives -1, which no expected count equals, so the check fails with a message
	// instead of dereferencing null. Text below gives an empty string for the same reason.
	double Number(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key) { return Object.IsValid() ? Object->GetNumberField(Key) : -1.0; }
	std::string Text(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key) { return Object.IsValid() ? Utf8(Object->GetStringField(Key)) : std::string(); }
}

class FTeskuLibraryListingTest : public FTeskuLibraryServiceTest
{
protected:
	/** A library of Count assets "x1" (newest) to "x<Count>", served two rows per request. */
	void FillLibrary(int32 Count, const std::string& Prefix = "x")
	{
		// The cap makes paging visible with few assets, although the requests ask for 24 or 100
		// rows. Five assets come as x1 x2, then x3 x4 at cursor "o2", then x5 at "o4": the number
		// in a cursor is the count of rows before it.
		Fake.SetMaxPageRows(2);
		for (int32 Index = 1; Index <= Count; ++Index) { Fake.AddAsset(FakeAsset(Prefix + std::to_string(Index))); }
	}

	// Gives limit and cursor of the listing requests seen since they were last cleared. The tests
	// compare the vector as a whole, so a changed order fails as well as a changed count.
	std::vector<FListingRequest> ListingRequests() const
	{
		std::vector<FListingRequest> Out;
		for (const FFakeRequest& Request : Fake.Requests("GET", "/mcp/library/assets")) { Out.push_back({Request.QueryParam("limit"), Request.QueryParam("cursor")}); }
		return Out;
	}

	// Waits for the started job and hands back its result, which may be null. The status check is
	// an EXPECT because ASSERT macros need a function that returns void; callers therefore go on
	// after a failure.
	TSharedPtr<FJsonObject> Read(const FTeskuLibraryService::FJobResult& Started)
	{
		const TSharedRef<FTeskuJob> Job = Finished(Started);
		EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
		// The activity note is posted after the job's last step.
		UE::Testing::PumpFor(0.02);
		return Job->GetResult();
	}

	// Loads the file anew instead of asking the service, so it shows what was written and not what
	// is held in memory.
	FTeskuAllListing SavedListing() const { return FTeskuAllListing::Load(CacheFile(TEXT("all_assets.json"))); }
};

// Loading more needs a cursor from an earlier read. With no listing at all the error is
// "not_read", which differs from the "nothing_to_do" given once the oldest asset has been reached.
TEST_F(FTeskuLibraryListingTest, NothingOlderIsReadBeforeAnyRead)
{
	EXPECT_FALSE(Library().WantsMoreListing());
	const FTeskuLibraryService::FJobResult More = Library().LoadMoreAssets();
	ASSERT_TRUE(More.HasError());
	EXPECT_EQ(Utf8(More.GetError().Code), "not_read");
	EXPECT_EQ(Utf8(More.GetError().Message), "The library has not been read yet: open All assets first.");

	// Without a key the read is refused before a job exists, and the listing must still count as
	// never read.
	ForgetKey();
	const FTeskuLibraryService::FJobResult NoKey = Library().LoadAllAssets(false);
	ASSERT_TRUE(NoKey.HasError());
	EXPECT_EQ(NoKey.GetError().Kind, ETeskuErrorKind::Auth);
	EXPECT_EQ(Library().GetAllListing().bRead, false);
}

// One table for the ways a read can go: start, older, new only, start over and full. Arrange may
// itself run a read to leave a kept listing behind; Start then begins the read whose requests,
// rows, file and result are checked.
TEST_F(FTeskuLibraryListingTest, ReadsAsFarAsTheBrowserWants)
{
	const struct
	{
		const char* Name;
		std::function<void()> Arrange;
		std::function<FTeskuLibraryService::FJobResult()> Start;
		std::vector<FListingRequest> Requests;
		std::vector<std::string> Rows;
		bool bComplete;
		std::string NextCursor;
		// Expected size of Listing.Cursors. A start read over three pages leaves 2, since the
		// first page has no cursor. A new-only read that meets known rows keeps the 2 it found,
		// while starting over leaves 0 despite five requests.
		int32 Pairs;
		std::string ReadWord;
		int32 NewAssets;
		// Null means that no note is expected; the check turns it into an empty string.
		const char* Activity;
	} Cases[] = {
		{"a start read that wants no more reads one stretch",
			[this]()
			{
				FillLibrary(5);
				// NoMore still allows one stretch after the first page: two rows from the first
				// request and two from "o2" give x1 to x4, with "o4" kept as the place to go on
				// from.
				Library().SetListingDemand(ETeskuListingDemand::NoMore, 0, 0);
			},
			[]() { return FTeskuLibraryService::Get().LoadAllAssets(false); }, {{"24", ""}, {"100", "o2"}}, {"x1", "x2", "x3", "x4"}, false, "o4", 1, "start", 4, nullptr},
		{"then load more reads to the end",
			[this]()
			{
				FillLibrary(5);
				Library().SetListingDemand(ETeskuListingDemand::NoMore, 0, 0);
				Read(Library().LoadAllAssets(false));
				// Drops the requests of the preparing read, so that the comparison sees those of
				// the read under test alone.
				Service.ClearRequests();
			},
			[]() { return FTeskuLibraryService::Get().LoadMoreAssets(); }, {{"100", "o4"}}, {"x1", "x2", "x3", "x4", "x5"}, true, "", 2, "older", 1, nullptr},
		{"a start read without a browser reads to its first rows",
			[this]() { FillLibrary(5); },
			[]() { return FTeskuLibraryService::Get().LoadAllAssets(false); }, {{"24", ""}, {"100", "o2"}, {"100", "o4"}}, {"x1", "x2", "x3", "x4", "x5"}, true, "", 2,
			"start", 5, nullptr},
		{"a new-only read finds the one new asset on its first page",
			[this]()
			{
				FillLibrary(5);
				Read(Library().LoadAllAssets(false));
				// The first page is now "new" and x1. Since x1 is already known, one request is
				// enough, and the older rows and their completeness are kept.
				Fake.PrependAsset(FakeAsset("new"));
				Service.ClearRequests();
			},
			[]() { return FTeskuLibraryService::Get().LoadAllAssets(false); }, {{"24", ""}}, {"new", "x1", "x2", "x3", "x4", "x5"}, true, "", 2, "new only", 1,
			"1 new asset added to your library."},
		{"a new-only read on another account starts over",
			[this]()
			{
				FillLibrary(5);
				Read(Library().LoadAllAssets(false));
				Fake.UseAccount("second");
				// No y asset is in the kept listing, so the read finds no row to join on to. It
				// gives up after five requests of two rows, replaces the x rows with y1 to y10 and
				// keeps "o10" for later; y11 and y12 are not read yet.
				for (int32 Index = 1; Index <= 12; ++Index) { Fake.AddAsset(FakeAsset("y" + std::to_string(Index))); }
				Service.ClearRequests();
			},
			[]() { return FTeskuLibraryService::Get().LoadAllAssets(false); }, {{"24", ""}, {"100", "o2"}, {"100", "o4"}, {"100", "o6"}, {"100", "o8"}},
			{"y1", "y2", "y3", "y4", "y5", "y6", "y7", "y8", "y9", "y10"}, false, "o10", 0, "start over", 10,
			"Your library has changed a lot since it was last read: showing the newest assets; older ones load as you scroll."},
		{"a full read drops an asset deleted from the account",
			[this]()
			{
				FillLibrary(5);
				Read(Library().LoadAllAssets(false));
				// A new-only read would stop at x1 and never notice the gap. A full read goes
				// through the pages again, so x3 disappears while the count of new assets stays 0.
				Fake.DeleteAsset("x3");
				Service.ClearRequests();
			},
			[]() { return FTeskuLibraryService::Get().LoadAllAssets(true); }, {{"24", ""}, {"100", "o2"}, {"100", "o4"}}, {"x1", "x2", "x4", "x5"}, true, "", 2,
			"full", 0, nullptr},
	};
	for (const auto& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Has to come before Arrange: the table's rows share one fixture, and assets or a kept
		// listing from the row before would change which kind of read is made.
		StartOver();
		Case.Arrange();
		const TSharedPtr<FJsonObject> Result = Read(Case.Start());
		EXPECT_EQ(ListingRequests(), Case.Requests);

		const FTeskuAllListing& Listing = Library().GetAllListing();
		EXPECT_EQ(IdsOf(Listing.Assets), Case.Rows);
		EXPECT_EQ(Listing.bComplete, Case.bComplete);
		EXPECT_EQ(Utf8(Listing.NextCursor), Case.NextCursor);
		EXPECT_EQ(Listing.Cursors.Num(), Case.Pairs);
		const FTeskuAllListing Saved = SavedListing();
		EXPECT_EQ(IdsOf(Saved.Assets), Case.Rows) << "the file holds what was applied";
		EXPECT_EQ(Saved.bComplete, Case.bComplete);
		EXPECT_EQ(Utf8(Saved.NextCursor), Case.NextCursor);

		EXPECT_EQ(Text(Result, TEXT("read")), Case.ReadWord);
		EXPECT_EQ(Number(Result, TEXT("assets")), (double)Case.Rows.size());
		EXPECT_EQ(Number(Result, TEXT("new_assets")), Case.NewAssets);
		if (Result.IsValid()) { EXPECT_EQ(Result->GetBoolField(TEXT("complete")), Case.bComplete); }
		EXPECT_EQ(Utf8(Library().Activity()), Case.Activity ? Case.Activity : "");
	}
}

// Looks closely at what is kept when a read stops early, in memory and in the file, and then at
// what happens when loading more runs out of older assets.
TEST_F(FTeskuLibraryListingTest, APartialStartReadKeepsItsFirstStretch)
{
	FillLibrary(5);
	Library().SetListingDemand(ETeskuListingDemand::NoMore, 0, 0);
	const TSharedRef<FTeskuJob> Job = Finished(Library().LoadAllAssets(false));
	EXPECT_EQ(Utf8(Job->GetMessage()), "Library: 4 assets so far; older ones load as you scroll.");
	const FTeskuAllListing& Listing = Library().GetAllListing();
	ASSERT_EQ(Listing.Cursors.Num(), 1);
	// A pair joins a cursor to the first asset of the page it opens: "o2" leads to the page that
	// begins with x3.
	EXPECT_EQ(Utf8(Listing.Cursors[0].Key), "o2");
	EXPECT_EQ(Utf8(Listing.Cursors[0].Value), "x3");
	// Stopping at x4 counts as a read but not as a full one, so just ReadAt is set.
	EXPECT_EQ(Listing.FullReadAt, FDateTime());
	EXPECT_NE(Listing.ReadAt, FDateTime());
	const std::string File = ReadText(CacheFile(TEXT("all_assets.json")));
	EXPECT_NE(File.find("\"complete\":false"), std::string::npos);
	EXPECT_NE(File.find("\"next_cursor\":\"o4\""), std::string::npos);

	// Fetches x5 and so completes the listing; the call after it has no cursor left to follow and
	// is refused without a job.
	Finished(Library().LoadMoreAssets());
	const FTeskuLibraryService::FJobResult Again = Library().LoadMoreAssets();
	ASSERT_TRUE(Again.HasError());
	EXPECT_EQ(Utf8(Again.GetError().Code), "nothing_to_do");
	EXPECT_EQ(Utf8(Again.GetError().Message), "The listing already reaches your oldest asset.");
}

// When the first page brings nothing new, the saved file must not be rewritten. The time stamp is
// compared besides the text because writing the same bytes again would leave the text equal.
TEST_F(FTeskuLibraryListingTest, ANewOnlyReadWithNothingNewLeavesTheFileAsItWas)
{
	FillLibrary(3);
	Read(Library().LoadAllAssets(false));
	const std::string Before = ReadText(CacheFile(TEXT("all_assets.json")));
	const FDateTime Stamp = IFileManager::Get().GetTimeStamp(*CacheFile(TEXT("all_assets.json")));
	Service.ClearRequests();

	const TSharedPtr<FJsonObject> Result = Read(Library().LoadAllAssets(false));
	EXPECT_EQ(ListingRequests(), (std::vector<FListingRequest>{{"24", ""}}));
	EXPECT_EQ(Text(Result, TEXT("read")), "new only");
	EXPECT_EQ(Number(Result, TEXT("new_assets")), 0.0);
	EXPECT_EQ(ReadText(CacheFile(TEXT("all_assets.json"))), Before);
	EXPECT_EQ(IFileManager::Get().GetTimeStamp(*CacheFile(TEXT("all_assets.json"))), Stamp);
	EXPECT_EQ(Utf8(Library().Activity()), "Your library is up to date.");

	// The clock runs on in real time since the note was set, longer on a loaded machine: the first
	// look stops two seconds short of its end.
	UE::Testing::AdvanceMonotonicClock(FTeskuLibraryService::ActivityNoteSeconds - 2.0);
	EXPECT_EQ(Utf8(Library().Activity()), "Your library is up to date.");
	// The two steps add up to half a second past the note's end, whatever ActivityNoteSeconds is.
	UE::Testing::AdvanceMonotonicClock(2.5);
	EXPECT_EQ(Utf8(Library().Activity()), "") << "a note lasts eight seconds";
}

TEST_F(FTeskuLibraryListingTest, AListingReadBackAfterARestartKeepsItsRowsAndCursor)
{
	FillLibrary(5);
	Library().SetListingDemand(ETeskuListingDemand::NoMore, 0, 0);
	Read(Library().LoadAllAssets(false));
	// Stands in for the restart. The partial state must survive it along with the rows, since "o4"
	// is what a later LoadMoreAssets needs.
	Library().Reset();
	const FTeskuAllListing& Listing = Library().GetAllListing();
	EXPECT_TRUE(Listing.bRead);
	EXPECT_EQ(IdsOf(Listing.Assets), (std::vector<std::string>{"x1", "x2", "x3", "x4"}));
	EXPECT_EQ(Utf8(Listing.NextCursor), "o4");
	EXPECT_FALSE(Listing.bComplete);
	EXPECT_EQ(Listing.Cursors.Num(), 1);
}

// A full read over a kept listing must not make the older rows vanish while it runs. Its first
// page, n2 and n1, is put in front of x1 to x5 at once, and the later pages are applied together
// at the end.
TEST_F(FTeskuLibraryListingTest, AFullReadOverAKeptListingShowsItsFirstPageInFrontAtOnce)
{
	FillLibrary(5);
	Read(Library().LoadAllAssets(false));
	Fake.PrependAsset(FakeAsset("n1"));
	Fake.PrependAsset(FakeAsset("n2"));
	std::vector<std::vector<std::string>> Applied;
	// Records the rows at each change notice, which makes the number of notices part of the test.
	// Seven assets in pages of two take four requests, yet listeners hear of two changes.
	Library().OnChanged.AddLambda([this, &Applied]() { Applied.push_back(IdsOf(Library().GetAllListing().Assets)); });
	Read(Library().LoadAllAssets(true));
	ASSERT_EQ(Applied.size(), 2u) << "the first page, then the whole listing once at the end";
	EXPECT_EQ(Applied[0], (std::vector<std::string>{"n2", "n1", "x1", "x2", "x3", "x4", "x5"}));
	EXPECT_EQ(Applied[1], (std::vector<std::string>{"n2", "n1", "x1", "x2", "x3", "x4", "x5"}));
	EXPECT_NE(Library().GetAllListing().FullReadAt, FDateTime());
	EXPECT_EQ(Library().GetAllListing().Cursors.Num(), 3) << "a pair per request after the first";
}

// Guards against endless paging when the service hands out a cursor that was already used. The
// third answer points back to A, so the job fails there and c2, which came with that answer, is
// not applied.
TEST_F(FTeskuLibraryListingTest, AReadWhoseCursorsGoRoundStopsAtTheFirstRepeatedCursor)
{
	// A -> B -> A: each page lists one asset of its own.
	std::map<std::string, std::string> Pages = {
		{"", FakeLibraryJson::Page({"{\"primary_asset_id\":\"c0\",\"name\":\"C0\",\"kind\":\"PBR_MATERIAL\"}"}, true, "A")},
		{"A", FakeLibraryJson::Page({"{\"primary_asset_id\":\"c1\",\"name\":\"C1\",\"kind\":\"PBR_MATERIAL\"}"}, true, "B")},
		{"B", FakeLibraryJson::Page({"{\"primary_asset_id\":\"c2\",\"name\":\"C2\",\"kind\":\"PBR_MATERIAL\"}"}, true, "A")},
	};
	FakeLibraryJson::ServePages(Service, "GET", std::string(FFakeService::ApiPath) + "/mcp/library/assets", Pages);
	const TSharedRef<FTeskuJob> Job = Finished(Library().LoadAllAssets(true));
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_NE(Utf8(Job->GetError().Message).find("cursor A"), std::string::npos) << Utf8(Job->GetError().Message);
	EXPECT_EQ(ListingRequests().size(), 3u) << "it never runs on";
	EXPECT_EQ(IdsOf(Library().GetAllListing().Assets), (std::vector<std::string>{"c0", "c1"})) << "the steps applied before stay";
}

// Reaching the request bound is a success with an incomplete listing, not a failure. Three
// requests of two rows give n6 to n1; the kept x rows go, because the read never got as far as
// them, and "o6" lets a later read continue.
TEST_F(FTeskuLibraryListingTest, AFullReadStoppedByItsBoundOverAKeptListingShowsWhatItRead)
{
	FillLibrary(3);
	Read(Library().LoadAllAssets(false));
	for (int32 Index = 1; Index <= 6; ++Index) { Fake.PrependAsset(FakeAsset("n" + std::to_string(Index))); }
	FTeskuLibraryServiceTesting::SetRequestBound(3);
	const TSharedPtr<FJsonObject> Result = Read(Library().LoadAllAssets(true));
	const FTeskuAllListing& Listing = Library().GetAllListing();
	EXPECT_EQ(IdsOf(Listing.Assets), (std::vector<std::string>{"n6", "n5", "n4", "n3", "n2", "n1"}));
	EXPECT_FALSE(Listing.bComplete);
	EXPECT_EQ(Utf8(Listing.NextCursor), "o6");
	EXPECT_EQ(Listing.Cursors.Num(), 2);
	EXPECT_EQ(IdsOf(SavedListing().Assets), IdsOf(Listing.Assets));
	EXPECT_EQ(Result->GetBoolField(TEXT("complete")), false);
}

// One listing read at a time: while the first is held at the service, both a full read and loading
// more are refused as busy.
TEST_F(FTeskuLibraryListingTest, ASecondReadIsRefusedWhileOneRuns)
{
	FTeskuAllListing Kept;
	Kept.bRead = true;
	// A listing that is read and has a cursor rules out the "not_read" and "nothing_to_do" errors
	// for LoadMoreAssets, which leaves the running read as the reason for its refusal.
	Kept.NextCursor = TEXT("o2");
	Kept.Assets.Add(AssetRecord(TEXT("kept")));
	FTeskuLibraryServiceTesting::ApplyAllListing(Kept);
	std::atomic<bool> bRelease{false};
	Service.Route("GET", std::string(FFakeService::ApiPath) + "/mcp/library/assets", [&bRelease](const FFakeRequest&)
		{
			// Holds the answer back until the test sets bRelease, which keeps the first read
			// running for as long as the checks need. The flag is atomic because the handler and
			// the test may run on different threads.
			while (!bRelease.load()) { FPlatformProcess::Sleep(0.001f); }
			return FFakeResponse::Json(200, FakeLibraryJson::Page({}, false, ""));
		});
	const FTeskuLibraryService::FJobResult First = Library().LoadAllAssets(false);
	ASSERT_TRUE(First.HasValue());
	ASSERT_TRUE(Service.WaitForRequests(1, 10.0));
	// Both calls are made while the list is built, before the first check runs.
	for (const FTeskuLibraryService::FJobResult& Second : {Library().LoadAllAssets(true), Library().LoadMoreAssets()})
	{
		ASSERT_TRUE(Second.HasError());
		EXPECT_EQ(Second.GetError().Kind, ETeskuErrorKind::Busy);
		EXPECT_EQ(Utf8(Second.GetError().Message), "Your library is already being read.");
	}
	EXPECT_TRUE(Library().IsListingRead());
	bool bBusy = false;
	EXPECT_EQ(Utf8(Library().Activity(&bBusy)), "Checking library for new assets...");
	EXPECT_TRUE(bBusy);
	bRelease = true;
	Finished(First);
	EXPECT_FALSE(Library().IsListingRead());
	// The finished read may have left a note, so the clock is moved past its lifetime before the
	// activity is expected to be empty.
	UE::Testing::AdvanceMonotonicClock(FTeskuLibraryService::ActivityNoteSeconds + 1.0);
	EXPECT_EQ(Utf8(Library().Activity(&bBusy)), "");
	EXPECT_FALSE(bBusy);
}

TEST_F(FTeskuLibraryListingTest, PicturesOnTheirWayAreKnownWhileTheReadRuns)
{
	std::atomic<bool> bRelease{false};
	Service.Route("GET", "/slow/:name", [&bRelease](const FFakeRequest&)
		{
			while (!bRelease.load()) { FPlatformProcess::Sleep(0.001f); }
			return FFakeResponse::Bytes(FakeLibraryJson::PngBytes());
		});
	FFakeLibraryAsset Pictured = FakeAsset("pic");
	Pictured.ThumbnailUrl = Service.Url("/slow/pic");
	Fake.AddAsset(Pictured);
	const FTeskuLibraryService::FJobResult Started = Library().LoadAllAssets(false);
	ASSERT_TRUE(Started.HasValue());
	// Upper case is used on purpose: the asset was added as "pic", and ids must match whatever
	// their case. Pumping is needed because the picture is asked for only after the listing row
	// has arrived.
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return Library().IsPictureComing(TEXT("PIC")); }, 10.0));
	EXPECT_FALSE(Library().IsPictureComing(TEXT("other")));
	bRelease = true;
	const TSharedRef<FTeskuJob> Job = Finished(Started);
	EXPECT_EQ(Job->GetResult()->GetNumberField(TEXT("new_thumbnails")), 1.0);
	EXPECT_EQ(Utf8(Job->GetMessage()), "Library: 1 asset.");
	EXPECT_FALSE(Library().IsPictureComing(TEXT("pic")));
	EXPECT_FALSE(Library().ThumbnailPath(TEXT("pic")).IsEmpty());
}

// Checks WantsMoreListing without any request, by applying made-up listings directly. A complete
// listing or a missing cursor rules out more reading, whatever the demand says.
TEST_F(FTeskuLibraryListingTest, MoreIsWantedByDemandPositionAndRows)
{
	FTeskuAllListing Partial;
	Partial.bRead = true;
	Partial.NextCursor = TEXT("o4");
	for (int32 Index = 0; Index < 4; ++Index) { Partial.Assets.Add(AssetRecord(FString::Printf(TEXT("r%d"), Index))); }
	FTeskuAllListing Many = Partial;
	for (int32 Index = 4; Index < 120; ++Index) { Many.Assets.Add(AssetRecord(FString::Printf(TEXT("r%d"), Index))); }
	FTeskuAllListing Complete = Partial;
	Complete.bComplete = true;
	FTeskuAllListing NoCursor = Partial;
	NoCursor.NextCursor.Empty();

	// KeepAhead goes by the distance from Position to Listed: 100 - 4 = 96 is enough, 100 - 5 = 95
	// asks for more. FirstRows goes by the rows in the listing itself, 4 or 120 here, which is why
	// its cases pass 0 for both numbers. The last case repeats the numbers 1 and 4, so the empty
	// cursor alone turns the answer to false.
	const struct
	{
		const char* Name;
		const FTeskuAllListing* Listing;
		ETeskuListingDemand Demand;
		int32 Position;
		int32 Listed;
		bool bWanted;
	} Cases[] = {
		{"no more", &Partial, ETeskuListingDemand::NoMore, 0, 0, false},
		{"keep ahead of one shown row of four", &Partial, ETeskuListingDemand::KeepAhead, 1, 4, true},
		{"keep ahead with a hundred listed", &Partial, ETeskuListingDemand::KeepAhead, 1, 100, false},
		{"keep ahead just short", &Partial, ETeskuListingDemand::KeepAhead, 4, 100, false},
		{"keep ahead just over", &Partial, ETeskuListingDemand::KeepAhead, 5, 100, true},
		{"first rows below 120", &Partial, ETeskuListingDemand::FirstRows, 0, 0, true},
		{"first rows at 120", &Many, ETeskuListingDemand::FirstRows, 0, 0, false},
		{"a complete listing", &Complete, ETeskuListingDemand::FirstRows, 0, 0, false},
		{"no cursor to go on from", &NoCursor, ETeskuListingDemand::KeepAhead, 1, 4, false},
	};
	for (const auto& Case : Cases)
	{
		FTeskuLibraryServiceTesting::ApplyAllListing(*Case.Listing);
		Library().SetListingDemand(Case.Demand, Case.Position, Case.Listed);
		EXPECT_EQ(Library().WantsMoreListing(), Case.bWanted) << Case.Name;
	}
}
