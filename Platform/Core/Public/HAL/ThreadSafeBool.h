// FThreadSafeBool: an atomic flag.
#pragma once

#include <atomic>
#include "HAL/Platform.h"

class FThreadSafeBool
{
public:
	FThreadSafeBool(bool bValue = false) : bFlag(bValue) {}
	FThreadSafeBool(const FThreadSafeBool& Other) : bFlag(Other.bFlag.load()) {}
	FThreadSafeBool& operator=(const FThreadSafeBool& Other) = delete;

	operator bool() const { return bFlag.load(); }
	FThreadSafeBool& operator=(bool bValue) { bFlag.store(bValue); return *this; }
	bool operator==(bool bValue) const { return bFlag.load() == bValue; }
	/** Sets the flag and answers its old value. */
	bool AtomicSet(bool bValue) { return bFlag.exchange(bValue); }

private:
	std::atomic<bool> bFlag;
};
