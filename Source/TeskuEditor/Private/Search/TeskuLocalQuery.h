// FTeskuLocalQuery: what a search over the imported assets asks for: words, facet filters (each
// "any of"), ids, a ranked order from the search by meaning, a sort key and a limit.
#pragma once

#include "CoreMinimal.h"
#include "Misc/Optional.h"

struct TESKUEDITOR_API FTeskuLocalQuery
{
	/** Words that must all occur in an asset's search text. */
	FString Text;
	TArray<FString> Categories;
	TArray<FString> Materials;
	TArray<FString> Placements;
	TArray<FString> Conditions;
	/** Any of "sim_ready", "colliders_only", "visual_only". */
	TArray<FString> SimReady;
	/** Any of "small", "medium", "large". */
	TArray<FString> Sizes;
	bool bHasLooks = false;
	bool bMinted = false;
	/** When set, only assets whose id or library id is in it. */
	TOptional<TSet<FString>> Ids;
	/** Asset ids in relevance order. */
	TArray<FString> RankedIds;
	/** "relevance", "name", "size", "mass" or "category"; empty picks relevance with ranked ids, else name. */
	FString Sort;
	/** Most matches returned; 0 or less returns all. */
	int32 Limit = 0;
};
