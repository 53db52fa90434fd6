// The engine's threads and scheduling: the task and poll budgets, what one tick dispatches and
// what it leaves, starting, readying loaded batches, stopping and handing over.
#include <gtest/gtest.h>

#include <atomic>

#include "Batch/TeskuMemoryBatchStore.h"
#include "BatchHarness.h"
#include "BatchTestSupport.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Http/TeskuRateLimiter.h"

using namespace BatchTest;

// Thirty items with two RUNNING polls each give the engine far more work than it may hold at once,
// so the peaks the provider saw show the limits. Those follow from 4 workers: max(1, 4 / 2) = 2
// polls and 2 x 4 = 8 tasks in flight.
TEST(BatchBudgets, TasksAndPollsInFlightStayWithinTheBudget)
{
	FBatchHarness Harness;
	// Gives a remote call some length; calls that ended at once would hardly overlap, and the
	// peaks would say nothing.
	Harness.Provider().SetRemoteSeconds(0.01);
	Harness.Provider().SetPollStatuses(TEXT("image"), {TEXT("RUNNING"), TEXT("RUNNING"), TEXT("SUCCEEDED")});
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(Request(30, "scene_asset", "\"review\":[],\"stop_at\":\"image\""));
	ASSERT_TRUE(Harness.PumpUntil([&]() { return Harness.Engine().SubmitCount.load() == 30; }));
	ASSERT_TRUE(Harness.Settle(BatchId));
	EXPECT_EQ(Num(Obj(Harness.Status(BatchId), TEXT("counts")), TEXT("succeeded")), 30.0);
	EXPECT_LE(Harness.Provider().PeakPolls(), 2) << "max(1, 4 / 2) polls";
	EXPECT_LE(Harness.Provider().PeakRemote(), 8) << "2 x 4 tasks";
	EXPECT_LE(Harness.Engine().PeakRunningCount.load(), 8);
	// An upper bound alone would also pass for an engine that polls one item at a time, so the
	// peak must reach 2 exactly.
	EXPECT_EQ(Harness.Provider().PeakPolls(), 2) << "the slice is used";
}

TEST(BatchBudgets, OneWorkerStillPolls)
{
	FTeskuBatchEngineOptions Options = FTeskuBatchEngineOptions::Fast();
	// With one worker the poll share is 1 / 2 = 0 in whole numbers; the floor of 1 keeps running
	// items from waiting forever for a poll.
	Options.WorkerCount = 1;
	FBatchHarness Harness(Options);
	Harness.Provider().SetPollStatuses(TEXT("image"), {TEXT("RUNNING"), TEXT("SUCCEEDED")});
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(Request(3, "scene_asset", "\"review\":[],\"stop_at\":\"image\""));
	ASSERT_TRUE(Harness.Settle(BatchId));
	EXPECT_EQ(Num(Obj(Harness.Status(BatchId), TEXT("counts")), TEXT("succeeded")), 3.0);
	EXPECT_EQ(Harness.Provider().PeakPolls(), 1);
	EXPECT_EQ(Harness.Engine().PeakRunningCount.load(), 1);
}

