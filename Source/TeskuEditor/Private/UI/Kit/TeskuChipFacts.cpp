// The chip facts of a library asset, from its category and the service's enrichment object;
// nothing is guessed from its name.
#include "UI/Kit/TeskuLibraryWidgets.h"

#include "Api/TeskuAssetModel.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Import/TeskuEnrichmentParser.h"
#include "Search/TeskuSearchIndex.h"

namespace Tesku::Private::ChipFacts
{
	// Prefers the term's token and falls back to its value. Either one goes through Token, as the
	// asset's own category does below, so words from both sources have the same form.
	FString TermWord(const TSharedPtr<FJsonValue>& Value)
	{
		const FTeskuTerm Term = ReadEnrichmentTerm(Value);
		return FTeskuSearchIndex::Token(Term.Token.IsEmpty() ? Term.Value : Term.Token);
	}

	/** A field that is there and not null. */
	bool HasValue(const FJsonObject& Object, const TCHAR* Name)
	{
		const TSharedPtr<FJsonValue> Value = Object.TryGetField(Name);
		return Value.IsValid() && Value->Type != EJson::Null;
	}

	/** A number of the record; a field of another type counts as missing. */
	double Metres(const FJsonObject& Dimensions, const TCHAR* Name)
	{
		const TSharedPtr<FJsonValue> Value = Dimensions.TryGetField(Name);
		// Zero stands for "not given": a missing side cannot win the maximum that picks the size
		// band in ChipFactsOf.
		return Value.IsValid() && Value->Type == EJson::Number ? Value->AsNumber() : 0.0;
	}
}

FText TeskuLibraryWidgets::ChipValueLabel(const FString& Value)
{
	FString Label = Value.Replace(TEXT("_"), TEXT(" "));
	// The empty test must come first, as Label[0] is out of range on an empty string. A first
	// character outside a-z, such as a digit, stays as it is.
	if (!Label.IsEmpty() && Label[0] >= TEXT('a') && Label[0] <= TEXT('z')) { Label[0] = TCHAR(Label[0] - TEXT('a') + TEXT('A')); }
	return FText::FromString(Label);
}

FTeskuChipFacts TeskuLibraryWidgets::ChipFactsOf(const FTeskuAssetModel& Asset)
{
	using namespace Tesku::Private::ChipFacts;
	FTeskuChipFacts Facts;
	// The asset's own category wins; the enrichment's is read further down only if this one leaves
	// the field empty.
	if (!Asset.Category.IsEmpty()) { Facts.Category = FTeskuSearchIndex::Token(Asset.Category); }
	if (!Asset.Enrichment.IsValid()) { return Facts; }
	const FJsonObject& Enrichment = *Asset.Enrichment;
	if (Facts.Category.IsEmpty() && HasValue(Enrichment, TEXT("category"))) { Facts.Category = TermWord(Enrichment.TryGetField(TEXT("category"))); }
	const TArray<TSharedPtr<FJsonValue>>* Materials = nullptr;
	if (Enrichment.TryGetArrayField(TEXT("materials"), Materials))
	{
		for (const TSharedPtr<FJsonValue>& Material : *Materials)
		{
			const TSharedPtr<FJsonObject>* Object = nullptr;
			// The order matters: TryGetObject fills Object, which the last test dereferences.
			// Entries that are not objects or have no class are skipped, not treated as errors.
			if (!Material.IsValid() || !Material->TryGetObject(Object) || !HasValue(**Object, TEXT("material_class"))) { continue; }
			const FString Word = TermWord((*Object)->TryGetField(TEXT("material_class")));
			// The spelling met first is kept; a later one that differs only in case is dropped.
			const bool bKnown = Facts.Materials.ContainsByPredicate([&Word](const FString& Known) { return Known.Equals(Word, ESearchCase::IgnoreCase); });
			if (!Word.IsEmpty() && !bKnown) { Facts.Materials.Add(Word); }
		}
	}
	const TSharedPtr<FJsonObject>* Dimensions = nullptr;
	if (Enrichment.TryGetObjectField(TEXT("dimensions"), Dimensions))
	{
		Facts.Dimensions = FVector(Metres(**Dimensions, TEXT("width_meters")), Metres(**Dimensions, TEXT("depth_meters")),
			Metres(**Dimensions, TEXT("height_meters")));
		// The longest side alone decides the band: 0.4 x 0.3 x 1.2 m gives 1.2, handed to SizeBand
		// as 120 centimetres. With no usable side the maximum is 0 and Size stays empty.
		const double Longest = Facts.Dimensions.GetMax();
		if (Longest > 0.0) { Facts.Size = FTeskuSearchIndex::SizeBand(float(Longest * 100.0)); }
	}
	return Facts;
}
