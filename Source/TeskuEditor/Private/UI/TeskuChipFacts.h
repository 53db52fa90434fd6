// FTeskuChipFacts: what one library asset contributes to the Library panel's filter chips: its
// category, material classes and size band (by its longest side), with its dimensions.
#pragma once

#include "CoreMinimal.h"

struct TESKUEDITOR_API FTeskuChipFacts
{
	/** A search word; empty when unknown. */
	FString Category;
	/** Search words, each once (without case), in the order found. */
	TArray<FString> MaterialClasses;
	/** "small", "medium", "large", or empty when no size is known. */
	FString SizeBand;
	/** Metres; 0 when unknown. */
	double Width = 0.0;
	double Depth = 0.0;
	double Height = 0.0;
};
