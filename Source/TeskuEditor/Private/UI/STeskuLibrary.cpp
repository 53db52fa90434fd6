/*
 * Holds the Library's control tables and the facet logic behind its filter chips. FacetValuesOf
 * turns an asset's facts into values per facet key, PassesChips tests those values against the
 * active chips, and CountChips runs the same test with one facet left out to get the number beside
 * each chip. The facet keys are plain strings shared by FacetValuesOf and ChipFacetNames, so a key
 * changed in one must change in the other. All functions are static and work only on their
 * arguments and constant tables.
 */
#include "UI/STeskuLibrary.h"

#define LOCTEXT_NAMESPACE "STeskuLibrary"

const FTeskuUiActions& STeskuLibrary::UiActions()
{
	static const FTeskuUiActions Actions = TeskuUi::MakeActions({
		{TEXT("Library.Sync"), TEXT("sync_projects")},
		{TEXT("Library.RefreshLibrary"), TEXT("refresh_library")},
		{TEXT("Library.OpenProject"), TEXT("open_project")},
		{TEXT("Library.Import"), TEXT("import_assets")},
		{TEXT("Library.Find"), TEXT("find_in_library")},
		{TEXT("Library.RetryThumbnail"), TEXT("load_thumbnails")},
		{TEXT("Library.SetGround"), TEXT("set_settings")},
		{TEXT("Library.KeepParts"), TEXT("set_settings")},
		{TEXT("Library.Star"), TEXT("set_favourite")},
		{TEXT("Library.Update"), TEXT("update_assets")},
		{TEXT("Library.UpdateAll"), TEXT("update_assets")},
	});
	return Actions;
}

const TArray<FString>& STeskuLibrary::UiInputs()
{
	static const TArray<FString> Inputs = TeskuUi::MakeInputs({TEXT("Library.Scope.Remote"), TEXT("Library.Scope.Local"),
		TEXT("Library.Search"), TEXT("Library.PlaceInLevel"), TEXT("Library.Tile"), TEXT("Library.Collections"), TEXT("Library.TileSize"),
		TEXT("Library.Kind.All"), TEXT("Library.Kind.Models"), TEXT("Library.Kind.Materials"), TEXT("Library.Sort.Newest"),
		TEXT("Library.Sort.Name"), TEXT("Library.FindImage"), TEXT("Library.FindImageClear"), TEXT("Library.FindClear"),
		TEXT("Library.FindTolerance"), TEXT("Library.FindEverywhere"), TEXT("Library.Info"), TEXT("Library.Chip")});
	return Inputs;
}

bool STeskuLibrary::PassesChips(const FTeskuFacetValues& TileFacets, const FTeskuActiveChips& Chips, const FString& SkipFacet)
{
	for (const TPair<FString, TSet<FString>>& Chip : Chips)
	{
		// A facet whose set is empty counts as off, so switching off its last chip need not remove
		// the key.
		if (Chip.Value.Num() == 0 || (!SkipFacet.IsEmpty() && Chip.Key == SkipFacet)) { continue; }
		// A tile without the facet fails as soon as one of its chips is on. With category
		// {lighting, seating} and material {wood} active, a seating tile of wood passes, while a
		// seating tile with no material does not.
		const TArray<FString>* Values = TileFacets.Find(Chip.Key);
		if (!Values || !Values->ContainsByPredicate([&Chip](const FString& Value) { return Chip.Value.Contains(Value); })) { return false; }
	}
	return true;
}

const TArray<TPair<FString, FText>>& STeskuLibrary::ChipFacetNames()
{
	static const TArray<TPair<FString, FText>> Names = {
		{TEXT("category"), LOCTEXT("FacetCategory", "Category")},
		{TEXT("material"), LOCTEXT("FacetMaterial", "Material")},
		{TEXT("size"), LOCTEXT("FacetSize", "Size")},
		{TEXT("sim_ready"), LOCTEXT("FacetSimReady", "Sim-ready")},
	};
	return Names;
}

// Empty facts leave their key out instead of adding an empty list, so a tile without a category
// adds no chip to that row.
FTeskuFacetValues STeskuLibrary::FacetValuesOf(const FTeskuChipFacts& Facts, bool bMaterial, bool bMinted)
{
	FTeskuFacetValues Values;
	if (!Facts.Category.IsEmpty()) { Values.Add(TEXT("category"), TArray<FString>{Facts.Category}); }
	if (Facts.Materials.Num() > 0) { Values.Add(TEXT("material"), Facts.Materials); }
	if (!Facts.Size.IsEmpty()) { Values.Add(TEXT("size"), TArray<FString>{Facts.Size}); }
	// bMaterial is tested first, so a material that is also minted still gets "material". This key
	// is always set, which gives every tile a place in the sim-ready row.
	Values.Add(TEXT("sim_ready"), TArray<FString>{FString(bMaterial ? TEXT("material") : bMinted ? TEXT("sim_ready") : TEXT("not_yet"))});
	return Values;
}

// Worked example: tile A is lighting and wood, tile B is seating and metal, and the lighting chip
// is on. The category row skips its own chips and gives lighting 1, seating 1; the material row
// applies the lighting chip, so it gives wood 1 and does not list metal.
TArray<FTeskuChipFacet> STeskuLibrary::CountChips(const TArray<const FTeskuFacetValues*>& Tiles, const FTeskuActiveChips& Chips,
	const TArray<TPair<FString, FText>>& Facets)
{
	TArray<FTeskuChipFacet> Rows;
	for (const TPair<FString, FText>& Facet : Facets)
	{
		// The reference stays good for the whole pass because Rows grows only here, at the start
		// of each facet.
		FTeskuChipFacet& Row = Rows.AddDefaulted_GetRef();
		Row.Key = Facet.Key;
		Row.Label = Facet.Value;
		// Case-insensitive keys: "Apple" and "apple" are one chip, spelt as first seen.
		TMap<FString, int32> IndexOf;
		for (const FTeskuFacetValues* Tile : Tiles)
		{
			const TArray<FString>* Values = Tile ? Tile->Find(Facet.Key) : nullptr;
			// Passing the row's own key as SkipFacet is what keeps the alternatives of an active
			// facet countable. Values is null for a null tile, so *Tile is reached only with a
			// real one.
			if (!Values || Values->Num() == 0 || !PassesChips(*Tile, Chips, Facet.Key)) { continue; }
			// A tile's own repeats count once; a single value (most facets) has none to look for.
			TSet<FString> Counted;
			for (const FString& Value : *Values)
			{
				if (Value.IsEmpty()) { continue; }
				if (Values->Num() > 1)
				{
					if (Counted.Contains(Value)) { continue; }
					Counted.Add(Value);
				}
				// IndexOf maps a value to its position in Row.Values, so a repeat raises the
				// existing count and the first spelling stays.
				if (const int32* Index = IndexOf.Find(Value))
				{
					++Row.Values[*Index].Count;
					continue;
				}
				// The index is taken before the append, while Num() is still the position the new
				// value will get.
				IndexOf.Add(Value, Row.Values.Num());
				Row.Values.Add({Value, 1});
			}
		}
		// An active chip never disappears while it is on.
		if (const TSet<FString>* Active = Chips.Find(Facet.Key))
		{
			for (const FString& Value : *Active)
			{
				// Values counted above keep their count; only active ones that no counted tile
				// carries are appended, after the rest.
				if (IndexOf.Contains(Value)) { continue; }
				IndexOf.Add(Value, Row.Values.Num());
				Row.Values.Add({Value, 0});
			}
		}
	}
	return Rows;
}

#undef LOCTEXT_NAMESPACE
