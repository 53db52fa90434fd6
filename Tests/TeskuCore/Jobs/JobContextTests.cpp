// The job context: reporting, tracing, cancellable sleeps and the hops to the game thread.
#include <atomic>
#include <gtest/gtest.h>
#include "Commands/CommandTestHelpers.h"
#include "CoreGlobals.h"
#include "Dom/JsonValue.h"
#include "HAL/PlatformProcess.h"
#include "JobTestSupport.h"
#include "Testing/EngineLoopTesting.h"

using namespace JobTest;

namespace
{
	// Makes a job directly, without the manager, so no work runs for it and the test drives its
	// context from its own thread. Tests that need a worker or finalization use StartJob instead.
	TSharedRef<FTeskuJob> BareJob()
	{
		return MakeShared<FTeskuJob>(TEXT("bare"), nullptr, NAME_None, FString());
	}

	/** Waits, without running the engine loop, until the flag is set; false after 10 s. */
	bool WaitWithoutPumping(const std::atomic<bool>& Flag)
	{
		// 10000 sleeps of 1 ms give the 10 s. Pumping is left out on purpose: callers use this to
		// look at the state before the game thread has run its queue.
		for (int32 Step = 0; Step < 10000 && !Flag.load(); ++Step)
		{
			FPlatformProcess::Sleep(0.001f);
		}
		// Read once more, so a flag set during the last sleep still counts.
		return Flag.load();
	}
}

TEST(TeskuJobContext, ReportingSetsTheMessageAndLogsOnlyForLines)
{
	const TSharedRef<FTeskuJob> Job = BareJob();
	FTeskuJobContext Context(Job);

	// A plain progress report changes the fraction and the message but adds no log line.
	Context.Progress(TEXT("halfway"), 0.5f);
	EXPECT_FLOAT_EQ(Job->GetProgress(), 0.5f);
	EXPECT_EQ(Utf8(Job->GetMessage()), "halfway");
	EXPECT_EQ(Job->LogNum(), 0);

	// Neither a negative fraction nor NaN is taken as progress: 0.5 stays. The message is still
	// replaced both times, so a caller can report text without knowing how far it is.
	Context.Progress(TEXT("still going"), -1.0f);
	Context.Progress(TEXT("unknown"), std::numeric_limits<float>::quiet_NaN());
	EXPECT_FLOAT_EQ(Job->GetProgress(), 0.5f);
	EXPECT_EQ(Utf8(Job->GetMessage()), "unknown");

	Context.Info(TEXT("first"));
	EXPECT_EQ(Utf8(Job->GetMessage()), "first");
	Context.Warning(TEXT("second"));
	Context.Error(TEXT("third"));
	TArray<FTeskuJobLogEntry> Lines;
	// The three Progress messages are not among these lines; Info, Warning and Error each add one
	// and also set the message.
	Job->LogSince(0, Lines);
	ASSERT_EQ(Lines.Num(), 3);
	EXPECT_EQ(Lines[0].Level, ETeskuJobLogLevel::Info);
	EXPECT_EQ(Utf8(Lines[0].Message), "first");
	EXPECT_EQ(Lines[1].Level, ETeskuJobLogLevel::Warning);
	EXPECT_EQ(Lines[2].Level, ETeskuJobLogLevel::Error);
	EXPECT_EQ(Utf8(Job->GetMessage()), "third");
}

