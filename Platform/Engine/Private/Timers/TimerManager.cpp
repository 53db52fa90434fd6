/*
 * Keeps timers in one array and fires the due ones from Tick, earliest expiry first. The setters
 * fill an entry, AddTimer stamps it with a new handle and the current tick number, and later calls
 * find it by scanning for that handle. Expiry times are measured on InternalTime, which grows by
 * the deltas given to Tick, so they do not follow a wall clock. Callbacks may add or clear timers
 * while Tick runs, because Tick copies what it needs before calling them.
 */
#include "TimerManager.h"

// Static, so managers share one sequence and a handle from one does not match a timer in another.
// The first handle given out is 1.
uint64 FTimerManager::LastHandle = 0;

FTimerHandle FTimerManager::AddTimer(FTimerData&& Data)
{
	Data.Handle.Handle = ++LastHandle;
	Data.SetInTick = TickNumber;
	// Copied out first, because Data must not be read after the move.
	const FTimerHandle Handle = Data.Handle;
	Timers.Add(MoveTemp(Data));
	return Handle;
}

// The pointer aims into the array, so adding or removing a timer can invalidate it.
FTimerManager::FTimerData* FTimerManager::Find(FTimerHandle InHandle)
{
	if (!InHandle.IsValid()) { return nullptr; }
	for (FTimerData& Timer : Timers)
	{
		if (Timer.Handle == InHandle) { return &Timer; }
	}
	return nullptr;
}

const FTimerManager::FTimerData* FTimerManager::Find(FTimerHandle InHandle) const
{
	return const_cast<FTimerManager*>(this)->Find(InHandle);
}

void FTimerManager::SetTimer(FTimerHandle& InOutHandle, const FTimerDelegate& InDelegate, float InRate, bool bInLoop, float InFirstDelay)
{
	FTimerManagerTimerParameters Params;
	Params.bLoop = bInLoop;
	Params.FirstDelay = InFirstDelay;
	SetTimer(InOutHandle, InDelegate, InRate, Params);
}

void FTimerManager::SetTimer(FTimerHandle& InOutHandle, const FTimerDelegate& InDelegate, float InRate, const FTimerManagerTimerParameters& Params)
{
	// Clearing comes before the rate check, so a rate of zero or less simply stops the existing
	// timer and leaves the handle invalid.
	ClearTimer(InOutHandle);
	if (InRate <= 0.0f) { return; }
	FTimerData Data;
	Data.Delegate = InDelegate;
	Data.Rate = InRate;
	Data.bLoop = Params.bLoop;
	Data.bMaxOncePerFrame = Params.bMaxOncePerFrame;
	// A negative first delay means one full rate, while zero is kept as given. At time 10 with
	// rate 2, a delay of -1 expires at 12 and a delay of 0 at 10.
	Data.ExpireTime = InternalTime + (Params.FirstDelay >= 0.0f ? Params.FirstDelay : InRate);
	InOutHandle = AddTimer(MoveTemp(Data));
}

void FTimerManager::SetTimer(FTimerHandle& InOutHandle, TFunction<void()>&& Callback, float InRate, bool bInLoop, float InFirstDelay)
{
	ClearTimer(InOutHandle);
	if (InRate <= 0.0f || !Callback) { return; }
	FTimerData Data;
	Data.Function = MoveTemp(Callback);
	Data.Rate = InRate;
	Data.bLoop = bInLoop;
	Data.ExpireTime = InternalTime + (InFirstDelay >= 0.0f ? InFirstDelay : InRate);
	InOutHandle = AddTimer(MoveTemp(Data));
}

FTimerHandle FTimerManager::SetTimerForNextTick(const FTimerDelegate& InDelegate)
{
	FTimerData Data;
	Data.Delegate = InDelegate;
	// Makes Tick skip the expiry test; the tick stamp from AddTimer still holds the timer back if
	// it is set during a tick.
	Data.bNextTick = true;
	Data.ExpireTime = InternalTime;
	return AddTimer(MoveTemp(Data));
}

FTimerHandle FTimerManager::SetTimerForNextTick(TFunction<void()>&& Callback)
{
	FTimerData Data;
	Data.Function = MoveTemp(Callback);
	Data.bNextTick = true;
	Data.ExpireTime = InternalTime;
	return AddTimer(MoveTemp(Data));
}

void FTimerManager::ClearTimer(FTimerHandle& InHandle)
{
	if (InHandle.IsValid())
	{
		Timers.RemoveAll([&InHandle](const FTimerData& Timer) { return Timer.Handle == InHandle; });
	}
	InHandle.Invalidate();
}

void FTimerManager::ClearAllTimersForObject(const void* Object)
{
	if (!Object) { return; }
	// Matches through the delegate alone, so timers set with a TFunction are not removed here.
	Timers.RemoveAll([Object](const FTimerData& Timer) { return Timer.Delegate.IsBoundToObject(Object); });
}

