// Starting and stopping: what loaded batches become, a start that changes nothing, a start that
// reloads, a handover to the next run, and a stop that waits while stage work waits for the game thread.
#include <gtest/gtest.h>

#include "Batch/TeskuMemoryBatchStore.h"
#include "BatchHarness.h"
#include "BatchTestSupport.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "TeskuJson.h"

using namespace BatchTest;

namespace
{
	// Gives the record inside the item, not a copy, so the cases below change the stored batch
	// through it.
	TSharedPtr<FJsonObject> StageOf(const TSharedPtr<FJsonObject>& Item, const TCHAR* Stage) { return Obj(Obj(Item, TEXT("stages")), Stage); }
}

// The engine is never started: Recover is called directly on a doctored batch, so no worker moves
// an item between the change and the check.
TEST(BatchRecovery, LoadedItemsAreReadiedByWhatTheStoreSaysOfThem)
{
	TSharedRef<FFakeStageProvider> Provider = MakeShared<FFakeStageProvider>();
	FTeskuBatchEngine Engine(Provider, MakeShared<FTeskuMemoryBatchStore>(), FTeskuBatchEngineOptions::Fast());
	const FString BatchId = BatchIdOf(Engine.SubmitBatch(Request(9)));
	// Change is applied to an item that has already been set to submitting, so a case names only
	// what differs from that.
	struct FCase
	{
		const char* Stored;
		TFunction<void(const TSharedPtr<FJsonObject>&)> Change;
		const char* State;
	};
	// Case n is applied to item n + 1, and later checks rely on the order: item 6 is the polled
	// one, k8 the succeeded one and k9 the cancelled one. An item caught submitting is uncertain
	// if anything shows that its run may have been sent, as queueing it again could run it twice;
	// with no such sign it is queued.
	const FCase Cases[] = {
		{"submitting, run sent", [](const TSharedPtr<FJsonObject>& Item) { StageOf(Item, TEXT("image"))->SetBoolField(TEXT("run_sent"), true); }, "uncertain"},
		{"submitting, an execution id", [](const TSharedPtr<FJsonObject>& Item) { StageOf(Item, TEXT("image"))->SetObjectField(TEXT("ids"), Json("{\"execution_id\":\"r1\"}")); }, "uncertain"},
		{"submitting, neither", [](const TSharedPtr<FJsonObject>&) {}, "queued"},
		{"submitting, no stage record", [](const TSharedPtr<FJsonObject>& Item) { Obj(Item, TEXT("stages"))->RemoveField(TEXT("image")); }, "queued"},
		{"local_running", [](const TSharedPtr<FJsonObject>& Item) { Item->SetStringField(TEXT("state"), TEXT("local_running")); }, "local_queued"},
		{"running, polled later", [](const TSharedPtr<FJsonObject>& Item)
			{
				Item->SetStringField(TEXT("state"), TEXT("running"));
				// A time far ahead, so the zero expected below can only come from the recovery.
				StageOf(Item, TEXT("image"))->SetNumberField(TEXT("next_poll_at"), 9e9);
			}, "running"},
		{"held", [](const TSharedPtr<FJsonObject>& Item) { Item->SetStringField(TEXT("state"), TEXT("held")); }, "held"},
		{"succeeded", [](const TSharedPtr<FJsonObject>& Item) { Item->SetStringField(TEXT("state"), TEXT("succeeded")); }, "succeeded"},
		{"submitting, cancel asked, nothing sent", [](const TSharedPtr<FJsonObject>& Item) { Item->SetBoolField(TEXT("cancel_requested"), true); }, "cancelled"},
	};
	// A copy stands in for what a store would load, leaving the engine's own record as it was
	// submitted.
	const TSharedPtr<FJsonObject> Stored = FTeskuJson::DeepCopy(FTeskuBatchEngineTesting::Batch(Engine, BatchId));
	for (int32 Index = 0; Index < 9; ++Index)
	{
		const TSharedPtr<FJsonObject> Item = Path(Stored, {TEXT("items"), *ItemId(BatchId, Index + 1)});
		Item->SetStringField(TEXT("state"), TEXT("submitting"));
		Cases[Index].Change(Item);
	}
	// Taken after the cases have changed the batch, so the differences below are the recovery's
	// alone.
	const int32 EventsBefore = Arr(Stored, TEXT("events")).Num();
	const double Version = Num(Stored, TEXT("version"));
	FTeskuBatchEngineTesting::Recover(Engine, Stored);
	for (int32 Index = 0; Index < 9; ++Index)
	{
		const TSharedPtr<FJsonObject> Item = Path(Stored, {TEXT("items"), *ItemId(BatchId, Index + 1)});
		EXPECT_EQ(Str(Item, TEXT("state")), Cases[Index].State) << Cases[Index].Stored;
	}
	EXPECT_EQ(Num(StageOf(Path(Stored, {TEXT("items"), *ItemId(BatchId, 6)}), TEXT("image")), TEXT("next_poll_at")), 0.0) << "polled at once";
	const TArray<TSharedPtr<FJsonValue>> Events = Arr(Stored, TEXT("events"));
	// Nine items give only two new events: the cancelled item's end, then one for the whole batch,
	// which has to come last.
	EXPECT_EQ(Events.Num(), EventsBefore + 2) << "the recovered event, and the cancelled item's end";
	EXPECT_EQ(Str(Events.Last()->AsObject(), TEXT("kind")), "recovered");
	EXPECT_EQ(Str(Events.Last()->AsObject(), TEXT("detail")), "loaded after a restart");
	// Nine items less the succeeded one and the one that recovery itself cancels. The operations
	// hear of an item only if it is still open after it has been readied.
	EXPECT_EQ(Provider->CallCount(EFakeSlot::Recovered), 7) << "the open items only";
	EXPECT_EQ(Provider->CallCount(EFakeSlot::Recovered, TEXT("k8")), 0);
	EXPECT_EQ(Provider->CallCount(EFakeSlot::Recovered, TEXT("k9")), 0);
	// Other items changed state too, such as local_running to local_queued, yet the version goes
	// up by one and not once per item.
	EXPECT_EQ(Num(Stored, TEXT("version")), Version + 1) << "only the cancelled item changed the version";
}

