// The engine loop: what one pass runs, its tick hooks, time from the clock's seam, and exit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include "Async/Async.h"
#include "Containers/Ticker.h"
#include "CoreGlobals.h"
#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "Misc/CoreDelegates.h"
#include "Misc/EngineLoop.h"
#include "Testing/ClockTesting.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/ThreadTesting.h"
#include "TeskuTestHelpers.h"

namespace
{
	// The exit request and the core ticker outlive a single test, so the fixture clears the
	// request before and after the body, and takes down the tickers the body registered.
	struct FEngineLoopTest : testing::Test
	{
		void SetUp() override { UE::Testing::ClearEngineExitRequest(); }
		void TearDown() override
		{
			// The ticker lambdas hold references to locals of a test body that has ended by now,
			// so a later pass must not call them. The list may also hold a handle whose ticker has
			// already ended by returning false.
			for (const FTSTicker::FDelegateHandle& Handle : Tickers) { FTSTicker::RemoveTicker(Handle); }
			UE::Testing::ClearEngineExitRequest();
			EXPECT_TRUE(UE::Testing::JoinAllThreads(10.0));
		}
		TArray<FTSTicker::FDelegateHandle> Tickers;
	};
}

// Three passes are traced. The first gives task, ticker, hook. The second gives late-task and
// hook. The third adds nothing because the hook is gone, so the list stays at five while the frame
// counter has moved by three.
TEST_F(FEngineLoopTest, APassRunsTasksThenTheTickerThenHooks)
{
	TArray<FString> Order;
	const uint64 FramesBefore = GFrameCounter.load();
	const FDelegateHandle Hook = FEngineLoop::AddTickHook(TEXT("test"), [&](float) { Order.Add(TEXT("hook")); });
	Tickers.Add(FTSTicker::GetCoreTicker().AddTicker(TEXT("test"), 0.0f, [&](float)
		{
			Order.Add(TEXT("ticker"));
			// Queued while the ticker runs: waits for the next pass.
			AsyncTask(ENamedThreads::GameThread, [&]() { Order.Add(TEXT("late-task")); });
			// Returning false ends the ticker after one call, which is why the second pass shows
			// no "ticker".
			return false;
		}));
	AsyncTask(ENamedThreads::GameThread, [&]() { Order.Add(TEXT("task")); });
	UE::Testing::PumpOnce();
	EXPECT_EQ(Utf8(FString::Join(Order, TEXT(","))), "task,ticker,hook");
	UE::Testing::PumpOnce();
	EXPECT_EQ(Utf8(FString::Join(Order, TEXT(","))), "task,ticker,hook,late-task,hook");
	FEngineLoop::RemoveTickHook(Hook);
	UE::Testing::PumpOnce();
	EXPECT_EQ(Order.Num(), 5);
	EXPECT_EQ(GFrameCounter.load(), FramesBefore + 3);
}

TEST_F(FEngineLoopTest, DelaysFollowTheMonotonicClock)
{
	int32 Fired = 0;
	UE::Testing::PumpOnce(); // the next pass measures from here
	// The delay is 60 seconds, so the pass right after it is added must not fire it. The 61 second
	// jump passes the mark once. Returning true keeps the ticker, whose next call is then about a
	// minute off, so the last pass leaves the count at 1.
	Tickers.Add(FTSTicker::GetCoreTicker().AddTicker(TEXT("slow"), 60.0f, [&](float) { ++Fired; return true; }));
	UE::Testing::PumpOnce();
	EXPECT_EQ(Fired, 0);
	UE::Testing::AdvanceMonotonicClock(61.0);
	UE::Testing::PumpOnce();
	EXPECT_EQ(Fired, 1) << "a minute on the seamed clock fires the minute ticker";
	UE::Testing::PumpOnce();
	EXPECT_EQ(Fired, 1);
}

