// One table of active chip sets, run through the Library tab's chip pass and through the local
// query over the same assets: both must let the same assets through and count the same chips (any
// value within a facet, every facet, a missing value failing, a facet's own chips relaxed).
#include <gtest/gtest.h>
#include <string>

#include "CoreMinimal.h"
#include "Search/TeskuLocalLibrary.h"
#include "UI/Library/STeskuLibrary.h"

namespace
{
	// One row of the shared table. An empty category means the asset has none, and a size of 0
	// means the size is not known.
	struct FChipQueryAsset
	{
		const TCHAR* Name;
		const TCHAR* Category;
		TArray<FString> Materials;
		float SizeCm;
	};

	const TArray<FChipQueryAsset>& ChipQueryAssets()
	{
		// The gaps are deliberate: the stool has no size, and oak has neither size nor category.
		// They show that a missing value fails an active facet and adds to no count.
		static const TArray<FChipQueryAsset> Assets = {
			{TEXT("lamp"), TEXT("lighting"), {TEXT("metal"), TEXT("glass")}, 20.0f},
			{TEXT("sofa"), TEXT("furniture"), {TEXT("wood"), TEXT("metal")}, 200.0f},
			{TEXT("stool"), TEXT("furniture"), {TEXT("wood")}, 0.0f},
			{TEXT("oak"), TEXT(""), {TEXT("wood")}, 0.0f},
		};
		return Assets;
	}

	// Fixes the order in which facets are printed and asked for, so the order of a map's keys
	// cannot change the line.
	const TCHAR* const ChipQueryFacets[] = {TEXT("category"), TEXT("material"), TEXT("size")};

	// Writes a result as one comparable line: the names that passed, a bar, then each facet with
	// its counts. Names are sorted because the two ways may return them in different orders.
	// Values inside a facet are not sorted, so both ways must also list them in the same order. A
	// facet without counts still prints its name.
	std::string ChipQueryLine(TArray<FString> Passed, const TMap<FString, TArray<TPair<FString, int32>>>& Counts)
	{
		Passed.Sort();
		FString Out = FString::Join(Passed, TEXT(" ")) + TEXT(" |");
		for (const TCHAR* Facet : ChipQueryFacets)
		{
			Out += FString(TEXT(" ")) + Facet + TEXT(":");
			if (const TArray<TPair<FString, int32>>* Values = Counts.Find(Facet))
			{
				for (const TPair<FString, int32>& Value : *Values) { Out += FString::Printf(TEXT(" %s=%d"), *Value.Key, Value.Value); }
			}
		}
		return std::string(TCHAR_TO_UTF8(*Out));
	}

	/** Through the tab's pass: the assets' facet values, PassesChips and CountChips (chips at 0 left out). */
	std::string ThroughTheTab(const FTeskuActiveChips& Chips)
	{
		TArray<FTeskuFacetValues> Values;
		for (const FChipQueryAsset& Asset : ChipQueryAssets())
		{
			FTeskuChipFacts Facts;
			Facts.Category = Asset.Category;
			Facts.Materials = Asset.Materials;
			// The tab takes a size word where the local query takes centimetres, so the bands are
			// applied here: below 30 is small, 30 to 150 inclusive is medium, above that large. 20
			// gives small, 200 gives large and 0 gives no size. They have to agree with the
			// query's own bands or the lines differ.
			Facts.Size = Asset.SizeCm > 0.0f ? (Asset.SizeCm < 30.0f ? TEXT("small") : Asset.SizeCm <= 150.0f ? TEXT("medium") : TEXT("large")) : TEXT("");
			Values.Add(STeskuLibrary::FacetValuesOf(Facts, false, true));
		}
		TArray<const FTeskuFacetValues*> Tiles;
		TArray<FString> Passed;
		for (int32 Index = 0; Index < Values.Num(); ++Index)
		{
			// Pointers are taken only now that Values is complete, since an array that is still
			// growing may move its elements.
			Tiles.Add(&Values[Index]);
			if (STeskuLibrary::PassesChips(Values[Index], Chips, FString())) { Passed.Add(ChipQueryAssets()[Index].Name); }
		}
		TArray<TPair<FString, FText>> Facets;
		for (const TCHAR* Facet : ChipQueryFacets) { Facets.Add({Facet, FText::FromString(Facet)}); }
		TMap<FString, TArray<TPair<FString, int32>>> Counts;
		for (const FTeskuChipFacet& Row : STeskuLibrary::CountChips(Tiles, Chips, Facets))
		{
			for (const FTeskuChipValue& Value : Row.Values)
			{
				// The tab keeps an active chip at 0 so that it can be switched off again, but the
				// shared expected lines hold no zeros. Without this the unknown category would
				// print kitchen=0.
				if (Value.Count > 0) { Counts.FindOrAdd(Row.Key).Add({Value.Value, Value.Count}); }
			}
		}
		return ChipQueryLine(Passed, Counts);
	}

