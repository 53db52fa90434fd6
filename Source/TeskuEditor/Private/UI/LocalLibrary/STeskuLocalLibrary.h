// STeskuLocalLibrary: the view of the service's assets already imported into this project, the
// Library tab's second scope. A tool row (words, "By meaning", sort, tile size), facet chips, a
// grid of tiles with their menu and a count line; it reads the local index and acts through
// named commands.
#pragma once

#include "CoreMinimal.h"
#include "Input/Reply.h"
#include "Layout/Visibility.h"
#include "Search/TeskuLocalQuery.h"
#include "Search/TeskuLocalResult.h"
#include "Types/SlateEnums.h"
#include "UI/Kit/TeskuUiTables.h"
#include "UI/LocalLibrary/TeskuLocalTile.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class FAssetThumbnailPool;
class FJsonObject;
class FMenuBuilder;
class ITableRow;
class SSearchBox;
class STableViewBase;
class SVerticalBox;
class UTeskuAssetUserData;
template <typename ItemType> class STileView;

class TESKUEDITOR_API STeskuLocalLibrary : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(STeskuLocalLibrary) {}
	SLATE_END_ARGS()

	using FTileList = TArray<TSharedPtr<FTeskuLocalTile>>;

	void Construct(const FArguments& InArgs);
	virtual ~STeskuLocalLibrary() override;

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

	/** Leaves meaning mode, shows the text in the search box and filters by it. */
	void SetSearchText(const FString& Text);
	const FString& GetSearchText() const { return Query.Text; }

	virtual FReply OnMouseWheel(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;

	/** The grid's item size and the thumbnail side, from the shared tile scale. */
	static float ThumbnailSide();
	static float TileWidth();
	static float TileHeight();

	FText CountText() const;
	FText EmptyText() const;
	EVisibility EmptyVisibility() const;
	FText HintText() const;

	/** Composes the query from the box, the chips, the sort and the meaning result, and shows its result. */
	void RunQuery();
	void RebuildChips();
	bool IsFacetValueOn(const FString& Key, const FString& Value) const;
	void ToggleFacetValue(const FString& Key, const FString& Value);
	bool IsFacetExpanded(const FString& Key) const;
	void ToggleFacetExpanded(const FString& Key);

	FText SortLabel() const;
	TSharedRef<SWidget> MakeSortMenu();
	bool IsSortChecked(const FString& Key) const;
	void ChooseSort(const FString& Key);

	void SetSemantic(ECheckBoxState State);
	/** Enter in meaning mode: find_local by meaning, then a 0.1 s poll of its job. */
	void StartMeaningSearch();
	/** One poll of the search's job; false once it is over (the ticker goes). */
	bool PollMeaningSearch(const FString& JobId);

	FReply UpdateSearchData();
	void ReindexSelected(const FTileList& Selected);

	TSharedRef<ITableRow> MakeTile(TSharedPtr<FTeskuLocalTile> Tile, const TSharedRef<STableViewBase>& OwnerTable);
	/** "45 cm · 3.4 kg": the size from 1 m in metres, the mass under 10 kg with a decimal. */
	static FText SizeAndMassText(const FTeskuLocalAsset& Asset);
	static FString TileToolTip(const FTeskuLocalAsset& Asset);
	FReply OnTileDragDetected(const FGeometry& Geometry, const FPointerEvent& MouseEvent, TSharedPtr<FTeskuLocalTile> Tile);
	void OnTileDoubleClicked(TSharedPtr<FTeskuLocalTile> Tile);
	TSharedPtr<SWidget> MakeAssetMenu();
	void PlaceSelected(const FTileList& Selected);
	/** spawn_static_mesh 3 m ahead of the viewport, on what lies below; a failure is notified. */
	static bool PlaceInLevel(const FTeskuLocalAsset& Asset);
	void BrowseToSelected(const FTileList& Selected);
	void CopyReferences(const FTileList& Selected);
	void MakeLooksMenu(const FString& ObjectPath, FMenuBuilder& Menu);
	void SetLook(const FString& ObjectPath, const FString& Look);
	static bool IsLookActive(const UTeskuAssetUserData* Record, const FString& Look);

	const FTeskuLocalQuery& GetQuery() const { return Query; }
	const FTileList& GetTiles() const { return Tiles; }
	TSharedPtr<STileView<TSharedPtr<FTeskuLocalTile>>> GetTileView() const { return TileView; }
	TSharedPtr<FAssetThumbnailPool> GetThumbnailPool() const { return ThumbnailPool; }
	int32 GetMatchedCount() const { return MatchedCount; }
	int32 GetTotalCount() const { return TotalCount; }
	int32 GetStaleCount() const { return StaleCount; }
	bool IsSemantic() const { return bSemantic; }
	bool IsSemanticBusy() const { return bSemanticBusy; }
	const FString& GetStatusText() const { return StatusText; }
	const TOptional<TSet<FString>>& GetSemanticIds() const { return SemanticIds; }
	const TArray<FString>& GetSemanticOrder() const { return SemanticOrder; }

private:
	void ApplyResult(const FTeskuLocalResult& Result);
	void OnSearchTextChanged(const FText& Text);
	void OnSearchTextCommitted(const FText& Text, ETextCommit::Type CommitType);
	FTileList SelectedTiles() const;
	TArray<FString>* QueryValuesFor(const FString& Key);
	const TArray<FString>* QueryValuesFor(const FString& Key) const;
	/** Runs a command with the local scope and the panels' wait. */
	static bool RunCommand(const TCHAR* Command, const TSharedPtr<FJsonObject>& Params, FString* OutError = nullptr, TSharedPtr<FJsonObject>* OutResult = nullptr);

	FTeskuLocalQuery Query;
	FTeskuLocalFacets Facets;
	int32 MatchedCount = 0;
	int32 TotalCount = 0;
	int32 StaleCount = 0;
	bool bSemantic = false;
	bool bSemanticBusy = false;
	FString StatusText;
	TOptional<TSet<FString>> SemanticIds;
	TArray<FString> SemanticOrder;
	FTileList Tiles;
	TSharedPtr<STileView<TSharedPtr<FTeskuLocalTile>>> TileView;
	TSharedPtr<SSearchBox> SearchBox;
	TSharedPtr<SVerticalBox> ChipBox;
	TSet<FString> ExpandedFacets;
	TSharedPtr<FAssetThumbnailPool> ThumbnailPool;
	FDelegateHandle LibraryChangedHandle;
	FDelegateHandle TileScaleHandle;
};