void FTimerManager::PauseTimer(FTimerHandle InHandle)
{
	FTimerData* Timer = Find(InHandle);
	if (!Timer || Timer->bPaused) { return; }
	Timer->bPaused = true;
	// Stores time left rather than a date. Paused at 10 with expiry 12, it keeps 2; unpaused at
	// 50, it expires at 52.
	Timer->PausedRemaining = FMath::Max(Timer->ExpireTime - InternalTime, 0.0);
}

void FTimerManager::UnPauseTimer(FTimerHandle InHandle)
{
	FTimerData* Timer = Find(InHandle);
	if (!Timer || !Timer->bPaused) { return; }
	Timer->bPaused = false;
	Timer->ExpireTime = InternalTime + Timer->PausedRemaining;
}

bool FTimerManager::TimerExists(FTimerHandle InHandle) const { return Find(InHandle) != nullptr; }

bool FTimerManager::IsTimerActive(FTimerHandle InHandle) const
{
	const FTimerData* Timer = Find(InHandle);
	return Timer && !Timer->bPaused;
}

bool FTimerManager::IsTimerPaused(FTimerHandle InHandle) const
{
	const FTimerData* Timer = Find(InHandle);
	return Timer && Timer->bPaused;
}

bool FTimerManager::IsTimerPending(FTimerHandle InHandle) const
{
	const FTimerData* Timer = Find(InHandle);
	// True only during Tick, for a timer that a callback just added or a looping one already
	// handled in this tick.
	return Timer && Timer->SetInTick == TickNumber && bTicking;
}

float FTimerManager::GetTimerRate(FTimerHandle InHandle) const
{
	const FTimerData* Timer = Find(InHandle);
	return Timer ? Timer->Rate : -1.0f;
}

float FTimerManager::GetTimerRemaining(FTimerHandle InHandle) const
{
	const FTimerData* Timer = Find(InHandle);
	if (!Timer) { return -1.0f; }
	return (float)(Timer->bPaused ? Timer->PausedRemaining : FMath::Max(Timer->ExpireTime - InternalTime, 0.0));
}

float FTimerManager::GetTimerElapsed(FTimerHandle InHandle) const
{
	const FTimerData* Timer = Find(InHandle);
	if (!Timer) { return -1.0f; }
	// A first delay longer than the rate would give a negative result, hence the clamp: rate 2
	// with 4 remaining gives 0.
	return FMath::Max(Timer->Rate - GetTimerRemaining(InHandle), 0.0f);
}

void FTimerManager::Tick(float DeltaTime)
{
	// A callback that calls Tick again returns here, before time or the tick number moves.
	if (bTicking) { return; }
	bTicking = true;
	++TickNumber;
	InternalTime += FMath::Max(DeltaTime, 0.0f);
	// Timers added by a callback in this tick carry this tick's number and wait for the next one.
	const uint64 ThisTick = TickNumber;
	// Searches afresh after each timer, since callbacks can change the array. The loop ends
	// because a handled timer is either removed or stamped with this tick.
	while (true)
	{
		int32 Due = INDEX_NONE;
		for (int32 Index = 0; Index < Timers.Num(); ++Index)
		{
			const FTimerData& Timer = Timers[Index];
			if (Timer.bPaused || Timer.SetInTick >= ThisTick) { continue; }
			if (!Timer.bNextTick && Timer.ExpireTime > InternalTime) { continue; }
			if (Due == INDEX_NONE || Timer.ExpireTime < Timers[Due].ExpireTime) { Due = Index; }
		}
		if (Due == INDEX_NONE) { break; }

		FTimerData& Timer = Timers[Due];
		int32 Calls = 1;
		if (Timer.bLoop && !Timer.bMaxOncePerFrame && Timer.Rate > 0.0f)
		{
			// Makes up for missed intervals. With rate 0.5, expiry 10 and time 11.2, floor(2.4) +
			// 1 gives 3 calls, and the next expiry becomes 11.5. The cap keeps the cast within
			// int32.
			Calls = (int32)FMath::Min(FMath::FloorToDouble((InternalTime - Timer.ExpireTime) / Timer.Rate) + 1.0, 1000000.0);
		}
		// Copies are needed because the Timer reference may dangle once the entry is removed or a
		// callback changes the array.
		const FTimerHandle Handle = Timer.Handle;
		FTimerDelegate Delegate = Timer.Delegate;
		TFunction<void()> Function = Timer.Function;
		if (Timer.bLoop)
		{
			Timer.ExpireTime += (double)Timer.Rate * Calls;
			// Keep a looping timer in the future even when it fell far behind.
			if (Timer.ExpireTime <= InternalTime) { Timer.ExpireTime = InternalTime + Timer.Rate; }
			Timer.SetInTick = ThisTick;
		}
		else
		{
			// Removed before its callback runs, so the callback no longer finds this timer under
			// its handle.
			Timers.RemoveAt(Due);
		}
		for (int32 Call = 0; Call < Calls; ++Call)
		{
			if (Function) { Function(); }
			else { Delegate.ExecuteIfBound(); }
			// A callback may have cleared its own timer.
			if (Call + 1 < Calls && !Find(Handle)) { break; }
		}
	}
	bTicking = false;
}
