// The run queue: lines per busy key, starts when a key frees, Busy answers that keep a run's
// place, drops with their reasons, holds after a cancel, the state reply and the leave callback.
#include <atomic>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Commands/CommandTestHelpers.h"
#include "Dom/JsonValue.h"
#include "HAL/PlatformProcess.h"
#include "Jobs/JobTestSupport.h"
#include "Services/TeskuRunQueue.h"
#include "Testing/ClockTesting.h"
#include "Testing/EngineLoopTesting.h"

using namespace JobTest;

namespace
{
	// Two keys give two separate lines, so a test can block one and watch whether the other still
	// moves.
	const FName KeyA(TEXT("queue_test_a"));
	const FName KeyB(TEXT("queue_test_b"));

	// Names come out in the map's iteration order, so comparing them with a vector checks both the
	// exact set of fields and the order they were added in.
	std::vector<std::string> KeysOf(const TSharedPtr<FJsonObject>& Object)
	{
		std::vector<std::string> Out;
		for (const auto& Field : Object->Values) { Out.push_back(Utf8(Field.Key)); }
		return Out;
	}
}

// Drives the one shared queue through two gates. Holder jobs make a key busy from outside the
// queue, while queued runs start jobs of their own. Each starter logs into Started, so a test
// reads there what the queue tried and in which order.
class FRunQueueTest : public FTeskuJobTest
{
protected:
	void SetUp() override
	{
		FTeskuJobTest::SetUp();
		// The queue instance outlives each test, so waiting runs and remembered drops are emptied
		// here to keep an earlier test's leftovers out of the counts.
		Queue().Reset();
		Queue().ClearDropped();
	}

	void TearDown() override
	{
		// The gates open first because running work polls these members by reference and must end
		// before the fixture goes away. Emptying the queue next leaves no run that an ending job
		// could start during teardown.
		bRelease = true;
		bReleaseHolders = true;
		Queue().Reset();
		FTeskuJobTest::TearDown();
	}

	static FTeskuRunQueue& Queue() { return FTeskuRunQueue::Get(); }

	/** Work that ends once the gate opens, or as cancelled. */
	static FTeskuJobManager::FWork Gated(std::atomic<bool>& Gate)
	{
		// The gate is captured by reference, so it must outlive the job. Cancellation is looked at
		// only while the gate is closed: a job that finds it open answers with an empty object
		// even if a cancel was asked for.
		return [&Gate](FTeskuJobContext& Context) -> FAnswer
		{
			while (!Gate.load())
			{
				if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
				FPlatformProcess::Sleep(0.001f);
			}
			return MakeValue(MakeShared<FJsonObject>());
		};
	}

	/** A job under the key that runs until the holders are released. */
	TSharedRef<FTeskuJob> Holder(FName Key) { return StartJob(TEXT("queue_holder"), Gated(bReleaseHolders), Key, TEXT("Held by the test.")); }

	void ReleaseHolder(const TSharedRef<FTeskuJob>& Job)
	{
		// All holders share this gate, so every holder still running ends here, not just the given
		// one. It closes again only after the wait, otherwise the polling work could miss the
		// moment it was open. Later holders then block as usual.
		bReleaseHolders = true;
		EXPECT_TRUE(WaitFinalized(Job));
		bReleaseHolders = false;
	}

	/** A run whose starter records its label and starts a gated job under its key. */
	FTeskuQueuedRun Run(FName Key, const FString& Label, int32 Credits = -1)
	{
		FTeskuQueuedRun Run;
		Run.Kind = TEXT("test_run");
		Run.BusyKey = Key;
		Run.Label = Label;
		Run.Detail = TEXT("detail of ") + Label;
		// -1 means the cost is unknown: the state reply shows null for it and the total leaves it
		// out, whereas 0 is a real cost of nothing.
		Run.Credits = Credits;
		// Key and label are copied because the starter runs long after this call returns. The
		// label is logged before the job is started, so even a refused start leaves a trace, while
		// Jobs receives only jobs that exist.
		Run.Starter = [this, Key, Label]() -> TValueOrError<TSharedRef<FTeskuJob>, FTeskuError>
		{
			Started.push_back(Utf8(Label));
			auto Job = FTeskuJobManager::Get().Start(TEXT("queue_started"), nullptr, Key, TEXT("Started by the queue."), TEXT("Running..."), Gated(bRelease));
			if (Job.HasValue()) { Jobs.push_back(Job.GetValue()); }
			return Job;
		};
		return Run;
	}

