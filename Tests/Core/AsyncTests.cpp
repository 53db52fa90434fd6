// Async, futures and promises, and tasks posted to the game thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>
#include "Async/Async.h"
#include "Async/TaskGraphInterfaces.h"
#include "CoreGlobals.h"
#include "HAL/Event.h"
#include "HAL/PlatformProcess.h"
#include "Misc/Timespan.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/ThreadTesting.h"
#include "TeskuTestHelpers.h"

namespace
{
	// The task queue and the thread record are shared by the whole process, so leftovers from one
	// test would reach the next. GoogleTest calls TearDown even after a failed ASSERT has ended
	// the test body early.
	struct FAsyncTest : testing::Test
	{
		void TearDown() override
		{
			// Leave nothing queued or running for the next test.
			FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
			// The wait is bounded, so a thread that never ends shows up as a failed test and does
			// not hang the run.
			EXPECT_TRUE(UE::Testing::JoinAllThreads(10.0));
		}
	};
}

TEST_F(FAsyncTest, TestsRunOnTheGameThread)
{
	EXPECT_TRUE(IsInGameThread());
	// Starts as true, so the false expected below can only have been written by the other thread.
	std::atomic<bool> bOther{true};
	std::thread Other([&]() { bOther = IsInGameThread(); });
	Other.join();
	EXPECT_FALSE(bOther.load());
	EXPECT_EQ(FTaskGraphInterface::Get().GetCurrentThreadIfKnown(), ENamedThreads::GameThread);
}

TEST_F(FAsyncTest, EachExecutionDeliversItsValueThroughTheFuture)
{
	for (const EAsyncExecution Execution : {EAsyncExecution::Thread, EAsyncExecution::ThreadPool, EAsyncExecution::TaskGraph, EAsyncExecution::LargeThreadPool})
	{
		std::atomic<bool> bCompleted{false};
		// The work returns -1 on the game thread, so the one check for 42 covers both the value
		// and where it was computed.
		TFuture<int32> Future = Async(Execution, []() { return IsInGameThread() ? -1 : 42; }, [&bCompleted]() { bCompleted = true; });
		ASSERT_TRUE(Future.IsValid());
		EXPECT_TRUE(Future.WaitFor(FTimespan::FromSeconds(10.0)));
		EXPECT_EQ(Future.Get(), 42) << "ran off the game thread, execution " << (int)Execution;
		// The flag is waited for, not read once, so the test does not depend on whether the
		// callback runs before or after Get() returns. The wait also keeps bCompleted, captured by
		// reference, in scope until the callback has written it.
		EXPECT_TRUE(UE::Testing::PumpUntil([&]() { return bCompleted.load(); }, 10.0)) << "the completion callback ran";
	}
}

TEST_F(FAsyncTest, MainThreadExecutionWaitsForTheLoop)
{
	TFuture<FString> Future = Async(EAsyncExecution::TaskGraphMainThread, []() { return FString(IsInGameThread() ? TEXT("game") : TEXT("other")); });
	EXPECT_FALSE(Future.IsReady()) << "queued, not run at once";
	// The queued work needs this same thread, so the test pumps the queue first and calls Get()
	// only once the future is ready.
	EXPECT_TRUE(UE::Testing::PumpUntil([&]() { return Future.IsReady(); }, 5.0));
	EXPECT_EQ(Utf8(Future.Get()), "game");
}

TEST_F(FAsyncTest, VoidWorkMoveOnlyResultsAndDroppedFutures)
{
	std::atomic<int32> Ran{0};
	TFuture<void> Done = Async(EAsyncExecution::ThreadPool, [&]() { ++Ran; });
	Done.Wait();
	Done.Get();
	EXPECT_EQ(Ran.load(), 1);

	TFuture<TUniquePtr<int32>> Unique = Async(EAsyncExecution::Thread, []() { return MakeUnique<int32>(7); });
	// Consume() moves the result out and leaves the future invalid, which is how a value that
	// cannot be copied gets out of it.
	TUniquePtr<int32> Value = Unique.Consume();
	EXPECT_EQ(*Value, 7);
	EXPECT_FALSE(Unique.IsValid());

	// Dropping a future never waits for the work: this scope ends while the work is blocked.
	TSharedRef<FEventRef> Release = MakeShared<FEventRef>(EEventMode::ManualReset);
	{
		// The work captures the event by value as a shared reference, so the event lives as long
		// as the thread needs it. If the future's destructor waited for the work, this thread
		// would never reach Trigger() below and the test would hang.
		TFuture<int32> Dropped = Async(EAsyncExecution::Thread, [Release]() { (*Release)->Wait(); return 1; });
	}
	(*Release)->Trigger();
	EXPECT_TRUE(UE::Testing::JoinAllThreads(10.0));
}

