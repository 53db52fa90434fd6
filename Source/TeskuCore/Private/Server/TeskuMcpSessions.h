// FTeskuMcpSessions: the session ids the MCP endpoint handed out, with a cap so a local client
// that initializes again and again cannot grow them without limit: past the cap the session
// unused the longest is closed first.
#pragma once

#include "CoreMinimal.h"
#include "Core/TeskuLogThrottle.h"

class TESKUCORE_API FTeskuMcpSessions
{
public:
	explicit FTeskuMcpSessions(int32 InCapacity);

	/** A new session (a fresh token); closes the least recently used ones beyond the cap. */
	FString Open();
	/** True when the id is live (any letter case); marks it as just used. */
	bool Touch(const FString& Id);
	bool Contains(const FString& Id) const;
	/** Closes the session; false when it was not live. */
	bool Remove(const FString& Id);
	void Reset();
	int32 Num() const { return LastUse.Num(); }
	int32 Capacity() const { return MaxSessions; }

private:
	/** The use count at each session's last request; a counter, not a clock, so the order is exact. */
	TMap<FString, uint64> LastUse;
	uint64 UseCount = 0;
	int32 MaxSessions;
	/** A client that initializes in a loop evicts on every call: one line a second says so. */
	FTeskuLogThrottle EvictionLog;
};
