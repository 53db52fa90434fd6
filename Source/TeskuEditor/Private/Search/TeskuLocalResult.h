// FTeskuLocalResult: the matches of a local query, with the facet counts for the filter chips.
#pragma once

#include "CoreMinimal.h"
#include "Search/TeskuLocalAsset.h"

/** Count per value of each facet; keys compare without case (the form seen first is kept). */
struct TESKUEDITOR_API FTeskuLocalFacets
{
	TMap<FString, int32> Category;
	TMap<FString, int32> Materials;
	TMap<FString, int32> Placements;
	TMap<FString, int32> Conditions;
	TMap<FString, int32> SimReady;
	TMap<FString, int32> Size;
};

struct TESKUEDITOR_API FTeskuLocalResult
{
	/** The matches, sorted and cut to the limit. */
	TArray<FTeskuLocalAsset> Assets;
	/** Matches before the limit. */
	int32 Total = 0;
	/** Assets looked at. */
	int32 Scanned = 0;
	FTeskuLocalFacets Facets;
};
