// Calls from worker threads while the test's main thread plays the game thread.
#include "CoreMinimal.h"

#include <atomic>
#include <gtest/gtest.h>
#include "Async/Async.h"
#include "CommandTestHelpers.h"
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuSchema.h"
#include "CoreGlobals.h"
#include "HAL/PlatformProcess.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/ThreadTesting.h"

namespace
{
	// Must match the registry's text to the letter, since the time-out test compares the whole
	// message.
	const TCHAR* const BusyMessage = TEXT("The editor is busy (a modal dialog or a blocking task); the command could not reach the main thread in time.");

	/** Runs the call on a thread of its own. */
	TFuture<FTeskuCommandResult> CallFromWorker(const TCHAR* Name, double TimeoutSeconds, ETeskuScope Scope = ETeskuScope::Local)
	{
		// Made into an FName before the thread starts, so the worker does not read the caller's
		// text pointer, which may be gone by then.
		const FName CommandName(Name);
		// A dedicated thread, because the call may block for its whole time-out and would
		// otherwise hold up a pool worker.
		return Async(EAsyncExecution::Thread, [CommandName, TimeoutSeconds, Scope]()
			{
				return FTeskuCommandRegistry::Get().Call(CommandName, nullptr, Scope, TimeoutSeconds);
			});
	}

	/** Waits for the future while the game thread does not pump at all. */
	void WaitBlocked(const TFuture<FTeskuCommandResult>& Future)
	{
		// Suits only calls that can end without the game thread: off-main commands, or ones
		// expected to time out.
		Future.Wait();
	}

	// For calls whose handler needs the game thread, which is the thread pumping here. ASSERT_TRUE
	// needs a void function and leaves only this helper, not the test that called it.
	void WaitPumping(const TFuture<FTeskuCommandResult>& Future)
	{
		ASSERT_TRUE(UE::Testing::PumpUntil([&Future]() { return Future.IsReady(); }, 30.0));
	}
}

class FTeskuCommandRegistryThreadTest : public FRegistryTest
{
protected:
	// The order matters: pump, join, then the base class, so that the fixture's own cleanup starts
	// with no caller thread still using the registry.
	void TearDown() override
	{
		// Abandoned tasks still queued come up here and do nothing; then every caller thread is joined.
		UE::Testing::PumpFor(0.01);
		// The HTTP module's thread lives as long as the module, which other suites of this binary load.
		EXPECT_TRUE(UE::Testing::JoinAllThreadsExcept(10.0, {TEXT("HttpManagerThread")}));
		FRegistryTest::TearDown();
	}
};

