// STeskuLocalLibrary: the view of this project's imported assets, the Library tab's second scope.
// For now the least of it: its control tables and its search text. Tiles are a family keyed by the
// asset's package name, chips by facet key and value.
#pragma once

#include "CoreMinimal.h"
#include "UI/TeskuUiTables.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class SSearchBox;

class TESKUEDITOR_API STeskuLocalLibrary : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(STeskuLocalLibrary) {}
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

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

	/** The text becomes the view's query and the text of its search box. */
	void SetSearchText(const FString& Text);
	const FString& GetSearchText() const { return SearchText; }

private:
	FString SearchText;
	TSharedPtr<SSearchBox> SearchBox;
};
