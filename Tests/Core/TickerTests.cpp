// The core ticker: delays, removal from inside and outside a tick, and re-entrant ticks.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include "Containers/Ticker.h"
#include "TeskuTestHelpers.h"

namespace
{
	/** A ticker of its own per test, and a log of which tickers fired. */
	struct FTickerTest : testing::Test
	{
		// Handlers capture test locals by reference, so this must not be ticked once the test body
		// has ended.
		FTSTicker Ticker;
		TArray<FString> Fired;

		// Adds a handler that logs its name and answers bKeep; false makes it fire a single time.
		// The name is copied into the lambda because the handler runs long after this call.
		FTSTicker::FDelegateHandle AddNamed(const TCHAR* Name, float Delay = 0.0f, bool bKeep = true)
		{
			const FString Label(Name);
			return Ticker.AddTicker(Name, Delay, [this, Label, bKeep](float) { Fired.Add(Label); return bKeep; });
		}
		FString FiredText() const { return FString::Join(Fired, TEXT(",")); }
	};
}

TEST_F(FTickerTest, FiresEveryTickInOrderUntilItReturnsFalse)
{
	AddNamed(TEXT("a"));
	const FTSTicker::FDelegateHandle Once = AddNamed(TEXT("once"), 0.0f, false);
	AddNamed(TEXT("b"));
	Ticker.Tick(0.01f);
	Ticker.Tick(0.01f);
	// The first tick gives "a,once,b" and the second "a,b": dropping the middle entry must not
	// disturb the order of the rest.
	EXPECT_EQ(Utf8(FiredText()), "a,once,b,a,b");
	EXPECT_FALSE(Once.IsValid()) << "a ticker that returned false is gone";
}

TEST_F(FTickerTest, HonoursDelaysInTickTime)
{
	float SeenDelta = -1.0f;
	Ticker.AddTicker(TEXT("every2s"), 2.0f, [&](float Delta) { Fired.Add(TEXT("x")); SeenDelta = Delta; return true; });
	Ticker.Tick(1.5f);
	EXPECT_EQ(Fired.Num(), 0);
	// 1.5 + 0.5 is exactly 2.0 in binary floating point, so this checks that a ticker fires when
	// its delay is just reached. The next period starts here: 1.9 is too short, and 1.9 + 0.2 =
	// 2.1 is enough.
	Ticker.Tick(0.5f);
	EXPECT_EQ(Fired.Num(), 1);
	EXPECT_FLOAT_EQ(SeenDelta, 0.5f) << "the tick's own delta is passed";
	Ticker.Tick(1.9f);
	EXPECT_EQ(Fired.Num(), 1);
	Ticker.Tick(0.2f);
	EXPECT_EQ(Fired.Num(), 2);
	// One long tick fires a delayed ticker once, not once per elapsed period.
	Ticker.Tick(100.0f);
	EXPECT_EQ(Fired.Num(), 3);
}

TEST_F(FTickerTest, RemovalDuringATick)
{
	// Both handles are declared before the handler and captured by reference, because they get
	// their values only after the handler has been made.
	FTSTicker::FDelegateHandle Later;
	FTSTicker::FDelegateHandle Self;
	Self = Ticker.AddTicker(TEXT("self"), 0.0f, [&](float)
		{
			Fired.Add(TEXT("self"));
			// A removal from inside the handler must return at once; waiting for the running
			// handler, as a removal from another thread does, would never end.
			FTSTicker::RemoveTicker(Self);
			FTSTicker::RemoveTicker(Later);
			return true; // removal wins over the answer
		});
	Later = AddNamed(TEXT("later"));
	AddNamed(TEXT("last"));
	// This pass logs "self,last" and the next one only "last".
	Ticker.Tick(0.01f);
	Ticker.Tick(0.01f);
	EXPECT_EQ(Utf8(FiredText()), "self,last,last") << "a removed ticker never fires again, even in the same pass";
	EXPECT_FALSE(Self.IsValid());
	EXPECT_FALSE(Later.IsValid());
}

TEST_F(FTickerTest, TickersAddedDuringATickFireFromTheNextTick)
{
	Ticker.AddTicker(TEXT("adder"), 0.0f, [&](float)
		{
			Fired.Add(TEXT("adder"));
			// Adds to the ticker while a pass is under way; the new entry must wait although its
			// delay is zero.
			AddNamed(TEXT("added"));
			return false;
		});
	Ticker.Tick(0.01f);
	EXPECT_EQ(Utf8(FiredText()), "adder");
	Ticker.Tick(0.01f);
	EXPECT_EQ(Utf8(FiredText()), "adder,added");
}

