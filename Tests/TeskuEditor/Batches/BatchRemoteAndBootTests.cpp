// The batches over the agent connection (what it may do, how long a wait holds its thread, what a
// reply shows of local files) and saved batches coming back when the editor has started.
#include "Batches/BatchTest.h"

#include <future>
#include "CoreGlobals.h"
#include "Misc/CoreDelegates.h"
#include "Misc/Paths.h"
#include "Testing/ClockTesting.h"

namespace
{
	// These tests go through the registered commands with a local or remote scope and a running
	// batch engine. They share one starting point: an item whose image is finished and which waits
	// for a person, so its state stays put until a test acts.
	class FBatchRemoteTest : public FBatchTest
	{
	protected:
		/** One scene item with a crop that stops for review after its image. */
		FString SubmitReviewedImage()
		{
			const std::string Crop = WriteCrop("stool.png", 12, 12);
			// The run is scripted before the submission, because the engine may ask for it as soon
			// as the batch is accepted.
			Fake.ScriptImageRun("img-r", Files.Put("r.png", "\x89PNG-r"));
			const TSharedPtr<FJsonObject> Batch = Ok(TEXT("batch_submit"),
				"{\"items\": [{\"key\": \"stool\", \"pipeline\": \"scene_asset\", \"prompt\": \"a stool\", \"crop_path\": \"" + Crop +
				"\", \"stop_at\": \"image\", \"review\": [\"image\"]}]}");
			const FString BatchId = Batch->GetStringField(TEXT("batch_id"));
			const TSharedPtr<FJsonObject> Status = StatusWhen(BatchId, &FBatchTest::Settled);
			EXPECT_TRUE(Settled(Status)) << JsonText(Status);
			return BatchId;
		}

		// More is placed just before the closing brace, so a caller that passes it must begin it
		// with a comma.
		std::string IdParams(const FString& BatchId, const std::string& More = std::string()) const
		{
			return "{\"batch_id\": \"" + Utf8(BatchId) + "\"" + More + "}";
		}
	};
}

TEST_F(FBatchRemoteTest, OverTheAgentConnectionABatchIsWatchedAndPausedButNotFedOrResumed)
{
	const FString BatchId = SubmitReviewedImage();
	const std::string Item = IdParams(BatchId, ", \"item_id\": \"stool\"");

	// The items are well formed, so the scope is the only ground for refusing them.
	const FTeskuEnvelope Submit = Run(TEXT("batch_submit"), R"({"items": [{"key": "a", "pipeline": "scene_asset", "prompt": "a chair"}]})", ETeskuScope::Remote);
	EXPECT_EQ(Code(Submit), "not_allowed_remotely");
	EXPECT_EQ(Message(Submit), "'batch_submit' is not available over the agent connection.");
	EXPECT_EQ(Code(Run(TEXT("batch_review"), IdParams(BatchId, R"(, "decisions": [{"key": "stool", "decision": "approve"}])"), ETeskuScope::Remote)),
		"not_allowed_remotely");
	// These three can set paid work going again. Pause, which cannot, is accepted further down.
	for (const char* Action : {"resume", "retry", "reprepare"})
	{
		const FTeskuEnvelope Refused = Run(TEXT("batch_control"), IdParams(BatchId, std::string(", \"action\": \"") + Action + "\""), ETeskuScope::Remote);
		EXPECT_EQ(Code(Refused), "not_allowed_remotely") << Action;
		EXPECT_EQ(Message(Refused), "Over the agent connection a batch can only be paused or cancelled; resume and retry spend credits, so they are done in the "
									"editor or through the local MCP.") << Action;
	}
	EXPECT_EQ(Utf8(FTeskuParams::Str(ItemOf(BatchId, "stool"), TEXT("state"), FString())), "awaiting_review") << "nothing was approved remotely";

	const TSharedPtr<FJsonObject> Paused = Ok(TEXT("batch_control"), IdParams(BatchId, R"(, "action": "pause")"), ETeskuScope::Remote);
	EXPECT_EQ(Utf8(FTeskuParams::Str(Paused, TEXT("state"), FString())), "paused");
	EXPECT_TRUE(Ok(TEXT("batch_status"), IdParams(BatchId), ETeskuScope::Remote)->HasField(TEXT("version")));

	// The item's copies are named, never placed on this computer.
	const TSharedPtr<FJsonObject> Local = FTeskuParams::Obj(Ok(TEXT("batch_item"), Item), TEXT("spec"));
	const TSharedPtr<FJsonObject> Remote = FTeskuParams::Obj(Ok(TEXT("batch_item"), Item, ETeskuScope::Remote), TEXT("spec"));
	const FString CropFile = FTeskuParams::Str(Local, TEXT("crop_file"), FString());
	// The local reply must hold a full path first, or a bare file name in the remote one would
	// show nothing.
	ASSERT_TRUE(CropFile.StartsWith(FilesFolder())) << Utf8(CropFile);
	EXPECT_EQ(Utf8(FTeskuParams::Str(Remote, TEXT("crop_file"), FString())), Utf8(FPaths::GetCleanFilename(CropFile)));
	// Searches the whole reply, so a project path in another field is caught as well.
	EXPECT_EQ(JsonText(Ok(TEXT("batch_item"), Item, ETeskuScope::Remote)).find(Utf8(Project.Path())), std::string::npos);
}

