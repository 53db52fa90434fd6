// Cloud stages run against the fake cloud: lost answers reconciled to one run, runs never
// confirmed held for a person, the one stage that may be sent again, failures before the run,
// runs that end badly, polls that fail, and review gates.
#include <gtest/gtest.h>

#include "Batch/TeskuMemoryBatchStore.h"
#include "BatchHarness.h"
#include "BatchTestSupport.h"

using namespace BatchTest;

namespace
{
	using EAction = FFakeAnswer::EAction;
	using EKind = ETeskuBatchFailureKind;

	// Counts a batch's events of one kind. Detail is matched as a substring and may be left null
	// to accept any detail, so tests can name a telling phrase without fixing the whole sentence.
	int32 Events(const TSharedPtr<FJsonObject>& Batch, const char* Kind, const char* Detail = nullptr)
	{
		int32 Count = 0;
		for (const TSharedPtr<FJsonValue>& Event : Arr(Batch, TEXT("events")))
		{
			Count += (Str(Event->AsObject(), TEXT("kind")) == Kind && (!Detail || Str(Event->AsObject(), TEXT("detail")).find(Detail) != std::string::npos)) ? 1 : 0;
		}
		return Count;
	}
}

// Each submission does start a run, but the engine never hears its id. It must find the run by
// looking at the node, since sending again would start a second one.
TEST(BatchCloud, LostAnswersAreReconciledToTheOneRunTheyStarted)
{
	FBatchHarness Harness;
	for (int32 Index = 1; Index <= 10; ++Index)
	{
		// Scripted per key, so that each of the items k1 to k10 loses exactly one answer, whatever
		// order they are submitted in.
		Harness.Provider().Script(EFakeSlot::Submit, TEXT("image"), FFakeAnswer::Doing(EAction::LoseAnswer).ForKey(FString::Printf(TEXT("k%d"), Index)));
	}
	Harness.Provider().SetRunsVisibleAfterLooks(3);
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(Request(10, "scene_asset", "\"review\":[],\"stop_at\":\"image\""));
	ASSERT_TRUE(Harness.Settle(BatchId));
	EXPECT_EQ(Num(Obj(Harness.Status(BatchId), TEXT("counts")), TEXT("succeeded")), 10.0);
	EXPECT_EQ(Harness.Cloud().RunCount(), 10);
	BatchKit::ExpectOneRunPerItemStage(Harness.Cloud());
	// Ten items times three looks: the run stays hidden for the first two and is found at the
	// third, after which the looking stops.
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::Reconcile), 30) << "found at the third look";
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::Submit), 10);
	EXPECT_EQ(Events(FTeskuBatchEngineTesting::Batch(Harness.Engine(), BatchId), "reconciled", "found run"), 10);
	EXPECT_TRUE(Harness.Violations().empty());
}

