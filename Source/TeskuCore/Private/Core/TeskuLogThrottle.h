// FTeskuLogThrottle: lets a repeating event log at most one line per interval, with the count of
// the events it stood for, so a flood from outside cannot flood the log too.
#pragma once

#include "CoreMinimal.h"
#include "HAL/PlatformTime.h"

class FTeskuLogThrottle
{
public:
	explicit FTeskuLogThrottle(double InIntervalSeconds = 1.0) : IntervalSeconds(InIntervalSeconds) {}

	/** Counts one event; true when a line is due now, with the events since the last line (this one
	 *  included) in OutCount. */
	bool Tick(int32& OutCount)
	{
		++Pending;
		const double Now = FPlatformTime::Seconds();
		if (bLogged && Now - LastLineAt < IntervalSeconds) { return false; }
		bLogged = true;
		LastLineAt = Now;
		OutCount = Pending;
		Pending = 0;
		return true;
	}

private:
	double IntervalSeconds;
	double LastLineAt = 0.0;
	int32 Pending = 0;
	bool bLogged = false;
};
