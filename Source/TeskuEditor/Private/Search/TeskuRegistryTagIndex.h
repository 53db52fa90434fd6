// FTeskuRegistryTagIndex: the asset registry's records, indexed by tag value, so that a query by
// tag touches only the records that carry the value instead of every asset of the project. Built
// from the registry on first use, then kept by the registry's events (added, removed, renamed,
// updated) and by package saves; a tag written on an asset in memory reaches it with the
// AssetTagsFinalized call that publishes it to the registry's listeners.
#pragma once

#include "AssetRegistry/AssetData.h"
#include "CoreMinimal.h"

class UPackage;
class FObjectPostSaveContext;

class TESKUEDITOR_API FTeskuRegistryTagIndex
{
public:
	/** A tag and the value wanted of it (see ValueMatches). */
	using FWantedTag = TPair<FName, FString>;

	/** A record as the index holds it, read in place: valid until the registry next changes. */
	struct FHeld
	{
		const FAssetData* Data = nullptr;
		/** The package name in lower case (not terminated): it orders records as their package
		 *  names compared without case would. */
		const TCHAR* PackageKey = nullptr;
		int32 PackageKeyLen = 0;
	};

	static FTeskuRegistryTagIndex& Get();

	/** True when Stored is Wanted, or Wanted is "*", or one of Stored's comma-separated items, trimmed, is Wanted; all without case. */
	static bool ValueMatches(const FString& Stored, const FString& Wanted);

	/** True when the package path is the folder or below it (without case). */
	static bool IsInFolder(const FString& PackagePath, const FString& Folder);

	/** The records that have every wanted tag with a matching value, in object-path order. */
	TArray<FAssetData> Find(const TArray<FWantedTag>& Wanted);
	/** The same records without copying them, for an answer that reads many and keeps few;
	 *  bOutInPackageOrder is true when they are known to be in package-name order too. */
	TArray<FHeld> FindHeld(const TArray<FWantedTag>& Wanted, bool& bOutInPackageOrder);
	/** True when A's package name comes before B's, compared without case. */
	static bool PackageBefore(const FHeld& A, const FHeld& B);
	/** The records whose package is in the folder or below it, in object-path order. */
	TArray<FAssetData> UnderFolder(const FString& Folder);
	/** The records known, for tests and benchmarks. */
	int32 Num();

	/** Builds from the registry now (at start-up), so that the first query finds it made. */
	void Start() { Build(); }
	/** Unbinds the registry's events and forgets every record; the next use builds again. */
	void Shutdown();

private:
	struct FRecord
	{
		FAssetData Data;
		FString ObjectPath;
		/** The object path in lower case. */
		FString SortKey;
		/** The length of the package name, the start of the sort key. */
		int32 PackageLen = 0;
		/** The postings this record is in: tag and key. */
		TArray<TPair<FName, FString>> Keys;
	};

	FTeskuRegistryTagIndex() = default;

	void Build();
	void Bind();
	/** Drops every record (a rescan may have changed anything); the next use builds again. */
	void Forget();
	void Upsert(const FAssetData& Data);
	void Remove(const FString& ObjectPath);
	void HandleAdded(const FAssetData& Data) { Upsert(Data); }
	void HandleRemoved(const FAssetData& Data);
	void HandleRenamed(const FAssetData& Data, const FString& OldObjectPath);
	void HandleSaved(const FString& Filename, UPackage* Package, FObjectPostSaveContext Context);
	/** Puts the slots in object-path order (without case). */
	void SortSlots(TArray<int32>& Slots) const;
	/** Keeps the order of every record as a record comes and goes, while it is made. */
	void Place(int32 Slot);
	void Unplace(int32 Slot);
	/** Where the key goes in the order: after every key before it. */
	int32 PlaceOf(const FString& Key) const;
	/** Counts slots moved in the order; false (and the order stale) past the budget. */
	bool SpendMoves(int32 Moved);
	void MarkOrderStale();
	/** The slots of every record with the wanted tags. */
	TArray<int32> Matching(const TArray<FWantedTag>& Wanted);
	/** The slots in object-path order; bOutInPackageOrder true when known to be in package order too. */
	TArray<int32> Sorted(const TArray<int32>& Slots, bool* bOutInPackageOrder = nullptr);
	/** True when the package of the record at Index of the order comes before the one before it. */
	bool BreaksPackageOrder(int32 Index) const;
	/** The breaks of the pairs at Index - 1, Index and Index, Index + 1 of the order. */
	int32 BreaksAround(int32 Index) const;
	TArray<FAssetData> Copies(const TArray<int32>& Order) const;

	TArray<FRecord> Records;
	TArray<int32> FreeSlots;
	TMap<FString, int32> SlotOfPath;
	/** Tag -> whole value or trimmed item (keys without case) -> record slots. */
	TMap<FName, TMap<FString, TSet<int32>>> Postings;
	/** Tag -> the slots of every record that has it, whatever its value. */
	TMap<FName, TSet<int32>> Holders;
	/** Every record's slot in object-path order: kept on each change, or made again on the next large
	 *  answer once it went stale. */
	TArray<int32> AllInOrder;
	/** Neighbours in that order whose packages are not in package-name order (a package named as
	 *  the start of another, followed by a unit before '.'); with none, every answer read off the
	 *  order is in package order too. */
	int32 PackageBreaks = 0;
	/** Slots moved in the order by records placed or taken out since it was made. */
	int64 OrderMoves = 0;
	static constexpr int32 MovesPerRecord = 1024;
	bool bOrderStale = false;
	bool bBuilt = false;
	bool bBound = false;
	FDelegateHandle SavedHandle;
};
