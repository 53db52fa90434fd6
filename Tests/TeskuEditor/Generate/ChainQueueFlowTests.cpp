// A Create that makes its image first, images made while a Create runs, and Creates that wait in the
// run queue: what generate_state, queue_list and the jobs show along the way.
#include "CreateFlowTest.h"

#include <atomic>
#include "HAL/PlatformProcess.h"

namespace
{
	class FChainQueueFlowTest : public FCreateFlowTest
	{
	protected:
		/** A job under the Create key that ends well once the test lets it go. */
		TSharedRef<FTeskuJob> RunningCreate()
		{
			// The job has the same kind as a real Create and holds the same busy key, which is
			// what makes later calls queue. It therefore shows up in JobsOfKind too, and tests
			// pass it to CreateJobs to leave it out.
			TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = FTeskuJobManager::Get().Start(TEXT("create_3d_asset"), nullptr,
				FTeskuGenerateService::BusyKey(), FTeskuGenerateService::BusyMessage(), FString(),
				[this](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
				{
					while (!bRelease.load())
					{
						TValueOrError<void, FTeskuError> Slept = Context.Sleep(0.01);
						// This is the way out for a cancelled job: ACancelledCreateHoldsTheLine
						// never sets bRelease, so only the error from Sleep ends the loop.
						// Swallowing it would keep the job running and SettleJobs would time out.
						if (Slept.HasError()) { return MakeError(Slept.StealError()); }
					}
					return MakeValue(MakeShared<FJsonObject>());
				});
			check(Started.HasValue());
			return Started.GetValue();
		}

		void HoldImage()
		{
			ChooseProject("Props");
			ScriptImage("img-1");
			Finish(Ok(TEXT("generate_image"), R"({"prompt": "a bronze bell"})"));
			// Emptying the log here means that a test sees only the requests its Create causes,
			// not those of the image.
			Service.ClearRequests();
		}

		void LoadPrices()
		{
			// Both price lists are routed before refresh_pricing asks for them.
			FakeAccount::RoutePricing(Service, FFakeResponse::Json(200, FakeAccount::PricingBody));
			FakeAccount::RouteStudioPricing(Service, FFakeResponse::Json(200, FakeAccount::StudioPricingBody));
			Finish(Ok(TEXT("refresh_pricing")));
		}

		/** The Create jobs of this test, the given one left out. */
		std::vector<TSharedRef<FTeskuJob>> CreateJobs(const TSharedPtr<FTeskuJob>& Except = nullptr) const
		{
			std::vector<TSharedRef<FTeskuJob>> Out;
			for (const TSharedRef<FTeskuJob>& Job : JobsOfKind(TEXT("create_3d_asset")))
			{
				// A shared reference is never null, so the default Except matches no job and the
				// whole list comes back.
				if (Job != Except) { Out.push_back(Job); }
			}
			return Out;
		}

		static TArray<TSharedPtr<FJsonValue>> Queued() { return Ok(TEXT("queue_list"))->GetArrayField(TEXT("queued")); }

		// Atomic because the job's body polls it while the test writes it.
		std::atomic<bool> bRelease{false};
	};
}

TEST_F(FChainQueueFlowTest, WithoutAnImageTheCreateWaitsForItsImageThenRunsByItself)
{
	ChooseProject("Props");
	ScriptImage("img-1");
	// The image script comes first and the mesh and PBR scripts after it, the order in which the
	// chain asks for them. All three are set now because the Create starts without another call.
	ScriptCreate("mesh-1", "pbr-1", true);
	const TSharedPtr<FJsonObject> Answer = Ok(TEXT("create_3d_asset"), R"({"prompt": "a bronze bell", "wait_for_mint": true, "spawn": false})");
	// The answer carries the image's job, since the Create itself is still waiting.
	EXPECT_EQ(Utf8(FTeskuParams::Str(FTeskuParams::Obj(Answer, TEXT("job")), TEXT("kind"), FString())), "generate_image");
	EXPECT_TRUE(FTeskuParams::Bool(GenerateState(), TEXT("create_waiting_for_image"), false));

	SettleJobs();
	const std::vector<TSharedRef<FTeskuJob>> Creates = CreateJobs();
	ASSERT_EQ(Creates.size(), 1u);
	EXPECT_EQ(Status(*Creates[0]), "succeeded") << Utf8(Creates[0]->GetError().Message);
	const TSharedPtr<FJsonObject> State = GenerateState();
	// The fallbacks are the opposite of what is expected, so a field that is absent fails the
	// check as well.
	EXPECT_FALSE(FTeskuParams::Bool(State, TEXT("create_waiting_for_image"), true));
	EXPECT_FALSE(FTeskuParams::Bool(State, TEXT("create_failed"), true));
	EXPECT_FALSE(FTeskuParams::Str(State, TEXT("create_status"), FString()).IsEmpty());
	EXPECT_EQ(Utf8(FTeskuGenerateService::Get().GetState().SourcePrompt), "a bronze bell");
}

TEST_F(FChainQueueFlowTest, ImagesMadeWhileACreateRunsLeaveItItsOwnImage)
{
	HoldImage();
	FFakeStudio::FRunScript SlowMesh;
	// With IN_PROGRESS as its only status the mesh run does not finish, which keeps the Create
	// alive while the second image is made.
	SlowMesh.Statuses = {"IN_PROGRESS"};
	Fake.ScriptNextRun(SlowMesh);
	const TSharedPtr<FJsonObject> Started = Ok(TEXT("create_3d_asset"), R"({"spawn": false})");
	// The job is looked up rather than passed to Finish, which would pump until this unending
	// Create timed out.
	const TSharedPtr<FTeskuJob> Create = FTeskuJobManager::Get().Find(FTeskuParams::Str(Started, TEXT("job_id"), FString()));
	ASSERT_TRUE(Create.IsValid());
	// The mesh run has taken its script before the image run asks for the next one.
	ASSERT_TRUE(UE::Testing::PumpUntil([this]() { return !Seen("POST", "/mcp/executions/generate-3d-mesh-image").empty(); }, 30.0));

	ScriptImage("img-2");
	const TSharedRef<FTeskuJob> Image = Finish(Ok(TEXT("generate_image"), R"({"prompt": "a copper bell", "replace": true})"));
	ASSERT_EQ(Status(*Image), "succeeded") << Utf8(Image->GetError().Message);
	// The service's state moves on to img-2, while the Create's parameters and the mesh request
	// already sent still name img-1.
	EXPECT_EQ(Utf8(FTeskuGenerateService::Get().GetState().ImageAssetId), "img-2");
	EXPECT_FALSE(Create->IsTerminal()) << "the Create goes on";
	EXPECT_EQ(Utf8(FTeskuParams::Str(Create->Params, TEXT("image_asset_id"), FString())), "img-1") << "and keeps its own image";
	EXPECT_EQ(Utf8(BodyOf(Seen("POST", "/mcp/executions/generate-3d-mesh-image")[0])->GetStringField(TEXT("image_asset_id"))), "img-1");
	// Without "queue": true a second Create is refused, not lined up.
	const FTeskuEnvelope Second = Run(TEXT("create_3d_asset"), R"({"spawn": false})");
	EXPECT_EQ(Code(Second), "busy");
	EXPECT_EQ(Message(Second), "A Create run is already in progress.");
}

TEST_F(FChainQueueFlowTest, QueuedCreatesWaitWithTheirPriceAndTheFirstStartsWhenTheRunningOneEnds)
{
	LoadPrices();
	HoldImage();
	const TSharedRef<FTeskuJob> Running = RunningCreate();
	const TSharedPtr<FJsonObject> First = Ok(TEXT("create_3d_asset"), R"({"queue": true, "name": "Bell A", "wait_for_mint": true, "spawn": false})");
	const TSharedPtr<FJsonObject> Second = Ok(TEXT("create_3d_asset"), R"({"queue": true, "name": "Bell B", "wait_for_mint": true, "spawn": false})");
	// Each queued run should quote 50 + 30 = 80 credits, so the list's total for two is 160.
	const int32 Price = 50 + 30; // the model's 3D price and the PBR run
	for (const TSharedPtr<FJsonObject>& Answer : {First, Second})
	{
		EXPECT_TRUE(FTeskuParams::Bool(Answer, TEXT("queued"), false)) << JsonText(Answer);
		EXPECT_EQ(FTeskuParams::Int(Answer, TEXT("credits"), -1), Price);
		EXPECT_FALSE(FTeskuParams::Bool(Answer, TEXT("started"), true));
	}
	EXPECT_EQ(FTeskuParams::Int(First, TEXT("position"), 0), 1);
	EXPECT_EQ(FTeskuParams::Int(Second, TEXT("position"), 0), 2);

	const TSharedPtr<FJsonObject> List = Ok(TEXT("queue_list"));
	const TArray<TSharedPtr<FJsonValue>> Runs = List->GetArrayField(TEXT("queued"));
	ASSERT_EQ(Runs.Num(), 2);
	EXPECT_EQ(Utf8(Runs[0]->AsObject()->GetStringField(TEXT("label"))), "Create 3D asset: Bell A");
	EXPECT_EQ(Utf8(Runs[1]->AsObject()->GetStringField(TEXT("label"))), "Create 3D asset: Bell B");
	EXPECT_EQ(Utf8(Runs[1]->AsObject()->GetStringField(TEXT("kind"))), "create_3d_asset");
	EXPECT_EQ(FTeskuParams::Int(List, TEXT("total_credits"), -1), 2 * Price);

	// B leaves the queue once; A starts by itself when the running Create ends well.
	const std::string IdB = Utf8(FTeskuParams::Str(Second, TEXT("queue_id"), FString()));
	Ok(TEXT("queue_remove"), "{\"queue_id\": \"" + IdB + "\"}");
	// The second removal of the same id must fail, which shows that the first one really took B
	// out.
	EXPECT_EQ(Code(Run(TEXT("queue_remove"), "{\"queue_id\": \"" + IdB + "\"}")), "unknown_queue_id");
	// One mesh and PBR pair is enough, as only A is left to run. It is scripted before the release
	// because A starts as soon as the key is free.
	ScriptCreate("mesh-1", "pbr-1", true);
	bRelease = true;
	SettleJobs();
	const std::vector<TSharedRef<FTeskuJob>> Started = CreateJobs(Running);
	ASSERT_EQ(Started.size(), 1u);
	EXPECT_EQ(Status(*Started[0]), "succeeded") << Utf8(Started[0]->GetError().Message);
	// The space in "Bell A" becomes an underscore in the asset's name.
	EXPECT_TRUE(FTeskuParams::Str(Started[0]->GetResult(), TEXT("asset_path"), FString()).Contains(TEXT("Bell_A")));
	EXPECT_TRUE(Queued().IsEmpty());
	EXPECT_FALSE(FTeskuJobManager::Get().IsBusy(FTeskuGenerateService::BusyKey()));
}

TEST_F(FChainQueueFlowTest, ACancelledCreateHoldsTheLineUntilTheQueueGoesOn)
{
	HoldImage();
	const TSharedRef<FTeskuJob> Running = RunningCreate();
	Ok(TEXT("create_3d_asset"), R"({"queue": true, "wait_for_mint": true, "spawn": false})");
	// Cancelled instead of released: a Create that ends well hands over to the next, while a
	// cancelled one must leave the line held.
	Ok(TEXT("cancel_job"), "{\"job_id\": \"" + Utf8(Running->Id) + "\"}");
	SettleJobs();
	const TSharedPtr<FJsonObject> Held = Ok(TEXT("queue_list"));
	EXPECT_EQ(JsonText(Held).find("\"held\":[\"generate\"]") != std::string::npos, true) << JsonText(Held);
	ASSERT_EQ(Held->GetArrayField(TEXT("queued")).Num(), 1);
	EXPECT_TRUE(Held->GetArrayField(TEXT("queued"))[0]->AsObject()->GetBoolField(TEXT("held")));
	EXPECT_TRUE(CreateJobs(Running).empty()) << "nothing spends credits while the line is held";

	// Scripted before queue_resume, since the waiting run may start straight away.
	ScriptCreate("mesh-1", "pbr-1", true);
	EXPECT_EQ(Utf8(FTeskuParams::Str(Ok(TEXT("queue_resume")), TEXT("message"), FString())), "The queue goes on.");
	SettleJobs();
	const std::vector<TSharedRef<FTeskuJob>> Started = CreateJobs(Running);
	ASSERT_EQ(Started.size(), 1u);
	EXPECT_EQ(Status(*Started[0]), "succeeded") << Utf8(Started[0]->GetError().Message);
	EXPECT_TRUE(Queued().IsEmpty());
}

TEST_F(FChainQueueFlowTest, TheQueueRefusesTheFiftyFirstAndDropsARunThatCannotStart)
{
	HoldImage();
	RunningCreate();
	// The running job does not count towards the limit: fifty more are accepted behind it, and the
	// next is refused.
	for (int32 Index = 0; Index < 50; ++Index)
	{
		ASSERT_TRUE(Run(TEXT("create_3d_asset"), R"({"queue": true, "spawn": false})").Ok()) << Index;
	}
	const FTeskuEnvelope Full = Run(TEXT("create_3d_asset"), R"({"queue": true, "spawn": false})");
	EXPECT_EQ(Code(Full), "queue_full");
	EXPECT_EQ(Message(Full), "The queue is full (50 runs). Remove some, or wait for them to start.");
	Ok(TEXT("queue_remove"), R"({"all": true})");

	// Its turn comes after the key was taken away: the start fails for good and is dropped.
	Ok(TEXT("create_3d_asset"), R"({"queue": true, "spawn": false})");
	// The override comes after the run was accepted, so the failure falls at its start and not at
	// queueing.
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("")}});
	bRelease = true;
	SettleJobs();
	const TArray<TSharedPtr<FJsonValue>> Dropped = Ok(TEXT("queue_list"))->GetArrayField(TEXT("dropped"));
	ASSERT_EQ(Dropped.Num(), 1);
	EXPECT_EQ(Utf8(Dropped[0]->AsObject()->GetStringField(TEXT("reason"))), "Set your Tesku API key in Editor Preferences > Plugins > Tesku.");
	EXPECT_TRUE(Queued().IsEmpty());
}

TEST_F(FChainQueueFlowTest, TheQueueIsReadAndTrimmedOverTheRelayButNotResumed)
{
	const FTeskuEnvelope List = Run(TEXT("queue_list"), "{}", ETeskuScope::Remote);
	ASSERT_TRUE(List.Ok()) << Utf8(List.ToString(false));
	EXPECT_TRUE(FTeskuParams::Obj(List.Body, TEXT("result"))->GetArrayField(TEXT("queued")).IsEmpty());
	// An unknown id is the point here: the error is about the id and not the scope, so the tool
	// itself does run remotely, unlike queue_resume below.
	EXPECT_EQ(Code(Run(TEXT("queue_remove"), R"({"queue_id": "q999"})", ETeskuScope::Remote)), "unknown_queue_id");
	EXPECT_EQ(Code(Run(TEXT("queue_resume"), "{}", ETeskuScope::Remote)), "not_allowed_remotely");
}
