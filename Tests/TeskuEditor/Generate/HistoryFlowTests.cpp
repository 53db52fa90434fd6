// The run history as real image and Create runs leave it: an entry per finished run with its
// options and cost, the prompt remembered as soon as a run starts, nothing for a cancelled run.
#include "CreateFlowTest.h"

#include "History/TeskuHistory.h"

namespace
{
	class FHistoryFlowTest : public FCreateFlowTest
	{
	protected:
		void SetUp() override
		{
			FCreateFlowTest::SetUp();
			FTeskuHistory::Get().UseFolder(Project.Path() + TEXT("/HistoryFolder"));
			FTeskuHistory::Get().Bind();
		}

		void TearDown() override
		{
			FTeskuHistory::Get().Shutdown();
			FTeskuHistory::Get().UseFolder(FString());
			FCreateFlowTest::TearDown();
		}

		static const FTeskuHistoryEntry* EntryOf(const FTeskuJob& Job) { return FTeskuHistory::Get().FindEntry(Job.Id); }
	};
}

TEST_F(FHistoryFlowTest, FinishedRunsAreRecordedWithTheirCostAndTheirPrompt)
{
	FakeAccount::RoutePricing(Service, FFakeResponse::Json(200, FakeAccount::PricingBody));
	FakeAccount::RouteStudioPricing(Service, FFakeResponse::Json(200, FakeAccount::StudioPricingBody));
	Finish(Ok(TEXT("refresh_pricing")));
	ChooseProject("Props");
	ScriptImage("img-a");
	FFakeStudio::FRunScript Lost;
	Lost.Statuses = {"FAILED"};
	Fake.ScriptNextRun(Lost);
	const TSharedRef<FTeskuJob> Images = Finish(Ok(TEXT("generate_image"), R"({"prompt": "a stone idol", "count": 2})"));
	ASSERT_EQ(Status(*Images), "succeeded") << Utf8(Images->GetError().Message);
	SettleJobs();
	const FTeskuHistoryEntry* Entry = EntryOf(*Images);
	ASSERT_NE(Entry, nullptr);
	EXPECT_EQ(Utf8(Entry->Kind), "generate_image");
	EXPECT_EQ(Utf8(Entry->Prompt), "a stone idol");
	ASSERT_TRUE(Entry->Settings.IsValid());
	EXPECT_EQ(JsonText(Entry->Settings), R"({"count":2})");
	ASSERT_TRUE(Entry->Credits.IsSet());
	EXPECT_EQ(*Entry->Credits, 10) << "one image made at the image price";
	EXPECT_EQ(Utf8(FTeskuHistory::Get().Prompts(TEXT("create"))[0]), "a stone idol");

	// A cancelled run leaves its prompt, not an entry.
	FFakeStudio::FRunScript Slow;
	Slow.Statuses = {"RUNNING"};
	Fake.ScriptNextRun(Slow);
	const TSharedPtr<FJsonObject> Started = Ok(TEXT("generate_image"), R"({"prompt": "a tin soldier", "replace": true})");
	// Cancelled once its run is under way, so the slow script is the one it took.
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return Seen("POST", "/mcp/executions/image-generation").size() == 3; }, 30.0));
	Ok(TEXT("cancel_job"), "{\"job_id\": \"" + Utf8(FTeskuParams::Str(Started, TEXT("job_id"), FString())) + "\"}");
	SettleJobs();
	EXPECT_EQ(FTeskuHistory::Get().FindEntry(FTeskuParams::Str(Started, TEXT("job_id"), FString())), nullptr);
	EXPECT_EQ(Utf8(FTeskuHistory::Get().Prompts(TEXT("create"))[0]), "a tin soldier");

	// A Create is recorded with the asset it imported.
	ScriptCreate("mesh-1", "pbr-1", true);
	const TSharedRef<FTeskuJob> Create = Finish(Ok(TEXT("create_3d_asset"), R"({"name": "Stone idol", "wait_for_mint": true, "spawn": false})"));
	ASSERT_EQ(Status(*Create), "succeeded") << Utf8(Create->GetError().Message);
	SettleJobs();
	const FTeskuHistoryEntry* Made = EntryOf(*Create);
	ASSERT_NE(Made, nullptr);
	EXPECT_EQ(Utf8(Made->Kind), "create_3d_asset");
	EXPECT_EQ(Made->AssetPath, FTeskuParams::Str(Create->GetResult(), TEXT("asset_path"), FString()));
	EXPECT_EQ(Utf8(Made->AssetId), "pbr-1");
	EXPECT_EQ(FTeskuHistory::Get().Entries()[0].Id, Create->Id) << "newest first";
}