	/** A run whose starter answers the error (and counts its calls). */
	FTeskuQueuedRun Failing(FName Key, const FString& Label, FTeskuError Error)
	{
		// The call needs this-> because the new local variable Run already hides the method of the
		// same name. Only the starter is replaced, so key, label and detail stay those of a normal
		// run.
		FTeskuQueuedRun Run = this->Run(Key, Label);
		Run.Starter = [this, Label, Error]() -> TValueOrError<TSharedRef<FTeskuJob>, FTeskuError>
		{
			// The "!" tells a failed attempt from a real start in Started.
			Started.push_back(Utf8(Label) + "!");
			return MakeError(Error);
		};
		return Run;
	}

	// Gives the id the queue assigned. A refusal fails the test but yields an empty id, so the
	// test goes on without reading a missing value.
	FString Added(FTeskuQueuedRun Run)
	{
		TValueOrError<FTeskuQueuedRun, FTeskuError> Answer = Queue().Add(MoveTemp(Run));
		EXPECT_TRUE(Answer.HasValue());
		return Answer.HasValue() ? Answer.GetValue().Id : FString();
	}

	/** Releases every gated job and waits until each one started so far is finalized. */
	void ReleaseAll()
	{
		bRelease = true;
		// Jobs grows while the loop runs (each end may start the next run), so each is copied out.
		for (size_t Index = 0; Index < Jobs.size(); ++Index)
		{
			const TSharedRef<FTeskuJob> Job = Jobs[Index];
			EXPECT_TRUE(WaitFinalized(Job));
		}
		// Closed only after the last wait, so a job started during the loop also finds the gate
		// open and ends. Jobs is never emptied, so a later call waits again on finished jobs,
		// which does no harm.
		bRelease = false;
	}

	// Two gates, so the job that blocks a key can end while the runs it lets through keep running.
	// They are atomic because a job polls them while the test changes them.
	std::atomic<bool> bRelease{false};
	std::atomic<bool> bReleaseHolders{false};
	// Labels in the order the starters were called, with one entry per attempt: a run tried three
	// times appears three times.
	std::vector<std::string> Started;
	std::vector<TSharedRef<FTeskuJob>> Jobs;
};

TEST_F(FRunQueueTest, PositionsCountsAndCreditsFollowEachKeysLine)
{
	const TSharedRef<FTeskuJob> Busy = Holder(KeyA);
	const FString First = Added(Run(KeyA, TEXT("first"), 10));
	const FString Second = Added(Run(KeyA, TEXT("second"), 10));
	const FString Other = Added(Run(KeyB, TEXT("other"), -1));
	const FString Third = Added(Run(KeyA, TEXT("third"), 0));

	struct FCase
	{
		FString Id;
		int32 Position;
	};
	// Positions count from 1 within a key's own line, and 0 means not queued. Added in the order
	// first, second, other, third, the KeyA runs get 1, 2 and 3, while other is 1 in its own line.
	for (const FCase& Case : {FCase{First, 1}, FCase{Second, 2}, FCase{Other, 1}, FCase{Third, 3}, FCase{TEXT("q999"), 0}})
	{
		EXPECT_EQ(Queue().PositionOf(Case.Id), Case.Position) << Utf8(Case.Id);
	}
	// Ids are found regardless of letter case.
	EXPECT_EQ(Queue().PositionOf(First.ToUpper()), 1);
	EXPECT_EQ(Queue().CountFor(KeyA), 3);
	EXPECT_EQ(Queue().CountFor(KeyB), 1);
	EXPECT_EQ(Queue().CountFor(FName(TEXT("queue_test_none"))), 0);
	// 10 + 10 + 0 makes 20; the unknown cost of -1 must not lower it to 19.
	EXPECT_EQ(Queue().TotalCredits(), 20);

	// The object stays in a variable because Queued below refers to an array inside it.
	const TSharedPtr<FJsonObject> State = Queue().StateJson();
	EXPECT_EQ(KeysOf(State), (std::vector<std::string>{"queued", "total_credits", "held", "dropped"}));
	const TArray<TSharedPtr<FJsonValue>>& Queued = State->GetArrayField(TEXT("queued"));
	ASSERT_EQ(Queued.Num(), 4);
	// The queued list runs across all keys in the order of adding, so index 2 is "other", although
	// its position in its own line is 1.
	const TSharedPtr<FJsonObject> Entry = Queued[2]->AsObject();
	EXPECT_EQ(KeysOf(Entry), (std::vector<std::string>{"id", "kind", "position", "label", "detail", "credits", "queued_at", "held"}));
	EXPECT_EQ(Entry->GetStringField(TEXT("label")), TEXT("other"));
	EXPECT_EQ(Entry->TryGetField(TEXT("credits"))->Type, EJson::Null);
	EXPECT_EQ(Queued[3]->AsObject()->GetNumberField(TEXT("credits")), 0);
	EXPECT_EQ(Queued[1]->AsObject()->GetNumberField(TEXT("position")), 2);
	EXPECT_EQ(State->GetNumberField(TEXT("total_credits")), 20);
	EXPECT_TRUE(Started.empty());
}

