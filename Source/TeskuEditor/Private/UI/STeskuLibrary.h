// STeskuLibrary: the Library panel over the account's assets. For now its control tables and its
// chip rule, which the panel's grid and the chip counts share.
#pragma once

#include "CoreMinimal.h"
#include "UI/TeskuUiTables.h"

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
	static bool PassesChips(const TMap<FString, TArray<FString>>& TileFacets, const TMap<FString, TSet<FString>>& Chips, const FString& SkipFacet);
};