TEST_F(FTickerTest, AHandlerMayTickAgain)
{
	int32 Depth = 0;
	int32 OuterRuns = 0;
	AddNamed(TEXT("before"));
	Ticker.AddTicker(TEXT("waiter"), 0.0f, [&](float)
		{
			++OuterRuns;
			// Depth is 1 during the nested ticks, so entering this handler again from one of them
			// would fail here.
			EXPECT_EQ(Depth, 0) << "a running ticker is not entered again";
			++Depth;
			// As a command that waits on the game thread does: the other tickers keep running.
			for (int32 Pass = 0; Pass < 3; ++Pass) { Ticker.Tick(0.01f); }
			--Depth;
			return true;
		});
	AddNamed(TEXT("after"));
	Ticker.Tick(0.01f);
	EXPECT_EQ(OuterRuns, 1);
	// "before" fired in the outer pass and in each nested pass; "after" fired in the three nested
	// passes and not once more when the outer pass reached it.
	EXPECT_EQ(Utf8(FiredText()), "before,before,after,before,after,before,after");
}

TEST_F(FTickerTest, ATickerFiresAtMostOncePerTickEvenWhenANestedTickTakesNoTime)
{
	AddNamed(TEXT("before"));
	// A nested tick of zero seconds does not move the clock, so elapsed time cannot tell that
	// "after" has already fired. The outer pass logs "before", the nested one "before,after", and
	// the outer pass must then skip "after".
	Ticker.AddTicker(TEXT("waiter"), 0.0f, [&](float) { Ticker.Tick(0.0f); return false; });
	AddNamed(TEXT("after"));
	Ticker.Tick(0.01f);
	EXPECT_EQ(Utf8(FiredText()), "before,before,after");
}

TEST_F(FTickerTest, ResetAndRemoveFromAnotherThread)
{
	std::atomic<int32> Runs{0};
	const FTSTicker::FDelegateHandle Handle = Ticker.AddTicker(TEXT("counted"), 0.0f, [&](float) { ++Runs; return true; });
	Ticker.Tick(0.01f);
	// RemoveTicker is static and needs only the handle, so this thread never touches the ticker
	// object. Joining it before the next tick makes the expected single run certain.
	std::thread Remover([Handle]() { FTSTicker::RemoveTicker(Handle); });
	Remover.join();
	Ticker.Tick(0.01f);
	EXPECT_EQ(Runs.load(), 1);

	AddNamed(TEXT("x"));
	// Drops "x" before it ever fired, so the log stays empty.
	Ticker.Reset();
	Ticker.Tick(0.01f);
	EXPECT_EQ(Fired.Num(), 0);
	FTSTicker::RemoveTicker(FTSTicker::FDelegateHandle()); // an empty handle is ignored
}

TEST_F(FTickerTest, RemovalFromAnotherThreadWaitsForARunningTicker)
{
	std::atomic<bool> bInside{false};
	std::atomic<bool> bRelease{false};
	std::atomic<bool> bStillRunningWhenRemoved{false};
	std::atomic<bool> bRunning{false};
	const FTSTicker::FDelegateHandle Handle = Ticker.AddTicker(TEXT("slow"), 0.0f, [&](float)
		{
			// Set before bInside, so once the remover sees bInside, bRunning is already true and
			// can only be cleared by the handler finishing.
			bRunning = true;
			bInside = true;
			while (!bRelease) { std::this_thread::yield(); }
			bRunning = false;
			return true;
		});
	std::thread Remover([&]()
		{
			while (!bInside) { std::this_thread::yield(); }
			// The release must come before the removal: RemoveTicker waits for the handler, and
			// the handler waits for this flag.
			bRelease = true;
			FTSTicker::RemoveTicker(Handle);
			bStillRunningWhenRemoved = bRunning.load();
		});
	// Blocks in the handler until the remover releases it, so that thread has to be started first.
	Ticker.Tick(0.01f);
	Remover.join();
	EXPECT_FALSE(bStillRunningWhenRemoved.load()) << "RemoveTicker returned while the ticker was still running";
}

TEST_F(FTickerTest, DelegateBoundToAGoneObjectIsDropped)
{
	struct FOwner
	{
		int32 Runs = 0;
		bool Tick(float) { ++Runs; return true; }
	};
	TSharedPtr<FOwner> Owner = MakeShared<FOwner>();
	// CreateSP keeps only a weak reference, so the ticker does not keep the owner alive and the
	// reset below destroys it.
	const FTSTicker::FDelegateHandle Handle = Ticker.AddTicker(FTickerDelegate::CreateSP(Owner.ToSharedRef(), &FOwner::Tick));
	Ticker.Tick(0.01f);
	EXPECT_EQ(Owner->Runs, 1);
	Owner.Reset();
	// Finds the owner gone, skips the call and removes the entry, which the handle then reports.
	Ticker.Tick(0.01f);
	EXPECT_FALSE(Handle.IsValid());
}
