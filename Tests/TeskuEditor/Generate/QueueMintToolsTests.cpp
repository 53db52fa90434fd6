// queue_remove's order of precedence, mint_status against the fake service's answers within its
// deadline, and check_mint_watch's refusals.
#include "GenerateToolTest.h"

#include "Services/TeskuMintWatch.h"
#include "Services/TeskuQueuedRun.h"

namespace
{
	// Drives the queue and mint tools through their JSON replies, with a fake service answering
	// the requests and runs queued by hand. Queue adds runs whose starter only ever reports busy,
	// so they can be listed and removed but never become jobs. Asset builds the path a route is
	// registered under and later counted by. The mint tests compare what each id is reported as
	// with the answer its route gave, and count requests to show what was not sent.
	class FQueueMintToolsTest : public FGenerateToolTest
	{
	protected:
		/** A waiting run under the key that starts nothing. */
		static FString Queue(FName Key, const TCHAR* Kind)
		{
			FTeskuQueuedRun Run;
			Run.Kind = Kind;
			Run.BusyKey = Key;
			Run.Label = TEXT("Waiting");
			// Fails with a busy error each time, so an attempt to start this run yields no job.
			Run.Starter = []() -> TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> { return MakeError(FTeskuError::Busy(TEXT("Still held."))); };
			TValueOrError<FTeskuQueuedRun, FTeskuError> Added = FTeskuRunQueue::Get().Add(Run);
			EXPECT_TRUE(Added.HasValue());
			return Added.HasValue() ? Added.GetValue().Id : FString();
		}

		static std::string Asset(const char* Id) { return std::string(FFakeService::ApiPath) + "/assets/" + Id; }
	};
}

TEST_F(FQueueMintToolsTest, QueueRemoveTakesDroppedThenAllThenOneId)
{
	// Both keys are taken before anything is queued under them, so the three runs below have to
	// wait.
	HoldKey(FTeskuGenerateService::BusyKey());
	HoldKey(FName(TEXT("retexture")));
	const FString First = Queue(FTeskuGenerateService::BusyKey(), TEXT("create_3d_asset"));
	Queue(FTeskuGenerateService::BusyKey(), TEXT("create_3d_asset"));
	Queue(FName(TEXT("retexture")), TEXT("retexture"));

	// With both flags set, dropped wins: no run had been dropped, so 0 are removed and the three
	// waiting ones stay.
	TSharedPtr<FJsonObject> Reply = Ok(TEXT("queue_remove"), R"({"dropped": true, "all": true})");
	EXPECT_EQ(JsonText(Reply), R"({"removed":0,"message":"Forgot the runs that could not start."})");
	EXPECT_EQ(FTeskuRunQueue::Get().List().Num(), 3);

	EXPECT_EQ(Code(Run(TEXT("queue_remove"))), "missing_queue_id");
	// An empty id gets the same kind of answer as a missing one, not an unknown id.
	EXPECT_EQ(Message(Run(TEXT("queue_remove"), R"({"queue_id": ""})")), "Say which run: queue_id from queue_list, or all=true.");

	// The id goes out in upper case and the message repeats it as sent; asking again with the
	// original spelling then finds nothing.
	Reply = Ok(TEXT("queue_remove"), "{\"queue_id\": \"" + Utf8(First.ToUpper()) + "\"}");
	EXPECT_EQ(Utf8(FTeskuParams::Str(Reply, TEXT("message"), FString())), "Removed " + Utf8(First.ToUpper()) + " from the queue.");
	const FTeskuEnvelope Again = Run(TEXT("queue_remove"), "{\"queue_id\": \"" + Utf8(First) + "\"}");
	EXPECT_EQ(Code(Again), "unknown_queue_id");
	EXPECT_EQ(Message(Again), "No waiting run " + Utf8(First) + ". It may have started already: see list_jobs.");

	// One of the two create_3d_asset runs went by id above, so the kind filter removes 1 and
	// leaves the retexture run. Queueing one more makes the 2 that a plain all removes.
	Reply = Ok(TEXT("queue_remove"), R"({"all": true, "kind": "create_3d_asset"})");
	EXPECT_EQ(JsonText(Reply), R"({"removed":1,"message":"Removed 1 waiting run(s)."})");
	EXPECT_EQ(FTeskuRunQueue::Get().CountFor(FName(TEXT("retexture"))), 1);
	Queue(FTeskuGenerateService::BusyKey(), TEXT("create_3d_asset"));
	EXPECT_EQ(FTeskuParams::Int(Ok(TEXT("queue_remove"), R"({"all": true})"), TEXT("removed"), -1), 2);

	const TSharedPtr<FJsonObject> Resumed = Ok(TEXT("queue_resume"));
	EXPECT_EQ(Utf8(FTeskuParams::Str(Resumed, TEXT("message"), FString())), "The queue goes on.");
	EXPECT_TRUE(Resumed->HasField(TEXT("queued")));
}

