// FEvent: a synchronisation event threads wait on; FEventRef owns one taken from the pool.
#pragma once

#include <type_traits>
#include "HAL/Platform.h"

struct FTimespan;

/** A waitable event. A manual-reset event stays signalled until Reset and wakes every waiter;
 *  an auto-reset event wakes one waiter and resets itself. */
class CORE_API FEvent
{
public:
	virtual ~FEvent() = default;

	/** Sets the reset mode; a fresh event starts not signalled. */
	virtual bool Create(bool bIsManualReset = false) = 0;
	virtual bool IsManualReset() = 0;
	/** Signals the event. */
	virtual void Trigger() = 0;
	/** Clears the signal. */
	virtual void Reset() = 0;
	/** Waits up to WaitTime milliseconds (MAX_uint32: no limit); true when the event was signalled. */
	virtual bool Wait(uint32 WaitTime, const bool bIgnoreThreadIdleStats = false) = 0;

	bool Wait() { return Wait(MAX_uint32); }

	/** Waits for a time span; negative spans do not wait, the largest ones wait without limit. */
	template <typename TimespanType, std::enable_if_t<std::is_same_v<TimespanType, FTimespan>, int> = 0>
	bool Wait(const TimespanType& WaitTime, const bool bIgnoreThreadIdleStats = false)
	{
		const int64 Milliseconds = WaitTime.GetTicks() / 10000;
		return Wait(Milliseconds <= 0 ? 0u : (Milliseconds >= (int64)MAX_uint32 ? MAX_uint32 : (uint32)Milliseconds), bIgnoreThreadIdleStats);
	}
};

enum class EEventMode
{
	AutoReset,
	ManualReset,
};

/** An event from the platform's pool, returned to it when this goes away. */
class CORE_API FEventRef
{
public:
	explicit FEventRef(EEventMode Mode = EEventMode::AutoReset);
	~FEventRef();
	FEventRef(const FEventRef&) = delete;
	FEventRef& operator=(const FEventRef&) = delete;

	FEvent* operator->() const { return Event; }
	FEvent& operator*() const { return *Event; }
	FEvent* Get() const { return Event; }

private:
	FEvent* Event;
};