TEST_F(FRunQueueTest, QueuedAtIsIsoTextWithMillisecondsAndZ)
{
	Holder(KeyA);
	const TValueOrError<FTeskuQueuedRun, FTeskuError> Answer = Queue().Add(Run(KeyA, TEXT("timed")));
	ASSERT_TRUE(Answer.HasValue());
	const FString Text = Queue().StateJson()->GetArrayField(TEXT("queued"))[0]->AsObject()->GetStringField(TEXT("queued_at"));
	EXPECT_EQ(Text, Answer.GetValue().QueuedAt.ToIso8601());
	// Date, "T" and time to the second take 10 + 1 + 8 = 19 characters, so the dot sits at index
	// 19. Three digits and "Z" follow, which makes 24.
	EXPECT_EQ(Text.Len(), 24) << Utf8(Text);
	EXPECT_EQ(Text[19], TEXT('.'));
	EXPECT_TRUE(Text.EndsWith(TEXT("Z")));
}

TEST_F(FRunQueueTest, AFreeKeysRunStartsAtPumpWhileABusyKeysRunsWait)
{
	const TSharedRef<FTeskuJob> Busy = Holder(KeyA);
	const FString Waiting = Added(Run(KeyA, TEXT("waiting")));
	const FString Free = Added(Run(KeyB, TEXT("free")));
	EXPECT_TRUE(Started.empty()) << "Add starts nothing";

	Queue().Pump();
	EXPECT_EQ(Started, (std::vector<std::string>{"free"}));
	// A run leaves the queue the moment it starts, so its position drops to 0.
	EXPECT_EQ(Queue().PositionOf(Free), 0);
	EXPECT_EQ(Queue().PositionOf(Waiting), 1);
}

TEST_F(FRunQueueTest, EachJobEndStartsTheNextRunOfItsKeyInOrder)
{
	const TSharedRef<FTeskuJob> Busy = Holder(KeyA);
	Added(Run(KeyA, TEXT("first")));
	Added(Run(KeyA, TEXT("second")));
	Added(Run(KeyB, TEXT("free")));
	Queue().Pump();
	EXPECT_EQ(Started, (std::vector<std::string>{"free"}));

	// No pump is called here: the end of the holder alone must move the line.
	ReleaseHolder(Busy);
	// The end of the job that kept the key busy moved the line on by one run.
	EXPECT_EQ(Started, (std::vector<std::string>{"free", "first"}));
	EXPECT_EQ(Queue().CountFor(KeyA), 1);

	// Jobs holds "free" and "first" at this point. The end of "first" starts "second", while the
	// end of "free" finds nothing waiting under its own key.
	ReleaseAll();
	EXPECT_EQ(Started, (std::vector<std::string>{"free", "first", "second"}));
	ReleaseAll();
	EXPECT_EQ(Queue().List().Num(), 0);
}

TEST_F(FRunQueueTest, ABusyStarterKeepsItsPlaceAndHoldsUpItsLine)
{
	// No job holds KeyA, so the Busy answer comes from the starter alone. Each pump asks the head
	// of the line once and then leaves that line, so three pumps give three attempts and "behind"
	// is never tried.
	Added(Failing(KeyA, TEXT("busy"), FTeskuError::Busy(TEXT("Not yet."))));
	const FString Behind = Added(Run(KeyA, TEXT("behind")));
	for (int32 Pass = 0; Pass < 3; ++Pass) { Queue().Pump(); }

	EXPECT_EQ(Started, (std::vector<std::string>{"busy!", "busy!", "busy!"}));
	const TSharedPtr<FJsonObject> State = Queue().StateJson();
	const TArray<TSharedPtr<FJsonValue>>& Queued = State->GetArrayField(TEXT("queued"));
	ASSERT_EQ(Queued.Num(), 2);
	EXPECT_EQ(Queued[0]->AsObject()->GetStringField(TEXT("label")), TEXT("busy"));
	EXPECT_EQ(Queued[0]->AsObject()->GetNumberField(TEXT("position")), 1);
	EXPECT_EQ(Queue().PositionOf(Behind), 2);
	EXPECT_TRUE(Queue().Dropped().IsEmpty());
}

