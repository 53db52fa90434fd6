// Stat ids of the engine's profiler. Nothing is measured here: an id only carries its name, so
// code that declares cycle stats for its tickables builds and can be asked what it declared.
#pragma once

#include "CoreTypes.h"

struct TStatId
{
	TStatId() = default;
	explicit TStatId(const TCHAR* InName, const TCHAR* InGroup = nullptr) : Name(InName), Group(InGroup) {}

	bool IsValidStat() const { return Name != nullptr; }
	const TCHAR* GetName() const { return Name; }
	const TCHAR* GetGroup() const { return Group; }

private:
	const TCHAR* Name = nullptr;
	const TCHAR* Group = nullptr;
};

#define RETURN_QUICK_DECLARE_CYCLE_STAT(StatId, GroupId) return TStatId(TEXT(#StatId), TEXT(#GroupId))
