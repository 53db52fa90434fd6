// FTeskuRecentList: the assets used last, newest first, kept in "recent.json" of the cache folder.
#pragma once

#include "CoreMinimal.h"
#include "Storage/TeskuRecentEntry.h"

struct TESKUCORE_API FTeskuRecentList
{
	/** Entries kept after a push. */
	static constexpr int32 Limit = 24;

	/** Newest first; each asset id once after a push. */
	TArray<FTeskuRecentEntry> Entries;

	static const TCHAR* FileName() { return TEXT("recent.json"); }

	/** Never fails: a file it cannot use gives an empty list. bOutUnreadable, when given, is set
	 *  when the file exists but holds no JSON array. Repeats and length are kept as read. */
	static FTeskuRecentList Load(const FString& Path, bool* bOutUnreadable = nullptr);
	/** Compact JSON through "<file>.part"; true once the file is in place. */
	bool Save(const FString& Path) const;
	/** Puts the entry first, drops its other entries (ids ignore case) and keeps the newest
	 *  Limit. An entry without an id changes nothing. */
	void Push(const FTeskuRecentEntry& Entry);
};