TEST_F(FEngineLoopTest, PumpUntilStopsAtTheConditionOrTheDeadline)
{
	std::atomic<bool> bDone{false};
	// The flag is set by a task that a worker posts to the game thread, so it turns true only if
	// PumpUntil really runs passes while it waits.
	Async(EAsyncExecution::Thread, [&]() { AsyncTask(ENamedThreads::GameThread, [&]() { bDone = true; }); });
	EXPECT_TRUE(UE::Testing::PumpUntil([&]() { return bDone.load(); }, 10.0));
	EXPECT_FALSE(UE::Testing::PumpUntil([]() { return false; }, 0.02));
	UE::Testing::AdvanceMonotonicClock(3600.0);
	// With a limit of zero the condition still has to be tested once before the deadline counts.
	EXPECT_TRUE(UE::Testing::PumpUntil([]() { return true; }, 0.0)) << "the seamed clock does not end a pump early";
}

TEST_F(FEngineLoopTest, RequestEngineExitStopsTheLoop)
{
	int32 Passes = 0;
	Tickers.Add(FTSTicker::GetCoreTicker().AddTicker(TEXT("count"), 0.0f, [&](float) { ++Passes; return true; }));
	// The request comes from a second thread because RunUntilExitRequested holds this one until it
	// sees the request.
	std::thread Requester([]() { FPlatformProcess::Sleep(0.03f); RequestEngineExit(TEXT("test")); });
	EXPECT_EQ(FEngineLoop::RunUntilExitRequested(0.001), 0);
	Requester.join();
	EXPECT_TRUE(IsEngineExitRequested());
	EXPECT_GT(Passes, 0);

	UE::Testing::ClearEngineExitRequest();
	// The request is cleared first, so the flag seen next can come only from RequestExit. False
	// asks for an orderly exit, which sets the flag and leaves the process running.
	FPlatformMisc::RequestExit(false);
	EXPECT_TRUE(IsEngineExitRequested()) << "a polite exit request goes through the loop";
	// The counting ticker is still registered, so even one pass would change the number.
	const int32 Before = Passes;
	FEngineLoop::RunUntilExitRequested(0.001);
	EXPECT_EQ(Passes, Before) << "an exit already asked for runs no pass";
}

namespace
{
	using FClock = std::chrono::steady_clock;

	// Reads std::chrono directly, so the result is real elapsed time whatever a test has added to
	// the seamed clock.
	double SecondsSince(FClock::time_point Start) { return std::chrono::duration<double>(FClock::now() - Start).count(); }
}

TEST_F(FEngineLoopTest, AWaitForWorkEndsWhenWorkArrivesFromAnotherThread)
{
	struct FCase
	{
		const char* Name;
		TFunction<void()> Arrive;
	};
	// Counts the posted task alone; the wake-up and the exit request bring no task, hence the
	// final 1.
	std::atomic<int32> Ran{0};
	const FCase Cases[] = {
		{"a posted game-thread task", [&Ran]() { AsyncTask(ENamedThreads::GameThread, [&Ran]() { ++Ran; }); }},
		{"a wake-up", []() { FEngineLoop::WakeUp(); }},
		{"an exit request", []() { RequestEngineExit(TEXT("test")); }},
	};
	for (const FCase& Case : Cases)
	{
		// The pause lets the wait begin first in the usual case. Case is captured by reference,
		// which holds because the thread is joined within the same turn of the loop.
		std::thread Sender([&Case]() { FPlatformProcess::Sleep(0.02f); Case.Arrive(); });
		const FClock::time_point Start = FClock::now();
		FEngineLoop::WaitForWork(60.0);
		// The bound is generous: any wake passes, the minute's time-out does not.
		EXPECT_LT(SecondsSince(Start), 30.0) << Case.Name;
		Sender.join();
		// The pump runs the posted task, and the clear drops the exit request, so neither carries
		// over.
		UE::Testing::PumpOnce();
		UE::Testing::ClearEngineExitRequest();
	}
	EXPECT_EQ(Ran.load(), 1);
}

