// The filter chips' data: what one library asset contributes (FTeskuChipFacts), and the rows a
// chip bar draws (facets of values with counts) with the panel's callbacks it calls.
#pragma once

#include "CoreMinimal.h"

/** What one library asset contributes to the Library panel's filter chips. */
struct TESKUEDITOR_API FTeskuChipFacts
{
	/** A search word; empty when unknown. */
	FString Category;
	/** Material-class search words, each once (without case), in the order found. */
	TArray<FString> Materials;
	/** "small", "medium", "large", or empty when no size is known. */
	FString Size;
	/** Width, depth and height in metres; all 0 when the record gives none. */
	FVector Dimensions = FVector::ZeroVector;
};

/** One chip: a value token as the facts hold it, and how many assets carry it. */
struct FTeskuChipValue
{
	FString Value;
	int32 Count = 0;
};

/** One row of the chip bar: a facet key ("category"), its label and its values in any order. */
struct FTeskuChipFacet
{
	FString Key;
	FText Label;
	TArray<FTeskuChipValue> Values;
};

/**
 * The panel's side of a chip bar: its active values and expanded facets. The bar calls these
 * without checking that they are bound, and every chip keeps its own copy.
 */
struct FTeskuChipCallbacks
{
	TFunction<bool(const FString& Key, const FString& Value)> IsActive;
	TFunction<void(const FString& Key, const FString& Value)> Toggle;
	TFunction<bool(const FString& Key)> IsExpanded;
	TFunction<void(const FString& Key)> ToggleExpanded;
};
