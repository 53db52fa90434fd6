// The texture API's polls and waits against the fake service: run, PBR and batch states, the
// textures of a PBR asset, late node outputs, time-outs on the test clock and cancellation.
#include "CoreMinimal.h"

#include <chrono>
#include <gtest/gtest.h>
#include "Api/Studio/StudioTestSupport.h"
#include "TeskuTestHelpers.h"

// The tests follow work after its start: single polls turn an answer into a state, waits repeat a
// poll until the state is final, the time-out passes or the flag is set, and the result is then
// read from a node or an asset. Runs of the fake studio follow a script, which has to be handed
// over before the start that uses it. The request log with its arrival times shows how often and
// how far apart the API polled. Tests with long pauses hold an FSleepClock; the cancel test
// measures real time and holds none.
TEST_F(FTeskuStudioTest, PbrAndBatchPollsReadTheirStates)
{
	// The error message is sent as a number on purpose and must be read as the text "7". Of the
	// four maps, "normal" has only a url and "height" is a plain string, so two remain.
	Service.Enqueue("GET", FFakeStudio::Api("/pbr/executions/:id"),
		FFakeResponse::Json(200, "{\"status\":\"PARTIAL_SUCCEEDED\",\"error\":{\"code\":\"SOME_MAPS\",\"message\":7},\"pbr_material_assets\":{"
								 "\"base_color\":{\"download_url\":\"https://cdn/bc.png\"},\"normal\":{\"url\":\"https://cdn/n.png\"},\"height\":\"https://cdn/h.png\","
								 "\"../roughness\":{\"download_url\":\"https://cdn/r.png\"}}}"));
	// The first item is a bare number and is skipped, which leaves two of three. The last item has
	// neither execution id nor status and is still kept, with its map.
	Service.Enqueue("GET", FFakeStudio::Api("/batch/:id"),
		FFakeResponse::Json(200, "{\"status\":\"processing\",\"items\":[1,{\"execution_id\":\"e1\",\"asset_id\":\"m1\",\"status\":\"FAILED\","
								 "\"error\":{\"code\":\"BAD_MESH\",\"message\":\"Too many faces.\"}},{\"asset_id\":\"m2\",\"pbr_material_assets\":{\"ao\":{\"download_url\":\"u\"}}}]}"));
	const auto Pbr = OffGameThread([&]() { return Texture().PollPbr(TEXT("run 1")); });
	ASSERT_TRUE(Pbr.HasValue()) << Utf8(Pbr.GetError().Message);
	EXPECT_EQ(Only("GET", "/pbr/executions/:id").Path, FFakeStudio::Api("/pbr/executions/run%201"));
	// The answer names no execution id, so the state takes the one that was asked for. The batch
	// below does not do this.
	EXPECT_EQ(Utf8(Pbr.GetValue().ExecutionId), "run 1");
	EXPECT_TRUE(Pbr.GetValue().Succeeded());
	EXPECT_EQ(Utf8(Pbr.GetValue().ErrorMessage), "7");
	// A partial success can carry an error as well, so Failure() has text here although
	// Succeeded() is true.
	EXPECT_EQ(Utf8(Pbr.GetValue().Failure()), "7 (SOME_MAPS)");
	ASSERT_EQ(Pbr.GetValue().Maps.Num(), 2) << "only objects with a download_url; names are passed on as sent";
	EXPECT_EQ(Utf8(Pbr.GetValue().Maps.FindRef(TEXT("BASE_COLOR"))), "https://cdn/bc.png");
	EXPECT_EQ(Utf8(Pbr.GetValue().Maps.FindRef(TEXT("../roughness"))), "https://cdn/r.png");

	const auto Batch = OffGameThread([&]() { return Texture().PollBatch(TEXT("b/1")); });
	ASSERT_TRUE(Batch.HasValue());
	EXPECT_EQ(Only("GET", "/batch/:id").Path, FFakeStudio::Api("/batch/b%2F1"));
	EXPECT_TRUE(Batch.GetValue().BatchId.IsEmpty()) << "no fallback to the asked id";
	EXPECT_FALSE(Batch.GetValue().IsTerminal());
	ASSERT_EQ(Batch.GetValue().Items.Num(), 2);
	const FTeskuBatchItemState& Failed = Batch.GetValue().Items[0];
	EXPECT_EQ(Utf8(Failed.ExecutionId), "e1");
	EXPECT_EQ(Utf8(Failed.AssetId), "m1");
	EXPECT_EQ(Utf8(Failed.ErrorCode), "BAD_MESH");
	EXPECT_EQ(Utf8(Failed.ErrorMessage), "Too many faces.");
	EXPECT_EQ(Utf8(Batch.GetValue().Items[1].Maps.FindRef(TEXT("ao"))), "u");
}

