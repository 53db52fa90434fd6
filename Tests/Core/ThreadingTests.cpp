// Locks, events, counters, recorded threads and shared pointers under contention.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>
#include "HAL/Event.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTLS.h"
#include "HAL/Runnable.h"
#include "HAL/RunnableThread.h"
#include "HAL/ThreadSafeBool.h"
#include "HAL/ThreadSafeCounter.h"
#include "HAL/ThreadSafeCounter64.h"
#include "Misc/ScopeLock.h"
#include "Misc/ScopeRWLock.h"
#include "Misc/Timespan.h"
#include "Templates/Atomic.h"
#include "Testing/ThreadTesting.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Reads steady_clock, which never runs backwards, so a change of the system time cannot
	// distort a measured wait.
	double MillisecondsSince(std::chrono::steady_clock::time_point Start)
	{
		return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start).count();
	}

	/** Counts up until asked to stop; records what ran where. */
	class FCountingRunnable : public FRunnable
	{
	public:
		bool bInitResult = true;
		// Set from outside the thread and polled by Run, hence atomic. Nothing clears it again, so
		// one instance serves one run.
		std::atomic<bool> bStopRequested{false};
		std::atomic<int32> Count{0};
		std::atomic<bool> bRan{false};
		std::atomic<bool> bExited{false};
		// Stays 0 until Run has started; the test compares it with the ID the thread object
		// reports.
		std::atomic<uint32> RunThreadId{0};

		// Answering false makes the thread skip both Run and Exit, which the failed-init test
		// relies on.
		bool Init() override { return bInitResult; }
		uint32 Run() override
		{
			bRan = true;
			RunThreadId = FPlatformTLS::GetCurrentThreadId();
			// The stop flag is looked at once per round, so Run ends about a millisecond after
			// Stop. Without the sleep the loop would keep a core busy.
			while (!bStopRequested) { ++Count; FPlatformProcess::Sleep(0.001f); }
			return 0;
		}
		// Only raises the flag and does not wait; whoever needs the thread gone must also wait for
		// it to end.
		void Stop() override { bStopRequested = true; }
		void Exit() override { bExited = true; }
	};
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
	FCriticalSection Section;
	{
		FScopeLock Outer(&Section);
		FScopeLock Inner(&Section); // the same thread may take it again
		// Starts as the wrong answer, so the check fails unless the lambda really stored a
		// refusal. The lambda uses TryLock because a plain Lock would wait for ever: this thread
		// joins it while still holding the section.
		std::atomic<bool> bOtherGotIt{true};
		std::thread Other([&]() { bOtherGotIt = Section.TryLock(); if (bOtherGotIt) { Section.Unlock(); } });
		Other.join();
		EXPECT_FALSE(bOtherGotIt.load());
	}
	EXPECT_TRUE(Section.TryLock());
	Section.Unlock();

	// A plain integer, so only the lock keeps two threads from losing an increment. Four threads
	// of 10000 rounds must give exactly 40000.
	int64 Total = 0;
	std::vector<std::thread> Threads;
	for (int32 Index = 0; Index < 4; ++Index)
	{
		Threads.emplace_back([&]() { for (int32 Round = 0; Round < 10000; ++Round) { FScopeLock Lock(&Section); ++Total; } });
	}
	for (std::thread& Thread : Threads) { Thread.join(); }
	EXPECT_EQ(Total, 40000);
}

TEST(CriticalSection, ScopeUnlockAndReadWriteLock)
{
	FCriticalSection Section;
	Section.Lock();
	{
		// Gives up the section for this block and takes it again at the end, which is why the
		// Unlock after the block still has a lock to release. The other thread must release what
		// it took, or taking it again would block.
		FScopeUnlock Unlocked(&Section);
		std::atomic<bool> bOtherGotIt{false};
		std::thread Other([&]() { bOtherGotIt = Section.TryLock(); if (bOtherGotIt) { Section.Unlock(); } });
		Other.join();
		EXPECT_TRUE(bOtherGotIt.load());
	}
	Section.Unlock();

	FRWLock RWLock;
	{
		FReadScopeLock ReadA(RWLock);
		EXPECT_TRUE(RWLock.TryReadLock()) << "readers share the lock";
		// The successful try added a second read hold beside ReadA. It needs its own release, or
		// the write lock in the next block could never be taken.
		RWLock.ReadUnlock();
		EXPECT_FALSE(RWLock.TryWriteLock());
	}
	{
		FWriteScopeLock Write(RWLock);
		// The read is tried from another thread while this one holds the write lock; starting at
		// true makes a missing answer fail the check.
		std::atomic<bool> bReader{true};
		std::thread Other([&]() { bReader = RWLock.TryReadLock(); if (bReader) { RWLock.ReadUnlock(); } });
		Other.join();
		EXPECT_FALSE(bReader.load());
	}
}

