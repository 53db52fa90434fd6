// FTeskuLibraryTileCache: the browse tiles of the last rebuild by asset id, each with what it was
// made from, so that a rebuild makes again only the tiles whose record or state changed and the
// tile view keeps the rows of the others.
#pragma once

#include "CoreMinimal.h"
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
	TSharedPtr<FTeskuLibraryTile> Take(const FTeskuAssetModel& Asset, FTeskuLibraryTileState&& State);
	/** A rebuild takes the tiles of its assets in their order between these two; tiles it did not take are dropped at its end. */
	void BeginRebuild();
	void EndRebuild();
	void Reset();
	int32 Num() const { return Kept.Num(); }

private:
	struct FEntry
	{
		TSharedPtr<FTeskuLibraryTile> Tile;
		// The record's fields the tile was made from. The enrichment is never changed once made, so
		// the same object is the same enrichment; holding it keeps its address from being reused.
		FString Name;
		FString RawName;
		FString Category;
		FString EnrichedStatus;
		FString SearchText;
		TSharedPtr<FJsonObject> Enrichment;
	};

	static TSharedPtr<FTeskuLibraryTile> MakeTile(const FTeskuAssetModel& Asset, FTeskuLibraryTileState&& State);
	static bool Same(const FEntry& Entry, const FTeskuAssetModel& Asset, const FTeskuLibraryTileState& State);
	/** The last rebuild's entry of the id that this one has not taken yet; null when none. */
	FEntry* FindKept(const FString& AssetId);

	/** The entries of the last rebuild in its order; those of this one as it takes them. */
	TArray<FEntry> Kept;
	TArray<FEntry> Taking;
	/** Where in Kept the next asset's entry is when the order is as before. */
	int32 Cursor = 0;
	/** Kept's places by id, made only when the order differs from the last rebuild's. */
	TMap<FString, int32> KeptPlaces;
};