TEST_F(FQueueMintToolsTest, MintStatusAsksEachIdOnceAndReadsEachAnswer)
{
	// The status is matched whatever its case, but success counts as minted only together with the
	// usdz package; the next route has the same status without it and stays at minting.
	Service.Route("GET", Asset("minted"), FFakeResponse::Json(200, R"({"enriched_status": "Succeeded", "usdz": {"download_url": "x"}})"));
	Service.Route("GET", Asset("early"), FFakeResponse::Json(200, R"({"enriched_status": "succeeded"})"));
	Service.Route("GET", Asset("running"), FFakeResponse::Json(200, R"({"enriched_status": "processing"})"));
	Service.Route("GET", Asset("broken"), FFakeResponse::Json(200, R"({"enriched_status": "ERROR"})"));
	// With no enriched_status, usdz among the available formats is enough for minted; an empty
	// object reads as not_minted.
	Service.Route("GET", Asset("plain"), FFakeResponse::Json(200, R"({"available_formats": ["glb", "usdz"]})"));
	Service.Route("GET", Asset("bare"), FFakeResponse::Json(200, R"({})"));
	Service.Route("GET", Asset("down"), FFakeResponse::Error(500, "internal", "The service is down."));
	const TSharedPtr<FJsonObject> Reply =
		Ok(TEXT("mint_status"), R"({"asset_ids": ["minted", "", "minted", "unknown", "early", "running", "broken", "plain", "bare", "down"]})");
	const TSharedPtr<FJsonObject> Status = FTeskuParams::Obj(Reply, TEXT("status"));
	ASSERT_TRUE(Status.IsValid());
	EXPECT_EQ(Utf8(Status->GetStringField(TEXT("minted"))), "minted");
	EXPECT_EQ(Utf8(Status->GetStringField(TEXT("unknown"))), "minting") << "a 404 is still minting";
	EXPECT_EQ(Utf8(Status->GetStringField(TEXT("early"))), "minting") << "succeeded without a package yet";
	EXPECT_EQ(Utf8(Status->GetStringField(TEXT("running"))), "minting");
	EXPECT_EQ(Utf8(Status->GetStringField(TEXT("broken"))), "failed");
	EXPECT_EQ(Utf8(Status->GetStringField(TEXT("plain"))), "minted");
	EXPECT_EQ(Utf8(Status->GetStringField(TEXT("bare"))), "not_minted");
	EXPECT_TRUE(Status->GetStringField(TEXT("down")).StartsWith(TEXT("error: "))) << Utf8(Status->GetStringField(TEXT("down")));
	// Ten ids are sent; dropping the empty one and the second "minted" leaves 8 answers.
	EXPECT_EQ(Status->Values.Num(), 8) << "the empty id is skipped, the repeated one answered once";
	EXPECT_EQ(Service.Count("GET", Asset("minted")), 1u);
}

TEST_F(FQueueMintToolsTest, MintStatusWithoutAKeyAsksNothing)
{
	// An empty override leaves no key to send, so the tool answers with a 401 of its own and the
	// service sees no request.
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("")}});
	const FTeskuEnvelope Envelope = Run(TEXT("mint_status"), R"({"asset_ids": ["a"]})");
	EXPECT_EQ(Code(Envelope), "auth");
	EXPECT_EQ(FTeskuParams::Int(FTeskuParams::Obj(Envelope.Body, TEXT("error")), TEXT("status_code"), 0), 401);
	EXPECT_EQ(Message(Envelope), "Set your Tesku API key in Editor Preferences > Plugins > Tesku.");
	EXPECT_EQ(Service.Count(), 0u);
}

TEST_F(FQueueMintToolsTest, MintStatusStopsAtItsDeadlineAndSendsNothingMore)
{
	// The first id never answers by itself, so the half second runs out while it is pending. The
	// second is reported as timed out too, although its route would answer at once, because it is
	// not asked until the first is done.
	TeskuGenerate::MintStatusDeadlineSeconds = 0.5;
	Service.Route("GET", Asset("stalled"), FFakeResponse::Stalled());
	Service.Route("GET", Asset("next"), FFakeResponse::Json(200, R"({"enriched_status": "failed"})"));
	const TSharedPtr<FJsonObject> Reply = Ok(TEXT("mint_status"), R"({"asset_ids": ["stalled", "next"]})");
	EXPECT_EQ(JsonText(Reply), R"({"status":{"stalled":"error: timed out","next":"error: timed out"}})");
	// The stalled answer ends with the fake; only then could the fetch go on, and it must not.
	Service.ReleaseStalled();
	// Gives a fetch that wrongly went on the time to send its request; counting straight after the
	// release could pass too early.
	UE::Testing::PumpFor(0.2);
	EXPECT_EQ(Service.Count("GET", Asset("next")), 0u);
}

TEST_F(FQueueMintToolsTest, CheckMintWatchRefusesWhenNothingWaitsOrACheckRuns)
{
	const FTeskuEnvelope Nothing = Run(TEXT("check_mint_watch"));
	EXPECT_EQ(Code(Nothing), "nothing_to_do");
	EXPECT_EQ(Message(Nothing), "No imported asset is waiting for Tesku to mint it.");

	// Once a watch exists, nothing_to_do no longer applies, so the held key decides the answer.
	FTeskuMintWatch Watch;
	Watch.PbrAssetId = TEXT("pbr-1");
	Watch.Name = TEXT("Idol");
	FTeskuMintWatcher::Get().Add(Watch);
	HoldKey(FTeskuMintWatcher::BusyKey(), TEXT("mint_watch"), TEXT("Already checking for minted assets."));
	const FTeskuEnvelope Busy = Run(TEXT("check_mint_watch"));
	EXPECT_EQ(Code(Busy), "busy");
	EXPECT_EQ(Message(Busy), "Already checking for minted assets.");
}