// Here no run exists, but the engine cannot tell that from one that is slow to appear. After its
// last look it holds the item for a person instead of risking a second charge. The three cases
// show the same rule for the image, mesh and edit stages.
TEST(BatchCloud, ARunNeverConfirmedIsHeldAfterFourLooksAndNotSentAgain)
{
	struct FCase
	{
		const char* Request;
		const TCHAR* Stage;
	};
	const FCase Cases[] = {
		{"{\"items\":[{\"key\":\"a\",\"pipeline\":\"scene_asset\",\"review\":[]}]}", TEXT("image")},
		{"{\"items\":[{\"key\":\"a\",\"pipeline\":\"scene_asset\",\"start_at\":\"mesh\",\"review\":[]}]}", TEXT("mesh")},
		{"{\"items\":[{\"key\":\"a\",\"pipeline\":\"retexture\",\"start_at\":\"edit\"}]}", TEXT("edit")},
	};
	for (const FCase& Case : Cases)
	{
		// The default schedule of looks, on a clock the test moves.
		std::atomic<double> Clock{1000.0};
		FTeskuBatchEngineOptions Options = FTeskuBatchEngineOptions::Fast();
		// Fast() brings its own schedule, so the default one is put back: the number of looks and
		// the 105s in the message come from it.
		Options.ReconcileSchedule = FTeskuBatchEngineOptions().ReconcileSchedule;
		// The engine reads the clock through this reference, so Clock is declared before the
		// harness and is destroyed after it.
		Options.Clock = [&Clock]() { return Clock.load(); };
		FBatchHarness Harness(Options);
		Harness.Provider().Script(EFakeSlot::Submit, Case.Stage, FFakeAnswer::Doing(EAction::FailAfterRunSending));
		ASSERT_TRUE(Harness.Start());
		const FString BatchId = Harness.Submit(Json(Case.Request));
		for (int32 Look = 1; Look <= 4; ++Look)
		{
			ASSERT_TRUE(Harness.PumpUntil([&]() { return Harness.Provider().CallCount(EFakeSlot::Reconcile) == Look; }, 10.0)) << Look;
			if (Look < 4)
			{
				// The provider's call count can rise before the item shows the outcome. Waiting
				// for "(1/3)", "(2/3)" or "(3/3)" makes sure the look has been recorded before the
				// clock moves on. The fourth look has no such text, as it leads to "held".
				ASSERT_TRUE(Harness.PumpUntil([&]() { return Harness.State(BatchId, 1) == "uncertain" && Str(Harness.Item(BatchId, 1), TEXT("reason")).find("(" + std::to_string(Look) + "/3)") != std::string::npos; }));
				// Long enough to make the next look due at every step of the default schedule, so
				// one fixed jump serves all three waits.
				Clock += 61.0;
			}
		}
		ASSERT_TRUE(Harness.PumpUntil([&]() { return Harness.State(BatchId, 1) == "held"; })) << Utf8(Case.Stage);
		const std::string Reason = Str(Harness.Item(BatchId, 1), TEXT("reason"));
		// The clock was moved 3 times 61, or 183 seconds, so the 105s is the span of the schedule
		// and not time measured on the clock.
		EXPECT_EQ(Reason, "Could not confirm whether the run started: its node showed no run after 4 looks over 105s. Retry starts it again on a new node and may start a "
						  "second, charged run if Tesku did start the first; or stop it with batch_control cancel.");
		// The condition is never true, so this simply lets the engine run for a tenth of a second,
		// in which a wrong resend would show up. The false result is expected and ignored.
		Harness.PumpUntil([]() { return false; }, 0.1);
		EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::Submit), 1) << "never sent again by itself";
		EXPECT_EQ(Harness.Cloud().RunCount(), 0);
		EXPECT_EQ(Events(FTeskuBatchEngineTesting::Batch(Harness.Engine(), BatchId), "held"), 1);
		Harness.Stop();
	}
}

// The exception to holding: when a pbr run cannot be confirmed, the engine sends the stage again
// on the node it already has. The fake cloud counts one run for the two submissions, so the repeat
// costs nothing extra. On a new node that would not hold, hence the check that only one exists.
TEST(BatchCloud, APbrStageSentAgainOnItsNodeStillMakesOneRun)
{
	FBatchHarness Harness;
	Harness.Provider().Script(EFakeSlot::Submit, TEXT("pbr"), FFakeAnswer::Doing(EAction::LoseAnswer));
	// More looks than the engine makes, so the run cannot be found by looking and the resend has
	// to happen.
	Harness.Provider().SetRunsVisibleAfterLooks(100);
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(Json("{\"items\":[{\"key\":\"a\",\"pipeline\":\"scene_asset\",\"start_at\":\"pbr\",\"mesh_node_id\":\"m\",\"review\":[]}]}"));
	ASSERT_TRUE(Harness.PumpUntil([&]() { return Str(Harness.Status(BatchId), TEXT("state")) == "done"; }));
	EXPECT_EQ(Harness.State(BatchId, 1), "succeeded");
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::Submit), 2);
	EXPECT_EQ(Harness.Cloud().RunCount(), 1);
	EXPECT_EQ(Harness.Cloud().Nodes().Num(), 1) << "sent again on the same node";
	EXPECT_EQ(Events(FTeskuBatchEngineTesting::Batch(Harness.Engine(), BatchId), "reconciled", "sending again on the same node"), 1);
}

// A failure after the node was made but before the run was requested leaves no doubt about a run,
// so the engine retries by itself without reconciling. The node's id must survive the failed
// attempts, or each retry would leave another node behind.
TEST(BatchCloud, FailuresBeforeTheRunRequestReuseTheNode)
{
	FBatchHarness Harness;
	Harness.Provider().Script(EFakeSlot::Submit, TEXT("image"), FFakeAnswer::Doing(EAction::FailAfterNode, EKind::Transient, TEXT("net down")));
	// The two scripted answers are used up one per attempt, so the third submission succeeds:
	// three calls, two recorded errors, one node and one run.
	Harness.Provider().Script(EFakeSlot::Submit, TEXT("image"), FFakeAnswer::Doing(EAction::FailAfterNode, EKind::Transient, TEXT("net down")));
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(Request(1, "scene_asset", "\"review\":[],\"stop_at\":\"image\""));
	ASSERT_TRUE(Harness.Settle(BatchId));
	EXPECT_EQ(Harness.State(BatchId, 1), "succeeded");
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::Submit), 3);
	EXPECT_EQ(Harness.Cloud().Nodes().Num(), 1);
	EXPECT_EQ(Harness.Cloud().RunCount(), 1);
	EXPECT_EQ(Num(Path(Harness.Item(BatchId, 1), {TEXT("stages"), TEXT("image")}), TEXT("submit_errors")), 2.0);
	EXPECT_TRUE(Harness.Violations().empty());
}