	/** Through the local query over the same assets. */
	std::string ThroughTheLocalQuery(const FTeskuActiveChips& Chips)
	{
		TArray<FTeskuLocalAsset> List;
		for (const FChipQueryAsset& Asset : ChipQueryAssets())
		{
			// The reference is good only until the next element is added, so each asset is filled
			// in completely within its own turn of the loop.
			FTeskuLocalAsset& Local = List.AddDefaulted_GetRef();
			Local.AssetId = Asset.Name;
			Local.Name = Asset.Name;
			Local.Category = Asset.Category;
			Local.Materials = Asset.Materials;
			Local.SizeCm = Asset.SizeCm;
			Local.SearchText = Asset.Name;
		}
		FTeskuLocalQuery Query;
		// Indexing a map by a missing key is a fatal error, so a facet without chips is turned
		// into an empty list, which filters nothing.
		const auto Values = [&Chips](const TCHAR* Facet) { return Chips.Contains(Facet) ? Chips[Facet].Array() : TArray<FString>(); };
		Query.Categories = Values(TEXT("category"));
		Query.Materials = Values(TEXT("material"));
		Query.Sizes = Values(TEXT("size"));
		const FTeskuLocalResult Result = FTeskuLocalLibrary::QueryOver(List, Query);
		TArray<FString> Passed;
		for (const FTeskuLocalAsset& Asset : Result.Assets) { Passed.Add(Asset.Name); }
		TMap<FString, TArray<TPair<FString, int32>>> Counts;
		// Pairs each facet name with its count map. The pointers lead into Result, which must
		// outlive the loop below.
		const TPair<const TCHAR*, const TMap<FString, int32>*> Facets[] = {
			{TEXT("category"), &Result.Facets.Category}, {TEXT("material"), &Result.Facets.Materials}, {TEXT("size"), &Result.Facets.Size}};
		for (const auto& Facet : Facets)
		{
			for (const TPair<FString, int32>& Value : *Facet.Value) { Counts.FindOrAdd(Facet.Key).Add({Value.Key, Value.Value}); }
		}
		return ChipQueryLine(Passed, Counts);
	}
}

TEST(LibraryChipQuery, TheTabsChipsAndTheLocalQueryAgreeOnOneTableOfActiveSets)
{
	using FChip = TPair<const TCHAR*, TArray<const TCHAR*>>;
	auto Chip = [](const TCHAR* Facet, TArray<const TCHAR*> Values) { return FChip(Facet, MoveTemp(Values)); };
	struct FCase
	{
		const char* What;
		TArray<FChip> Chips;
		const char* Expected;
	};
	// The line when nothing is filtered. The categories add up to 3 and the sizes to 2 for four
	// assets, because missing values are not counted.
	const char* const Everything = "lamp oak sofa stool | category: lighting=1 furniture=2 material: metal=2 glass=1 wood=3 size: small=1 large=1";
	// With metal active only the lamp and the sofa pass, so furniture drops to 1, while the
	// material counts stay at 2, 1 and 3 because their own chip is ignored. With both categories
	// active oak drops out and wood falls from 3 to 2. FURNITURE in capitals checks that case does
	// not matter. With kitchen nothing passes, yet the categories are still counted.
	const FCase Cases[] = {
		{"no chips", {}, Everything},
		{"one of its materials", {Chip(TEXT("material"), {TEXT("metal")})}, "lamp sofa | category: lighting=1 furniture=1 material: metal=2 glass=1 wood=3 size: small=1 large=1"},
		{"any value of a facet, its own counts unchanged", {Chip(TEXT("category"), {TEXT("lighting"), TEXT("FURNITURE")})},
			"lamp sofa stool | category: lighting=1 furniture=2 material: metal=2 glass=1 wood=2 size: small=1 large=1"},
		{"no size fails, but counts under size", {Chip(TEXT("size"), {TEXT("large")})}, "sofa | category: furniture=1 material: wood=1 metal=1 size: small=1 large=1"},
		{"facets combine with and", {Chip(TEXT("material"), {TEXT("wood")}), Chip(TEXT("category"), {TEXT("furniture")})},
			"sofa stool | category: furniture=2 material: wood=2 metal=1 size: large=1"},
		{"a value no asset has", {Chip(TEXT("category"), {TEXT("kitchen")})}, " | category: lighting=1 furniture=2 material: size:"},
		{"an empty set filters nothing", {Chip(TEXT("size"), {})}, Everything},
	};
	for (const FCase& Case : Cases)
	{
		FTeskuActiveChips Chips;
		for (const FChip& Each : Case.Chips)
		{
			// The facet is added before its values, so the last case really hands over an active
			// facet with an empty set and not a missing one.
			TSet<FString>& Values = Chips.FindOrAdd(Each.Key);
			for (const TCHAR* Value : Each.Value) { Values.Add(Value); }
		}
		// Both ways are held to the same written line and not just to each other, so a mistake
		// they share is caught too.
		EXPECT_EQ(ThroughTheTab(Chips), Case.Expected) << Case.What;
		EXPECT_EQ(ThroughTheLocalQuery(Chips), Case.Expected) << Case.What;
	}
}