TEST(BatchBudgets, ThePollBudgetHoldsPollsToItsRate)
{
	// The budget's clock is moved by the test, a twentieth of a second at a time, so what it allows
	// at each moment is exact however slowly a loaded machine runs the engine's threads.
	std::atomic<double> BudgetClock{0.0};
	FTeskuBatchEngineOptions Options = FTeskuBatchEngineOptions::Fast();
	// 1200 a minute is 20 a second, so a step of 0.05 s adds one grant to the burst of 5. The
	// limiter reads BudgetClock by reference, so the clock is declared before the harness whose
	// threads use it and outlives them.
	const TSharedRef<FTeskuRateLimiter> Budget = MakeShared<FTeskuRateLimiter>(1200.0, 5, [&BudgetClock]() { return BudgetClock.load(); });
	Options.RequestBudget = Budget;
	FBatchHarness Harness(Options);
	// Without a SUCCEEDED in the list no item finishes, so the demand for polls outlasts the 21
	// steps.
	Harness.Provider().SetPollStatuses(TEXT("image"), {TEXT("RUNNING")});
	ASSERT_TRUE(Harness.Start());
	Harness.Submit(Request(30, "scene_asset", "\"review\":[],\"stop_at\":\"image\""));
	for (int32 Step = 0; Step <= 20; ++Step)
	{
		BudgetClock.store(Step * 0.05);
		// Step 0 allows the burst of 5, step 1 allows 6, and step 20, at 1.0 s, allows 25. Waiting
		// for that number and then refusing a higher one pins the count from both sides.
		const int64 Allowed = 5 + Step;
		ASSERT_TRUE(Harness.PumpUntil([&]() { return Budget->Granted() >= Allowed; })) << "the engine polls as soon as the budget allows, step " << Step;
		EXPECT_LE(Budget->Granted(), Allowed) << "a burst of 5 and 20 a second, step " << Step;
	}
	const int32 Polls = Harness.Provider().CallCount(EFakeSlot::Poll);
	EXPECT_LT(Polls, 28) << "a burst of 5 and 20 a second";
	EXPECT_GT(Polls, 5);
	Harness.Stop();
}

TEST(BatchBudgets, SubmissionsThroughAServiceLimiterSpreadAtItsRate)
{
	FBatchHarness Harness;
	// 6000 a minute is 100 a second, with a burst of 10. Unlike the poll budget above, this
	// limiter gets no clock that the test moves, so the spread is bounded from below, where a slow
	// machine cannot break it.
	Harness.Provider().SetServiceLimiter(MakeShared<FTeskuRateLimiter>(6000.0, 10));
	ASSERT_TRUE(Harness.Start());
	const FString BatchId = Harness.Submit(Request(40, "scene_asset", "\"review\":[],\"stop_at\":\"image\""));
	ASSERT_TRUE(Harness.Settle(BatchId));
	EXPECT_EQ(Harness.Cloud().RunCount(), 40);
	const TArray<double> Calls = Harness.Provider().ServiceCallTimes();
	ASSERT_EQ(Calls.Num(), 80) << "a node and a run each";
	const double Spread = Calls.Last() - Calls[0];
	EXPECT_GT(Spread, 0.56);
	// For 80 calls this asks for a spread of at least (80 - 12) / 100 = 0.68 s. After a burst of
	// 10 the other 70 calls need 0.70 s, and 2 calls are allowed as slack.
	EXPECT_LE((double)Calls.Num(), 100.0 * Spread + 12.0);
}

namespace
{
	/** An engine ticked by hand on a clock that stands still, over a memory store. */
	class FOneTick : public testing::Test
	{
	protected:
		std::atomic<double> Clock{10000.0};
		TSharedRef<FFakeStageProvider> Provider = MakeShared<FFakeStageProvider>();
		TSharedRef<FTeskuMemoryBatchStore> Store = MakeShared<FTeskuMemoryBatchStore>();
		TUniquePtr<FTeskuBatchEngine> Engine;
		FString BatchId;

		// The last test also calls this by hand to get a fresh engine for each case. The engine's
		// clock reads this fixture, so the engine must be gone before the fixture is.
		void SetUp() override
		{
			FTeskuBatchEngineOptions Options = FTeskuBatchEngineOptions::Fast();
			Options.Clock = [this]() { return Clock.load(); };
			Engine = MakeUnique<FTeskuBatchEngine>(Provider, Store, Options);
			// Every task stays in flight until the engine stops, so a tick's dispatches stay visible.
			Provider->SetRemoteSeconds(60.0);
		}
		void TearDown() override { Engine.Reset(); }