// A partial success counts as a success and lets the item go on to the mesh; a cancelled run ends
// the item just as a failed one does. The batch stops at the mesh and not at the image, so that
// going on can be seen as a submission.
TEST(BatchCloud, HowARunEndsDecidesTheItem)
{
	struct FCase
	{
		TArray<FString> Statuses;
		const char* State;
		const char* Error;
		int32 MeshSubmits;
	};
	const FCase Cases[] = {
		{{TEXT("RUNNING"), TEXT("FAILED")}, "failed", "{\"message\":\"subject too small\",\"code\":\"VALIDATION_FAILED\"}", 0},
		{{TEXT("RUNNING"), TEXT("PARTIAL_SUCCEEDED")}, "succeeded", "", 1},
		{{TEXT("CANCELED")}, "failed", "{\"message\":\"subject too small\",\"code\":\"VALIDATION_FAILED\"}", 0},
	};
	for (const FCase& Case : Cases)
	{
		FBatchHarness Harness;
		Harness.Provider().SetPollStatuses(TEXT("image"), Case.Statuses, TEXT("VALIDATION_FAILED"), TEXT("subject too small"));
		ASSERT_TRUE(Harness.Start());
		const FString BatchId = Harness.Submit(Request(1, "scene_asset", "\"review\":[],\"stop_at\":\"mesh\""));
		ASSERT_TRUE(Harness.Settle(BatchId));
		EXPECT_EQ(Harness.State(BatchId, 1), Case.State) << Utf8(Case.Statuses.Last());
		// The scripted code and message are the same in all cases, so only those that expect a
		// failure compare the stored error; an empty string skips the check.
		if (*Case.Error) { EXPECT_EQ(Text(Obj(Path(Harness.Item(BatchId, 1), {TEXT("stages"), TEXT("image")}), TEXT("error"))), Case.Error); }
		EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::Submit, TEXT("k1"), TEXT("mesh")), Case.MeshSubmits);
		EXPECT_EQ(Harness.Cloud().RunCount(TEXT("k1"), TEXT("image")), 1) << "a failed run is not run again by itself";
	}
}

// An answer that arrives without an execution id is not a lost answer: the operation is known to
// have started nothing, so the item fails with that reason.
TEST(BatchCloud, ASubmissionThatStartedNoRunFailsTheItem)
{
	FBatchHarness Harness;
	Harness.Provider().Script(EFakeSlot::Submit, TEXT("image"), FFakeAnswer::Doing(EAction::NoExecutionId));
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(Request(1, "scene_asset", "\"review\":[]"));
	ASSERT_TRUE(Harness.Settle(BatchId));
	EXPECT_EQ(Harness.State(BatchId, 1), "failed");
	EXPECT_EQ(Str(Harness.Item(BatchId, 1), TEXT("reason")), "the operation started no run");
}

