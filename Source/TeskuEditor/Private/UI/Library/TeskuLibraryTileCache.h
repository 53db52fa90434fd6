// FTeskuLibraryTileCache: the browse tiles of the last rebuild by asset id, each with what it was
// made from, so that a rebuild makes again only the tiles whose record or state changed and the
// tile view keeps the rows of the others.
#pragma once

#include "CoreMinimal.h"
#include "Templates/UniquePtr.h"
#include "UI/Library/TeskuLibraryTile.h"

class FJsonObject;
struct FTeskuAssetModel;

/** What a browse tile shows beside its record: the service's and the project's state of its asset. */
struct FTeskuLibraryTileState
{
	bool bMaterial = false;
	FString ThumbnailPath;
	bool bDownloaded = false;
	/** Object path of what was imported from it here; empty when it is not in the project. */
	const FString* LocalPath = nullptr;
	bool bListed = false;
	bool bFavourite = false;
};

class FTeskuLibraryTileCache
{
public:
	/**
	 * The asset's tile: the one made before when the record's fields a tile shows and the state are
	 * as they were then, else a new one. Tiles of imported assets are always new, as a rebuild
	 * merges looks into them.
	 */
	TSharedPtr<FTeskuLibraryTile> Take(const FTeskuAssetModel& Asset, int32 Row, FTeskuLibraryTileState&& State);
	/**
	 * A rebuild takes the tiles of its assets in their order between these two; tiles it did not take
	 * are dropped at its end. Rows is the array the assets are read from and Build a number that
	 * changes whenever those rows are written (0 when there is none): while both are as at the last
	 * rebuild, an asset at the row it had then is the record it was then, and is not compared again.
	 */
	void BeginRebuild(const void* Rows = nullptr, uint64 Build = 0);
	void EndRebuild();

	/** What a rebuild asks of each row that follows from the rows alone. */
	struct FRowFacts
	{
		/** The first row of the same library asset (its library asset id, else its id). */
		int32 KeyRow = 0;
		/** A model that can be placed: it has a package and is minted. */
		bool bMintedModel = false;
	};
	/** The facts of the rows given to BeginRebuild, worked out again only when those were written. */
	const TArray<FRowFacts>& RowFactsOf(const TArray<FTeskuAssetModel>& Rows);
	void Reset();
	int32 Num() const { return Kept.Num(); }

private:
	/** The record's fields a tile was made from. The enrichment is never changed once made, so the
	 *  same object is the same enrichment; holding it keeps its address from being reused. */
	struct FRecordFields
	{
		FString Name;
		FString RawName;
		FString Category;
		FString EnrichedStatus;
		FString SearchText;
		TSharedPtr<FJsonObject> Enrichment;
	};

	struct FEntry
	{
		TSharedPtr<FTeskuLibraryTile> Tile;
		// Held apart, so that passing an entry on to the next rebuild moves two pointers.
		TUniquePtr<FRecordFields> Record;
		/** The row the record was read from. */
		int32 Row = INDEX_NONE;
	};

	TSharedPtr<FTeskuLibraryTile> MakeTile(const FTeskuAssetModel& Asset, FTeskuLibraryTileState&& State);
	/** The facet values of these facts, made once per rebuild for all the tiles that have them. */
	TSharedPtr<const TMap<FString, TArray<FString>>> FacetsOf(const FTeskuAssetModel& Asset, bool bMaterial, bool bMinted);
	static bool SameState(const FTeskuLibraryTile& Tile, const FTeskuLibraryTileState& State);
	static bool SameRecord(const FRecordFields& Record, const FTeskuAssetModel& Asset);
	/** The last rebuild's entry of the id that this one has not taken yet; null when none. */
	FEntry* FindKept(const FString& AssetId, int32 Row);
	/** The entry was read from this row of the same rows, unwritten since. */
	bool IsSameRow(const FEntry& Entry, int32 Row) const { return bRowsUnchanged && Entry.Row == Row; }

	/** The entries of the last rebuild in its order; those of this one as it takes them. */
	TArray<FEntry> Kept;
	TArray<FEntry> Taking;
	/** Where in Kept the next asset's entry is when the order is as before. */
	int32 Cursor = 0;
	/** Kept's places by id, made only when the order differs from the last rebuild's. */
	TMap<FString, int32> KeptPlaces;
	/** The rows Kept was read from, and their build number then. */
	const void* KeptRows = nullptr;
	uint64 KeptBuild = 0;
	const void* TakingRows = nullptr;
	uint64 TakingBuild = 0;
	bool bRowsUnchanged = false;
	TArray<FRowFacts> Facts;
	/** This rebuild's facet values by a key of their facts; the key's map compares without case, so
	 *  each entry lists the exact keys met. */
	TMap<FString, TArray<TPair<FString, TSharedPtr<const TMap<FString, TArray<FString>>>>>> FacetsByKey;
	const void* FactsRows = nullptr;
	uint64 FactsBuild = 0;
};