		// Writes straight into the item's record, so a test can put an item into a state without
		// running it there. BatchId must be set first, since the item id is made from it.
		void Set(int32 Position, TFunction<void(const TSharedPtr<FJsonObject>&)> Change)
		{
			FTeskuBatchEngineTesting::ChangeItem(*Engine, BatchId, ItemId(BatchId, Position), [&Change](const TSharedPtr<FJsonObject>& Item) { Change(Item); });
		}
		/** Running with a run id, so its poll reaches the provider and stays in flight there. */
		static void Running(const TSharedPtr<FJsonObject>& Item)
		{
			Item->SetStringField(TEXT("state"), TEXT("running"));
			StageOf(Item)->GetObjectField(TEXT("ids"))->SetStringField(TEXT("execution_id"), TEXT("run-1"));
		}
		static TSharedPtr<FJsonObject> StageOf(const TSharedPtr<FJsonObject>& Item) { return Obj(Obj(Item, TEXT("stages")), *Item->GetStringField(TEXT("stage"))); }
		std::string StateOf(int32 Position) { return Str(FTeskuBatchEngineTesting::Item(*Engine, BatchId, ItemId(BatchId, Position)), TEXT("state")); }
		bool InFlight(int32 Position, bool bPoll = false) { return FTeskuBatchEngineTesting::IsInFlight(*Engine, BatchId, ItemId(BatchId, Position), bPoll); }
	};
}

TEST_F(FOneTick, RunningItemsArePolledWhenDueAndOnlyThen)
{
	BatchId = BatchIdOf(Engine->SubmitBatch(Request(2)));
	Set(1, [](const TSharedPtr<FJsonObject>& Item) { Running(Item); });
	Set(2, [this](const TSharedPtr<FJsonObject>& Item)
	{
		Item->SetStringField(TEXT("state"), TEXT("running"));
		StageOf(Item)->SetNumberField(TEXT("next_poll_at"), Clock + 0.015);
	});
	// Until this call the engine counts as not running, so the records can be set up without a
	// dispatch. Afterwards no scheduler thread ticks, and what gets dispatched comes from the
	// test's own Tick.
	FTeskuBatchEngineTesting::RunWithoutScheduler(*Engine);
	const double Delay = Engine->Tick();
	EXPECT_TRUE(InFlight(1, true)) << "no next_poll_at: at once";
	EXPECT_FALSE(InFlight(2)) << "not yet due";
	// The clock stands still, so the delay is the exact distance to item 2's next poll; the
	// tolerance is for rounding near 10000.
	EXPECT_NEAR(Delay, 0.015, 1e-6) << "the scheduler sleeps until it is";
}

TEST_F(FOneTick, QueuedItemsWaitForTheirRetryTimeAndTheirDependencies)
{
	BatchId = BatchIdOf(Engine->SubmitBatch(Json("{\"items\":[{\"key\":\"a\",\"pipeline\":\"scene_asset\"},{\"key\":\"b\",\"pipeline\":\"scene_asset\"},"
		"{\"key\":\"c\",\"pipeline\":\"scene_asset\",\"depends_on\":[\"b\"]},{\"key\":\"d\",\"pipeline\":\"scene_asset\",\"depends_on\":[\"a\"]},"
		"{\"key\":\"e\",\"pipeline\":\"scene_asset\"}]}")));
	Set(1, [this](const TSharedPtr<FJsonObject>& Item) { StageOf(Item)->SetNumberField(TEXT("retry_at"), Clock + 5.0); });
	// Written directly, not through Finish, which would block the dependent item at once; here the
	// tick itself has to find that c depends on a failed item.
	Set(2, [](const TSharedPtr<FJsonObject>& Item) { Item->SetStringField(TEXT("state"), TEXT("failed")); });
	Set(5, [this](const TSharedPtr<FJsonObject>& Item)
	{
		StageOf(Item)->SetNumberField(TEXT("retry_at"), Clock - 1.0);
		Item->SetBoolField(TEXT("cancel_requested"), false);
	});
	FTeskuBatchEngineTesting::RunWithoutScheduler(*Engine);
	Engine->Tick();
	EXPECT_EQ(StateOf(1), "queued") << "its retry time lies ahead";
	EXPECT_EQ(StateOf(3), "blocked");
	// The tick's wording names no item, unlike the reason given when an ending item blocks its
	// dependents, such as "depends on b, which is failed".
	EXPECT_EQ(Str(FTeskuBatchEngineTesting::Item(*Engine, BatchId, ItemId(BatchId, 3)), TEXT("reason")), "a dependency failed, was rejected or cancelled");
	EXPECT_EQ(StateOf(4), "queued") << "waiting for a";
	EXPECT_EQ(StateOf(5), "submitting");
	EXPECT_TRUE(InFlight(5));
}