TEST(BatchLifecycle, ASecondStartChangesNothingAndAStartAfterAStopReloads)
{
	FBatchHarness Harness;
	ASSERT_TRUE(Harness.Start());
	// Generation, revision and the sign-in count together show that the second start did no work
	// at all, rather than stopping and starting again.
	const int64 Generation = Harness.Engine().CurrentGeneration();
	const int64 Revision = Harness.Engine().Revision();
	ASSERT_TRUE(Harness.Start());
	EXPECT_EQ(Harness.Engine().CurrentGeneration(), Generation);
	EXPECT_EQ(Harness.Engine().Revision(), Revision);
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::SignIn), 1);

	// Polls find the image runs still going, so both items are open at the stop and the next start
	// has something to recover.
	Harness.Provider().SetPollStatuses(TEXT("image"), {TEXT("RUNNING")});
	const FString BatchId = Harness.Submit(Request(2, "scene_asset", "\"review\":[]"));
	ASSERT_TRUE(Harness.PumpUntil([&]() { return Harness.Engine().SubmitCount.load() == 2; }));
	Harness.Stop(true);
	EXPECT_FALSE(Harness.Engine().IsRunning());
	// Changed behind the store's back as a marker: it would survive if the start kept the records
	// in memory, and is lost if they are read again.
	FTeskuBatchEngineTesting::Batch(Harness.Engine(), BatchId)->SetStringField(TEXT("name"), TEXT("changed in memory only"));
	// Keeps the old record alive, so a different pointer after the start really means a different
	// object.
	const TSharedPtr<FJsonObject> Before = FTeskuBatchEngineTesting::Batch(Harness.Engine(), BatchId);
	ASSERT_TRUE(Harness.Start());
	EXPECT_EQ(Harness.Engine().CurrentGeneration(), Generation + 1);
	const TSharedPtr<FJsonObject> After = FTeskuBatchEngineTesting::Batch(Harness.Engine(), BatchId);
	EXPECT_NE(After, Before) << "the records are what the store holds";
	EXPECT_EQ(Str(After, TEXT("name")), "");
	int32 Recovered = 0;
	// Two items were open, but the event is written once per load of the batch. The first start
	// had no batch to load and adds none.
	for (const TSharedPtr<FJsonValue>& Event : Arr(After, TEXT("events"))) { Recovered += Str(Event->AsObject(), TEXT("kind")) == "recovered" ? 1 : 0; }
	EXPECT_EQ(Recovered, 1);
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::SignIn), 2);
	Harness.Stop();
}

