// FTSTicker: functions called on every tick, or every given number of seconds, until they return
// false or are removed. Tickers may be added and removed from any thread, and during a tick (also
// the one running). Tick is re-entrant: a ticker may tick again, and that nested tick runs the
// other tickers that are due; one ticker is never entered twice and fires at most once per Tick.
#pragma once

#include <memory>
#include "HAL/Platform.h"
#include "Delegates/Delegate.h"
#include "Templates/Function.h"
#include "Templates/SharedPointer.h"

/** A ticker's function: takes the tick's delta seconds; false removes it. */
DECLARE_DELEGATE_RetVal_OneParam(bool, FTickerDelegate, float);

class CORE_API FTSTicker
{
public:
	struct FElement;
	/** Names an added ticker; it expires once the ticker is removed or has returned false. */
	using FDelegateHandle = TWeakPtr<FElement>;

	FTSTicker();
	~FTSTicker();
	FTSTicker(const FTSTicker&) = delete;
	FTSTicker& operator=(const FTSTicker&) = delete;

	/** The engine loop's ticker, ticked on the game thread. */
	static FTSTicker& GetCoreTicker();

	/** Calls the delegate once Delay seconds of ticks have passed, then again every Delay
	 *  seconds (Delay 0: every tick), until it returns false. */
	FDelegateHandle AddTicker(const FTickerDelegate& InDelegate, float InDelay = 0.0f);
	FDelegateHandle AddTicker(const TCHAR* InName, float InDelay, TFunction<bool(float)> Function);

	/** Removes a ticker from whichever ticker holds it; from any thread. When the ticker is running
	 *  on another thread this waits until it is done. It never fires again. */
	static void RemoveTicker(FDelegateHandle Handle);

	/** Advances this ticker's clock and calls the tickers that are due. */
	void Tick(float DeltaTime);

	/** Removes every ticker. */
	void Reset();

private:
	struct FState;
	/** Takes a removed ticker out of its owner's list. */
	static void Unlink(const std::shared_ptr<FElement>& Element);

	std::shared_ptr<FState> State;
};