TEST_F(FOneTick, APausedBatchPollsAndReconcilesButSendsNothing)
{
	BatchId = BatchIdOf(Engine->SubmitBatch(Json("{\"items\":[{\"key\":\"a\",\"pipeline\":\"scene_asset\"},{\"key\":\"b\",\"pipeline\":\"scene_asset\"},"
		"{\"key\":\"c\",\"pipeline\":\"scene_asset\"},{\"key\":\"d\",\"pipeline\":\"retexture\"},{\"key\":\"e\",\"pipeline\":\"scene_asset\"}]}")));
	Set(1, [](const TSharedPtr<FJsonObject>& Item) { Running(Item); });
	Set(2, [](const TSharedPtr<FJsonObject>& Item) { Item->SetStringField(TEXT("state"), TEXT("uncertain")); });
	Set(5, [](const TSharedPtr<FJsonObject>& Item) { Item->SetBoolField(TEXT("cancel_requested"), true); });
	FTeskuBatchEngineTesting::Pause(*Engine, BatchId, TEXT("why"));
	FTeskuBatchEngineTesting::RunWithoutScheduler(*Engine);
	Engine->Tick();
	EXPECT_TRUE(InFlight(1, true));
	// An uncertain item gets a task that is not a poll: finding out what became of its submission
	// goes on while paused, since it sends no new work.
	EXPECT_TRUE(InFlight(2));
	EXPECT_EQ(StateOf(3), "queued");
	EXPECT_EQ(StateOf(4), "local_queued");
	EXPECT_FALSE(FTeskuBatchEngineTesting::IsLocalBusy(*Engine));
}

TEST_F(FOneTick, LocalStepsRunOneAtATimeAfterTheirWaitAndADoneBatchIsNotVisited)
{
	BatchId = BatchIdOf(Engine->SubmitBatch(Request(3, "retexture")));
	Set(1, [this](const TSharedPtr<FJsonObject>& Item) { StageOf(Item)->SetNumberField(TEXT("retry_at"), Clock + 1.0); });
	Set(2, [](const TSharedPtr<FJsonObject>& Item) { Item->SetBoolField(TEXT("cancel_requested"), true); });
	const FString Done = BatchIdOf(Engine->SubmitBatch(Request(1)));
	FTeskuBatchEngineTesting::Finish(*Engine, Done, ItemId(Done, 1), TEXT("succeeded"), FString());
	FTeskuBatchEngineTesting::Settle(*Engine, Done);
	// Not what a done batch holds, but the tick would send it if it looked.
	FTeskuBatchEngineTesting::ChangeItem(*Engine, Done, ItemId(Done, 1), [](const TSharedPtr<FJsonObject>& Item) { Item->SetStringField(TEXT("state"), TEXT("queued")); });
	FTeskuBatchEngineTesting::RunWithoutScheduler(*Engine);
	Engine->Tick();
	EXPECT_EQ(StateOf(1), "local_queued") << "a rate-limited local step waits its time";
	EXPECT_EQ(StateOf(2), "local_queued") << "its cancel was asked";
	// The third item starts although two stand before it: items that may not start yet do not hold
	// up the ones behind them.
	EXPECT_EQ(StateOf(3), "local_running");
	EXPECT_TRUE(FTeskuBatchEngineTesting::IsLocalBusy(*Engine));
	EXPECT_EQ(Str(FTeskuBatchEngineTesting::Item(*Engine, Done, ItemId(Done, 1)), TEXT("state")), "queued");
	// Moves past the first item's retry time, 1 s ahead, so the taken slot is what is left to keep
	// it queued.
	Clock += 2.0;
	Engine->Tick();
	EXPECT_EQ(StateOf(1), "local_queued") << "the local slot is taken";
}

