// FTeskuRateLimiter: a thread-safe token bucket that spaces out calls to the online service.
#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"

/** Token bucket with a cooldown that holds every caller; clock and sleep are injected so tests
 *  can drive it. The process-wide instance is Api(). */
class TESKUCORE_API FTeskuRateLimiter
{
public:
	static constexpr double DefaultPerMinute = 240.0;
	static constexpr int32 DefaultBurst = 20;

	/** Empty functions get the engine's FPlatformTime::Seconds and FPlatformProcess::SleepNoStats.
	 *  A negative burst keeps the preset burst of 20. The bucket starts full. */
	explicit FTeskuRateLimiter(double PerMinute = DefaultPerMinute, int32 Burst = DefaultBurst, TFunction<double()> InClock = TFunction<double()>(),
		TFunction<void(double)> InSleep = TFunction<void(double)>());
	~FTeskuRateLimiter();
	FTeskuRateLimiter(const FTeskuRateLimiter&) = delete;
	FTeskuRateLimiter& operator=(const FTeskuRateLimiter&) = delete;

	/** Never blocks: 0 when a token was taken, else the seconds until one can be had. */
	double TryAcquire();
	/** Blocks until a token is taken (true) or waiting longer would pass the limit (false).
	 *  A negative limit waits without limit; 0 only takes a token that is ready now. */
	bool Acquire(double MaxWaitSeconds);
	/** Rate in requests per minute (at least 0.001); a burst of 0 counts as 1, a negative one
	 *  changes nothing. Tokens and the refill time stay as they are. */
	void Configure(double PerMinute, int32 Burst);
	/** Holds every caller for at least Seconds from now; never shortens a longer cooldown. */
	void Cooldown(double Seconds);
	/** Seconds until TryAcquire would take a token, without taking one (0 when one is ready). */
	double TimeUntilAvailable() const;

	/** The shared instance, made on first use from TESKU_API_REQUESTS_PER_MINUTE. */
	static FTeskuRateLimiter& Api();
	/** The rate that text of TESKU_API_REQUESTS_PER_MINUTE stands for: a positive number in the
	 *  engine's numeric form, else the default. */
	static double PerMinuteFromText(const FString& Text);

	int32 Burst() const;
	/** Tokens per second. */
	double Rate() const;
	/** Tokens given since construction. */
	int64 Granted() const;
	/** The waits Acquire was told of before each of its sleeps, added up. */
	double WaitedSeconds() const;

private:
	/** Tokens the bucket would hold at Now after a refill. Lock held. */
	double TokensAt(double Now) const;
	/** Seconds until the bucket holds a whole token, from what it holds now. */
	double WaitFor(double Available) const;

	mutable FCriticalSection Lock;
	TFunction<double()> Clock;
	TFunction<void(double)> Sleep;
	double RatePerSecond = DefaultPerMinute / 60.0;
	int32 MaxTokens = DefaultBurst;
	double Tokens = DefaultBurst;
	double LastRefill = 0.0;
	double CooldownUntil = 0.0;
	int64 GrantedCount = 0;
	double WaitedTotal = 0.0;
};
