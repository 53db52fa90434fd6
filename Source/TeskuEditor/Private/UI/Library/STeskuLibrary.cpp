/*
 * Holds the Library tab's stateless parts: its control tables and the facet logic behind the
 * chips. FacetValuesOf turns a tile's facts into values under fixed keys, and ChipFacetNames pairs
 * the same keys with their labels. PassesChips and CountChips both load the chips into a facet
 * index before they query it, one for a single tile, the other for a whole list.
 */
#include "UI/Library/STeskuLibrary.h"

#define LOCTEXT_NAMESPACE "STeskuLibrary"

const FTeskuUiActions& STeskuLibrary::UiActions()
{
	// Built once, on the first call. Ids must be unique, as a repeated one would replace the
	// earlier row, while several ids may share a command.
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
	// The index holds just this tile, so its place is 0.
	FTeskuFacetIndex Index({&TileFacets});
	Index.SetChips(Chips);
	return Index.PassesChipsExcept(0, SkipFacet);
}

const TArray<TPair<FString, FText>>& STeskuLibrary::ChipFacetNames()
{
	// These keys must match the ones FacetValuesOf writes; only the labels are translated.
	static const TArray<TPair<FString, FText>> Names = {
		{TEXT("category"), LOCTEXT("FacetCategory", "Category")},
		{TEXT("material"), LOCTEXT("FacetMaterial", "Material")},
		{TEXT("size"), LOCTEXT("FacetSize", "Size")},
		{TEXT("sim_ready"), LOCTEXT("FacetSimReady", "Sim-ready")},
	};
	return Names;
}

FTeskuFacetValues STeskuLibrary::FacetValuesOf(const FTeskuChipFacts& Facts, bool bMaterial, bool bMinted)
{
	FTeskuFacetValues Values;
	// An empty fact adds no key at all, so no blank value stands in for it.
	if (!Facts.Category.IsEmpty()) { Values.Add(TEXT("category"), TArray<FString>{Facts.Category}); }
	if (Facts.Materials.Num() > 0) { Values.Add(TEXT("material"), Facts.Materials); }
	if (!Facts.Size.IsEmpty()) { Values.Add(TEXT("size"), TArray<FString>{Facts.Size}); }
	// Material is tested first: a minted material gets "material", not "sim_ready".
	Values.Add(TEXT("sim_ready"), TArray<FString>{FString(bMaterial ? TEXT("material") : bMinted ? TEXT("sim_ready") : TEXT("not_yet"))});
	return Values;
}

TArray<FTeskuChipFacet> STeskuLibrary::CountChips(const TArray<const FTeskuFacetValues*>& Tiles, const FTeskuActiveChips& Chips,
	const TArray<TPair<FString, FText>>& Facets)
{
	FTeskuFacetIndex Index(Tiles);
	Index.SetChips(Chips);
	TArray<int32> All;
	All.Reserve(Tiles.Num());
	// Every place from 0 to Num - 1 is handed over, so the counts start from the full list, not
	// from tiles already filtered.
	for (int32 Tile = 0; Tile < Tiles.Num(); ++Tile) { All.Add(Tile); }
	return Index.Count(All, Facets);
}

#undef LOCTEXT_NAMESPACE