TEST(TeskuJobContext, TracesBecomeDetailsOfTheirJsonType)
{
	const TSharedRef<FTeskuJob> Job = BareJob();
	FTeskuJobContext Context(Job);
	Context.Trace(TEXT("stage"), TEXT("work"));
	Context.Trace(TEXT("count"), 3);
	Context.Trace(TEXT("ratio"), 0.25);
	Context.Trace(TEXT("ok"), true);
	Context.Trace(TEXT("empty"), FString());
	// A null string is skipped, so "stage" keeps "work" and is not overwritten with null. The cast
	// gives the argument a string type, as a bare nullptr would also convert to a shared pointer.
	Context.Trace(TEXT("stage"), (const TCHAR*)nullptr);
	Context.Trace(TEXT("count"), TSharedPtr<FJsonValue>());
	// JSON has no number for infinity. Unlike the null pointers above, this trace does store its
	// key, with a JSON null as the value.
	Context.Trace(TEXT("bad"), std::numeric_limits<double>::infinity());
	Context.Trace(TEXT("list"), MakeShared<FJsonValueArray>(TArray<TSharedPtr<FJsonValue>>{MakeShared<FJsonValueNumber>(1)}));
	// Compared as text, so the order of the keys counts too: the order in which they were first
	// traced.
	EXPECT_EQ(Condensed(Job->Snapshot(0, false)->GetObjectField(TEXT("details"))),
		R"({"stage":"work","count":3,"ratio":0.25,"ok":true,"empty":"","bad":null,"list":[1]})");
}

TEST(TeskuJobContext, SleepZeroAnswersAtOnceUnlessCancelled)
{
	const TSharedRef<FTeskuJob> Job = BareJob();
	FTeskuJobContext Context(Job);
	EXPECT_TRUE(Context.Sleep(0.0).HasValue());
	EXPECT_TRUE(Context.Sleep(0.01).HasValue());

	// Set on the job itself, without Cancel, to show that Sleep reads this flag. It has to do so
	// even for zero seconds, or a loop of empty sleeps would not notice a cancel.
	Job->bCancelRequested = true;
	const TValueOrError<void, FTeskuError> Slept = Context.Sleep(0.0);
	ASSERT_TRUE(Slept.HasError());
	EXPECT_EQ(Slept.GetError().Kind, ETeskuErrorKind::Cancelled);
	EXPECT_EQ(Utf8(Slept.GetError().Message), "Cancelled.");
	EXPECT_TRUE(Context.CancelFlag()->load());
	EXPECT_TRUE(Context.IsCancelled());
}

TEST(TeskuJobContext, WaitMillisecondsFollowsTheRegistryRule)
{
	// Seconds become whole milliseconds in a uint32. Negative waits give 0, and fractions are cut
	// off: 0.0015 s is 1.5 ms and gives 1. 1e12 s would be 1e15 ms, far past the type's range, so
	// it stops at MAX_uint32 and does not wrap to a short wait.
	EXPECT_EQ(FTeskuJobContext::WaitMilliseconds(0.0), 0u);
	EXPECT_EQ(FTeskuJobContext::WaitMilliseconds(-3.0), 0u);
	EXPECT_EQ(FTeskuJobContext::WaitMilliseconds(0.0015), 1u);
	EXPECT_EQ(FTeskuJobContext::WaitMilliseconds(120.0), 120000u);
	EXPECT_EQ(FTeskuJobContext::WaitMilliseconds(1e12), MAX_uint32);
}

// Adds nothing to its base but a suite name: googletest does not let TEST and TEST_F share one, so
// the tests that need the manager cannot join TeskuJobContext.
class FTeskuJobContextTest : public FTeskuJobTest
{
};

TEST_F(FTeskuJobContextTest, OnMainRunsOnTheGameThreadAndAnswersItsValue)
{
	std::atomic<bool> bRanOnGameThread{false};
	std::atomic<bool> bWorkerOffGameThread{false};
	std::atomic<int32> Answer{0};
	// The worker blocks in OnMain until this thread runs the queued function, which happens while
	// WaitFinalized pumps the loop. Blocking this thread here instead would leave both sides
	// waiting.
	const TSharedRef<FTeskuJob> Job = StartJob(TEXT("on_main"), [&](FTeskuJobContext& Context) -> FAnswer
		{
			bWorkerOffGameThread = !IsInGameThread();
			TValueOrError<int32, FTeskuError> Value = Context.OnMain<int32>([&bRanOnGameThread]() -> TValueOrError<int32, FTeskuError>
				{
					bRanOnGameThread = IsInGameThread();
					return MakeValue(42);
				});
			// -1 stands for an error, so a failed hop shows up as a wrong answer and GetValue is
			// not called without a value.
			Answer = Value.HasValue() ? Value.GetValue() : -1;
			return MakeValue(MakeShared<FJsonObject>());
		});
	ASSERT_TRUE(WaitFinalized(Job));
	EXPECT_EQ(Answer.load(), 42);
	EXPECT_TRUE(bRanOnGameThread.load());
	EXPECT_TRUE(bWorkerOffGameThread.load());
}

