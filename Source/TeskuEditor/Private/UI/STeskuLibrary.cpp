#include "UI/STeskuLibrary.h"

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
