// FTeskuFavouriteList: the assets the user starred, newest star first, kept in "favourites.json"
// of the cache folder in the form of the recent list.
#pragma once

#include "CoreMinimal.h"
#include "Storage/TeskuRecentEntry.h"

struct TESKUCORE_API FTeskuFavouriteList
{
	/** Newest star first; each asset id once after a change. */
	TArray<FTeskuRecentEntry> Entries;

	static const TCHAR* FileName() { return TEXT("favourites.json"); }

	/** As FTeskuRecentList::Load. */
	static FTeskuFavouriteList Load(const FString& Path, bool* bOutUnreadable = nullptr);
	/** As FTeskuRecentList::Save. */
	bool Save(const FString& Path) const;
	/** Stars (first) or unstars the entry's asset; true when the list changed. */
	bool Set(const FTeskuRecentEntry& Entry, bool bFavourite);
	/** An entry has the id (ignoring case). */
	bool Contains(const FString& AssetId) const;
};