TEST_F(FEngineLoopTest, AWakeBeforeTheWaitEndsOnlyTheNextWait)
{
	FEngineLoop::WakeUp();
	FEngineLoop::WakeUp();
	FClock::time_point Start = FClock::now();
	FEngineLoop::WaitForWork(60.0);
	EXPECT_LT(SecondsSince(Start), 30.0) << "woken before it began";
	Start = FClock::now();
	// The lower bound sits a little under the 0.05 seconds asked for, to allow for timer rounding.
	// If wakes were counted, the second one would end this wait at once.
	FEngineLoop::WaitForWork(0.05);
	EXPECT_GE(SecondsSince(Start), 0.04) << "the two wakes were one, spent by the first wait";
	Start = FClock::now();
	FEngineLoop::WaitForWork(0.0);
	FEngineLoop::WaitForWork(-1.0);
	EXPECT_LT(SecondsSince(Start), 30.0) << "no time left is no wait";
}

TEST_F(FEngineLoopTest, ALoopWithALongFrameEndsWhenExitIsRequested)
{
	int32 Passes = 0;
	Tickers.Add(FTSTicker::GetCoreTicker().AddTicker(TEXT("count"), 0.0f, [&](float) { ++Passes; return true; }));
	std::thread Requester([]() { FPlatformProcess::Sleep(0.02f); RequestEngineExit(TEXT("test")); });
	const FClock::time_point Start = FClock::now();
	// The frame is a minute long, so returning early depends on the request breaking into the
	// wait. The request is 20 ms away when the loop starts, which leaves room for the one pass
	// expected below.
	EXPECT_EQ(FEngineLoop::RunUntilExitRequested(60.0), 0);
	Requester.join();
	EXPECT_LT(SecondsSince(Start), 30.0) << "the request wakes the loop rather than waiting out the frame";
	EXPECT_GE(Passes, 1);
}

TEST_F(FEngineLoopTest, TerminationSignalRequestsExit)
{
	FEngineLoop::InstallSignalHandlers();
	EXPECT_FALSE(IsEngineExitRequested());
	// raise runs the handler on this thread before it returns, so the flag can be read straight
	// away. Without the handlers installed, the default action of SIGTERM would end the test
	// process.
	std::raise(SIGTERM);
	EXPECT_TRUE(IsEngineExitRequested());
	UE::Testing::ClearEngineExitRequest();
	std::raise(SIGINT);
	EXPECT_TRUE(IsEngineExitRequested());
	FEngineLoop::RunUntilExitRequested(0.001);
}

// Work queued before shutdown still runs, after both pre-exit events and ahead of the exit event.
TEST_F(FEngineLoopTest, ExitRaisesTheLifeCycleEventsAndJoinsThreads)
{
	TArray<FString> Order;
	const FDelegateHandle A = FCoreDelegates::OnEnginePreExit.AddLambda([&]() { Order.Add(TEXT("engine-pre-exit")); });
	const FDelegateHandle B = FCoreDelegates::OnPreExit.AddLambda([&]() { Order.Add(TEXT("pre-exit")); });
	const FDelegateHandle C = FCoreDelegates::OnExit.AddLambda([&]() { Order.Add(TEXT("exit")); });
	std::atomic<bool> bWorkerDone{false};
	// The worker is still asleep when shutdown begins, so bWorkerDone can be relied on only if
	// Exit waits for the thread, here for up to ten seconds.
	Async(EAsyncExecution::Thread, [&]() { FPlatformProcess::Sleep(0.01f); bWorkerDone = true; });
	AsyncTask(ENamedThreads::GameThread, [&]() { Order.Add(TEXT("queued-task")); });
	FEngineLoop::PreExit();
	EXPECT_TRUE(FEngineLoop::Exit(10.0));
	EXPECT_TRUE(bWorkerDone.load());
	EXPECT_EQ(Utf8(FString::Join(Order, TEXT(","))), "engine-pre-exit,pre-exit,queued-task,exit");
	// The delegates outlive this test and their lambdas refer to its local Order, so they have to
	// be removed before it returns.
	FCoreDelegates::OnEnginePreExit.Remove(A);
	FCoreDelegates::OnPreExit.Remove(B);
	FCoreDelegates::OnExit.Remove(C);
}
