#include "Http/TeskuRateLimiter.h"

#include "HAL/PlatformMisc.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Misc/ScopeLock.h"

namespace
{
	// A token counts as whole a hair below 1, so rounding in the refill cannot hold one back.
	constexpr double WholeToken = 0.999999999;
	constexpr double ShortestWait = 0.001;
	constexpr double LongestSleepStep = 1.0;
}

FTeskuRateLimiter::FTeskuRateLimiter(double PerMinute, int32 InBurst, TFunction<double()> InClock, TFunction<void(double)> InSleep)
	: Clock(MoveTemp(InClock))
	, Sleep(MoveTemp(InSleep))
{
	if (!Clock) { Clock = []() { return FPlatformTime::Seconds(); }; }
	if (!Sleep) { Sleep = [](double Seconds) { FPlatformProcess::SleepNoStats((float)Seconds); }; }
	Configure(PerMinute, InBurst);
	FScopeLock Guard(&Lock);
	Tokens = MaxTokens;
	LastRefill = Clock();
}

FTeskuRateLimiter::~FTeskuRateLimiter() = default;

double FTeskuRateLimiter::TokensAt(double Now) const
{
	return FMath::Min(Tokens + (Now - LastRefill) * RatePerSecond, (double)MaxTokens);
}

double FTeskuRateLimiter::WaitFor(double Available) const
{
	return Available >= WholeToken ? 0.0 : FMath::Max((1.0 - Available) / RatePerSecond, ShortestWait);
}

double FTeskuRateLimiter::TryAcquire()
{
	FScopeLock Guard(&Lock);
	const double Now = Clock();
	// The refill time stays during a cooldown, so its time counts for the refill once it ends.
	if (Now < CooldownUntil) { return CooldownUntil - Now; }
	Tokens = TokensAt(Now);
	LastRefill = Now;
	const double Wait = WaitFor(Tokens);
	if (Wait > 0.0) { return Wait; }
	Tokens = FMath::Max(Tokens - 1.0, 0.0);
	++GrantedCount;
	return 0.0;
}

double FTeskuRateLimiter::TimeUntilAvailable() const
{
	FScopeLock Guard(&Lock);
	const double Now = Clock();
	if (Now < CooldownUntil) { return CooldownUntil - Now; }
	return WaitFor(TokensAt(Now));
}

bool FTeskuRateLimiter::Acquire(double MaxWaitSeconds)
{
	double Deadline = -1.0;
	if (MaxWaitSeconds >= 0.0)
	{
		FScopeLock Guard(&Lock);
		Deadline = Clock() + MaxWaitSeconds;
	}
	double Wait = TryAcquire();
	while (Wait > 0.0)
	{
		double Now;
		{
			FScopeLock Guard(&Lock);
			Now = Clock();
		}
		// A wait that ends exactly at the deadline is still taken.
		if (Deadline >= 0.0 && Now + Wait > Deadline) { return false; }
		{
			FScopeLock Guard(&Lock);
			WaitedTotal += Wait;
		}
		// Slept in steps, so a cooldown set meanwhile by another thread is seen.
		Sleep(FMath::Clamp(Wait, ShortestWait, LongestSleepStep));
		Wait = TryAcquire();
	}
	return true;
}

void FTeskuRateLimiter::Configure(double PerMinute, int32 InBurst)
{
	FScopeLock Guard(&Lock);
	RatePerSecond = FMath::Max(PerMinute, 0.001) / 60.0;
	if (InBurst >= 0) { MaxTokens = FMath::Max(InBurst, 1); }
}

void FTeskuRateLimiter::Cooldown(double Seconds)
{
	FScopeLock Guard(&Lock);
	CooldownUntil = FMath::Max(CooldownUntil, Clock() + FMath::Max(Seconds, 0.0));
	Tokens = 0.0;
}

double FTeskuRateLimiter::PerMinuteFromText(const FString& Text)
{
	if (Text.IsEmpty() || !FCString::IsNumeric(*Text)) { return DefaultPerMinute; }
	const double Value = FCString::Atod(*Text);
	return Value > 0.0 ? Value : DefaultPerMinute;
}

FTeskuRateLimiter& FTeskuRateLimiter::Api()
{
	// Never destroyed: job threads may still ask for tokens while the process ends.
	static FTeskuRateLimiter* const Shared = new FTeskuRateLimiter(
		PerMinuteFromText(FPlatformMisc::GetEnvironmentVariable(TEXT("TESKU_API_REQUESTS_PER_MINUTE"))), DefaultBurst);
	return *Shared;
}

int32 FTeskuRateLimiter::Burst() const
{
	FScopeLock Guard(&Lock);
	return MaxTokens;
}

double FTeskuRateLimiter::Rate() const
{
	FScopeLock Guard(&Lock);
	return RatePerSecond;
}

int64 FTeskuRateLimiter::Granted() const
{
	FScopeLock Guard(&Lock);
	return GrantedCount;
}

double FTeskuRateLimiter::WaitedSeconds() const
{
	FScopeLock Guard(&Lock);
	return WaitedTotal;
}
