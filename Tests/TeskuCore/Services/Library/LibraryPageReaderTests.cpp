/*
 * Runs the library service's full asset read against a fake service and checks both sides of it:
 * the requests that arrive there and the rows that end up in the listing. Each test first stocks
 * the fake with assets or routes of its own, then starts LoadAllAssets and has Finished bring the
 * job to its end, and only then counts requests and reads the listing. Where a read fails or is
 * cancelled, the listing is loaded from its file instead, which shows what had been saved by then.
 */
#include "CoreMinimal.h"

#include <atomic>
#include <memory>
#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "HAL/PlatformProcess.h"
#include "Jobs/TeskuJobManager.h"
#include "LibraryServiceTestSupport.h"
#include "Storage/TeskuAllListing.h"
#include "TeskuTestHelpers.h"
#include "Testing/EngineLoopTesting.h"

namespace
{
	// A listing row as JSON text. The id is pasted in unescaped, so it must hold no quote or
	// backslash.
	std::string Row(const std::string& Id)
	{
		return "{\"primary_asset_id\":\"" + Id + "\",\"name\":\"Row " + Id + "\",\"kind\":\"PBR_MATERIAL\"}";
	}
}

using FTeskuLibraryPageReaderTest = FTeskuLibraryServiceTest;

TEST_F(FTeskuLibraryPageReaderTest, ATextureOnlyAssetBecomesAMaterialAndIsCounted)
{
	// Nothing but texture files, so the kind check settles this asset as a material. The usdz of
	// the other one makes it a model, which still needs its detail.
	FFakeLibraryAsset Material = FakeAsset("mat", false);
	Material.Files = {{"texture", Service.Url("/files/albedo.png"), "albedo"}, {"texture", Service.Url("/files/normal.png"), "normal"}};
	Fake.AddAsset(Material);
	FFakeLibraryAsset Model = FakeAsset("model", false);
	Model.Files = {{"usdz", Service.Url("/files/model.usdz"), ""}};
	Fake.AddAsset(Model);

	const TSharedRef<FTeskuJob> Job = Finished(Library().LoadAllAssets(false));
	// Stops the test on a failed job, since the result is dereferenced on the next line.
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Job->GetResult()->GetNumberField(TEXT("new_materials")), 1.0);
	EXPECT_EQ(Utf8(Library().KindOf(TEXT("mat"))), "material");
	EXPECT_EQ(Utf8(Library().KindOf(TEXT("model"))), "model");
	EXPECT_EQ(Fake.Requests("POST", "/assets/download").size(), 1u) << "one kind check for the page";
	EXPECT_EQ(Fake.Requests("GET", "/assets/mat").size(), 0u) << "a material needs no detail";
	EXPECT_EQ(Fake.Requests("GET", "/assets/model").size(), 1u);
	// Matches the saved text to the letter, so a change in the file's spacing or in the order of
	// its keys fails here too.
	EXPECT_NE(ReadText(CacheFile(TEXT("asset_details.json"))).find("\"mat\":{\"package\":false}"), std::string::npos);
}

TEST_F(FTeskuLibraryPageReaderTest, AnUndetailedAssetGetsItsDetailWithTheListingsPictureAndProject)
{
	FFakeLibraryAsset Asset = FakeAsset("a1", true, "p1");
	// The listing and the detail name different files, so the request counts below tell which
	// picture was taken.
	Asset.ThumbnailUrl = Fake.ServeFile("listed.webp", FakeLibraryJson::WebpBytes());
	Asset.DetailJson = "\"enriched_status\":\"succeeded\",\"thumbnail_url\":\"" + Fake.ServeFile("detail.png", FakeLibraryJson::PngBytes()) + "\","
					   "\"enrichment\":{\"display_name\":\"Detailed Mug\"}";
	Fake.AddAsset(Asset);
	Finished(Library().LoadAllAssets(false));
	const FTeskuAllListing& Listing = Library().GetAllListing();
	ASSERT_EQ(Listing.Assets.Num(), 1);
	EXPECT_EQ(Utf8(Listing.Assets[0].Name), "Detailed Mug");
	EXPECT_TRUE(Listing.Assets[0].IsMinted());
	EXPECT_EQ(Utf8(Listing.Assets[0].ProjectId), "p1");
	EXPECT_EQ(Utf8(Listing.Assets[0].LibraryAssetId), "lib-a1");
	EXPECT_FALSE(Listing.Assets[0].bFromGraph);
	EXPECT_EQ(Fake.FileRequests("listed.webp"), 1) << "the listing's picture is fetched";
	EXPECT_EQ(Fake.FileRequests("detail.png"), 0);
	// The saved picture is named after the asset's id and keeps the extension of the listed file.
	EXPECT_TRUE(Library().ThumbnailPath(TEXT("a1")).EndsWith(TEXT("a1.webp")));
}

TEST_F(FTeskuLibraryPageReaderTest, DetailsAreAskedSixAtATime)
{
	// The delay makes the requests overlap. Answered at once, they might never reach the limit
	// together and the peak would come out too low.
	Fake.SetDetailDelay(0.05);
	for (int32 Index = 0; Index < 14; ++Index) { Fake.AddAsset(FakeAsset("d" + std::to_string(Index))); }
	Finished(Library().LoadAllAssets(false));
	EXPECT_EQ(Fake.Requests("GET", "/assets/:id").size(), 14u);
	EXPECT_EQ(Fake.MaxDetailsInFlight(), FTeskuLibraryService::DetailWorkers);
}

