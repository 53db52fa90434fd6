// FThreadSafeCounter64: an atomic 64-bit counter.
#pragma once

#include <atomic>
#include "HAL/Platform.h"

// Keeps a 64-bit count in one atomic, so concurrent changes are not lost and callers need no lock.
class FThreadSafeCounter64
{
public:
	typedef int64 IntegerType;

	FThreadSafeCounter64() = default;
	FThreadSafeCounter64(int64 Value) : Counter(Value) {}
	FThreadSafeCounter64(const FThreadSafeCounter64& Other) : Counter(Other.GetValue()) {}
	FThreadSafeCounter64& operator=(const FThreadSafeCounter64& Other) = delete;

	/** The new value. */
	int64 Increment() { return Counter.fetch_add(1) + 1; }
	int64 Decrement() { return Counter.fetch_sub(1) - 1; }
	/** The old value. */
	int64 Add(int64 Amount) { return Counter.fetch_add(Amount); }
	// From 10, Subtract(3) returns 10 and leaves 7, unlike Decrement.
	int64 Subtract(int64 Amount) { return Counter.fetch_sub(Amount); }
	int64 Set(int64 Value) { return Counter.exchange(Value); }
	// Reads and zeroes in one step, so no concurrent increment falls between the two.
	int64 Reset() { return Counter.exchange(0); }
	int64 GetValue() const { return Counter.load(); }

private:
	std::atomic<int64> Counter{0};
};
