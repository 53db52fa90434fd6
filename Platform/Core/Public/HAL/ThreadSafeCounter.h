// FThreadSafeCounter: an atomic 32-bit counter.
#pragma once

#include <atomic>
#include "HAL/Platform.h"

// Lets threads share one count without a lock of their own, since each change is a single atomic
// step on the same value.
class FThreadSafeCounter
{
public:
	typedef int32 IntegerType;

	FThreadSafeCounter() = default;
	FThreadSafeCounter(int32 Value) : Counter(Value) {}
	FThreadSafeCounter(const FThreadSafeCounter& Other) : Counter(Other.GetValue()) {}
	FThreadSafeCounter& operator=(const FThreadSafeCounter& Other) = delete;

	/** The new value. */
	int32 Increment() { return Counter.fetch_add(1) + 1; }
	// fetch_sub yields the old value, so one is taken off again: from 1 this returns 0, matching
	// what is stored.
	int32 Decrement() { return Counter.fetch_sub(1) - 1; }
	/** The old value. */
	int32 Add(int32 Amount) { return Counter.fetch_add(Amount); }
	int32 Subtract(int32 Amount) { return Counter.fetch_sub(Amount); }
	int32 Set(int32 Value) { return Counter.exchange(Value); }
	int32 Reset() { return Counter.exchange(0); }
	int32 GetValue() const { return Counter.load(); }

private:
	std::atomic<int32> Counter{0};
};