TEST_F(FRunQueueTest, AFailedStartIsDroppedWithItsReasonAndTheNextRunStartsInTheSamePump)
{
	// Any error but Busy would block the line for good if the run stayed, so this run is dropped
	// and the same pump goes on to the next one. The reason shown is the error's message, not its
	// code "missing".
	Added(Failing(KeyA, TEXT("gone"), FTeskuError::Service(TEXT("the mesh is gone"), TEXT("missing"))));
	const FString Next = Added(Run(KeyA, TEXT("next")));
	Queue().Pump();

	EXPECT_EQ(Started, (std::vector<std::string>{"gone!", "next"}));
	EXPECT_EQ(Queue().PositionOf(Next), 0);
	const TSharedPtr<FJsonObject> State = Queue().StateJson();
	const TArray<TSharedPtr<FJsonValue>>& Dropped = State->GetArrayField(TEXT("dropped"));
	ASSERT_EQ(Dropped.Num(), 1);
	EXPECT_EQ(KeysOf(Dropped[0]->AsObject()), (std::vector<std::string>{"id", "kind", "label", "reason"}));
	EXPECT_EQ(Dropped[0]->AsObject()->GetStringField(TEXT("reason")), TEXT("the mesh is gone"));
	EXPECT_EQ(Dropped[0]->AsObject()->GetStringField(TEXT("label")), TEXT("gone"));

	Queue().ClearDropped();
	EXPECT_TRUE(Queue().Dropped().IsEmpty());
	ReleaseAll();
}

TEST_F(FRunQueueTest, TheDroppedListKeepsTheLastTen)
{
	for (int32 Index = 1; Index <= 11; ++Index)
	{
		Added(Failing(KeyA, FString::Printf(TEXT("run %d"), Index), FTeskuError::Service(FString::Printf(TEXT("reason %d"), Index), TEXT("x"))));
	}
	// One pump drains the whole line, since every start fails. Of 11 drops the oldest is pushed
	// out, leaving "reason 2" to "reason 11", oldest first.
	Queue().Pump();
	ASSERT_EQ(Queue().Dropped().Num(), FTeskuRunQueue::MaxDropped);
	EXPECT_EQ(Queue().Dropped()[0].Reason, TEXT("reason 2"));
	EXPECT_EQ(Queue().Dropped().Last().Reason, TEXT("reason 11"));
	EXPECT_EQ(Queue().List().Num(), 0);
}

TEST_F(FRunQueueTest, ACancelWithARunWaitingHoldsTheLineUntilResumed)
{
	const TSharedRef<FTeskuJob> Busy = Holder(KeyA);
	const FString Waiting = Added(Run(KeyA, TEXT("waiting")));
	// The holder's gate is closed, so its work sees the cancel and ends as cancelled. A normal end
	// would have started the waiting run; this one holds the line instead.
	ASSERT_TRUE(FTeskuJobManager::Get().Cancel(Busy->Id).HasValue());
	ASSERT_TRUE(WaitFinalized(Busy));
	ASSERT_EQ(Busy->GetStatus(), ETeskuJobStatus::Cancelled);

	EXPECT_TRUE(Started.empty());
	EXPECT_TRUE(Queue().IsHeld(KeyA));
	EXPECT_EQ(Queue().CountFor(KeyA), 1);
	const TSharedPtr<FJsonObject> State = Queue().StateJson();
	ASSERT_EQ(State->GetArrayField(TEXT("held")).Num(), 1);
	EXPECT_EQ(State->GetArrayField(TEXT("held"))[0]->AsString(), KeyA.ToString());
	EXPECT_TRUE(State->GetArrayField(TEXT("queued"))[0]->AsObject()->GetBoolField(TEXT("held")));

	// Resume starts the waiting run itself, with no pump needed.
	Queue().Resume(KeyA);
	EXPECT_EQ(Started, (std::vector<std::string>{"waiting"}));
	EXPECT_FALSE(Queue().IsHeld(KeyA));
	ReleaseAll();

	// The same cancel never holds the line twice.
	Added(Run(KeyA, TEXT("later")));
	Queue().Pump();
	EXPECT_EQ(Started, (std::vector<std::string>{"waiting", "later"}));
	ReleaseAll();
}

