// The scopes in which the batch engine holds its lock: as FScopeLock and FScopeUnlock, and each
// hold's start and end are told to a hold watcher when one is set, so a measurement can see how long
// any holder keeps the others waiting.
#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"

namespace TeskuBatchLockHolds
{
	/** The calling thread took Section; a first take begins a hold. */
	TESKUCORE_API void Took(FCriticalSection* Section);
	/** The calling thread lets Section go once; the last let-go ends the hold. */
	TESKUCORE_API void Letting(FCriticalSection* Section);
}

/** Holds the engine lock for the rest of a scope. */
class FTeskuBatchLockScope
{
public:
	explicit FTeskuBatchLockScope(FCriticalSection& InSection) : Section(&InSection)
	{
		Section->Lock();
		TeskuBatchLockHolds::Took(Section);
	}
	~FTeskuBatchLockScope() { Unlock(); }
	FTeskuBatchLockScope(const FTeskuBatchLockScope&) = delete;
	FTeskuBatchLockScope& operator=(const FTeskuBatchLockScope&) = delete;

	/** Lets go early; the destructor then does nothing. */
	void Unlock()
	{
		if (!Section) { return; }
		TeskuBatchLockHolds::Letting(Section);
		Section->Unlock();
		Section = nullptr;
	}

private:
	FCriticalSection* Section;
};

/** Lets a held engine lock go for the rest of a scope and takes it again at its end. */
class FTeskuBatchUnlockScope
{
public:
	explicit FTeskuBatchUnlockScope(FCriticalSection& InSection) : Section(InSection)
	{
		TeskuBatchLockHolds::Letting(&Section);
		Section.Unlock();
	}
	~FTeskuBatchUnlockScope()
	{
		Section.Lock();
		TeskuBatchLockHolds::Took(&Section);
	}
	FTeskuBatchUnlockScope(const FTeskuBatchUnlockScope&) = delete;
	FTeskuBatchUnlockScope& operator=(const FTeskuBatchUnlockScope&) = delete;

private:
	FCriticalSection& Section;
};
