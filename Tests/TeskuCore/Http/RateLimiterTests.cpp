// FTeskuRateLimiter on a fake clock: burst, refill, cooldown, Acquire's limits and the rate the
// environment sets.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include "Http/TeskuRateLimiter.h"
#include "TeskuTestHelpers.h"

namespace
{
	/** A clock that moves only when told to; its sleep moves it by what was asked. */
	struct FFakeClock
	{
		// Held by shared pointer so that the functions handed to a limiter share this time and
		// keep it alive. It also lets the const methods move the clock, since only the pointer is
		// const.
		std::shared_ptr<std::atomic<double>> Now = std::make_shared<std::atomic<double>>(1000.0);
		// Has no lock, so only one thread at a time may sleep on a clock.
		std::shared_ptr<std::vector<double>> Sleeps = std::make_shared<std::vector<double>>();

		TFunction<double()> Clock() const
		{
			auto Time = Now;
			return [Time]() { return Time->load(); };
		}
		TFunction<void(double)> Sleep() const
		{
			auto Time = Now;
			auto Log = Sleeps;
			return [Time, Log](double Seconds)
			{
				Log->push_back(Seconds);
				Time->store(Time->load() + Seconds);
			};
		}
		void Advance(double Seconds) const { Now->store(Now->load() + Seconds); }
	};
}

TEST(FTeskuRateLimiter, GivesTheBurstThenRefillsAtTheRateUpToTheBurst)
{
	struct FStep
	{
		double Advance;
		bool bGranted;
		double Wait; // checked when not granted; negative: only that it is positive
	};
	struct FCase
	{
		const char* Name;
		double PerMinute;
		int32 Burst;
		std::vector<FStep> Steps;
	};
	// At 120 per minute a token takes 0.5 s. In the third row 100 s would bring 200 tokens, but
	// the bucket holds 2, so two are granted and the next must wait 0.5 s. The floor of 0.001 per
	// minute makes one token take 60000 s.
	const FCase Cases[] = {
		{"60 per minute, burst 5", 60.0, 5, {{0, true, 0}, {0, true, 0}, {0, true, 0}, {0, true, 0}, {0, true, 0}, {0, false, 1.0}}},
		{"120 per minute, burst 2, half a second refills one", 120.0, 2, {{0, true, 0}, {0, true, 0}, {0, false, 0.5}, {0.5, true, 0}, {0, false, 0.5}}},
		{"refill is capped at the burst", 120.0, 2, {{0, true, 0}, {0, true, 0}, {100, true, 0}, {0, true, 0}, {0, false, 0.5}}},
		{"burst 0 counts as 1", 60.0, 0, {{0, true, 0}, {0, false, 1.0}}},
		{"a rate below the floor counts as 0.001 per minute", 0.0, 1, {{0, true, 0}, {0, false, 60.0 / 0.001}}},
		{"a negative burst keeps 20", 240.0, -3, {{0, true, 0}}},
	};
	for (const FCase& Case : Cases)
	{
		const FFakeClock Time;
		FTeskuRateLimiter Limiter(Case.PerMinute, Case.Burst, Time.Clock(), Time.Sleep());
		int64 Granted = 0;
		for (size_t Index = 0; Index < Case.Steps.size(); ++Index)
		{
			const FStep& Step = Case.Steps[Index];
			Time.Advance(Step.Advance);
			// Returns 0 when a token was taken, otherwise the seconds until one is due. It does
			// not sleep, so the clock moves only through Advance.
			const double Wait = Limiter.TryAcquire();
			if (Step.bGranted)
			{
				EXPECT_NEAR(Wait, 0.0, 0.0001) << Case.Name << ", step " << Index;
				++Granted;
			}
			else
			{
				EXPECT_GT(Wait, 0.0) << Case.Name << ", step " << Index;
				// The tolerance is 1 percent of the wait, because the waits range from 0.5 s to
				// 60000 s.
				EXPECT_NEAR(Wait, Step.Wait, Step.Wait * 0.01) << Case.Name << ", step " << Index;
			}
		}
		EXPECT_EQ(Limiter.Granted(), Granted) << Case.Name;
	}
	const FFakeClock Time;
	// A negative burst falls back to 20, while 0 is raised to 1.
	EXPECT_EQ(FTeskuRateLimiter(240.0, -3, Time.Clock(), Time.Sleep()).Burst(), 20);
	EXPECT_EQ(FTeskuRateLimiter(60.0, 0, Time.Clock(), Time.Sleep()).Burst(), 1);
	// Rate is per second: 90 / 60 = 1.5.
	EXPECT_DOUBLE_EQ(FTeskuRateLimiter(90.0, 3, Time.Clock(), Time.Sleep()).Rate(), 1.5);
}