TEST(BatchLifecycle, AStartRightAfterAStartIsAnsweredAsRunningHoweverLateTheReadsThreadEnds)
{
	// The read of a start's stored batches ends a moment before its thread does: a second start
	// between the two is of a running engine, not one handing over from an earlier run.
	FBatchHarness Harness;
	// The gap between the end of the read and the end of its thread is short, so one round would
	// seldom hit it.
	for (int32 Round = 0; Round < 200; ++Round)
	{
		ASSERT_TRUE(Harness.Start()) << "round " << Round;
		FTeskuBatchEngineTesting::Batch(Harness.Engine(), FString());
		// Called on the engine itself so that a refusal's message can be shown with the round.
		const TValueOrError<void, FTeskuError> Again = Harness.Engine().Start();
		ASSERT_TRUE(Again.HasValue()) << "round " << Round << ": " << Again.GetError().Message.ToUtf8();
		Harness.Stop(true);
	}
	// The 200 rounds make 400 calls to start, and only the first of each pair signs in.
	EXPECT_EQ(Harness.Provider().CallCount(EFakeSlot::SignIn), 200);
}

TEST(BatchLifecycle, AStopThatDoesNotWaitHandsOverOnceTheOldWorkersEnd)
{
	FBatchHarness Harness;
	Harness.Provider().Script(EFakeSlot::Submit, TEXT("image"), FFakeAnswer::Doing(FFakeAnswer::EAction::Gate));
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(Request(1, "scene_asset", "\"review\":[],\"stop_at\":\"image\""));
	// The worker must be inside the gated submission before the stop; otherwise the old run could
	// end at once and the refusal below would not occur.
	ASSERT_TRUE(Harness.PumpUntil([&]() { return Harness.Provider().CallCount(EFakeSlot::Submit) == 1; }));
	Harness.Stop(false);
	EXPECT_FALSE(Harness.Engine().Drain(0.0)) << "a worker of the old run is still at work";
	const TValueOrError<void, FTeskuError> Refused = Harness.Engine().Start();
	ASSERT_TRUE(Refused.HasError());
	EXPECT_EQ(Utf8(Refused.GetError().Code), "batches_restarting");
	EXPECT_EQ(Utf8(Refused.GetError().Message), "Batches are handing over from the previous run (its last tasks are finishing); they go on by themselves in a moment.");

	Harness.Provider().OpenGate();
	// The engine refuses each start until the old worker has ended, so the start is tried again on
	// every pump instead of once after the gate opens.
	ASSERT_TRUE(Harness.PumpUntil([&]() { return Harness.Engine().Start().HasValue(); }, 10.0));
	ASSERT_TRUE(Harness.Settle(BatchId));
	EXPECT_EQ(Harness.State(BatchId, 1), "succeeded");
	EXPECT_EQ(Harness.Cloud().RunCount(), 1) << "the old task's run is followed, not sent again";
	Harness.Stop();
}