// Eight threads make 25 calls each, so 200 handlers must run, each on the game thread and each
// answered to its own caller.
TEST_F(FTeskuCommandRegistryThreadTest, MainThreadCommandsRunOnTheGameThreadForManyWorkers)
{
	std::atomic<int32> Runs{0};
	std::atomic<int32> OffGameThread{0};
	FTeskuCommandBuilder(TEXT("on_main"))
		.Handler([&Runs, &OffGameThread](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult
			{
				// Counts the handlers that ran on a wrong thread instead of asserting here, so a
				// single check at the end covers them all.
				OffGameThread += IsInGameThread() ? 0 : 1;
				TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
				Result->SetNumberField(TEXT("run"), ++Runs);
				return MakeValue(Result);
			})
		.Register();

	constexpr int32 Workers = 8;
	constexpr int32 CallsEach = 25;
	std::atomic<int32> Succeeded{0};
	TArray<TFuture<void>> Futures;
	for (int32 Worker = 0; Worker < Workers; ++Worker)
	{
		Futures.Add(Async(EAsyncExecution::Thread, [&Succeeded]()
			{
				for (int32 Call = 0; Call < CallsEach; ++Call)
				{
					const FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(FName(TEXT("on_main")), nullptr, ETeskuScope::Local, 120.0);
					Succeeded += Envelope.Ok() ? 1 : 0;
				}
			}));
	}
	// The main thread has to keep pumping until the last future is ready; waiting on the futures
	// would block the thread that the handlers need.
	ASSERT_TRUE(UE::Testing::PumpUntil([&Futures]()
		{
			for (const TFuture<void>& Future : Futures)
			{
				if (!Future.IsReady()) { return false; }
			}
			return true;
		}, 60.0));
	EXPECT_EQ(Succeeded.load(), Workers * CallsEach);
	EXPECT_EQ(Runs.load(), Workers * CallsEach);
	EXPECT_EQ(OffGameThread.load(), 0);
}

// A call goes to the game thread only when the command asks for it and the caller is not already
// there. Both exceptions are covered.
TEST_F(FTeskuCommandRegistryThreadTest, OnTheGameThreadACallRunsInlineAndOffMainCommandsStayOnTheirThread)
{
	// A plain bool will do, because the handler is expected to run on this thread. The flag below
	// is written by a worker and so is atomic.
	bool bRanInline = false;
	FTeskuCommandBuilder(TEXT("on_main"))
		.Handler([&bRanInline](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { bRanInline = IsInGameThread(); return MakeValue(TSharedPtr<FJsonObject>()); })
		.Register();
	// Starts as true so that a false at the end can come only from the handler having run on the
	// worker.
	std::atomic<bool> bRanOnGameThread{true};
	FTeskuCommandBuilder(TEXT("anywhere")).MainThread(false)
		.Handler([&bRanOnGameThread](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { bRanOnGameThread = IsInGameThread(); return MakeValue(TSharedPtr<FJsonObject>()); })
		.Register();

	// A time-out of 0 does not matter on the game thread: nothing waits.
	EXPECT_TRUE(Registry().Call(FName(TEXT("on_main")), nullptr, ETeskuScope::Local, 0.0).HasValue());
	EXPECT_TRUE(bRanInline);

	// Nobody pumps, yet the call answers: it never went to the game thread.
	TFuture<FTeskuCommandResult> Future = CallFromWorker(TEXT("anywhere"), 0.0);
	WaitBlocked(Future);
	EXPECT_TRUE(Future.Get().HasValue());
	EXPECT_FALSE(bRanOnGameThread.load());
}

// A call that times out before its task starts must cancel that task. Otherwise the caller would
// be told of a failure and the command would still take effect later.
TEST_F(FTeskuCommandRegistryThreadTest, ABlockedGameThreadTimesOutAndTheAbandonedTaskNeverRuns)
{
	std::atomic<int32> Runs{0};
	FTeskuCommandBuilder(TEXT("on_main"))
		.Handler([&Runs](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { ++Runs; return MakeValue(TSharedPtr<FJsonObject>()); })
		.Register();

	// 0.0 gives up at once and 0.1 after a short wait; both must end in the same error.
	for (const double TimeoutSeconds : {0.0, 0.1})
	{
		TFuture<FTeskuCommandResult> Future = CallFromWorker(TEXT("on_main"), TimeoutSeconds);
		WaitBlocked(Future);
		// Refers to the result held by Future, so Future must stay in scope while it is read.
		const FTeskuCommandResult& Result = Future.Get();
		ASSERT_TRUE(Result.HasError()) << TimeoutSeconds;
		EXPECT_EQ(Result.GetError().Kind, ETeskuErrorKind::Timeout);
		EXPECT_EQ(Utf8(Result.GetError().Message), Utf8(BusyMessage));
		EXPECT_EQ(FTeskuEnvelope::Failure(Result.GetError()).StatusCode, 504);
	}

	// The game thread comes back: the posted tasks come up, find themselves abandoned, and do nothing.
	UE::Testing::PumpFor(0.05);
	// Both abandoned tasks have had their chance to run by now, so a count of 0 means that they
	// were dropped and not just late.
	EXPECT_EQ(Runs.load(), 0);
}

// The time-out limits the wait for a command to start, not its running time. Once the handler has
// begun, its effects are real, so the caller waits for the true answer.
TEST_F(FTeskuCommandRegistryThreadTest, ACommandThatStartedIsAnsweredEvenPastTheTimeOut)
{
	std::atomic<int32> Runs{0};
	FTeskuCommandBuilder(TEXT("slow"))
		.Handler([&Runs](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult
			{
				++Runs;
				// Outlasts the caller's time-out by far once started.
				FPlatformProcess::Sleep(0.6f);
				return MakeValue(JsonObject(R"({"done":true})"));
			})
		.Register();

	// The handler takes 0.6 s against a limit of 0.3 s, so the limit passes while it runs. Pumping
	// has to begin within those 0.3 s, or the call would be abandoned instead.
	TFuture<FTeskuCommandResult> Future = CallFromWorker(TEXT("slow"), 0.3);
	WaitPumping(Future);
	const FTeskuCommandResult& Result = Future.Get();
	// The message after << is evaluated only when the check fails, so GetError is not called on a
	// success.
	ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);
	EXPECT_EQ(Condensed(Result.GetValue()), R"({"done":true})");
	EXPECT_EQ(Runs.load(), 1);
}

// Lookups, listings and calls on four threads overlap with registrations on this one. Failed
// gathers anything that went wrong on a worker.
TEST_F(FTeskuCommandRegistryThreadTest, RegisteringAndListingWhileWorkersCallIsSafe)
{
	FTeskuCommandBuilder(TEXT("echo")).MainThread(false).Params(FTeskuSchema::AnyObject(TEXT("")))
		.Handler([](const TSharedPtr<FJsonObject>& Params) -> FTeskuCommandResult { return MakeValue(Params); })
		.Register();
	FTeskuCommandBuilder(TEXT("on_main"))
		.Handler([](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { return MakeValue(TSharedPtr<FJsonObject>()); })
		.Register();

	std::atomic<bool> bStop{false};
	std::atomic<int32> Failed{0};
	std::atomic<int32> Calls{0};
	TArray<TFuture<void>> Futures;
	for (int32 Worker = 0; Worker < 4; ++Worker)
	{
		// Worker is captured by value because the loop variable changes and ends while the threads
		// are still running.
		Futures.Add(Async(EAsyncExecution::Thread, [&bStop, &Failed, &Calls, Worker]()
			{
				FTeskuCommandRegistry& Shared = FTeskuCommandRegistry::Get();
				while (!bStop.load())
				{
					// Even workers call "echo", which stays on their thread, and odd ones call
					// "on_main", which needs this thread to pump.
					const FName Name(Worker % 2 == 0 ? TEXT("echo") : TEXT("on_main"));
					Failed += Shared.Execute(Name, nullptr, ETeskuScope::Local, 120.0).Ok() ? 0 : 1;
					// Nothing is removed during the test, so the two commands registered first
					// must be visible at each moment.
					Failed += Shared.Num() >= 2 ? 0 : 1;
					Failed += Shared.Contains(FName(TEXT("echo"))) ? 0 : 1;
					Shared.Names();
					++Calls;
				}
			}));
	}

	// Each batch of registrations rehashes the table under the callers' feet.
	for (int32 Index = 0; Index < 1500; ++Index)
	{
		FTeskuCommandBuilder(*FString::Printf(TEXT("extra_%d"), Index))
			.Handler([](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { return MakeValue(TSharedPtr<FJsonObject>()); })
			.Register();
		// Happens 30 times in 1500 registrations, at 0, 50 and so on up to 1450. Without the pump
		// the "on_main" callers would be stuck for the whole loop.
		if (Index % 50 == 0)
		{
			Registry().Capabilities(TEXT("test"));
			UE::Testing::PumpOnce();
		}
	}
	// Gives the callers time for 200 rounds in total before they are told to stop, in case the
	// registrations finished early.
	UE::Testing::PumpUntil([&Calls]() { return Calls.load() >= 200; }, 30.0);
	bStop = true;
	// Pumping goes on after the stop flag, since an odd worker may still be waiting for its last
	// call to run here.
	ASSERT_TRUE(UE::Testing::PumpUntil([&Futures]()
		{
			for (const TFuture<void>& Future : Futures)
			{
				if (!Future.IsReady()) { return false; }
			}
			return true;
		}, 30.0));
	EXPECT_EQ(Failed.load(), 0);
	// The 1500 extras plus "echo" and "on_main": no registration was lost.
	EXPECT_EQ(Registry().Num(), 1502);
}
