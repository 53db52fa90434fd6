// STeskuLibrary: the Library panel over the account's assets. For now its control tables and its
// chip rule, which the panel's grid and the chip counts share.
#pragma once

#include "CoreMinimal.h"
#include "UI/TeskuChipFacts.h"
#include "UI/TeskuUiTables.h"

/** An asset's values per facet key ("category": ["lighting"]). */
using FTeskuFacetValues = TMap<FString, TArray<FString>>;
/** The panel's active chips: values per facet key, compared without case. */
using FTeskuActiveChips = TMap<FString, TSet<FString>>;

class TESKUEDITOR_API STeskuLibrary
{
public:
	/** Controls that run a command (tiles' buttons are families keyed by asset id), and those that run none. */
	static const FTeskuUiActions& UiActions();
	static const TArray<FString>& UiInputs();

	/**
	 * True when the tile's facet values meet every facet that has chips on, except SkipFacet (empty:
	 * none skipped). Values of one facet combine with "or", facets with "and"; names and values
	 * compare without case.
	 */
	static bool PassesChips(const FTeskuFacetValues& TileFacets, const FTeskuActiveChips& Chips, const FString& SkipFacet);
	/** The facets the Library's chip bar shows, in order: key and label. */
	static const TArray<TPair<FString, FText>>& ChipFacetNames();
	/**
	 * The tile's facet values from its chip facts; "sim_ready" holds exactly one of "material",
	 * "sim_ready" (minted) or "not_yet".
	 */
	static FTeskuFacetValues FacetValuesOf(const FTeskuChipFacts& Facts, bool bMaterial, bool bMinted);
	/**
	 * The chip rows over the tiles: a value's count is the tiles that carry it and pass every other
	 * facet's chips (its own facet relaxed); an active value no tile has is listed at 0. Values keep
	 * the spelling and order of their first tile.
	 */
	static TArray<FTeskuChipFacet> CountChips(const TArray<const FTeskuFacetValues*>& Tiles, const FTeskuActiveChips& Chips,
		const TArray<TPair<FString, FText>>& Facets);
};