TEST_F(FTeskuJobContextTest, OnMainVoidPassesTheFunctionsErrorBack)
{
	// Not atomic, as the worker writes it before it answers and the test reads it after the job is
	// finalized.
	TOptional<FTeskuError> Seen;
	const TSharedRef<FTeskuJob> Job = StartJob(TEXT("on_main_void"), [&Seen](FTeskuJobContext& Context) -> FAnswer
		{
			TValueOrError<void, FTeskuError> Done = Context.OnMainVoid([]() -> TValueOrError<void, FTeskuError>
				{
					return MakeError(FTeskuError::Service(TEXT("nope"), TEXT("test_refusal")));
				});
			if (Done.HasError())
			{
				Seen = Done.GetError();
			}
			return MakeValue(MakeShared<FJsonObject>());
		});
	ASSERT_TRUE(WaitFinalized(Job));
	ASSERT_TRUE(Seen.IsSet());
	EXPECT_EQ(Seen->Kind, ETeskuErrorKind::Service);
	EXPECT_EQ(Utf8(Seen->Code), "test_refusal");
	EXPECT_EQ(Utf8(Seen->Message), "nope");
}

TEST_F(FTeskuJobContextTest, PostMainRunsLaterOnTheGameThread)
{
	std::atomic<bool> bPosted{false};
	std::atomic<bool> bRan{false};
	std::atomic<bool> bOnGameThread{false};
	const TSharedRef<FTeskuJob> Job = StartJob(TEXT("post_main"), [&](FTeskuJobContext& Context) -> FAnswer
		{
			Context.PostMain([&]()
				{
					bOnGameThread = IsInGameThread();
					bRan = true;
				});
			bPosted = true;
			return MakeValue(MakeShared<FJsonObject>());
		});
	// Nothing has pumped the queue yet, so the posted function cannot have run: PostMain has
	// returned without waiting for it. A wait that pumps would make the next check meaningless.
	ASSERT_TRUE(WaitWithoutPumping(bPosted));
	EXPECT_FALSE(bRan.load());
	ASSERT_TRUE(WaitFinalized(Job));
	EXPECT_TRUE(bRan.load());
	EXPECT_TRUE(bOnGameThread.load());
}

TEST_F(FTeskuJobContextTest, DetachedJobsReachTheGameThreadNoMore)
{
	std::atomic<bool> bAbandoned{false};
	std::atomic<bool> bFunctionRan{false};
	std::atomic<bool> bPostedRan{false};
	FString Message;
	const TSharedRef<FTeskuJob> Job = StartJob(TEXT("detached_hops"), [&](FTeskuJobContext& Context) -> FAnswer
		{
			// Holds the worker back until the test has abandoned the job, so both hops below are
			// tried by a job that is already detached.
			while (!bAbandoned.load())
			{
				FPlatformProcess::Sleep(0.001f);
			}
			Context.PostMain([&bPostedRan]() { bPostedRan = true; });
			TValueOrError<int32, FTeskuError> Value = Context.OnMain<int32>([&bFunctionRan]() -> TValueOrError<int32, FTeskuError>
				{
					bFunctionRan = true;
					return MakeValue(1);
				});
			Message = Value.HasError() ? Value.GetError().Message : FString();
			return MakeValue(MakeShared<FJsonObject>());
		},
		FName(TEXT("detach_key")));
	EXPECT_EQ(Manager().Abandon(FName(TEXT("detach_key"))), 1);
	bAbandoned = true;
	ASSERT_TRUE(WaitFinalized(Job));
	// Gives a function that was queued by mistake time to run, so the false flags below mean it
	// was dropped and not merely still waiting.
	UE::Testing::PumpFor(0.05);
	// OnMain answers a detached job with an error, so the worker can go on and end.
	EXPECT_EQ(Utf8(Message), "job detached");
	EXPECT_FALSE(bFunctionRan.load());
	EXPECT_FALSE(bPostedRan.load());
}

