// The chip facts of a library asset, from its category and the service's enrichment object;
// nothing is guessed from its name.
#include "UI/TeskuLibraryWidgets.h"

#include "Api/TeskuAssetModel.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Import/TeskuEnrichmentParser.h"
#include "Import/TeskuEnrichmentReaders.h"
#include "Search/TeskuSearchIndex.h"

namespace Tesku::Private::ChipFacts
{
	// The term's token is preferred and its value is the fallback when the token is empty; either
	// goes through the search index's Token, so chip words take the same form as its own.
	FString TermWord(const TSharedPtr<FJsonValue>& Value)
	{
		const FTeskuTerm Term = ReadEnrichmentTerm(Value);
		return FTeskuSearchIndex::Token(Term.Token.IsEmpty() ? Term.Value : Term.Token);
	}

	// When the reader reports no number the answer is 0, which the facts use for an unknown side.
	double Metres(const FJsonObject& Dimensions, const TCHAR* Name)
	{
		double Value = 0.0;
		return ReadEnrichmentNumber(Dimensions.TryGetField(Name), Value) ? Value : 0.0;
	}
}

FTeskuChipFacts TeskuLibraryWidgets::ChipFactsOf(const FTeskuAssetModel& Asset)
{
	using namespace Tesku::Private::ChipFacts;
	FTeskuChipFacts Facts;
	if (!Asset.Category.IsEmpty()) { Facts.Category = FTeskuSearchIndex::Token(Asset.Category); }
	// Without enrichment the category is the one fact that can be given; materials, sides and size
	// band keep their defaults.
	if (!Asset.Enrichment.IsValid()) { return Facts; }
	const FJsonObject& Enrichment = *Asset.Enrichment;
	if (Facts.Category.IsEmpty() && Enrichment.HasField(TEXT("category"))) { Facts.Category = TermWord(Enrichment.TryGetField(TEXT("category"))); }
	const TArray<TSharedPtr<FJsonValue>>* Materials = nullptr;
	if (Enrichment.TryGetArrayField(TEXT("materials"), Materials))
	{
		for (const TSharedPtr<FJsonValue>& Material : *Materials)
		{
			const TSharedPtr<FJsonObject>* Object = nullptr;
			// An entry that is no object or names no class is skipped alone; the rest of the list
			// still counts.
			if (!Material.IsValid() || !Material->TryGetObject(Object) || !(*Object)->HasField(TEXT("material_class"))) { continue; }
			const FString Word = TermWord((*Object)->TryGetField(TEXT("material_class")));
			// Words that differ only in case count as one, and the spelling found first stays.
			const bool bKnown = Facts.MaterialClasses.ContainsByPredicate([&Word](const FString& Known) { return Known.Equals(Word, ESearchCase::IgnoreCase); });
			if (!Word.IsEmpty() && !bKnown) { Facts.MaterialClasses.Add(Word); }
		}
	}
	const TSharedPtr<FJsonObject>* Dimensions = nullptr;
	if (Enrichment.TryGetObjectField(TEXT("dimensions"), Dimensions))
	{
		Facts.Width = Metres(**Dimensions, TEXT("width_meters"));
		Facts.Depth = Metres(**Dimensions, TEXT("depth_meters"));
		Facts.Height = Metres(**Dimensions, TEXT("height_meters"));
		const double Longest = FMath::Max3(Facts.Width, Facts.Depth, Facts.Height);
		// SizeBand is given centimetres: sides of 0.4, 0.5 and 1.2 m have a longest of 1.2, passed
		// as 120. With no side above 0 the band stays empty.
		if (Longest > 0.0) { Facts.SizeBand = FTeskuSearchIndex::SizeBand(float(Longest * 100.0)); }
	}
	return Facts;
}
