// STeskuLocalLibrary: the view of this project's imported assets, its control tables. Tiles are a
// family keyed by the asset's package name, chips by facet key and value.
#pragma once

#include "CoreMinimal.h"
#include "UI/TeskuUiTables.h"

class STeskuLocalLibrary
{
public:
	static const FTeskuUiActions& UiActions()
	{
		static const FTeskuUiActions Actions = TeskuUi::MakeActions({{TEXT("Local.UpdateSearchData"), TEXT("reindex_tesku_assets")}});
		return Actions;
	}

	static const TArray<FString>& UiInputs()
	{
		static const TArray<FString> Inputs = TeskuUi::MakeInputs({TEXT("Local.Search"), TEXT("Local.Semantic"), TEXT("Local.Sort"),
			TEXT("Local.Chip"), TEXT("Local.Tile"), TEXT("Local.TileSize")});
		return Inputs;
	}
};