TEST_F(FAsyncTest, PromisesThenNextAndSharedFutures)
{
	TPromise<int32> Promise;
	TFuture<int32> Future = Promise.GetFuture();
	EXPECT_FALSE(Future.IsReady());
	// No value has been set yet, so the wait runs out and returns false.
	EXPECT_FALSE(Future.WaitFor(FTimespan::FromMilliseconds(10)));
	// The continuation is attached before there is a value. SetValue(21) on the other thread then
	// lets it produce 21 * 2 = 42.
	TFuture<FString> Text = Future.Next([](int32 Value) { return FString::FromInt(Value * 2); });
	EXPECT_FALSE(Future.IsValid()) << "Next takes the future over";
	std::thread Setter([&]() { Promise.SetValue(21); });
	Setter.join();
	EXPECT_EQ(Utf8(Text.Get()), "42");

	// Reading a shared future does not use the value up: both copies give 5, hence the sum of 10.
	TSharedFuture<int32> Shared = MakeFulfilledPromise(5).Share();
	TSharedFuture<int32> SharedCopy = Shared;
	EXPECT_EQ(Shared.Get() + SharedCopy.Get(), 10);

	TFuture<int32> Invalid;
	EXPECT_FALSE(Invalid.IsValid());
	EXPECT_FALSE(Invalid.IsReady());
	Invalid.Wait(); // returns at once
}

TEST_F(FAsyncTest, ABrokenPromiseWakesItsWaiters)
{
	// Both futures are declared outside the block so that they outlive their promises, which are
	// destroyed at its closing brace without a value.
	TFuture<int32> Future;
	TFuture<int32> Chained;
	{
		TPromise<int32> Promise;
		Future = Promise.GetFuture();
		TPromise<int32> Second;
		// Then() hands over the future itself, where Next() hands over its value.
		Chained = Second.GetFuture().Then([](TFuture<int32> Ready) { return Ready.Get() + 1; });
	}
	EXPECT_TRUE(Future.WaitFor(FTimespan::FromSeconds(1.0)));
	EXPECT_TRUE(Future.IsReady());
	EXPECT_TRUE(Chained.IsReady()) << "the continuation of a broken future is skipped and breaks its own";
}

TEST_F(FAsyncTest, GameThreadTasksPostedFromManyThreadsAllRunOnTheGameThread)
{
	constexpr int32 Posters = 8;
	constexpr int32 TasksEach = 250;
	std::atomic<int32> RanOnGame{0};
	std::atomic<int32> RanElsewhere{0};
	std::vector<std::thread> Threads;
	for (int32 Index = 0; Index < Posters; ++Index)
	{
		Threads.emplace_back([&]()
			{
				for (int32 Task = 0; Task < TasksEach; ++Task)
				{
					// The conditional picks which counter to increment, so a task that ran on the
					// wrong thread is counted and not lost.
					AsyncTask(ENamedThreads::GameThread, [&]() { ++(IsInGameThread() ? RanOnGame : RanElsewhere); });
				}
			});
	}
	// Only this thread can run the tasks, so it pumps while the posters are still posting, until 8
	// * 250 = 2000 have run.
	EXPECT_TRUE(UE::Testing::PumpUntil([&]() { return RanOnGame.load() == Posters * TasksEach; }, 10.0));
	for (std::thread& Thread : Threads) { Thread.join(); }
	// One more drain after the joins would run any task still queued, so a duplicate would push
	// the count past 2000.
	FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
	EXPECT_EQ(RanOnGame.load(), Posters * TasksEach);
	EXPECT_EQ(RanElsewhere.load(), 0);
}

TEST_F(FAsyncTest, GameThreadTasksRunInOrderAndATaskMayPumpTheQueue)
{
	TArray<FString> Order;
	// The outer task's pump runs "second", which posts another task. The same pump goes on until
	// the queue is idle, so "posted" runs too before control returns and "outer-end" is added.
	AsyncTask(ENamedThreads::GameThread, [&]()
		{
			Order.Add(TEXT("outer"));
			// A game-thread task that waits pumps the queue: the tasks after it run inside.
			FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
			Order.Add(TEXT("outer-end"));
		});
	AsyncTask(ENamedThreads::GameThread, [&]()
		{
			Order.Add(TEXT("second"));
			AsyncTask(ENamedThreads::GameThread, [&]() { Order.Add(TEXT("posted")); });
		});
	EXPECT_EQ(Order.Num(), 0) << "posting from the game thread runs nothing at once";
	FTaskGraphInterface::Get().ProcessThreadUntilIdle(ENamedThreads::GameThread);
	EXPECT_EQ(Utf8(FString::Join(Order, TEXT(","))), "outer,second,posted,outer-end");
}

TEST_F(FAsyncTest, BackgroundTargetsRunOffTheGameThread)
{
	std::atomic<int32> Ran{0};
	std::atomic<int32> OnGame{0};
	for (const ENamedThreads::Type Target : {ENamedThreads::AnyThread, ENamedThreads::AnyBackgroundThreadNormalTask, ENamedThreads::AnyHiPriThreadNormalTask})
	{
		// OnGame is updated before Ran, so once Ran reads 3 the thread check of each task is
		// already counted.
		AsyncTask(Target, [&]() { OnGame += IsInGameThread() ? 1 : 0; ++Ran; });
	}
	EXPECT_TRUE(UE::Testing::PumpUntil([&]() { return Ran.load() == 3; }, 10.0));
	EXPECT_EQ(OnGame.load(), 0);
}