TEST(Event, WaitsTimeOutAndWake)
{
	// The argument false asks for an auto-reset event. Events from the pool are borrowed and have
	// to be handed back.
	FEvent* Auto = FPlatformProcess::GetSynchEventFromPool(false);
	ASSERT_NE(Auto, nullptr);
	EXPECT_FALSE(Auto->IsManualReset());
	EXPECT_FALSE(Auto->Wait(0)) << "a fresh event is not signalled";
	const auto Start = std::chrono::steady_clock::now();
	EXPECT_FALSE(Auto->Wait(30));
	// Allows one millisecond less than the 30 asked for, to absorb timer granularity.
	EXPECT_GE(MillisecondsSince(Start), 29.0) << "a timed wait lasts its time";

	Auto->Trigger();
	// The trigger came before any wait, so the event must remember it until a wait uses it up.
	// Wait(0) only polls.
	EXPECT_TRUE(Auto->Wait(0));
	EXPECT_FALSE(Auto->Wait(0)) << "an auto-reset event lets one waiter through";

	// Either order works: if the trigger comes before the wait, the signal is kept and the wait
	// returns at once. The thread is joined before the event goes back, so it cannot trigger an
	// event the pool already owns.
	std::thread Waker([Auto]() { FPlatformProcess::Sleep(0.01f); Auto->Trigger(); });
	EXPECT_TRUE(Auto->Wait()) << "a wait without limit ends at the trigger";
	Waker.join();
	FPlatformProcess::ReturnSynchEventToPool(Auto);

	FEventRef Manual(EEventMode::ManualReset);
	EXPECT_TRUE(Manual->IsManualReset());
	EXPECT_FALSE(Manual->Wait(FTimespan::FromMilliseconds(5)));
	std::atomic<int32> Woken{0};
	std::vector<std::thread> Waiters;
	// Some threads may reach the wait only after the trigger; the event stays signalled, so they
	// pass as well. The limit of 5000 ms makes a lost wake-up fail the count instead of hanging
	// the test.
	for (int32 Index = 0; Index < 4; ++Index) { Waiters.emplace_back([&]() { if (Manual->Wait(5000)) { ++Woken; } }); }
	Manual->Trigger();
	for (std::thread& Waiter : Waiters) { Waiter.join(); }
	EXPECT_EQ(Woken.load(), 4) << "a manual-reset event wakes every waiter";
	EXPECT_TRUE(Manual->Wait(0)) << "and stays signalled";
	Manual->Reset();
	EXPECT_FALSE(Manual->Wait(0));
	EXPECT_FALSE(Manual->Wait(FTimespan::FromSeconds(-1.0))) << "a negative span does not wait";
}

TEST(Event, PooledEventsComeBackReset)
{
	FEvent* Event = FPlatformProcess::GetSynchEventFromPool(true);
	Event->Trigger();
	FPlatformProcess::ReturnSynchEventToPool(Event);
	// The pool may hand out the very event just returned, so a signal left on it would show up
	// here as a successful wait.
	FEvent* Again = FPlatformProcess::GetSynchEventFromPool(true);
	EXPECT_FALSE(Again->Wait(0));
	EXPECT_TRUE(Again->IsManualReset());
	FPlatformProcess::ReturnSynchEventToPool(Again);
	FPlatformProcess::ReturnSynchEventToPool(nullptr);
}

TEST(RunnableThread, RunsInitRunExitOnItsOwnThreadAndIsRecorded)
{
	// The test expects exactly one live thread, then none, so threads left by earlier tests have
	// to be finished first.
	ASSERT_TRUE(UE::Testing::JoinAllThreads(5.0));
	FCountingRunnable Runnable;
	FRunnableThread* Thread = FRunnableThread::Create(&Runnable, TEXT("TeskuTestCounterThread"));
	ASSERT_NE(Thread, nullptr);
	EXPECT_EQ(Utf8(Thread->GetThreadName()), "TeskuTestCounterThread");
	EXPECT_NE(Thread->GetThreadID(), 0u);
	EXPECT_NE(Thread->GetThreadID(), FPlatformTLS::GetCurrentThreadId());
	EXPECT_EQ(UE::Testing::NumLiveThreads(), 1);
	EXPECT_TRUE(UE::Testing::LiveThreadNames().Contains(FString(TEXT("TeskuTestCounterThread"))));

	EXPECT_FALSE(UE::Testing::JoinAllThreads(0.02)) << "a running thread keeps the join waiting";
	// Kill(true) requests the stop and waits for the end, so the flags read below are final and
	// the runnable may go out of scope.
	EXPECT_TRUE(Thread->Kill(true));
	EXPECT_TRUE(Runnable.bRan.load());
	EXPECT_TRUE(Runnable.bExited.load());
	EXPECT_EQ(Runnable.RunThreadId.load(), Thread->GetThreadID());
	EXPECT_EQ(UE::Testing::NumLiveThreads(), 0);
	delete Thread;
}