// A failed poll says nothing about the run itself, so no kind of failure, not even Permanent, may
// end the item. A systemic one also pauses the batch, which stops new submissions, while runs
// already started are still polled to their end.
TEST(BatchCloud, AFailedPollKeepsTheItemRunningAndASystemicOnePausesWhilePollingGoesOn)
{
	FBatchHarness Harness;
	Harness.Provider().SetPollStatuses(TEXT("image"), {TEXT("RUNNING"), TEXT("RUNNING"), TEXT("SUCCEEDED")});
	Harness.Provider().Script(EFakeSlot::Poll, TEXT("image"), FFakeAnswer::Failing(EKind::Permanent, TEXT("bad poll")).ForKey(TEXT("k1")));
	Harness.Provider().Script(EFakeSlot::Poll, TEXT("image"), FFakeAnswer::Failing(EKind::Transient, TEXT("net down")).ForKey(TEXT("k1")));
	Harness.Provider().Script(EFakeSlot::Poll, TEXT("image"), FFakeAnswer::Failing(EKind::Systemic, TEXT("The API key was refused: Invalid API key")).ForKey(TEXT("k2")));
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(Request(2, "scene_asset", "\"review\":[]"));
	// With the batch paused, an item whose image is done moves to the mesh stage and stays queued
	// there, so this is the furthest point both items can reach.
	auto AtMesh = [&](int32 Position) { return Harness.State(BatchId, Position) == "queued" && Harness.Item(BatchId, Position)->GetStringField(TEXT("stage")) == TEXT("mesh"); };
	ASSERT_TRUE(Harness.PumpUntil([&]() { return AtMesh(1) && AtMesh(2); }));
	const TSharedPtr<FJsonObject> Status = Harness.Status(BatchId);
	EXPECT_EQ(Str(Status, TEXT("state")), "paused");
	EXPECT_EQ(Str(Status, TEXT("paused_reason")), "The API key was refused: Invalid API key");
	// The later failure replaces "bad poll", and the text is kept even though the following polls
	// succeeded.
	EXPECT_EQ(Str(Path(Harness.Item(BatchId, 1), {TEXT("stages"), TEXT("image")}), TEXT("last_error")), "net down");
	EXPECT_EQ(Str(Path(Harness.Item(BatchId, 1), {TEXT("stages"), TEXT("image")}), TEXT("status")), "succeeded") << "a poll failure never ends an item";
	EXPECT_EQ(Str(Path(Harness.Item(BatchId, 2), {TEXT("stages"), TEXT("image")}), TEXT("status")), "succeeded") << "polled on while paused";
	Harness.PumpUntil([]() { return false; }, 0.1);
	EXPECT_EQ(Harness.Cloud().RunCount(TEXT("k1"), TEXT("mesh")) + Harness.Cloud().RunCount(TEXT("k2"), TEXT("mesh")), 0) << "nothing is sent while paused";
	// A failed poll does not use up a scripted status: two failures, then RUNNING, RUNNING and
	// SUCCEEDED, make five.
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::Poll, TEXT("k1")), 5) << "two failed polls, then the run's three states";
	Harness.Stop();
}

// Polls that bring no change must not cause a save of the item, or a long run would write to the
// store at every look. Twenty RUNNING answers and the final one make 21 polls, of which only the
// first and the last lead to a write.
TEST(BatchCloud, RoutinePollsWriteNothing)
{
	FBatchHarness Harness;
	TArray<FString> Statuses;
	for (int32 Index = 0; Index < 20; ++Index) { Statuses.Add(TEXT("RUNNING")); }
	Statuses.Add(TEXT("SUCCEEDED"));
	Harness.Provider().SetPollStatuses(TEXT("image"), Statuses);
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(Request(1, "scene_asset", "\"review\":[],\"stop_at\":\"image\""));
	ASSERT_TRUE(Harness.Settle(BatchId));
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::Poll), 21);
	// The cast is unchecked and relies on the harness using the memory store when no other kind is
	// named. If that default changed, this would read an object of the wrong type.
	const FTeskuMemoryBatchStore& Store = static_cast<const FTeskuMemoryBatchStore&>(*Harness.Store());
	// The node, the run-sent mark, the run's id, "running", then the end.
	EXPECT_EQ(Store.ItemSaveCount.load(), 5);
}

// Waiting for a person counts as settled for the harness, although the batch itself stays active.
// The outputs are already recorded at that point, so there is something to review, and nothing has
// been sent for the mesh.
TEST(BatchCloud, AReviewedStageStopsForAPerson)
{
	FBatchHarness Harness;
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(Request(1, "scene_asset", "\"review\":[\"image\"]"));
	ASSERT_TRUE(Harness.Settle(BatchId));
	EXPECT_EQ(Harness.State(BatchId, 1), "awaiting_review");
	EXPECT_EQ(Str(Harness.Item(BatchId, 1), TEXT("reason")), "image is ready for review");
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::Submit, TEXT("k1"), TEXT("mesh")), 0);
	EXPECT_EQ(Str(Path(Harness.Item(BatchId, 1), {TEXT("stages"), TEXT("image"), TEXT("outputs")}), TEXT("image_asset_id")), "image-k1");
	EXPECT_EQ(Events(FTeskuBatchEngineTesting::Batch(Harness.Engine(), BatchId), "awaiting_review", "image"), 1);
	EXPECT_EQ(Str(Harness.Status(BatchId), TEXT("state")), "active");
}