TEST_F(FTeskuStudioTest, PbrTexturesOfAnAssetAreKeyedBySlot)
{
	// A texture name without a slash gets the slot in front, "body/base_color", while a name that
	// has one is kept. Unlike the maps of a run, these textures may give their address as "url"
	// too. An entry with both addresses empty, or one that is a plain string, is dropped.
	Fake.SetAsset("with slot", "{\"material\":{\"slot_name\":\"body\"},\"textures\":{\"base_color\":{\"download_url\":\"https://cdn/bc\"},"
							   "\"pbr/normal\":{\"url\":\"https://cdn/n\"},\"metallic\":{\"download_url\":\"\",\"url\":\"\"},\"flat\":\"https://cdn/x\"}}");
	// An empty slot name is treated like none and becomes "default" in the key.
	Fake.SetAsset("no slot", "{\"material\":{\"slot_name\":\"\"},\"textures\":{\"base_color\":{\"download_url\":\"https://cdn/bc\"}}}");
	// The only texture has no usable form, so nothing is left. The fetch reports that as an error
	// and does not hand back an empty map.
	Fake.SetAsset("bare", "{\"textures\":{\"flat\":\"https://cdn/x\"}}");
	const auto Slotted = OffGameThread([&]() { return Texture().FetchPbrTextures(TEXT("with slot")); });
	ASSERT_TRUE(Slotted.HasValue()) << Utf8(Slotted.GetError().Message);
	TArray<FString> Keys;
	Slotted.GetValue().GenerateKeyArray(Keys);
	// Arrays are compared in order, so this also holds the textures to the order of the answer.
	EXPECT_EQ(Keys, (TArray<FString>{TEXT("body/base_color"), TEXT("pbr/normal")}));
	EXPECT_EQ(Utf8(Slotted.GetValue().FindRef(TEXT("pbr/normal"))), "https://cdn/n");
	EXPECT_EQ(Seen("GET", "/assets/:id").at(0).Path, FFakeStudio::Api("/assets/with%20slot"));

	const auto Default = OffGameThread([&]() { return Texture().FetchPbrTextures(TEXT("no slot")); });
	ASSERT_TRUE(Default.HasValue());
	EXPECT_TRUE(Default.GetValue().Contains(TEXT("default/base_color")));

	const auto None = OffGameThread([&]() { return Texture().FetchPbrTextures(TEXT("bare")); });
	ASSERT_TRUE(None.HasError());
	EXPECT_EQ(Utf8(None.GetError().Message), "PBR asset bare carries no textures.");
	// The service answered without fault, so the error carries no HTTP status.
	EXPECT_EQ(None.GetError().Status, 0);
}

TEST_F(FTeskuStudioTest, ANodeOutputIsReadFiveTimesAtMost)
{
	const FSleepClock Clock;
	Fake.AddProject("P", 1, "root", "p");
	// The property exists but is empty, which counts as not there yet and makes the API read
	// again.
	Fake.AddNode("p", "root", "3d-retexture", "{\"texture_asset_id\":\"\"}", "r");
	const FTeskuGraphRef Graph(TEXT("p"), TEXT("root"));
	const auto Never = OffGameThread([&]() { return Texture().ReadNodeOutput(Graph, TEXT("r"), TEXT("texture_asset_id")); });
	ASSERT_TRUE(Never.HasError());
	EXPECT_EQ(Utf8(Never.GetError().Message), "Run finished but node r carries no texture_asset_id.");
	EXPECT_EQ(Never.GetError().Status, 0);
	const std::vector<FFakeRequest> Reads = Seen("GET", "/mcp/projects/:p/graphs/:g");
	ASSERT_EQ(Reads.size(), 5u);
	// Five reads have four gaps, so a missing output is waited for at least 8 seconds in all.
	for (const double Gap : Gaps(Reads)) { EXPECT_GE(Gap, 2.0); }

	// Without this the five reads above would be in the count below.
	Service.ClearRequests();
	// An output may still turn up after a run has ended, but a node that is gone will not, so this
	// error is not waited out.
	const auto Gone = OffGameThread([&]() { return Texture().ReadNodeOutput(Graph, TEXT("deleted"), TEXT("texture_asset_id")); });
	ASSERT_TRUE(Gone.HasError());
	EXPECT_EQ(Utf8(Gone.GetError().Code), "NODE_NOT_FOUND");
	EXPECT_EQ(Service.Count(), 1u) << "a node that is gone ends the read at once";
}