TEST_F(FAsyncTest, AsyncThreadsAreRecordedUntilTheyEnd)
{
	// Starts from an empty record, because the test expects exactly one live thread later on.
	ASSERT_TRUE(UE::Testing::JoinAllThreads(10.0));
	FEventRef Release(EEventMode::ManualReset);
	TFuture<void> Done = Async(EAsyncExecution::Thread, [&]()
		{
			// At 25 characters the name is longer than the 15 that Linux keeps for a thread, so
			// the record has to store it separately.
			FPlatformProcess::SetThreadName(TEXT("TeskuJob-a-long-kind-name"));
			Release->Wait();
		});
	EXPECT_TRUE(UE::Testing::PumpUntil([]() { return UE::Testing::LiveThreadNames().Contains(FString(TEXT("TeskuJob-a-long-kind-name"))); }, 5.0))
		<< "a renamed thread keeps its full name in the record";
	EXPECT_EQ(UE::Testing::NumLiveThreads(), 1);
	// The thread is still blocked on Release, so this short join must time out. It must also leave
	// the thread in the record, as the join after Trigger() has to succeed.
	EXPECT_FALSE(UE::Testing::JoinAllThreads(0.02));
	Release->Trigger();
	EXPECT_TRUE(UE::Testing::JoinAllThreads(10.0));
	EXPECT_EQ(UE::Testing::NumLiveThreads(), 0);
	EXPECT_TRUE(Done.IsReady());
}

TEST_F(FAsyncTest, JoiningAllButTheLongLivedThreadsAlsoJoinsTheEndedOnes)
{
	ASSERT_TRUE(UE::Testing::JoinAllThreads(10.0));
	FEventRef Release(EEventMode::ManualReset);
	TFuture<void> LongLived = Async(EAsyncExecution::Thread, [&]()
		{
			FPlatformProcess::SetThreadName(TEXT("LongLivedTestThread"));
			Release->Wait();
		});
	ASSERT_TRUE(UE::Testing::PumpUntil([]() { return UE::Testing::LiveThreadNames().Contains(FString(TEXT("LongLivedTestThread"))); }, 5.0));
	TFuture<int32> Short = Async(EAsyncExecution::Thread, []() { return 7; });
	// Get() returns once the value is there, when the thread itself may still be finishing. The
	// join below has to wait for that too.
	EXPECT_EQ(Short.Get(), 7);

	// The named thread is still blocked, so it is skipped and stays the one live thread, while the
	// short one is joined.
	EXPECT_TRUE(UE::Testing::JoinAllThreadsExcept(10.0, {TEXT("LongLivedTestThread")}));
	EXPECT_EQ(UE::Testing::NumUnjoinedThreads(), 0) << "an ended thread left unjoined outlives the test";
	EXPECT_EQ(UE::Testing::NumLiveThreads(), 1);

	Release->Trigger();
	EXPECT_TRUE(UE::Testing::JoinAllThreads(10.0));
	EXPECT_EQ(UE::Testing::NumUnjoinedThreads(), 0);
}

TEST_F(FAsyncTest, ThreadsStartedFromManyThreadsAtOnceAreAllRecordedAndJoined)
{
	ASSERT_TRUE(UE::Testing::JoinAllThreads(10.0));
	// Most of these end before their starter has stored their handle: each must still be joined, once.
	constexpr int32 Starters = 6;
	constexpr int32 PerStarter = 40;
	std::atomic<int32> Ran{0};
	std::atomic<int32> SawOwnRecord{0};
	std::vector<std::thread> Starting;
	for (int32 Starter = 0; Starter < Starters; ++Starter)
	{
		Starting.emplace_back([&]()
			{
				for (int32 Index = 0; Index < PerStarter; ++Index)
				{
					// The returned future is dropped at once, so the starter goes straight on to
					// its next thread. The counters captured by reference stay valid because the
					// test joins these threads before it returns.
					Async(EAsyncExecution::Thread, [&]()
						{
							SawOwnRecord += UE::Testing::NumLiveThreads() > 0 ? 1 : 0;
							++Ran;
						});
				}
			});
	}
	// The starters are joined first, so no new thread can appear while JoinAllThreads() works
	// through the record.
	for (std::thread& Thread : Starting) { Thread.join(); }
	EXPECT_TRUE(UE::Testing::JoinAllThreads(10.0));
	EXPECT_EQ(Ran.load(), Starters * PerStarter);
	EXPECT_EQ(SawOwnRecord.load(), Starters * PerStarter) << "a thread is recorded as live while it runs";
	EXPECT_EQ(UE::Testing::NumLiveThreads(), 0);
	EXPECT_EQ(UE::Testing::NumUnjoinedThreads(), 0);
}