TEST_F(FOneTick, AStoppedEngineDispatchesNothingAndAWakeWhileNobodyWaitsIsKept)
{
	BatchId = BatchIdOf(Engine->SubmitBatch(Request(1)));
	EXPECT_EQ(Engine->Tick(), 1.0);
	EXPECT_EQ(StateOf(1), "queued");

	// A wake that comes while the scheduler ticks (nobody waits) makes its next wait return at once.
	FTeskuBatchEngineTesting::TakeWake(*Engine);
	Engine->SubmitBatch(Request(1));
	// The wake left by the first submission was taken above, so this one comes from the second.
	// Taking it uses it up, or the scheduler would go round without a pause.
	EXPECT_TRUE(FTeskuBatchEngineTesting::TakeWake(*Engine));
	EXPECT_FALSE(FTeskuBatchEngineTesting::TakeWake(*Engine));
}

TEST_F(FOneTick, AQuietBatchIsPassedOverUntilItsDueTimeAReviewOrControlCallOrTheEndOfOneOfItsTasks)
{
	// The functions read BatchId when they are called, not when the table is made, so they act on
	// the batch submitted in the loop.
	const struct
	{
		const char* Wake;
		TFunction<void()> Do;
	} Cases[] = {
		{"its due time", [this]() { Clock = Clock + 5.0; }},
		{"a review call", [this]() { (void)Engine->Review(BatchId, {}); }},
		{"a refused control call", [this]() { EXPECT_TRUE(Engine->Control(BatchId, TEXT("retry"), {TEXT("nope")}).HasError()); }},
		{"the end of a task", [this]() { FTeskuBatchEngineTesting::TaskDone(*Engine, BatchId, ItemId(BatchId, 1), Engine->CurrentGeneration(), false); }},
	};
	for (const auto& Case : Cases)
	{
		// Replaces the engine but leaves the clock where the case before put it, 10005 after the
		// first, so the times below are written relative to Clock.
		SetUp();
		// The first item runs, its next poll 5 s away; the second waits for it.
		BatchId = BatchIdOf(Engine->SubmitBatch(Json("{\"items\":[{\"key\":\"a\",\"pipeline\":\"scene_asset\"},{\"key\":\"b\",\"pipeline\":\"scene_asset\",\"depends_on\":[\"a\"]}]}")));
		Set(1, [this](const TSharedPtr<FJsonObject>& Item)
		{
			Running(Item);
			StageOf(Item)->SetNumberField(TEXT("next_poll_at"), Clock + 5.0);
		});
		FTeskuBatchEngineTesting::RunWithoutScheduler(*Engine);
		// This tick finds nothing to dispatch and notes when the batch is next due, 5 s ahead;
		// passing the batch over in the next tick rests on that.
		Engine->Tick();
		// A change the engine is not told of (every real one comes through a task, a review or a control).
		Set(1, [](const TSharedPtr<FJsonObject>& Item) { Item->SetStringField(TEXT("state"), TEXT("succeeded")); });
		Engine->Tick();
		EXPECT_EQ(StateOf(2), "queued") << "passed over before " << Case.Wake;
		Case.Do();
		Engine->Tick();
		EXPECT_EQ(StateOf(2), "submitting") << "looked at again after " << Case.Wake;
		TearDown();
	}
}