TEST_F(FTeskuStudioTest, ARetextureRunIsFollowedToItsNewMesh)
{
	const FSleepClock Clock;
	Fake.AddProject("P", 1, "root", "p");
	Fake.AddNode("p", "root", "3d-retexture", "{}", "r");
	FFakeStudio::FRunScript Script;
	// Each poll is given the next status. The output is held back for one graph read, so the first
	// read finds the node without it and the second finds the mesh.
	Script.Statuses = {"QUEUED", "IN_PROGRESS", "Succeeded"};
	Script.OutputAssetId = "mesh-retextured";
	Script.OutputAfterGraphReads = 1;
	Fake.ScriptNextRun(Script);
	const FTeskuGraphRef Graph(TEXT("p"), TEXT("root"));
	TArray<FString> Progress;
	const auto Mesh = OffGameThread([&]() -> TValueOrError<FString, FTeskuError>
		{
			const FTeskuTextureApi Api = Texture();
			auto Run = Api.Run3dRetexture(Graph, TEXT("r"), TEXT("mesh-1"), TEXT("moss"), FString(), FString(), FString());
			if (Run.HasError()) { return Run; }
			// The last argument picks the address that is polled: false goes to /mcp/executions,
			// true to /pbr/executions as in the tests below.
			auto Ended = Api.WaitRun(Run.GetValue(), FTeskuTextureApi::EditPollInterval, FTeskuTextureApi::EditPollTimeout,
				[&](const FString& Status) { Progress.Add(Status); }, false);
			if (Ended.HasError()) { return MakeError(Ended.StealError()); }
			// A run that has ended need not have succeeded, so a failed state is turned into an
			// error before the node is read.
			if (!Ended.GetValue().Succeeded()) { return MakeError(FTeskuError::Api(Ended.GetValue().Failure(), 0, FString())); }
			return Api.ReadNodeOutput(Graph, TEXT("r"), FTeskuTextureApi::TextureAssetProperty());
		});
	ASSERT_TRUE(Mesh.HasValue()) << Utf8(Mesh.GetError().Message);
	EXPECT_EQ(Utf8(Mesh.GetValue()), "mesh-retextured");
	// A run wait reports only the states before the end; the final one comes as the return value.
	// A batch wait reports the final state too.
	EXPECT_EQ(Progress, (TArray<FString>{TEXT("QUEUED"), TEXT("IN_PROGRESS")}));
	const std::vector<FFakeRequest> Polls = Seen("GET", "/mcp/executions/:id");
	ASSERT_EQ(Polls.size(), 3u);
	for (const double Gap : Gaps(Polls)) { EXPECT_GE(Gap, FTeskuTextureApi::EditPollInterval); }
	EXPECT_EQ(CountSeen("GET", "/mcp/projects/:p/graphs/:g"), 2u) << "the output shows on the second read";
}

TEST_F(FTeskuStudioTest, AWaitThatNeverEndsPollsTwiceThenTimesOut)
{
	const FSleepClock Clock;
	FFakeStudio::FRunScript Script;
	// The script has one status, which the fake repeats on later polls, so the run never reaches a
	// final word.
	Script.Statuses = {"COMPLETED"};
	Fake.ScriptNextRun(Script);
	const auto Run = OffGameThread([&]() { return Texture().ExecuteImage(TEXT("img"), FString(), false); });
	ASSERT_TRUE(Run.HasValue());
	// The pause of 3 seconds is longer than the time-out of 1. The first poll comes at once, the
	// pause is not cut short, and the second poll finds the limit passed, which gives two polls
	// with at least 3 seconds between them.
	const auto Ended = OffGameThread([&]() { return Texture().WaitRun(Run.GetValue(), 3.0, 1.0, nullptr, true); });
	ASSERT_TRUE(Ended.HasError());
	EXPECT_EQ(Ended.GetError().Kind, ETeskuErrorKind::Timeout);
	EXPECT_EQ(Utf8(Ended.GetError().Message), "Timed out waiting for run " + Utf8(Run.GetValue()) + ".");
	const std::vector<FFakeRequest> Polls = Seen("GET", "/pbr/executions/:id");
	ASSERT_EQ(Polls.size(), 2u) << "COMPLETED is no run word: the wait goes on until its time-out";
	EXPECT_GE(Gaps(Polls).at(0), 3.0);
}

