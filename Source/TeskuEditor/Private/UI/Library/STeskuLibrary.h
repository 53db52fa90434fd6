// STeskuLibrary: the Library tab. In its remote scope it browses the account's library (views,
// projects and collections, words, kind and chips, sort) and keeps itself current on a timer; its
// local scope is the view of this project's imported assets. Every action is a named command.
#pragma once

#include "CoreMinimal.h"
#include "Types/SlateEnums.h"
#include "UI/Kit/TeskuChipFacts.h"
#include "UI/Kit/TeskuUiTables.h"
#include "UI/Library/TeskuFacetIndex.h"
#include "UI/Library/TeskuLibraryFilters.h"
#include "UI/Library/TeskuLibraryProjectOption.h"
#include "UI/Library/TeskuLibraryTile.h"
#include "Search/TeskuLibraryWordIndex.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

class FJsonObject;
class FMenuBuilder;
class FTeskuLibraryTileCache;
class ITableRow;
struct FTeskuAssetModel;
class SSearchBox;
class STableViewBase;
class STeskuLocalLibrary;
class SVerticalBox;
template <typename OptionType> class SComboBox;
template <typename ItemType> class STileView;

class TESKUEDITOR_API STeskuLibrary : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(STeskuLibrary) {}
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);
	virtual ~STeskuLibrary() override;

	/** Controls that run a command (tiles' buttons are families keyed by asset id), and those that run none. */
	static const FTeskuUiActions& UiActions();
	static const TArray<FString>& UiInputs();

	/**
	 * True when the tile's facet values meet every facet that has chips on, except SkipFacet (empty:
	 * none skipped). Values of one facet combine with "or", facets with "and"; names and values
	 * compare without case.
	 */
	static bool PassesChips(const FTeskuFacetValues& TileFacets, const FTeskuActiveChips& Chips, const FString& SkipFacet);
	/** The facets the Library's chip bar shows, in order: key and label. */
	static const TArray<TPair<FString, FText>>& ChipFacetNames();
	/**
	 * The tile's facet values from its chip facts; "sim_ready" holds exactly one of "material",
	 * "sim_ready" (minted) or "not_yet".
	 */
	static FTeskuFacetValues FacetValuesOf(const FTeskuChipFacts& Facts, bool bMaterial, bool bMinted);
	/**
	 * The chip rows over the tiles: a value's count is the tiles that carry it and pass every other
	 * facet's chips (its own facet relaxed); an active value no tile has is listed at 0. Values keep
	 * the spelling and order of their first tile.
	 */
	static TArray<FTeskuChipFacet> CountChips(const TArray<const FTeskuFacetValues*>& Tiles, const FTeskuActiveChips& Chips,
		const TArray<TPair<FString, FText>>& Facets);

	/** The list's order, strict: by name without case (then arrival) with Name, by arrival with Newest. */
	static bool TileLess(const FTeskuLibraryTile& A, const FTeskuLibraryTile& B, ETeskuLibrarySort Sort);
	static bool KindPasses(ETeskuLibraryKindFilter Kind, bool bMaterial);
	/**
	 * Service asset id to object path of every imported mesh (its asset id and its looks' ids) and
	 * material instance under the content root; OutPrimary gets the ids that are not looks.
	 */
	static void FindImportedLibraryAssets(TMap<FString, FString>& OutImported, TSet<FString>* OutPrimary = nullptr);

	/** Shows this project's assets with the text as their search. */
	void ShowLocalSearch(const FString& Text);
	/** 0: the account's library; 1: this project's assets. */
	int32 GetScope() const { return Scope; }
	void SetScope(int32 InScope) { Scope = InScope; }
	/**
	 * Runs a command; a failure shows once as a notification and stays in the status line until a
	 * success. Answers the command's result, null when it failed.
	 */
	TSharedPtr<FJsonObject> RunCommand(const FString& Command, const TSharedPtr<FJsonObject>& Params);

	/** For tests and the other views of the tab. */
	const TArray<TSharedPtr<FTeskuLibraryTile>>& GetAllTiles() const { return AllTiles; }
	const TArray<TSharedPtr<FTeskuLibraryTile>>& GetVisibleTiles() const { return VisibleTiles; }
	const TArray<TSharedPtr<FTeskuLibraryProjectOption>>& GetProjectOptions() const { return ProjectOptions; }
	TSharedPtr<STileView<TSharedPtr<FTeskuLibraryTile>>> GetTileView() const { return TileView; }
	TSharedPtr<STeskuLocalLibrary> GetLocalLibrary() const { return LocalLibrary; }
	int32 GetHiddenCount() const { return HiddenCount; }
	int32 GetUpdateCount() const { return UpdateCount; }
	int32 GetDeepestShown() const { return DeepestShown; }
	int32 GetListedShown() const { return ListedShown; }
	const FString& GetLastError() const { return LastError; }
	const TSet<FString>& GetPendingThumbnailIds() const { return PendingThumbnailIds; }
	const TSet<FString>& GetRequestedThumbnailIds() const { return RequestedThumbnailIds; }
	bool IsShowingFind() const { return bShowingFind; }
	/** The asset ids of the selected tiles, in the order the tile view gives them. */
	TArray<FString> SelectedAssetIds() const;
	/** The status line's text as it is drawn. */
	FText StatusText() const;
	/** The combo's button text. */
	FText ProjectComboText() const;

	void RebuildProjectOptions();
	void RebuildTiles();
	void ApplyFilters();
	void RefreshChips();
	void ToggleFacetValue(const FString& Key, const FString& Value);
	/** One tick of the refresh timer; tests call it under automation, where no timer runs. */
	void TickRefresh() { OnRefreshTimer(0.0, 0.0f); }

	// Tiles and their menu.
	/** The thumbnail's side at the kit's tile scale; items are 12 wider and 48 taller. */
	static float TileSide();
	static FText TileBadgeText(const FTeskuLibraryTile& Tile);
	/** The style colour of the badge ("Tesku.Colors.Ok"). */
	static FName TileBadgeColour(const FTeskuLibraryTile& Tile);
	static FString TileToolTip(const FTeskuLibraryTile& Tile);
	TSharedRef<ITableRow> MakeTileRow(TSharedPtr<FTeskuLibraryTile> Tile, const TSharedRef<STableViewBase>& Owner);
	/** The menu of the selected tiles; null without a selection. */
	TSharedPtr<SWidget> MakeTileContextMenu();
	/** What MakeTileContextMenu holds, into a menu being built; false without a selection. */
	bool FillTileMenu(FMenuBuilder& Menu);
	void ToggleFavourite(TSharedPtr<FTeskuLibraryTile> Tile);

	// Search by meaning.
	/** The search box's text, trimmed. */
	FString GetQueryText() const;
	/** Sends find_in_library with what is given; nothing when both are empty. */
	void Find(const FString& Query, const FString& ImagePath);
	bool CanFind() const;
	FReply OnFindClicked();
	void OnSearchCommitted(const FText& Text, ETextCommit::Type CommitType);
	TSharedRef<SWidget> MakeFindImageMenu();
	void FillFindImageMenu(FMenuBuilder& Menu);
	void ChooseFindImageFile();
	void FindByViewport();
	void ClearFindImage();
	/** A search by the tile's picture alone. */
	void FindSimilar(const FString& ThumbnailPath, const FString& Name);
	FText FindImageText() const;
	FReply OnFindClearClicked();
	const FString& GetFindImagePath() const { return FindImagePath; }
	const FString& GetFindImageLabel() const { return FindImageLabel; }
	float GetFindTolerance() const { return FindTolerance; }
	void SetFindTolerance(float Tolerance);
	bool IsFindEverywhere() const { return bFindEverywhere; }
	void SetFindEverywhere(bool bEverywhere);

	// Bringing assets in.
	static uint8 DragKindOf(const FTeskuAssetModel& Asset, const FString& Kind);
	/** The same with the kind known as material or not. */
	static uint8 DragKindOf(const FTeskuAssetModel& Asset, bool bMaterialKind);
	/** One import_assets for the ids, queued behind busy work; at the camera's point when placing. */
	void RequestImport(const TArray<FString>& AssetIds);
	FText ImportButtonText() const;
	bool CanImport() const;
	FReply OnImportClicked();
	void OnTileDoubleClick(TSharedPtr<FTeskuLibraryTile> Tile);
	FReply OnTileDragDetected(const FGeometry& Geometry, const FPointerEvent& Event, TSharedPtr<FTeskuLibraryTile> Tile);
	void SetImportSetting(const FString& Key, bool bValue);
	/** update_assets for the ids; every asset with a newer version when there are none. */
	void RequestUpdate(const TArray<FString>& AssetIds);
	/** Asks first; only OK updates every asset. */
	FReply OnUpdateAllClicked();
	/** No job holds the library's busy key. */
	bool IsLibraryIdle() const;
	bool IsPlacingInLevel() const { return bPlaceInLevel; }

	virtual FReply OnKeyDown(const FGeometry& MyGeometry, const FKeyEvent& InKeyEvent) override;
	virtual FReply OnMouseWheel(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;

private:
	TSharedRef<SWidget> MakeRemoteBrowser();
	EActiveTimerReturnType OnRefreshTimer(double InCurrentTime, float InDeltaTime);
	void TickListing();
	void BuildBrowseTiles();
	/** The newer versions of the imported tiles, once the browse tiles are made and merged. */
	void FinishBrowseTiles(const TSet<FString>& Primary, const TMap<FString, FString>& Imported);
	void OnProjectSelected(TSharedPtr<FTeskuLibraryProjectOption> Option, ESelectInfo::Type SelectInfo);
	TSharedRef<SWidget> MakeProjectOptionRow(TSharedPtr<FTeskuLibraryProjectOption> Option) const;
	FText CountText() const;
	void BuildFindTiles();
	/** Takes a new find serial over and fills the find tiles while results show. */
	void TakeFindResult();
	/** Results are limited to the open project or collection. */
	bool IsFindLimited() const;
	bool FindTilePasses(const FTeskuLibraryTile& Tile, float Tolerance) const;
	void ApplyFindFilters();
	/** The browse pass over every tile, and the one over the last pass's tiles when the words only add to its. */
	void FilterAll(const TArray<FString>& Words);
	void NarrowFilters(const TArray<FString>& Words);
	FText FindStatusText() const;
	/** A find this tab started that failed puts its message in the status line, once. */
	void NoteFindJobEnd();

	TSharedPtr<STeskuLocalLibrary> LocalLibrary;
	bool bShowingFind = false;
	FString FindImagePath;
	FString FindImageLabel;
	float FindTolerance = 0.5f;
	bool bFindEverywhere = false;
	int32 LastFindSerial = 0;
	/** The job of this tab's last find, until it ends. */
	FString FindJobId;
	TArray<TSharedPtr<FTeskuLibraryProjectOption>> ProjectOptions;
	TSharedPtr<SComboBox<TSharedPtr<FTeskuLibraryProjectOption>>> ProjectCombo;
	TArray<TSharedPtr<FTeskuLibraryTile>> AllTiles;
	TArray<TSharedPtr<FTeskuLibraryTile>> VisibleTiles;
	int32 HiddenCount = 0;
	TSharedPtr<STileView<TSharedPtr<FTeskuLibraryTile>>> TileView;
	TSharedPtr<SSearchBox> SearchBox;
	FString FilterText;
	ETeskuLibraryKindFilter KindFilter = ETeskuLibraryKindFilter::All;
	ETeskuLibrarySort SortMode = ETeskuLibrarySort::Newest;
	bool bPlaceInLevel = true;
	int32 Scope = 0;
	FString LastError;
	TSet<FString> PendingThumbnailIds;
	TSet<FString> RequestedThumbnailIds;
	int32 DeepestShown = 0;
	int32 ListedShown = 0;
	double LastOpenAllTime = 0.0;
	double NextLoadMoreTime = 0.0;
	bool bSyncedOnce = false;
	bool bOpenedAllOnce = false;
	bool bSyncingCombo = false;
	FDelegateHandle ChangedHandle;
	FDelegateHandle ImportedHandle;
	TSet<FString> JustImportedIds;
	FDelegateHandle JobsChangedHandle;
	FDelegateHandle TileScaleHandle;
	FTeskuActiveChips SelectedFacets;
	TSet<FString> ExpandedFacets;
	TMap<FString, TMap<FString, int32>> FacetCounts;
	TSharedPtr<SVerticalBox> ChipBox;
	int32 UpdateCount = 0;
	/** The chip rows of the last browse pass, values in first-counted order. */
	TArray<FTeskuChipFacet> ChipRows;
	// What the filter pass keeps between keystrokes, made again with the tiles: their facet values
	// numbered, and their places in the order of a sort.
	TUniquePtr<FTeskuFacetIndex> FacetIndex;
	TUniquePtr<FTeskuLibraryWordIndex> WordIndex;
	/** What the last browse pass over these tiles found: its words, the places its words and kind
	 *  let through (in place order), and the places of the visible tiles, in their order. */
	struct FWordPass
	{
		TArray<FString> Words;
		TArray<int32> Counted;
		TArray<int32> Shown;
	};
	TOptional<FWordPass> WordPass;
	TArray<int32> SortedPlaces;
	TOptional<ETeskuLibrarySort> SortedFor;
	/** What the last browse filter pass was made from: its words, kind, sort and chips. */
	struct FFilterInputs
	{
		FString Text;
		ETeskuLibraryKindFilter Kind = ETeskuLibraryKindFilter::All;
		ETeskuLibrarySort Sort = ETeskuLibrarySort::Newest;
		FTeskuActiveChips Chips;
	};
	/** Unset when the visible tiles were last made by another pass (find results, or none yet). */
	TOptional<FFilterInputs> FilteredFor;
	/** The last browse pass was made from the filter as it is now. */
	bool IsFilteredForNow() const;
	/** The browse tiles kept between rebuilds, so only changed ones are made again. */
	TSharedPtr<FTeskuLibraryTileCache> TileCache;
};
