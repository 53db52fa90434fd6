// FTeskuFacetIndex: the facet values of a list of tiles, each value numbered once per facet (without
// case), so that passing chips and counting them over any part of the list compares numbers, not text.
#pragma once

#include "CoreMinimal.h"
#include "UI/Kit/TeskuChipFacts.h"

/** An asset's values per facet key ("category": ["lighting"]). */
using FTeskuFacetValues = TMap<FString, TArray<FString>>;
/** The panel's active chips: values per facet key, compared without case. */
using FTeskuActiveChips = TMap<FString, TSet<FString>>;

class TESKUEDITOR_API FTeskuFacetIndex
{
public:
	/** Indexes the tiles' values; a null tile has none. The tiles may go once this is made. */
	explicit FTeskuFacetIndex(const TArray<const FTeskuFacetValues*>& Tiles);

	int32 Num() const { return TileStarts.Num() - 1; }
	/** Takes the chips that PassesChips and Count apply from now on. */
	void SetChips(const FTeskuActiveChips& Chips);
	/** The tile meets every facet that has chips on: values of one facet with "or", facets with "and". */
	bool PassesChips(int32 Tile) const { return FailedFacets[Tile] == 0; }
	/** The same with the chips of SkipFacet left out (empty: none left out). */
	bool PassesChipsExcept(int32 Tile, const FString& SkipFacet) const;
	/**
	 * The chip rows over the given tiles, in their order: a value's count is the tiles that carry
	 * it and pass every other facet's chips; an active value no tile has is listed at 0. Values
	 * keep the spelling and order of their first tile.
	 */
	TArray<FTeskuChipFacet> Count(const TArray<int32>& Tiles, const TArray<TPair<FString, FText>>& Facets) const;

private:
	/** One value of one tile: its facet, its value without case, and its spelling there. */
	struct FEntry
	{
		int32 Facet = 0;
		int32 Group = 0;
		int32 Spelling = 0;
	};
	/** A value of a facet without case, with the spellings met. */
	struct FGroup
	{
		TArray<FString> Spellings;
		bool bEmpty = false;
	};

	int32 FacetOf(const FString& Key) const;

	TMap<FString, int32> FacetByKey;
	TArray<TMap<FString, int32>> GroupByValue;
	TArray<FGroup> Groups;
	/** The entries of tile i are Entries[TileStarts[i] .. TileStarts[i + 1]). */
	TArray<int32> TileStarts;
	TArray<FEntry> Entries;

	int32 ActiveIndexOf(const FString& Key) const;
	bool PassesExcept(int32 Tile, int32 SkippedActive) const;

	// From SetChips: the chips, the keys of those with values on, and per tile how many of those
	// facets it fails and the last it failed.
	FTeskuActiveChips ActiveChips;
	TArray<FString> ActiveKeys;
	TArray<int32> FailedFacets;
	TArray<int32> LastFailed;
};