TEST_F(FTeskuStudioTest, ACancelEndsAWaitWithinItsPauseSlice)
{
	FFakeStudio::FRunScript Script;
	Script.Statuses = {"RUNNING"};
	Fake.ScriptNextRun(Script);
	const auto Started = OffGameThread([&]() { return Texture().ExecuteMesh(TEXT("m"), FString()); });
	ASSERT_TRUE(Started.HasValue());
	// Written by the second thread and read here only after the join, so it needs no lock.
	std::chrono::steady_clock::time_point CancelledAt;
	std::thread Canceller([&]()
		{
			// Two requests are the start and the first poll. Cancelling before the second of them
			// would not test the pause; the extra 100 ms give the wait time to enter it.
			Service.WaitForRequests(2, 10.0);
			std::this_thread::sleep_for(std::chrono::milliseconds(100));
			// Taken before the flag is set, so the measured span covers the whole reaction.
			CancelledAt = std::chrono::steady_clock::now();
			// Texture() hands the address of this flag to the API, so the running wait sees the
			// change.
			bCancel = true;
		});
	const auto Ended = OffGameThread([&]() { return Texture().WaitRun(Started.GetValue(), 15.0, 900.0, nullptr, true); });
	// Taken before the join, so that the time the other thread needs to finish is not counted.
	const auto Returned = std::chrono::steady_clock::now();
	// Must come before the first assert: leaving the test with a thread that is still joinable
	// would end the whole process.
	Canceller.join();
	ASSERT_TRUE(Ended.HasError());
	EXPECT_EQ(Ended.GetError().Kind, ETeskuErrorKind::Cancelled);
	EXPECT_EQ(Utf8(Ended.GetError().Code), "cancelled");
	EXPECT_LT(std::chrono::duration<double>(Returned - CancelledAt).count(), 5.0) << "not the rest of the 15 s pause";
	// The wait did not poll once more after the cancel.
	EXPECT_EQ(CountSeen("GET", "/pbr/executions/:id"), 1u);
}

TEST_F(FTeskuStudioTest, ABatchWaitShowsEveryStateAndEndsOnTheBatchStatus)
{
	const FSleepClock Clock;
	FFakeStudio::FRunScript Made;
	Made.Statuses = {"RUNNING", "SUCCEEDED"};
	Made.MapsJson = "{\"base_color\":{\"download_url\":\"https://cdn/m1-bc\"}}";
	FFakeStudio::FRunScript Refused;
	Refused.Statuses = {"FAILED"};
	Refused.ErrorCode = "MESH_REQUIREMENTS_NOT_MET";
	// Scripts are used in the order given: the first goes to "m1" and the second to "m2", as the
	// items below confirm.
	Fake.ScriptNextRun(Made);
	Fake.ScriptNextRun(Refused);
	std::vector<std::string> Statuses;
	const auto Ended = OffGameThread([&]() -> TValueOrError<FTeskuBatchState, FTeskuError>
		{
			const FTeskuTextureApi Api = Texture();
			auto Batch = Api.ExecuteBatch({TEXT("m1"), TEXT("m2")});
			if (Batch.HasError()) { return MakeError(Batch.StealError()); }
			return Api.WaitBatch(Batch.GetValue(), FTeskuTextureApi::BatchPollInterval, FTeskuTextureApi::BatchPollTimeout,
				[&](const FTeskuBatchState& State) { Statuses.push_back(Utf8(State.Status)); });
		});
	ASSERT_TRUE(Ended.HasValue()) << Utf8(Ended.GetError().Message);
	// On the first poll m1 is still running although m2 has failed, so the batch goes on. On the
	// second m1 has succeeded, and one success with one failure makes the batch partly complete.
	EXPECT_EQ(Statuses, (std::vector<std::string>{"PROCESSING", "PARTIALLY_COMPLETED"})) << "progress sees the final state too";
	const FTeskuBatchState& Batch = Ended.GetValue();
	EXPECT_TRUE(Batch.IsTerminal());
	ASSERT_EQ(Batch.Items.Num(), 2);
	EXPECT_EQ(Utf8(Batch.Items[0].AssetId), "m1");
	EXPECT_EQ(Utf8(Batch.Items[0].Maps.FindRef(TEXT("base_color"))), "https://cdn/m1-bc");
	EXPECT_EQ(Utf8(Batch.Items[1].Status), "FAILED");
	// A failed item does not make the wait an error; its code has to be read from the item.
	EXPECT_EQ(Utf8(Batch.Items[1].ErrorCode), "MESH_REQUIREMENTS_NOT_MET");
	EXPECT_GE(Gaps(Seen("GET", "/batch/:id")).at(0), FTeskuTextureApi::BatchPollInterval);

	Service.Enqueue("GET", FFakeStudio::Api("/batch/:id"), FFakeResponse::Json(200, "{\"status\":\"QUEUED\"}"));
	// A time-out of 0 gives an open batch no more time, and the progress callback may be null.
	const auto Late = OffGameThread([&]() { return Texture().WaitBatch(TEXT("b9"), 5.0, 0.0, nullptr); });
	ASSERT_TRUE(Late.HasError());
	EXPECT_EQ(Utf8(Late.GetError().Message), "Timed out waiting for batch b9.");
}
