// The timer manager: delays, loops, next-tick calls, pausing and clearing, driven by Tick.
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "TimerManager.h"

namespace
{
	// Drives a real FTimerManager with hand-picked Tick lengths, so timing is exact and no wall
	// clock is involved. A timer is set through a handle and bound either to a member function of
	// this counter or to a lambda that captures the test's locals. Tick then moves the manager's
	// time forward, and the tests compare call counts, call order and what the handle still
	// reports. Each test builds its own manager, so no timer carries over from one to the next.
	struct FTimerCounter
	{
		int32 Calls = 0;
		void Fire() { ++Calls; }
	};
}

TEST(FTimerManagerTest, FiresOnceLoopsAndWaitsForTheFirstDelay)
{
	struct FCase
	{
		const char* Name;
		float Rate;
		bool bLoop;
		// A negative value means no separate first delay, so the first call waits one Rate; zero
		// or more replaces only that first wait.
		float FirstDelay;
		// Lengths of successive Tick calls, in seconds. For the longer first delay, 4 + 1 reaches
		// 5 for the first call and 1 more reaches the rate for the second, so two calls.
		TArray<float> Ticks;
		int32 ExpectedCalls;
		bool bStillSet;
	};
	const FCase Cases[] = {
		{"once, not yet due", 1.0f, false, -1.0f, {0.5f}, 0, true},
		{"once, due", 1.0f, false, -1.0f, {0.5f, 0.5f}, 1, false},
		{"once, well past", 1.0f, false, -1.0f, {5.0f}, 1, false},
		{"loop, three intervals in one tick", 1.0f, true, -1.0f, {3.2f}, 3, true},
		{"loop, one per tick", 1.0f, true, -1.0f, {1.0f, 1.0f, 1.0f}, 3, true},
		{"first delay shorter", 10.0f, false, 0.1f, {0.2f}, 1, false},
		{"first delay longer, then the rate", 1.0f, true, 5.0f, {4.0f, 1.0f, 1.0f}, 2, true},
		{"first delay zero fires on the next tick", 1.0f, false, 0.0f, {0.0f}, 1, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FTimerManager Timers;
		FTimerCounter Counter;
		FTimerHandle Handle;
		Timers.SetTimer(Handle, &Counter, &FTimerCounter::Fire, Case.Rate, Case.bLoop, Case.FirstDelay);
		EXPECT_TRUE(Handle.IsValid());
		for (const float Delta : Case.Ticks) { Timers.Tick(Delta); }
		EXPECT_EQ(Counter.Calls, Case.ExpectedCalls);
		// A one-shot timer is forgotten once it has fired, while a loop stays set however often it
		// has run.
		EXPECT_EQ(Timers.TimerExists(Handle), Case.bStillSet);
	}
}

TEST(FTimerManagerTest, NextTickCallsWaitForTheNextTickEvenWhenSetDuringOne)
{
	FTimerManager Timers;
	TArray<FString> Order;
	Timers.SetTimerForNextTick([&]()
	{
		Order.Add(TEXT("first"));
		// Set while the first callback runs inside Tick, so it must wait for the following tick,
		// or a callback that sets itself again would never let Tick return.
		Timers.SetTimerForNextTick([&]() { Order.Add(TEXT("second")); });
	});
	EXPECT_TRUE(Order.IsEmpty()) << "nothing runs before a tick";
	Timers.Tick(0.0f);
	EXPECT_EQ(Order, TArray<FString>({TEXT("first")}));
	Timers.Tick(0.0f);
	EXPECT_EQ(Order, TArray<FString>({TEXT("first"), TEXT("second")}));
	EXPECT_EQ(Timers.GetNumTimers(), 0);
}

TEST(FTimerManagerTest, DueTimersRunEarliestFirst)
{
	FTimerManager Timers;
	TArray<int32> Order;
	FTimerHandle Late, Early, Middle;
	// Set in the order late, early, middle, and all due within the one tick, so only sorting by
	// due time gives 1, 2, 3.
	Timers.SetTimer(Late, [&]() { Order.Add(3); }, 0.3f);
	Timers.SetTimer(Early, [&]() { Order.Add(1); }, 0.1f);
	Timers.SetTimer(Middle, [&]() { Order.Add(2); }, 0.2f);
	Timers.Tick(1.0f);
	EXPECT_EQ(Order, TArray<int32>({1, 2, 3}));
}

TEST(FTimerManagerTest, ClearingPausingAndRestarting)
{
	FTimerManager Timers;
	FTimerCounter Counter;
	FTimerHandle Handle;
	Timers.SetTimer(Handle, &Counter, &FTimerCounter::Fire, 1.0f, true);
	Timers.Tick(0.25f);
	EXPECT_FLOAT_EQ(Timers.GetTimerRemaining(Handle), 0.75f);
	EXPECT_FLOAT_EQ(Timers.GetTimerElapsed(Handle), 0.25f);
	EXPECT_FLOAT_EQ(Timers.GetTimerRate(Handle), 1.0f);

	Timers.PauseTimer(Handle);
	EXPECT_TRUE(Timers.IsTimerPaused(Handle));
	EXPECT_FALSE(Timers.IsTimerActive(Handle));
	Timers.Tick(10.0f);
	EXPECT_EQ(Counter.Calls, 0) << "a paused timer does not run";
	EXPECT_FLOAT_EQ(Timers.GetTimerRemaining(Handle), 0.75f);
	Timers.UnPauseTimer(Handle);
	// 0.25 s before the pause plus 0.75 s after it make the full 1 s; the 10 s spent paused count
	// for nothing.
	Timers.Tick(0.75f);
	EXPECT_EQ(Counter.Calls, 1);

	// Setting the same handle again restarts it: one timer, not two.
	Timers.SetTimer(Handle, &Counter, &FTimerCounter::Fire, 2.0f, true);
	EXPECT_EQ(Timers.GetNumTimers(), 1);
	// One second is short of the new 2 s rate; had the old 1 s loop survived, it would have fired
	// here and made the count 2.
	Timers.Tick(1.0f);
	EXPECT_EQ(Counter.Calls, 1);

	// A rate of zero clears.
	const FTimerHandle Before = Handle;
	Timers.SetTimer(Handle, &Counter, &FTimerCounter::Fire, 0.0f, true);
	EXPECT_FALSE(Handle.IsValid());
	EXPECT_FALSE(Timers.TimerExists(Before));
	EXPECT_EQ(Timers.GetTimerRate(Before), -1.0f);

	FTimerHandle Other;
	Timers.SetTimer(Other, &Counter, &FTimerCounter::Fire, 1.0f);
	Timers.ClearTimer(Other);
	EXPECT_FALSE(Other.IsValid());
	Timers.Tick(5.0f);
	EXPECT_EQ(Counter.Calls, 1);
}

TEST(FTimerManagerTest, ALoopingTimerMayClearItselfAndObjectsLoseTheirTimers)
{
	FTimerManager Timers;
	FTimerHandle Handle;
	int32 Calls = 0;
	Timers.SetTimer(Handle, [&]()
	{
		// The lambda holds Handle by reference and so sees the value SetTimer wrote. Ten intervals
		// are due in the 10 s tick, but the second call ends them.
		if (++Calls == 2) { Timers.ClearTimer(Handle); }
	}, 1.0f, true);
	Timers.Tick(10.0f);
	EXPECT_EQ(Calls, 2) << "clearing inside the callback stops the catch-up calls";
	EXPECT_FALSE(Timers.TimerExists(Handle));

	FTimerCounter A, B;
	FTimerHandle HandleA, HandleB;
	Timers.SetTimer(HandleA, &A, &FTimerCounter::Fire, 1.0f, true);
	Timers.SetTimer(HandleB, &B, &FTimerCounter::Fire, 1.0f, true);
	Timers.ClearAllTimersForObject(&A);
	Timers.Tick(1.0f);
	EXPECT_EQ(A.Calls, 0);
	EXPECT_EQ(B.Calls, 1);
}
