/*
 * Holds the live session ids, each with the count at its last use. Open and Touch take that count
 * from one growing counter, so the smallest marks the session unused the longest. Open closes that
 * one first when the cap is reached.
 */
#include "Server/TeskuMcpSessions.h"

#include "Server/TeskuHttpHost.h"
#include "TeskuLog.h"

// At least 1: with a cap of 0, Open would look for an oldest entry in an empty map.
FTeskuMcpSessions::FTeskuMcpSessions(int32 InCapacity)
	: MaxSessions(FMath::Max(InCapacity, 1))
{
}

FString FTeskuMcpSessions::Open()
{
	while (LastUse.Num() >= MaxSessions)
	{
		const FString* Oldest = nullptr;
		uint64 OldestUse = MAX_uint64;
		for (const TPair<FString, uint64>& Entry : LastUse)
		{
			if (Entry.Value < OldestUse)
			{
				OldestUse = Entry.Value;
				Oldest = &Entry.Key;
			}
		}
		// Copied first, since Oldest points into the entry being removed.
		const FString Evicted = *Oldest;
		LastUse.Remove(Evicted);
		int32 Evictions = 0;
		if (EvictionLog.Tick(Evictions))
		{
			UE_LOG(LogTesku, Log, TEXT("MCP session limit (%d) reached; %d session(s) unused the longest were closed"), MaxSessions, Evictions);
		}
	}
	const FString Id = FTeskuHttpHost::MakeToken();
	LastUse.Add(Id, ++UseCount);
	return Id;
}

bool FTeskuMcpSessions::Touch(const FString& Id)
{
	uint64* Use = LastUse.Find(Id);
	if (!Use) { return false; }
	*Use = ++UseCount;
	return true;
}

bool FTeskuMcpSessions::Contains(const FString& Id) const
{
	return LastUse.Contains(Id);
}

bool FTeskuMcpSessions::Remove(const FString& Id)
{
	return LastUse.Remove(Id) > 0;
}

void FTeskuMcpSessions::Reset()
{
	LastUse.Reset();
}