TEST_F(FTeskuJobContextTest, CancelEndsACancellableSleepPromptly)
{
	const TSharedRef<FTeskuJob> Job = StartJob(TEXT("long_sleep"), SleepsFor(600.0));
	ASSERT_TRUE(Manager().Cancel(Job->Id).HasValue());
	// Far less than the sleep: the cancel is noticed within a step.
	ASSERT_TRUE(WaitFinalized(Job, 10.0));
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Cancelled);
	EXPECT_EQ(Utf8(Job->GetError().Message), "Cancelled.");
}

TEST_F(FTeskuJobContextTest, OnMainTimesOutWhenTheGameThreadIsBlockedAndTheLateTaskDoesNothing)
{
	std::atomic<bool> bAnswered{false};
	std::atomic<bool> bFunctionRan{false};
	TOptional<FTeskuError> Seen;
	const TSharedRef<FTeskuJob> Job = StartJob(TEXT("blocked_main"), [&](FTeskuJobContext& Context) -> FAnswer
		{
			TValueOrError<int32, FTeskuError> Value = Context.OnMain<int32>(
				[&bFunctionRan]() -> TValueOrError<int32, FTeskuError>
				{
					bFunctionRan = true;
					return MakeValue(1);
				},
				0.05);
			if (Value.HasError())
			{
				Seen = Value.GetError();
			}
			bAnswered = true;
			return MakeValue(MakeShared<FJsonObject>());
		});
	// The game thread (this one) does not run its queue until the worker has given up.
	ASSERT_TRUE(WaitWithoutPumping(bAnswered));
	// This pumps the queue after the worker has given up. A task left over from the timed-out call
	// gets its turn now and must not call the function, whose caller no longer waits for the
	// value.
	ASSERT_TRUE(WaitFinalized(Job));
	ASSERT_TRUE(Seen.IsSet());
	EXPECT_EQ(Seen->Kind, ETeskuErrorKind::Timeout);
	EXPECT_EQ(Utf8(Seen->Message), Utf8(FTeskuJobContext::MainThreadTimeoutMessage()));
	EXPECT_FALSE(bFunctionRan.load());
}

TEST_F(FTeskuJobContextTest, OnMainThatStartedInTimeAnswersItsOwnResultEvenWhenItRunsLonger)
{
	TOptional<int32> Answer;
	TOptional<FTeskuError> Seen;
	// The 0.5 s limits how long the call may wait to be started. Here the function starts within
	// that time and then sleeps for 1 s, so the worker waits past its limit and gets 7. A time-out
	// at that point would report failure for work that did take place.
	const TSharedRef<FTeskuJob> Job = StartJob(TEXT("slow_main"), [&](FTeskuJobContext& Context) -> FAnswer
		{
			TValueOrError<int32, FTeskuError> Value = Context.OnMain<int32>(
				[]() -> TValueOrError<int32, FTeskuError>
				{
					// Well past the worker's time-out, once started.
					FPlatformProcess::Sleep(1.0f);
					return MakeValue(7);
				},
				0.5);
			if (Value.HasValue())
			{
				Answer = Value.GetValue();
			}
			else
			{
				// Kept so that the expectation below can print which error came back in place of
				// 7.
				Seen = Value.GetError();
			}
			return MakeValue(MakeShared<FJsonObject>());
		});
	ASSERT_TRUE(WaitFinalized(Job));
	EXPECT_FALSE(Seen.IsSet()) << (Seen.IsSet() ? Utf8(Seen->Message) : std::string());
	ASSERT_TRUE(Answer.IsSet());
	EXPECT_EQ(*Answer, 7);
}