// The bucket starts full with 10 tokens, so the waits seen here come from the cooldown alone.
TEST(FTeskuRateLimiter, CooldownHoldsEveryoneAndCountsForTheRefill)
{
	const FFakeClock Time;
	FTeskuRateLimiter Limiter(600.0, 10, Time.Clock(), Time.Sleep());
	Limiter.Cooldown(30.0);
	EXPECT_NEAR(Limiter.TryAcquire(), 30.0, 0.001);
	// The same answer again: a refused call does not queue up or push the end further away.
	EXPECT_NEAR(Limiter.TryAcquire(), 30.0, 0.001);
	EXPECT_NEAR(Limiter.TimeUntilAvailable(), 30.0, 0.001);
	Time.Advance(30.0);
	// The bucket refilled over the cooldown: tokens are there at once.
	EXPECT_NEAR(Limiter.TimeUntilAvailable(), 0.0, 0.0001);
	EXPECT_NEAR(Limiter.TryAcquire(), 0.0, 0.0001);
	EXPECT_NEAR(Limiter.TryAcquire(), 0.0, 0.0001);

	Limiter.Cooldown(5.0);
	Limiter.Cooldown(2.0);
	EXPECT_GT(Limiter.TryAcquire(), 4.0) << "a shorter cooldown never shortens a longer one";
	// A negative cooldown must not end the one that is running.
	Limiter.Cooldown(-10.0);
	EXPECT_GT(Limiter.TryAcquire(), 4.0);

	const int64 Before = Limiter.Granted();
	EXPECT_GT(Limiter.TimeUntilAvailable(), 0.0);
	EXPECT_EQ(Limiter.Granted(), Before) << "looking takes nothing";
}

TEST(FTeskuRateLimiter, AcquireWaitsWithinItsLimit)
{
	{
		const FFakeClock Time;
		// One token every 0.5 s and room for just one, so each Acquire after the first has to wait
		// 0.5 s.
		FTeskuRateLimiter Limiter(120.0, 1, Time.Clock(), Time.Sleep());
		ASSERT_TRUE(Limiter.Acquire(0.0)) << "a ready token is taken at once";
		EXPECT_FALSE(Limiter.Acquire(0.0)) << "0 never waits";
		EXPECT_FALSE(Limiter.Acquire(0.01)) << "the wait is 0.5 s, past the limit";
		// The two refusals were decided before any sleep, so a caller with too small a limit gets
		// its answer at once.
		EXPECT_TRUE(Time.Sleeps->empty());
		EXPECT_TRUE(Limiter.Acquire(0.5)) << "a wait that ends at the limit is taken";
		EXPECT_FALSE(Time.Sleeps->empty());
		// A negative limit means wait as long as it takes.
		EXPECT_TRUE(Limiter.Acquire(-1.0));
		EXPECT_EQ(Limiter.Granted(), 3);
		// Two of the three grants waited 0.5 s each.
		EXPECT_NEAR(Limiter.WaitedSeconds(), 1.0, 0.01);
	}
	{
		// A long wait is slept in steps of at most a second.
		const FFakeClock Time;
		FTeskuRateLimiter Limiter(240.0, 5, Time.Clock(), Time.Sleep());
		Limiter.Cooldown(3.5);
		EXPECT_TRUE(Limiter.Acquire(-1.0));
		// 3.5 s are slept as 1, 1, 1 and 0.5. The bucket is still full, so nothing is left to wait
		// for after the cooldown.
		ASSERT_EQ(Time.Sleeps->size(), 4u);
		for (const double Step : *Time.Sleeps) { EXPECT_LE(Step, 1.0); }
		EXPECT_NEAR(Limiter.WaitedSeconds(), 3.5 + 2.5 + 1.5 + 0.5, 0.001) << "the whole reported wait is added up, not the step";
	}
}