TEST(BatchLifecycle, ATaskOfAnEarlierGenerationFreesNoSlot)
{
	FBatchHarness Harness;
	FTeskuBatchEngine& Engine = Harness.Engine();
	const FString BatchId = Harness.Submit(Request(1));
	// The test calls Tick itself, so nothing else hands out or frees the slot between the checks.
	FTeskuBatchEngineTesting::RunWithoutScheduler(Engine);
	Harness.Provider().SetRemoteSeconds(60.0);
	Engine.Tick();
	ASSERT_TRUE(FTeskuBatchEngineTesting::IsInFlight(Engine, BatchId, ItemId(BatchId, 1)));
	// A late task of the previous run reports on an item that the current run has in flight.
	// Freeing the slot on its word would let a second task begin beside the one still working, so
	// only a report with the current generation counts.
	FTeskuBatchEngineTesting::TaskDone(Engine, BatchId, ItemId(BatchId, 1), Engine.CurrentGeneration() - 1, true);
	EXPECT_TRUE(FTeskuBatchEngineTesting::IsInFlight(Engine, BatchId, ItemId(BatchId, 1)));
	FTeskuBatchEngineTesting::TaskDone(Engine, BatchId, ItemId(BatchId, 1), Engine.CurrentGeneration(), false);
	EXPECT_FALSE(FTeskuBatchEngineTesting::IsInFlight(Engine, BatchId, ItemId(BatchId, 1)));
	Harness.Stop();
}

TEST(BatchLifecycle, AStopOfAnEngineNeverStartedStillTellsTheOperations)
{
	TSharedRef<FFakeStageProvider> Provider = MakeShared<FFakeStageProvider>();
	FTeskuBatchEngine Engine(Provider, MakeShared<FTeskuMemoryBatchStore>(), FTeskuBatchEngineOptions::Fast());
	EXPECT_FALSE(Engine.IsRunning());
	const int64 Revision = Engine.Revision();
	// Although there is no run to end, the stop still reaches the operations once and raises the
	// revision; the drain then succeeds at once because no worker ever began.
	Engine.Stop(true);
	EXPECT_EQ(Provider->CallCount(EFakeSlot::Stopping), 1);
	EXPECT_EQ(Engine.Revision(), Revision + 1);
	EXPECT_TRUE(Engine.Drain(0.0));
}

TEST(BatchLifecycle, AStopOnTheGameThreadReturnsWhileStageWorkWaitsForIt)
{
	FBatchHarness Harness;
	// The stage blocks on the game thread and reports itself stopped when it gives up. If it could
	// not give up, the stop below would wait for the worker while the worker waited for the thread
	// that is stopping it.
	Harness.Provider().Script(EFakeSlot::PrefetchLocal, TEXT("prepare"),
		FFakeAnswer::Doing(FFakeAnswer::EAction::WaitForGameThread, ETeskuBatchFailureKind::Stopped, TEXT("stopping")));
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(Request(1, "retexture", "\"target\":\"/Game/Chair\""));
	// Not pumped: the game thread is busy here, as it is when the editor stops.
	const double Deadline = FPlatformTime::Seconds() + 10.0;
	// Sleeping lets the workers reach the stage without running game thread work that would
	// release it. The deadline turns a stage that never starts into a failed check instead of a
	// hang.
	while (Harness.Provider().CallCount(EFakeSlot::PrefetchLocal) == 0 && FPlatformTime::Seconds() < Deadline) { FPlatformProcess::Sleep(0.001); }
	ASSERT_EQ(Harness.Provider().CallCount(EFakeSlot::PrefetchLocal), 1);
	const double Stopping = FPlatformTime::Seconds();
	Harness.Stop(true);
	EXPECT_LT(FPlatformTime::Seconds() - Stopping, 5.0) << "the stage gave up through the stop flag";
	// Work cut off by a stop is not counted as a failure: the item goes back to the local queue
	// with the reason noted, ready for the next start.
	const TSharedPtr<FJsonObject> Item = FTeskuBatchEngineTesting::Item(Harness.Engine(), BatchId, ItemId(BatchId, 1));
	EXPECT_EQ(Str(Item, TEXT("state")), "local_queued");
	EXPECT_EQ(Str(Item, TEXT("reason")), "interrupted by a stop before the editor ran it; goes on after the restart");
}
