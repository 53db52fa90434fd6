// FScopeLock holds a critical section for the rest of a scope; FScopeUnlock lets go of one
// for the rest of a scope.
#pragma once

#include "HAL/CriticalSection.h"
#include "Misc/AssertionMacros.h"

/** Locks the critical section on construction and unlocks it on destruction. */
class FScopeLock
{
public:
	explicit FScopeLock(FCriticalSection* InSection) : Section(InSection)
	{
		check(Section != nullptr);
		Section->Lock();
	}
	~FScopeLock() { Unlock(); }

	FScopeLock(const FScopeLock&) = delete;
	FScopeLock& operator=(const FScopeLock&) = delete;

	/** Lets go early; the destructor then does nothing. */
	void Unlock()
	{
		if (Section)
		{
			Section->Unlock();
			Section = nullptr;
		}
	}

private:
	FCriticalSection* Section;
};

/** Unlocks a held critical section on construction and takes it again on destruction. */
class FScopeUnlock
{
public:
	explicit FScopeUnlock(FCriticalSection* InSection) : Section(InSection)
	{
		if (Section) { Section->Unlock(); }
	}
	~FScopeUnlock()
	{
		if (Section) { Section->Lock(); }
	}

	FScopeUnlock(const FScopeUnlock&) = delete;
	FScopeUnlock& operator=(const FScopeUnlock&) = delete;

private:
	FCriticalSection* Section;
};