TEST_F(FRunQueueTest, ACancelThatEndedBeforeTheRunWasQueuedHoldsNothing)
{
	const TSharedRef<FTeskuJob> Busy = Holder(KeyA);
	ASSERT_TRUE(FTeskuJobManager::Get().Cancel(Busy->Id).HasValue());
	ASSERT_TRUE(WaitFinalized(Busy));
	// A cancel holds only runs that were already waiting when the job ended. Moving the clock on a
	// second makes the run's queue time clearly later than that end.
	UE::Testing::AdvanceWallClock(1.0);

	Added(Run(KeyA, TEXT("after")));
	Queue().Pump();
	EXPECT_FALSE(Queue().IsHeld(KeyA));
	EXPECT_EQ(Started, (std::vector<std::string>{"after"}));
	ReleaseAll();
}

TEST_F(FRunQueueTest, HoldRemoveClearAndResumeWithTheirKeys)
{
	// No key means nothing to Hold, but Clear and Resume below take it as every key.
	Queue().Hold(NAME_None);
	EXPECT_TRUE(Queue().StateJson()->GetArrayField(TEXT("held")).IsEmpty());
	Queue().Hold(KeyA);
	Queue().Hold(KeyB);
	const FString First = Added(Run(KeyA, TEXT("first")));
	const FString Middle = Added(Run(KeyA, TEXT("middle")));
	const FString Last = Added(Run(KeyA, TEXT("last")));
	Added(Run(KeyB, TEXT("other")));
	Queue().Pump();
	EXPECT_TRUE(Started.empty());

	EXPECT_TRUE(Queue().Remove(Middle));
	EXPECT_FALSE(Queue().Remove(Middle));
	EXPECT_EQ(Queue().PositionOf(Last), 2);
	// "first" and "last" are left in KeyA's line after the removal, so two go; the clear without a
	// key then finds only KeyB's run.
	EXPECT_EQ(Queue().Clear(KeyA), 2);
	EXPECT_EQ(Queue().PositionOf(First), 0);
	EXPECT_TRUE(Queue().IsHeld(KeyA)) << "removing a line's runs keeps its hold";
	EXPECT_EQ(Queue().Clear(NAME_None), 1);
	EXPECT_TRUE(Queue().List().IsEmpty());

	Added(Run(KeyB, TEXT("resumed")));
	Queue().Resume(NAME_None);
	EXPECT_FALSE(Queue().IsHeld(KeyA));
	EXPECT_FALSE(Queue().IsHeld(KeyB));
	EXPECT_EQ(Started, (std::vector<std::string>{"resumed"}));
	ReleaseAll();
}

TEST_F(FRunQueueTest, TheFiftyFirstRunIsRefusedAndRefusalsUseUpNoId)
{
	Holder(KeyA);
	FString LastId;
	// The line is filled under KeyA and the refused run is for KeyB, so the limit counts the whole
	// queue and not each line.
	for (int32 Index = 0; Index < FTeskuRunQueue::MaxQueued; ++Index) { LastId = Added(Run(KeyA, TEXT("run"))); }
	const TValueOrError<FTeskuQueuedRun, FTeskuError> Full = Queue().Add(Run(KeyB, TEXT("one too many")));
	ASSERT_TRUE(Full.HasError());
	EXPECT_EQ(Full.GetError().Kind, ETeskuErrorKind::Service);
	EXPECT_EQ(Utf8(Full.GetError().Code), "queue_full");
	EXPECT_EQ(Utf8(Full.GetError().Message), "The queue is full (50 runs). Remove some, or wait for them to start.");

	FTeskuQueuedRun NoStarter = Run(KeyB, TEXT("no starter"));
	NoStarter.Starter = nullptr;
	FTeskuQueuedRun NoKey = Run(NAME_None, TEXT("no key"));
	// Emptied first, so that the refusals below come from the missing starter or key and not from
	// a full queue.
	Queue().Clear(NAME_None);
	for (const FTeskuQueuedRun& Bad : {NoStarter, NoKey})
	{
		const TValueOrError<FTeskuQueuedRun, FTeskuError> Refused = Queue().Add(Bad);
		ASSERT_TRUE(Refused.HasError());
		EXPECT_EQ(Refused.GetError().Kind, ETeskuErrorKind::Internal);
		EXPECT_EQ(Utf8(Refused.GetError().Message), "A queued run needs a busy key and a starter.");
	}
	const FString Next = Added(Run(KeyA, TEXT("next")));
	// Mid(1) skips the leading "q" to compare the numbers. Three adds were refused since LastId,
	// yet the next id is just one higher: after q50 comes q51.
	EXPECT_EQ(FCString::Atoi(*Next.Mid(1)), FCString::Atoi(*LastId.Mid(1)) + 1);
}

