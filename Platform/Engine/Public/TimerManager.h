// FTimerManager: calls delegates after a delay, once or in a loop, or on the next tick. Time is
// what Tick is given: the editor's timer manager is ticked by the engine loop, so timers fire
// while the loop runs. A timer set or cleared from inside a timer takes effect for the next tick.
#pragma once

#include "CoreMinimal.h"
#include "Engine/TimerHandle.h"
#include "Templates/Function.h"

class UObject;

DECLARE_DELEGATE(FTimerDelegate);

struct FTimerManagerTimerParameters
{
	bool bLoop = false;
	/** A looping timer that fell behind fires once per tick rather than once per missed interval. */
	bool bMaxOncePerFrame = false;
	/** Seconds to the first call; the rate when negative. */
	float FirstDelay = -1.0f;
};

class ENGINE_API FTimerManager
{
public:
	FTimerManager() = default;
	FTimerManager(const FTimerManager&) = delete;
	FTimerManager& operator=(const FTimerManager&) = delete;

	/** Starts (or restarts) the timer named by the handle; a rate of 0 or less clears it instead. */
	void SetTimer(FTimerHandle& InOutHandle, const FTimerDelegate& InDelegate, float InRate, bool bInLoop = false, float InFirstDelay = -1.0f);
	void SetTimer(FTimerHandle& InOutHandle, const FTimerDelegate& InDelegate, float InRate, const FTimerManagerTimerParameters& Params);
	void SetTimer(FTimerHandle& InOutHandle, TFunction<void()>&& Callback, float InRate, bool bInLoop = false, float InFirstDelay = -1.0f);
	template <class UserClass>
	void SetTimer(FTimerHandle& InOutHandle, UserClass* InObj, void (UserClass::*InTimerMethod)(), float InRate, bool bInLoop = false, float InFirstDelay = -1.0f)
	{
		SetTimer(InOutHandle, MakeObjectDelegate(InObj, InTimerMethod), InRate, bInLoop, InFirstDelay);
	}
	template <class UserClass>
	void SetTimer(FTimerHandle& InOutHandle, UserClass* InObj, void (UserClass::*InTimerMethod)() const, float InRate, bool bInLoop = false, float InFirstDelay = -1.0f)
	{
		SetTimer(InOutHandle, MakeObjectDelegate(InObj, InTimerMethod), InRate, bInLoop, InFirstDelay);
	}

	/** Calls the delegate once, on the next tick (not the one running now). */
	FTimerHandle SetTimerForNextTick(const FTimerDelegate& InDelegate);
	FTimerHandle SetTimerForNextTick(TFunction<void()>&& Callback);
	template <class UserClass>
	FTimerHandle SetTimerForNextTick(UserClass* InObj, void (UserClass::*InTimerMethod)())
	{
		return SetTimerForNextTick(MakeObjectDelegate(InObj, InTimerMethod));
	}

	/** Stops the timer and invalidates the handle. */
	void ClearTimer(FTimerHandle& InHandle);
	/** Stops every timer whose delegate is bound to the object. */
	void ClearAllTimersForObject(const void* Object);
	void PauseTimer(FTimerHandle InHandle);
	void UnPauseTimer(FTimerHandle InHandle);

	bool TimerExists(FTimerHandle InHandle) const;
	/** Set and not paused. */
	bool IsTimerActive(FTimerHandle InHandle) const;
	bool IsTimerPaused(FTimerHandle InHandle) const;
	bool IsTimerPending(FTimerHandle InHandle) const;
	/** The rate, or -1 for no such timer. */
	float GetTimerRate(FTimerHandle InHandle) const;
	/** Seconds since the timer was set (or last fired), or -1. */
	float GetTimerElapsed(FTimerHandle InHandle) const;
	/** Seconds until it fires, or -1. */
	float GetTimerRemaining(FTimerHandle InHandle) const;
	/** Timers that are set (paused ones included). */
	int32 GetNumTimers() const { return Timers.Num(); }

	/** Advances time and calls the timers that are due, earliest first. */
	void Tick(float DeltaTime);
	double GetTimeSeconds() const { return InternalTime; }

private:
	struct FTimerData
	{
		FTimerHandle Handle;
		FTimerDelegate Delegate;
		TFunction<void()> Function;
		float Rate = 0.0f;
		double ExpireTime = 0.0;
		/** Time left when it was paused. */
		double PausedRemaining = 0.0;
		bool bLoop = false;
		bool bMaxOncePerFrame = false;
		bool bPaused = false;
		/** Set for the next tick: fires on it whatever its time. */
		bool bNextTick = false;
		/** The tick it was set in; a next-tick timer does not fire in the same tick. */
		uint64 SetInTick = 0;
	};

	template <class UserClass, class MethodType>
	static FTimerDelegate MakeObjectDelegate(UserClass* InObj, MethodType Method)
	{
		if constexpr (std::is_base_of_v<UObject, UserClass>) { return FTimerDelegate::CreateUObject(InObj, Method); }
		else { return FTimerDelegate::CreateRaw(InObj, Method); }
	}

	FTimerHandle AddTimer(FTimerData&& Data);
	FTimerData* Find(FTimerHandle InHandle);
	const FTimerData* Find(FTimerHandle InHandle) const;

	TArray<FTimerData> Timers;
	double InternalTime = 0.0;
	uint64 TickNumber = 0;
	bool bTicking = false;
	static uint64 LastHandle;
};