TEST_F(FTeskuLibraryPageReaderTest, APageAsksForAHundredDetailsAndAFullReadForThreeHundred)
{
	// One page with more rows than the limit for its details: 100 of the 150 are asked for, yet
	// all 150 are listed.
	std::vector<std::string> Rows;
	for (int32 Index = 0; Index < 150; ++Index) { Rows.push_back(Row("big" + std::to_string(Index))); }
	FakeLibraryJson::ServePages(Service, "GET", std::string(FFakeService::ApiPath) + "/mcp/library/assets", {{"", FakeLibraryJson::Page(Rows, false, "")}});
	Finished(Library().LoadAllAssets(false));
	EXPECT_EQ(Fake.Requests("GET", "/assets/:id").size(), 100u) << "a page of 150 rows";
	EXPECT_EQ(Library().GetAllListing().Assets.Num(), 150);

	// The routes go before the new fake is made, so that the page of 150 rows no longer answers
	// and the new fake's own routes stay. The requests are cleared as well, or the first read's
	// 100 details could count towards the second's 300.
	Service.ClearRoutes();
	Fake.Clear();
	FFakeLibrary Fresh(Service);
	for (int32 Index = 0; Index < 400; ++Index) { Fresh.AddAsset(FakeAsset("f" + std::to_string(Index))); }
	Service.ClearRequests();
	const TSharedRef<FTeskuJob> Job = Finished(Library().LoadAllAssets(true));
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Fresh.Requests("GET", "/assets/:id").size(), 300u) << "a full read asks for 300 details at most";
	EXPECT_EQ(Library().GetAllListing().Assets.Num(), 400);
	EXPECT_TRUE(Library().GetAllListing().bComplete);
}

TEST_F(FTeskuLibraryPageReaderTest, AnAuthErrorOnADetailFailsTheReadAndAMissingDetailKeepsTheRow)
{
	// Two rows a page put x1 and x2 on the first page and x3 and x4 on the second, so the 401
	// comes after a page that has already been read.
	Fake.SetMaxPageRows(2);
	Fake.AddAsset(FakeAsset("x1"));
	FFakeLibraryAsset Gone = FakeAsset("x2");
	Gone.DetailStatus = 404;
	Fake.AddAsset(Gone);
	FFakeLibraryAsset Refused = FakeAsset("x3");
	Refused.DetailStatus = 401;
	Fake.AddAsset(Refused);
	Fake.AddAsset(FakeAsset("x4"));

	const TSharedRef<FTeskuJob> Job = Finished(Library().LoadAllAssets(false));
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Failed);
	EXPECT_EQ(Job->GetError().Kind, ETeskuErrorKind::Auth);
	const FTeskuAllListing Saved = FTeskuAllListing::Load(CacheFile(TEXT("all_assets.json")));
	// At least two, not exactly two: the test leaves open whether rows of the refused page were
	// saved.
	ASSERT_GE(Saved.Assets.Num(), 2) << "the first page stays applied";
	EXPECT_EQ(Utf8(Saved.Assets[0].AssetId), "x1");
	EXPECT_TRUE(Saved.Assets[0].IsMinted());
	EXPECT_EQ(Utf8(Saved.Assets[1].AssetId), "x2");
	EXPECT_EQ(Utf8(Saved.Assets[1].Name), "Asset x2") << "a detail answered 404 leaves the row as listed";
	// x1 and x2 are made alike but for the status of their details, so it is the detail that makes
	// x1 minted.
	EXPECT_FALSE(Saved.Assets[1].IsMinted());
}

TEST_F(FTeskuLibraryPageReaderTest, ACancelMidReadEndsCancelledWithTheAppliedStepsSaved)
{
	// Shared with the handler, which may still run after the test's body.
	const std::shared_ptr<std::atomic<bool>> bRelease = std::make_shared<std::atomic<bool>>(false);
	Service.Route("GET", std::string(FFakeService::ApiPath) + "/mcp/library/assets", [bRelease](const FFakeRequest& Request)
		{
			if (Request.QueryParam("cursor").empty()) { return FFakeResponse::Json(200, FakeLibraryJson::Page({Row("first")}, true, "c1")); }
			// Holds back the second page, so the job is still reading when the cancel comes.
			while (!bRelease->load()) { FPlatformProcess::Sleep(0.001f); }
			return FFakeResponse::Json(200, FakeLibraryJson::Page({Row("second")}, false, ""));
		});
	const FTeskuLibraryService::FJobResult Started = Library().LoadAllAssets(false);
	ASSERT_TRUE(Started.HasValue());
	// The second request is sent with the first page's cursor, so once it has arrived the first
	// page has been answered.
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return Fake.Requests("GET", "/mcp/library/assets").size() == 2; }, 10.0));
	ASSERT_TRUE(FTeskuJobManager::Get().Cancel(Started.GetValue()->Id).HasValue());
	// The job has to end while the handler still holds its answer. Released earlier, the second
	// row could arrive and the read might succeed before the cancel is seen.
	const TSharedRef<FTeskuJob> Job = Finished(Started);
	*bRelease = true;
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Cancelled);
	EXPECT_EQ(IdsOf(FTeskuAllListing::Load(CacheFile(TEXT("all_assets.json"))).Assets), (std::vector<std::string>{"first"}));
}