TEST_F(FRunQueueTest, IdsGoOnCountingOverReset)
{
	Holder(KeyA);
	const FString First = Added(Run(KeyA, TEXT("a")));
	Added(Run(KeyA, TEXT("b")));
	Added(Run(KeyA, TEXT("c")));
	Queue().Reset();
	EXPECT_TRUE(Queue().List().IsEmpty());
	const FString Fourth = Added(Run(KeyA, TEXT("d")));
	// Three runs were added from "a" to "c", so "d" is three above the first. An id kept from
	// before the reset can therefore not point to a newer run.
	EXPECT_EQ(FCString::Atoi(*Fourth.Mid(1)), FCString::Atoi(*First.Mid(1)) + 3);
	EXPECT_TRUE(Fourth.StartsWith(TEXT("q")));
}

TEST_F(FRunQueueTest, APumpInsideAStarterReturnsAtOnce)
{
	// The first starter pumps again (as a job start does through the change event).
	FTeskuQueuedRun Outer = Run(KeyA, TEXT("outer"));
	// Copied before the assignment below replaces it. The copy still does the logging and the job
	// start, after the nested pump has returned.
	const FTeskuQueuedRun::FStarter Inner = Outer.Starter;
	Outer.Starter = [this, Inner]()
	{
		const size_t Before = Started.size();
		Queue().Pump();
		EXPECT_EQ(Started.size(), Before) << "the nested pump started something";
		return Inner();
	};
	Added(MoveTemp(Outer));
	// KeyB is free, so a nested pump that did any work would start this run ahead of "outer".
	Added(Run(KeyB, TEXT("inner")));
	Queue().Pump();
	EXPECT_EQ(Started, (std::vector<std::string>{"outer", "inner"}));
	ReleaseAll();
}

TEST_F(FRunQueueTest, TheLeaveCallbackRunsOnceForRunsThatLeaveWithoutStarting)
{
	std::vector<std::string> Left;
	// Logs "label:reason" for each run that leaves. The reason is empty when the run was taken out
	// by a call and holds the error message when its start failed.
	auto Tracked = [&Left](FTeskuQueuedRun Run)
	{
		const std::string Label = Utf8(Run.Label);
		Run.OnLeave = [&Left, Label](const FString& Reason) { Left.push_back(Label + ":" + Utf8(Reason)); };
		return Run;
	};

	const TSharedRef<FTeskuJob> Busy = Holder(KeyA);
	const FString Removed = Added(Tracked(Run(KeyA, TEXT("removed"))));
	Added(Tracked(Run(KeyA, TEXT("cleared"))));
	// "busy" stands at the head of KeyB's line, so the first pump never reaches "dropped" behind
	// it.
	Added(Tracked(Failing(KeyB, TEXT("busy"), FTeskuError::Busy(TEXT("wait")))));
	Added(Tracked(Failing(KeyB, TEXT("dropped"), FTeskuError::Service(TEXT("no such mesh"), TEXT("x")))));
	Queue().Pump();
	EXPECT_TRUE(Left.empty()) << "a Busy answer is no leave";

	EXPECT_TRUE(Queue().Remove(Removed));
	EXPECT_EQ(Queue().Clear(KeyA), 1);
	// KeyA's line is empty by now, so the first entry is "busy". With it gone, the next pump tries
	// "dropped", whose start fails.
	Queue().Remove(Queue().List()[0].Id);
	Queue().Pump();
	Added(Tracked(Run(KeyA, TEXT("reset"))));
	Queue().Reset();
	EXPECT_EQ(Left, (std::vector<std::string>{"removed:", "cleared:", "busy:", "dropped:no such mesh", "reset:"}));

	// KeyA must be free before the last run can start.
	ReleaseHolder(Busy);
	Added(Tracked(Run(KeyA, TEXT("started"))));
	Queue().Pump();
	EXPECT_EQ(Started.back(), "started");
	EXPECT_EQ(Left.size(), 5u) << "a start is no leave";
	ReleaseAll();
}