TEST(FTeskuRateLimiter, ACooldownSetWhileWaitingLengthensTheWait)
{
	const FFakeClock Time;
	// Declared before it is made, because the sleep function needs the limiter and the limiter's
	// constructor needs the sleep function.
	std::shared_ptr<FTeskuRateLimiter> Limiter;
	int Steps = 0;
	auto Sleep = [&Time, &Limiter, &Steps](double Seconds)
	{
		// Another caller meets a 429 during the first step.
		if (++Steps == 1) { Limiter->Cooldown(10.0); }
		Time.Advance(Seconds);
	};
	Limiter = std::make_shared<FTeskuRateLimiter>(60.0, 1, Time.Clock(), Sleep);
	ASSERT_TRUE(Limiter->Acquire(0.0));
	const double Start = Time.Now->load();
	EXPECT_TRUE(Limiter->Acquire(-1.0));
	// The wait was 1 s when it began. Acquire has to ask again after each step to notice the new
	// cooldown, instead of trusting its first answer.
	EXPECT_GE(Time.Now->load() - Start, 10.0);
	EXPECT_GT(Steps, 2);
}

// The clock stands still, so nothing refills: of 800 tries exactly 7 may succeed, however the
// threads interleave.
TEST(FTeskuRateLimiter, ManyThreadsNeverGetMoreThanTheBurst)
{
	const FFakeClock Time;
	FTeskuRateLimiter Limiter(60.0, 7, Time.Clock(), Time.Sleep());
	std::atomic<int> Taken{0};
	std::vector<std::thread> Threads;
	for (int Index = 0; Index < 8; ++Index)
	{
		Threads.emplace_back([&Limiter, &Taken]()
			{
				for (int Try = 0; Try < 100; ++Try)
				{
					// The comparison is exact because a grant returns precisely 0, never a tiny
					// wait.
					if (Limiter.TryAcquire() == 0.0) { Taken.fetch_add(1); }
				}
			});
	}
	for (std::thread& Thread : Threads) { Thread.join(); }
	EXPECT_EQ(Taken.load(), 7);
	EXPECT_EQ(Limiter.Granted(), 7);
}

TEST(FTeskuRateLimiter, ReadsItsRateFromTheEnvironmentText)
{
	struct FCase
	{
		const TCHAR* Text;
		double PerMinute;
	};
	// Only a plain positive decimal number counts. Zero, a sign of minus, an exponent, spaces
	// around it or a second dot all give the default of 240. A leading plus and a trailing dot are
	// accepted.
	const FCase Cases[] = {
		{TEXT(""), 240.0},
		{TEXT("abc"), 240.0},
		{TEXT("-5"), 240.0},
		{TEXT("0"), 240.0},
		{TEXT("1e3"), 240.0},
		{TEXT(" 60 "), 240.0},
		{TEXT("1.2.3"), 240.0},
		{TEXT("60."), 60.0},
		{TEXT("+30"), 30.0},
		{TEXT("0.5"), 0.5},
		{TEXT("100000"), 100000.0},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_DOUBLE_EQ(FTeskuRateLimiter::PerMinuteFromText(Case.Text), Case.PerMinute) << Utf8(Case.Text);
	}

	// 0.5 per minute: the first 20 at once, then one every 120 s.
	const FFakeClock Time;
	FTeskuRateLimiter Slow(FTeskuRateLimiter::PerMinuteFromText(TEXT("0.5")), FTeskuRateLimiter::DefaultBurst, Time.Clock(), Time.Sleep());
	// 20 is the default burst; the exact 0 shows that each of them came without a wait.
	for (int Index = 0; Index < 20; ++Index) { ASSERT_EQ(Slow.TryAcquire(), 0.0); }
	EXPECT_NEAR(Slow.TryAcquire(), 120.0, 0.01);

	// The tests run without the variable, so the shared instance has the defaults.
	EXPECT_DOUBLE_EQ(FTeskuRateLimiter::Api().Rate(), FTeskuRateLimiter::DefaultPerMinute / 60.0);
	EXPECT_EQ(FTeskuRateLimiter::Api().Burst(), FTeskuRateLimiter::DefaultBurst);
	// Both calls must give the same object, or callers would draw from separate buckets.
	EXPECT_EQ(&FTeskuRateLimiter::Api(), &FTeskuRateLimiter::Api());
}
