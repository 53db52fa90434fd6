// FTimerHandle: names one timer of a timer manager; a default handle names none.
#pragma once

#include "CoreMinimal.h"

struct FTimerHandle
{
	FTimerHandle() = default;

	bool IsValid() const { return Handle != 0; }
	void Invalidate() { Handle = 0; }

	bool operator==(const FTimerHandle& Other) const { return Handle == Other.Handle; }
	bool operator!=(const FTimerHandle& Other) const { return Handle != Other.Handle; }
	friend uint32 GetTypeHash(const FTimerHandle& InHandle) { return ::GetTypeHash(InHandle.Handle); }

	FString ToString() const { return IsValid() ? FString::Printf(TEXT("%llu"), Handle) : FString(TEXT("Invalid")); }

private:
	friend class FTimerManager;
	uint64 Handle = 0;
};