TEST(RunnableThread, FailedInitSkipsRunAndDeleteStopsARunningThread)
{
	FCountingRunnable Refusing;
	// Has to be set before Create, because the new thread calls Init.
	Refusing.bInitResult = false;
	FRunnableThread* Thread = FRunnableThread::Create(&Refusing, TEXT("TeskuTestRefusing"));
	ASSERT_NE(Thread, nullptr);
	// Nobody calls Stop here: the refused Init alone must end the thread. The thread object exists
	// all the same and still has to be deleted.
	Thread->WaitForCompletion();
	EXPECT_FALSE(Refusing.bRan.load());
	EXPECT_FALSE(Refusing.bExited.load());
	delete Thread;

	FCountingRunnable Running;
	Thread = FRunnableThread::Create(&Running, TEXT("TeskuTestDeleted"));
	delete Thread; // stops and waits
	EXPECT_TRUE(Running.bStopRequested.load());
	EXPECT_TRUE(Running.bExited.load());
	EXPECT_EQ(FRunnableThread::Create(nullptr, TEXT("none")), nullptr);
}

TEST(ThreadSafeCounters, CountAcrossThreads)
{
	FThreadSafeCounter Counter;
	// Starts at 2^40, beyond 32 bits, so a sum cut to int32 would be noticed. The threads add 4 *
	// 5000 * 2 = 40000.
	FThreadSafeCounter64 Counter64(1LL << 40);
	TAtomic<int32> Atomic(0);
	std::vector<std::thread> Threads;
	for (int32 Index = 0; Index < 4; ++Index)
	{
		Threads.emplace_back([&]()
			{
				for (int32 Round = 0; Round < 5000; ++Round) { Counter.Increment(); Counter64.Add(2); ++Atomic; }
			});
	}
	for (std::thread& Thread : Threads) { Thread.join(); }
	EXPECT_EQ(Counter.GetValue(), 20000);
	EXPECT_EQ(Counter64.GetValue(), (1LL << 40) + 40000);
	EXPECT_EQ(Atomic.Load(), 20000);
	// The value goes 20000, 19999 after Decrement, 20000 after Add, 5 after Set. Each call below
	// therefore answers either the new value or the one it replaced.
	EXPECT_EQ(Counter.Decrement(), 19999) << "Increment and Decrement answer the new value";
	EXPECT_EQ(Counter.Add(1), 19999) << "Add answers the old value";
	EXPECT_EQ(Counter.Set(5), 20000);
	EXPECT_EQ(Counter.Reset(), 5);

	int32 Expected = 1;
	// The expected 1 does not match, so nothing is stored and Expected receives the real value,
	// 20000. That is why the same call succeeds the second time and leaves 7.
	EXPECT_FALSE(Atomic.CompareExchange(Expected, 7));
	EXPECT_EQ(Expected, 20000);
	EXPECT_TRUE(Atomic.CompareExchange(Expected, 7));
	EXPECT_EQ(Atomic.Exchange(9), 7);

	FThreadSafeBool Flag;
	EXPECT_FALSE(Flag.AtomicSet(true));
	EXPECT_TRUE((bool)Flag);
	Flag = false;
	EXPECT_TRUE(Flag == false);
}

TEST(SharedPointer, SharedAcrossThreadsTheObjectIsDestroyedExactlyOnce)
{
	struct FTracked
	{
		// Points to a counter outside the object, since the count is read after the object is
		// gone.
		std::atomic<int32>* Destroyed;
		explicit FTracked(std::atomic<int32>* InDestroyed) : Destroyed(InDestroyed) {}
		~FTracked() { ++*Destroyed; }
	};
	std::atomic<int32> Destroyed{0};
	{
		TSharedPtr<FTracked> Root = MakeShared<FTracked>(&Destroyed);
		TWeakPtr<FTracked> Weak = Root;
		std::vector<std::thread> Threads;
		std::atomic<bool> bGo{false};
		for (int32 Index = 0; Index < 8; ++Index)
		{
			// Mine is a strong reference per thread, copied while Root is still set. It is mutable
			// so that the thread can drop it itself.
			Threads.emplace_back([Mine = Root, Weak, &bGo]() mutable
				{
					while (!bGo) { std::this_thread::yield(); }
					for (int32 Round = 0; Round < 20000; ++Round)
					{
						TSharedPtr<FTracked> Copy = Mine;
						TSharedRef<FTracked> Ref = Copy.ToSharedRef();
						// Mine keeps the object alive through the loop, so pinning must succeed in
						// each round, whatever the other threads release meanwhile.
						TSharedPtr<FTracked> Pinned = Weak.Pin();
						Copy.Reset();
						EXPECT_TRUE(Pinned.IsValid());
					}
					Mine.Reset();
				});
		}
		// Dropped before the gate opens, so the last strong reference is released by one of the
		// workers, racing with the others.
		Root.Reset();
		bGo = true;
		for (std::thread& Thread : Threads) { Thread.join(); }
		EXPECT_FALSE(Weak.IsValid());
	}
	// Zero would mean a leaked reference, and more than one a count that reached zero twice.
	EXPECT_EQ(Destroyed.load(), 1);
}