TEST(LibraryChipQuery, OneCountServesEveryRowAskedForAndKeepsActiveValuesAtZero)
{
	auto Values = [](const TCHAR* Category, TArray<FString> Materials)
	{
		FTeskuChipFacts Facts;
		Facts.Category = Category;
		Facts.Materials = MoveTemp(Materials);
		return STeskuLibrary::FacetValuesOf(Facts, false, true);
	};
	const FTeskuFacetValues Lamp = Values(TEXT("lighting"), {TEXT("metal"), TEXT("glass")});
	const FTeskuFacetValues Sofa = Values(TEXT("furniture"), {TEXT("wood"), TEXT("metal")});
	// Spelled with a capital on purpose: it must be counted together with the sofa's "wood" as one
	// chip.
	const FTeskuFacetValues Stool = Values(TEXT("furniture"), {TEXT("Wood")});
	const FTeskuFacetValues Can = Values(TEXT(""), {TEXT("metal")});
	FTeskuActiveChips Chips;
	Chips.Add(TEXT("material"), TSet<FString>{TEXT("metal"), TEXT("stone")});
	Chips.Add(TEXT("category"), TSet<FString>{TEXT("furniture")});
	// The same facet twice (in another case), a facet no tile has, and the facets in another order than the tiles give them.
	const TArray<TPair<FString, FText>> Facets = {{TEXT("material"), FText::FromString(TEXT("Material"))}, {TEXT("category"), FText::FromString(TEXT("Category"))},
		{TEXT("Material"), FText::FromString(TEXT("Again"))}, {TEXT("nothing"), FText::FromString(TEXT("Nothing"))}};
	FString Out;
	// The null tile among the others must be passed over. Rows come back in the order asked for, a
	// facet asked for twice gives two rows with their own labels, and an unknown facet gives an
	// empty row.
	for (const FTeskuChipFacet& Row : STeskuLibrary::CountChips({&Lamp, &Sofa, &Stool, nullptr, &Can}, Chips, Facets))
	{
		Out += (Out.IsEmpty() ? TEXT("") : TEXT(" | ")) + Row.Key + TEXT(" ") + Row.Label.ToString() + TEXT(":");
		// Zeros are kept in this text: stone is active and stays at 0, while glass, found only on
		// the filtered-out lamp and not active, must not appear.
		for (const FTeskuChipValue& Value : Row.Values) { Out += FString::Printf(TEXT(" %s=%d"), *Value.Value, Value.Count); }
	}
	// Material relaxed: the sofa passes, the stool fails only it; the lamp and the can fail the category.
	// Category relaxed: the lamp and the can fail only it (the can has none), the stool fails the material.
	EXPECT_EQ(std::string(TCHAR_TO_UTF8(*Out)), "material Material: wood=2 metal=1 stone=0 | category Category: lighting=1 furniture=1"
		" | Material Again: wood=2 metal=1 stone=0 | nothing Nothing:");
}
