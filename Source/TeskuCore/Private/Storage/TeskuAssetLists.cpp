/*
 * Keeps the recent and the favourite assets, each with the latest addition first, and loads and
 * saves both through the same list-file functions. Push and Set change only the list in memory;
 * Save has to follow for the change to reach the file.
 */
#include "Storage/TeskuRecentList.h"

#include "Storage/TeskuFavouriteList.h"
#include "Storage/TeskuListFiles.h"

namespace
{
	void RemoveAsset(TArray<FTeskuRecentEntry>& Entries, const FString& AssetId)
	{
		Entries.RemoveAll([&AssetId](const FTeskuRecentEntry& Entry) { return Entry.AssetId == AssetId; });
	}
}

FTeskuRecentList FTeskuRecentList::Load(const FString& Path, bool* bOutUnreadable)
{
	FTeskuRecentList List;
	List.Entries = UE::Tesku::ListFiles::LoadEntries(Path, bOutUnreadable);
	return List;
}

bool FTeskuRecentList::Save(const FString& Path) const
{
	return UE::Tesku::ListFiles::Write(Path, UE::Tesku::ListFiles::ValueOf(Entries));
}

void FTeskuRecentList::Push(const FTeskuRecentEntry& Entry)
{
	if (Entry.AssetId.IsEmpty()) { return; }
	// Removing the old entry first keeps an asset from appearing twice: pushing B onto A, B, C
	// gives B, A, C.
	RemoveAsset(Entries, Entry.AssetId);
	Entries.Insert(Entry, 0);
	if (Entries.Num() > Limit) { Entries.SetNum(Limit); }
}

FTeskuFavouriteList FTeskuFavouriteList::Load(const FString& Path, bool* bOutUnreadable)
{
	FTeskuFavouriteList List;
	List.Entries = UE::Tesku::ListFiles::LoadEntries(Path, bOutUnreadable);
	return List;
}

bool FTeskuFavouriteList::Save(const FString& Path) const
{
	return UE::Tesku::ListFiles::Write(Path, UE::Tesku::ListFiles::ValueOf(Entries));
}

bool FTeskuFavouriteList::Set(const FTeskuRecentEntry& Entry, bool bFavourite)
{
	// False means nothing changed. Setting a favourite that is already one keeps its stored entry
	// and its place.
	if (Entry.AssetId.IsEmpty() || Contains(Entry.AssetId) == bFavourite) { return false; }
	if (bFavourite)
	{
		Entries.Insert(Entry, 0);
	}
	else
	{
		RemoveAsset(Entries, Entry.AssetId);
	}
	return true;
}

bool FTeskuFavouriteList::Contains(const FString& AssetId) const
{
	return Entries.ContainsByPredicate([&AssetId](const FTeskuRecentEntry& Entry) { return Entry.AssetId == AssetId; });
}