TEST(BatchCloud, ARunningItemWithoutAnExecutionIdIsAnEngineError)
{
	FBatchHarness Harness;
	const FString BatchId = Harness.Submit(Request(1));
	// Done before Start, so the engine finds the contradictory item at its first look: marked
	// running, though no submission ever recorded an id for it.
	FTeskuBatchEngineTesting::ChangeItem(Harness.Engine(), BatchId, ItemId(BatchId, 1), [](const TSharedPtr<FJsonObject>& Item) { Item->SetStringField(TEXT("state"), TEXT("running")); });
	ASSERT_TRUE(Harness.Start());
	ASSERT_TRUE(Harness.PumpUntil([&]() { return Harness.Engine().Errors().Num() > 0; }));
	Harness.PumpUntil([]() { return false; }, 0.1);
	// The extra tenth of a second above gives the engine many chances to report the same item
	// again; one error means it was set aside after the first.
	ASSERT_EQ(Harness.Engine().Errors().Num(), 1) << "not looked at again at tick speed";
	EXPECT_EQ(Utf8(Harness.Engine().Errors()[0]), "poll: k1 is running with no execution id");
	EXPECT_EQ(Harness.State(BatchId, 1), "running");
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::Poll), 0) << "the engine never polls an id nobody recorded";
	Harness.Stop();
}

TEST(BatchCloud, WhatPollsChangeWithoutANewVersionReachesTheStoreWithTheItemsNextWrite)
{
	// A failed poll is written at once with its error; routine polls are written with the batch's next
	// whole write (here a pause). Neither gives the item a new version, on either store.
	for (const FBatchHarness::EStore Kind : {FBatchHarness::EStore::Memory, FBatchHarness::EStore::Folder})
	{
		const char* const StoreName = Kind == FBatchHarness::EStore::Memory ? "memory store" : "batches folder";
		FBatchHarness Harness(FTeskuBatchEngineOptions::Fast(), Kind);
		TArray<FString> Statuses;
		// Enough RUNNING answers to keep the run going for the whole test. If it ended, the write
		// at the end would bring the poll count to the store and prove nothing about the pause.
		for (int32 Index = 0; Index < 400; ++Index) { Statuses.Add(TEXT("RUNNING")); }
		Harness.Provider().SetPollStatuses(TEXT("image"), Statuses);
		Harness.Provider().Script(EFakeSlot::Poll, TEXT("image"), FFakeAnswer::Failing(EKind::Transient, TEXT("net down")).ForKey(TEXT("k1")));
		ASSERT_TRUE(Harness.Start());
		const FString BatchId = Harness.Submit(Request(1, "scene_asset", "\"review\":[],\"stop_at\":\"image\""));
		auto StoredStage = [&]() -> TSharedPtr<FJsonObject>
		{
			const TArray<TSharedPtr<FJsonObject>> Batches = Harness.Stored();
			// Null until exactly one batch is stored. The pointer taken from the temporary ItemId
			// string is valid only within this statement, so the path has to be resolved here and
			// not kept for later.
			return Batches.Num() == 1 ? Path(Batches[0], {TEXT("items"), *ItemId(BatchId, 1), TEXT("stages"), TEXT("image")}) : nullptr;
		};
		EXPECT_TRUE(Harness.PumpUntil([&]() { return Str(StoredStage(), TEXT("last_error")) == "net down"; }, 10.0)) << StoreName << ": the failed poll's error";

		// Reads the count as the engine reports it, whereas StoredStage reads what was written;
		// the test compares the two views.
		auto Polls = [&]() { return Num(Path(Harness.Item(BatchId, 1), {TEXT("stages"), TEXT("image")}), TEXT("polls")); };
		ASSERT_TRUE(Harness.PumpUntil([&]() { return Polls() >= 3.0; })) << StoreName;
		// Taken before the pause. Polls go on in the meantime, so the stored count may already be
		// higher, and the check asks for at least this many.
		const double Seen = Polls();
		ASSERT_TRUE(Harness.Engine().Control(BatchId, TEXT("pause"), {}).HasValue()) << StoreName;
		EXPECT_TRUE(Harness.PumpUntil([&]() { return Num(StoredStage(), TEXT("polls")) >= Seen; }, 10.0))
			<< StoreName << ": the routine polls' count in the pause's write, " << Num(StoredStage(), TEXT("polls")) << " of at least " << Seen;
		EXPECT_EQ(Str(StoredStage(), TEXT("cloud_status")), "RUNNING") << StoreName;
		Harness.Stop();
	}
}
