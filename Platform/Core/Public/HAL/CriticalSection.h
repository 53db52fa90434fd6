// FCriticalSection and FRWLock: the engine's mutexes. The critical section is recursive, so a
// thread that holds it may take it again.
#pragma once

#include <mutex>
#include <shared_mutex>
#include "HAL/Platform.h"

/** A recursive mutex. */
class FCriticalSection
{
public:
	FCriticalSection() = default;
	FCriticalSection(const FCriticalSection&) = delete;
	FCriticalSection& operator=(const FCriticalSection&) = delete;

	void Lock() { Mutex.lock(); }
	/** True when the lock was taken without waiting. */
	bool TryLock() { return Mutex.try_lock(); }
	void Unlock() { Mutex.unlock(); }

private:
	std::recursive_mutex Mutex;
};

/** A reader-writer lock: many readers or one writer. Not recursive. */
class FRWLock
{
public:
	FRWLock() = default;
	explicit FRWLock(uint32 /*Level*/) {}
	FRWLock(const FRWLock&) = delete;
	FRWLock& operator=(const FRWLock&) = delete;

	void ReadLock() { Mutex.lock_shared(); }
	void ReadUnlock() { Mutex.unlock_shared(); }
	bool TryReadLock() { return Mutex.try_lock_shared(); }
	void WriteLock() { Mutex.lock(); }
	void WriteUnlock() { Mutex.unlock(); }
	bool TryWriteLock() { return Mutex.try_lock(); }

private:
	std::shared_mutex Mutex;
};