TEST_F(FBatchRemoteTest, ARemoteWaitHoldsItsThreadAtMostFiftySeconds)
{
	const FString BatchId = SubmitReviewedImage();
	// The number is made an integer because std::to_string would write a double with decimals.
	// Passing the current version as since means the wait does not return at once for an older
	// change.
	const int64 Version = (int64)Ok(TEXT("batch_status"), IdParams(BatchId))->GetNumberField(TEXT("version"));
	// Nothing changes while the item waits for a person: only the time limit can end the wait.
	std::future<FTeskuEnvelope> Waiting = std::async(std::launch::async, [this, BatchId, Version]()
		{ return Run(TEXT("batch_wait"), IdParams(BatchId, ", \"since\": " + std::to_string(Version) + ", \"timeout\": 600"), ETeskuScope::Remote); });
	// Eleven steps of 51 s stay below 600 s: only a wait capped at 50 s ends within them.
	bool bEnded = false;
	for (int32 Step = 0; Step < 11 && !bEnded; ++Step)
	{
		// One step of 51 s passes the 50 s cap, but a step taken before the other thread has begun
		// its wait does not count for it, hence the loop. Eleven steps make 561 s, still short of
		// the 600 asked for.
		UE::Testing::AdvanceMonotonicClock(51.0);
		bEnded = Waiting.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
	}
	ASSERT_TRUE(bEnded) << "the remote wait outlived 50 s";
	const FTeskuEnvelope Answer = Waiting.get();
	ASSERT_TRUE(Answer.Ok()) << Utf8(Answer.ToString(false));
	// Running out of time is a normal answer with timed_out set, not an error.
	EXPECT_TRUE(FTeskuParams::Bool(FTeskuParams::Obj(Answer.Body, TEXT("result")), TEXT("timed_out"), false));
}

TEST_F(FBatchRemoteTest, SavedBatchesComeBackAfterTheEditorStartsButNotInACommandlet)
{
	const FString BatchId = SubmitReviewedImage();
	FTeskuBatches::Get().StopAndWait();
	ASSERT_FALSE(FTeskuBatches::Get().Current().IsValid());
	const bool bWasCommandlet = IsRunningCommandlet();

	// Each round registers the group afresh, as a new process would.
	auto StartAs = [](bool bCommandlet)
	{
		// Handlers from the earlier registration are cleared, so that the broadcast below reaches
		// the ones registered in this round.
		FCoreDelegates::OnPostEngineInit.Clear();
		FTeskuCommandRegistry::Get().Reset();
		// Set before both registering and broadcasting, so the flag holds whichever of the two
		// reads it.
		SetIsRunningCommandlet(bCommandlet);
		FTeskuEditorCommands::RegisterBatches();
		FCoreDelegates::OnPostEngineInit.Broadcast();
	};
	// The commandlet round comes first, while no engine exists. The editor round then still starts
	// from nothing, and the engine found after it was booted by that round.
	StartAs(true);
	EXPECT_FALSE(FTeskuBatches::Get().Current().IsValid()) << "a commandlet boots nothing";
	EXPECT_EQ(Code(Run(TEXT("batch_status"), IdParams(BatchId))), "unknown_batch");

	StartAs(false);
	// Restored before the assertion, which leaves the test on failure and would otherwise pass the
	// changed flag on to later tests.
	SetIsRunningCommandlet(bWasCommandlet);
	ASSERT_TRUE(FTeskuBatches::Get().Current().IsValid()) << "the saved batch boots the engine";
	EXPECT_EQ(Utf8(FTeskuParams::Str(ItemOf(BatchId, "stool"), TEXT("state"), FString())), "awaiting_review");
}
