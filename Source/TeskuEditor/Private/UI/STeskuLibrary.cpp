#include "UI/STeskuLibrary.h"

bool STeskuLibrary::PassesChips(const TMap<FString, TArray<FString>>& TileFacets, const TMap<FString, TSet<FString>>& Chips, const FString& SkipFacet)
{
	for (const TPair<FString, TSet<FString>>& Chip : Chips)
	{
		if (Chip.Value.Num() == 0 || (!SkipFacet.IsEmpty() && Chip.Key == SkipFacet)) { continue; }
		const TArray<FString>* Values = TileFacets.Find(Chip.Key);
		if (!Values || !Values->ContainsByPredicate([&Chip](const FString& Value) { return Chip.Value.Contains(Value); })) { return false; }
	}
	return true;
}
