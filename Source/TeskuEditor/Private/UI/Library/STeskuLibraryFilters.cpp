// The Library tab's choice of what to show: the view, project and collection combo, and the filter
// pass (words, kind, chips, sort) with the status line's counts.
#include "UI/Library/STeskuLibrary.h"

#include "Dom/JsonObject.h"
#include "Jobs/TeskuJobManager.h"
#include "Services/TeskuLibraryService.h"
#include "Storage/TeskuAllListing.h"
#include "Styling/AppStyle.h"
#include "UI/Kit/TeskuLibraryWidgets.h"
#include "UI/Kit/TeskuUiTags.h"
#include "UI/Kit/TeskuUiNumbers.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SComboBox.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"
#include "Widgets/Views/STileView.h"

#define LOCTEXT_NAMESPACE "STeskuLibrary"

namespace Tesku::Private::LibraryFilters
{
	bool SameId(const FString& A, const FString& B)
	{
		return A.Equals(B, ESearchCase::IgnoreCase);
	}

	bool SameText(const FString& A, const FString& B)
	{
		return A.Equals(B, ESearchCase::CaseSensitive);
	}

	/** The same chips in the same order and spelling; another order only costs a filter pass. */
	bool SameChips(const FTeskuActiveChips& A, const FTeskuActiveChips& B)
	{
		if (A.Num() != B.Num()) { return false; }
		auto Other = B.CreateConstIterator();
		for (const TPair<FString, TSet<FString>>& Chip : A)
		{
			const TPair<FString, TSet<FString>>& OtherChip = *Other;
			if (!SameText(Chip.Key, OtherChip.Key) || Chip.Value.Num() != OtherChip.Value.Num()) { return false; }
			auto OtherValue = OtherChip.Value.CreateConstIterator();
			for (const FString& Value : Chip.Value)
			{
				if (!SameText(Value, *OtherValue)) { return false; }
				++OtherValue;
			}
			++Other;
		}
		return true;
	}

	bool HasActiveJobOfKind(const TCHAR* Kind)
	{
		for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(true))
		{
			if (Job->Kind.Equals(Kind, ESearchCase::IgnoreCase)) { return true; }
		}
		return false;
	}

	/** The message of the active job holding the key; unset when none holds it. */
	TOptional<FString> BusyMessage(FName Key)
	{
		const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().FindBusy(Key);
		if (!Job.IsValid()) { return {}; }
		return Job->GetMessage();
	}
}

void STeskuLibrary::RebuildProjectOptions()
{
	using namespace Tesku::Private::LibraryFilters;
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	const FString OpenId = Library.GetOpenProjectId();
	ProjectOptions.Reset();
	TSharedPtr<FTeskuLibraryProjectOption> Chosen;
	const TArray<FTeskuProjectModel>& Projects = Library.ReadCache().Projects;
	for (const TCHAR* ViewId : {FTeskuProjectModel::AllId(), FTeskuProjectModel::RecentId(), FTeskuProjectModel::FavouritesId()})
	{
		const FTeskuProjectModel* View = Library.GetView(ViewId);
		if (!View) { continue; }
		const bool bOpen = SameId(ViewId, OpenId);
		if (View->Assets.Num() == 0 && !bOpen && (Projects.Num() == 0 || SameId(ViewId, FTeskuProjectModel::FavouritesId()))) { continue; }
		const TSharedPtr<FTeskuLibraryProjectOption> Option = MakeShared<FTeskuLibraryProjectOption>();
		Option->Id = ViewId;
		Option->Label = FString::Printf(TEXT("%s (%s)"), *View->Name, *TeskuUi::Number(View->Assets.Num()));
		ProjectOptions.Add(Option);
		if (bOpen) { Chosen = Option; }
	}
	bool bProjectsHeading = false;
	bool bCollectionsHeading = false;
	for (const FTeskuProjectModel& Project : Projects)
	{
		const bool bCollection = Project.IsCollection();
		bool& bHeading = bCollection ? bCollectionsHeading : bProjectsHeading;
		if (!bHeading)
		{
			bHeading = true;
			const TSharedPtr<FTeskuLibraryProjectOption> Heading = MakeShared<FTeskuLibraryProjectOption>();
			Heading->Label = bCollection ? LOCTEXT("CollectionsHeading", "Collections").ToString() : LOCTEXT("ProjectsHeading", "Projects").ToString();
			Heading->bHeading = true;
			ProjectOptions.Add(Heading);
		}
		const int32 Count = Project.bAssetsLoaded ? Project.Assets.Num() : Project.AssetCount;
		const TSharedPtr<FTeskuLibraryProjectOption> Option = MakeShared<FTeskuLibraryProjectOption>();
		Option->Id = Project.Id;
		Option->bCollection = bCollection;
		Option->Label = Count < 0 ? Project.Name : FString::Printf(TEXT("%s (%s)"), *Project.Name, *TeskuUi::Number(Count));
		ProjectOptions.Add(Option);
		if (SameId(Project.Id, OpenId)) { Chosen = Option; }
	}
	if (!ProjectCombo.IsValid()) { return; }
	// The tab's own reselection opens nothing.
	const bool bWasSyncing = bSyncingCombo;
	bSyncingCombo = true;
	ProjectCombo->RefreshOptions();
	if (Chosen.IsValid()) { ProjectCombo->SetSelectedItem(Chosen); }
	bSyncingCombo = bWasSyncing;
}

void STeskuLibrary::OnProjectSelected(TSharedPtr<FTeskuLibraryProjectOption> Option, ESelectInfo::Type SelectInfo)
{
	using namespace Tesku::Private::LibraryFilters;
	if (!Option.IsValid() || Option->bHeading || bSyncingCombo) { return; }
	const bool bAlreadyOpen = SameId(Option->Id, FTeskuLibraryService::Get().GetOpenProjectId());
	// Only All is opened again: that is how the service looks for new assets.
	if (bAlreadyOpen && !SameId(Option->Id, FTeskuProjectModel::AllId())) { return; }
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("project_id"), Option->Id);
	RunCommand(TEXT("open_project"), Params);
}

FText STeskuLibrary::ProjectComboText() const
{
	using namespace Tesku::Private::LibraryFilters;
	if (const FTeskuProjectModel* Open = FTeskuLibraryService::Get().GetOpenProject()) { return FText::FromString(Open->Name); }
	if (HasActiveJobOfKind(TEXT("sync_projects"))) { return LOCTEXT("SyncingProjects", "Syncing your projects..."); }
	if (ProjectOptions.Num() == 0) { return LOCTEXT("NoProjects", "No projects yet: press Sync"); }
	return LOCTEXT("PickProject", "Choose All assets, a project or a collection");
}

TSharedRef<SWidget> STeskuLibrary::MakeProjectOptionRow(TSharedPtr<FTeskuLibraryProjectOption> Option) const
{
	if (!Option.IsValid()) { return SNew(SBox); }
	if (Option->bHeading)
	{
		return SNew(SBox).Padding(FMargin(0.0f, 6.0f, 0.0f, 2.0f))
		[
			SNew(STextBlock).Text(FText::FromString(Option->Label)).Font(FAppStyle::GetFontStyle(TEXT("SmallFontBold"))).ColorAndOpacity(FSlateColor::UseSubduedForeground())
		];
	}
	return TeskuUi::Tag(SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
		[
			SNew(SBox).WidthOverride(12.0f).HeightOverride(12.0f).Visibility(Option->bCollection ? EVisibility::Visible : EVisibility::Collapsed)
			[SNew(SImage).Image(FAppStyle::GetBrush(TEXT("Icons.Star")))]
		]
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)[SNew(STextBlock).Text(FText::FromString(Option->Label))],
		TEXT("Library.Project.") + Option->Id);
}

bool STeskuLibrary::KindPasses(ETeskuLibraryKindFilter Kind, bool bMaterial)
{
	return Kind == ETeskuLibraryKindFilter::All || bMaterial == (Kind == ETeskuLibraryKindFilter::Materials);
}

bool STeskuLibrary::TileLess(const FTeskuLibraryTile& A, const FTeskuLibraryTile& B, ETeskuLibrarySort Sort)
{
	if (Sort == ETeskuLibrarySort::Name)
	{
		const int32 ByName = A.Name.Compare(B.Name, ESearchCase::IgnoreCase);
		if (ByName != 0) { return ByName < 0; }
	}
	return A.Order < B.Order;
}

void STeskuLibrary::ApplyFilters()
{
	using namespace Tesku::Private::LibraryFilters;
	if (bShowingFind)
	{
		WordPass.Reset();
		VisibleTiles.Reset();
		ApplyFindFilters();
		ListedShown = 0;
		for (int32 Index = 0; Index < VisibleTiles.Num(); ++Index) { VisibleTiles[Index]->ViewIndex = Index; }
		DeepestShown = 0;
		FilteredFor.Reset();
		if (TileView.IsValid()) { TileView->RequestListRefresh(); }
		return;
	}
	TArray<FString> Words;
	FilterText.ToLower().ParseIntoArrayWS(Words);
	if (!FacetIndex.IsValid())
	{
		TArray<const FTeskuFacetValues*> Facets;
		Facets.Reserve(AllTiles.Num());
		for (const TSharedPtr<FTeskuLibraryTile>& Tile : AllTiles) { Facets.Add(Tile->Facets.Get()); }
		FacetIndex = MakeUnique<FTeskuFacetIndex>(Facets);
		// What the filter reads of the tiles, in their order; the tiles may change afterwards. A guess
		// at the texts' length, so that the tiles are walked once.
		WordIndex = MakeUnique<FTeskuLibraryWordIndex>();
		WordIndex->Reserve(AllTiles.Num(), 48);
		for (const TSharedPtr<FTeskuLibraryTile>& Tile : AllTiles) { WordIndex->Add(Tile->SearchText, Tile->bMaterial, Tile->bListed); }
		WordPass.Reset();
	}
	// More words under the same kind, chips and sort only take away: the last pass's tiles are looked at again, not all.
	const bool bNarrowing = WordPass.IsSet() && FilteredFor.IsSet() && FilteredFor->Kind == KindFilter && FilteredFor->Sort == SortMode
		&& SameChips(FilteredFor->Chips, SelectedFacets) && FTeskuLibraryWordIndex::Narrows(Words, WordPass->Words);
	if (bNarrowing) { NarrowFilters(Words); }
	else { FilterAll(Words); }
	ChipRows = FacetIndex->Count(WordPass->Counted, ChipFacetNames());
	FacetCounts.Reset();
	for (const FTeskuChipFacet& Row : ChipRows)
	{
		TMap<FString, int32>& Counts = FacetCounts.FindOrAdd(Row.Key);
		for (const FTeskuChipValue& Value : Row.Values)
		{
			if (Value.Count > 0) { Counts.Add(Value.Value, Value.Count); }
		}
	}
	RefreshChips();
	ListedShown = 0;
	for (const int32 Place : WordPass->Shown)
	{
		if (WordIndex->IsListed(Place)) { ++ListedShown; }
	}
	DeepestShown = FMath::Min(DeepestShown, VisibleTiles.Num());
	FilteredFor = FFilterInputs{FilterText, KindFilter, SortMode, SelectedFacets};
	if (TileView.IsValid()) { TileView->RequestListRefresh(); }
}

void STeskuLibrary::FilterAll(const TArray<FString>& Words)
{
	FacetIndex->SetChips(SelectedFacets);
	// After a pass over these tiles, the ones it showed that show again are moved over, not copied,
	// and of the others only those it showed need their place cleared.
	TArray<TSharedPtr<FTeskuLibraryTile>> Before = MoveTemp(VisibleTiles);
	VisibleTiles.Reset();
	TArray<int32> BeforeAt;
	if (WordPass.IsSet())
	{
		BeforeAt.Init(INDEX_NONE, AllTiles.Num());
		for (int32 Index = 0; Index < WordPass->Shown.Num(); ++Index) { BeforeAt[WordPass->Shown[Index]] = Index; }
	}
	else
	{
		for (const TSharedPtr<FTeskuLibraryTile>& Tile : AllTiles) { Tile->ViewIndex = -1; }
	}
	TArray<int32> Counted;
	Counted.Reserve(AllTiles.Num());
	TArray<uint8> Shown;
	Shown.SetNumZeroed(AllTiles.Num());
	for (int32 Place = 0; Place < AllTiles.Num(); ++Place)
	{
		if (!KindPasses(KindFilter, WordIndex->IsMaterial(Place)) || !WordIndex->HasWords(Place, Words)) { continue; }
		Counted.Add(Place);
		Shown[Place] = FacetIndex->PassesChips(Place) ? 1 : 0;
	}
	// The shown tiles in the sort's order: all the tiles are sorted once, the shown ones picked out.
	if (SortedFor != SortMode)
	{
		SortedPlaces.Reset(AllTiles.Num());
		bool bInOrder = true;
		for (int32 Place = 0; Place < AllTiles.Num(); ++Place)
		{
			SortedPlaces.Add(Place);
			bInOrder = bInOrder && (Place == 0 || !TileLess(*AllTiles[Place], *AllTiles[Place - 1], SortMode));
		}
		// Tiles that arrive in the sort's order, as All's newest first do, are left as they are: a stable sort would keep them so.
		if (!bInOrder) { SortedPlaces.StableSort([this](int32 A, int32 B) { return TileLess(*AllTiles[A], *AllTiles[B], SortMode); }); }
		SortedFor = SortMode;
	}
	if (WordPass.IsSet())
	{
		for (const int32 Place : WordPass->Shown)
		{
			if (!Shown[Place]) { AllTiles[Place]->ViewIndex = -1; }
		}
	}
	TArray<int32> ShownPlaces;
	for (const int32 Place : SortedPlaces)
	{
		if (!Shown[Place]) { continue; }
		AllTiles[Place]->ViewIndex = VisibleTiles.Num();
		const int32 At = BeforeAt.Num() > 0 ? BeforeAt[Place] : INDEX_NONE;
		VisibleTiles.Add(At != INDEX_NONE ? MoveTemp(Before[At]) : AllTiles[Place]);
		ShownPlaces.Add(Place);
	}
	FWordPass& Pass = WordPass.Emplace();
	Pass.Words = Words;
	Pass.Counted = MoveTemp(Counted);
	Pass.Shown = MoveTemp(ShownPlaces);
}

void STeskuLibrary::NarrowFilters(const TArray<FString>& Words)
{
	FWordPass& Pass = WordPass.GetValue();
	Pass.Words = Words;
	TArray<uint8> Kept;
	Kept.SetNumZeroed(AllTiles.Num());
	int32 Counted = 0;
	for (const int32 Place : Pass.Counted)
	{
		if (!WordIndex->HasWords(Place, Words)) { continue; }
		Kept[Place] = 1;
		Pass.Counted[Counted++] = Place;
	}
	Pass.Counted.SetNum(Counted);
	// The shown tiles keep their order; those that stay are moved down over the ones that go.
	int32 Shown = 0;
	for (int32 Index = 0; Index < Pass.Shown.Num(); ++Index)
	{
		const int32 Place = Pass.Shown[Index];
		if (!Kept[Place])
		{
			VisibleTiles[Index]->ViewIndex = -1;
			continue;
		}
		if (Shown != Index)
		{
			VisibleTiles[Index]->ViewIndex = Shown;
			VisibleTiles[Shown] = MoveTemp(VisibleTiles[Index]);
			Pass.Shown[Shown] = Place;
		}
		++Shown;
	}
	VisibleTiles.SetNum(Shown);
	Pass.Shown.SetNum(Shown);
}

bool STeskuLibrary::IsFilteredForNow() const
{
	using namespace Tesku::Private::LibraryFilters;
	if (!FilteredFor.IsSet()) { return false; }
	const FFilterInputs& Last = FilteredFor.GetValue();
	return Last.Kind == KindFilter && Last.Sort == SortMode && SameText(Last.Text, FilterText) && SameChips(Last.Chips, SelectedFacets);
}

void STeskuLibrary::RefreshChips()
{
	if (!ChipBox.IsValid()) { return; }
	ChipBox->ClearChildren();
	const TWeakPtr<STeskuLibrary> Weak = SharedThis(this);
	FTeskuChipCallbacks Callbacks;
	Callbacks.IsActive = [Weak](const FString& Key, const FString& Value)
	{
		const TSharedPtr<STeskuLibrary> Tab = Weak.Pin();
		const TSet<FString>* Values = Tab.IsValid() ? Tab->SelectedFacets.Find(Key) : nullptr;
		return Values && Values->Contains(Value);
	};
	Callbacks.Toggle = [Weak](const FString& Key, const FString& Value)
	{
		if (const TSharedPtr<STeskuLibrary> Tab = Weak.Pin()) { Tab->ToggleFacetValue(Key, Value); }
	};
	Callbacks.IsExpanded = [Weak](const FString& Key)
	{
		const TSharedPtr<STeskuLibrary> Tab = Weak.Pin();
		return Tab.IsValid() && Tab->ExpandedFacets.Contains(Key);
	};
	Callbacks.ToggleExpanded = [Weak](const FString& Key)
	{
		const TSharedPtr<STeskuLibrary> Tab = Weak.Pin();
		if (!Tab.IsValid()) { return; }
		if (Tab->ExpandedFacets.Contains(Key)) { Tab->ExpandedFacets.Remove(Key); }
		else { Tab->ExpandedFacets.Add(Key); }
		Tab->RefreshChips();
	};
	ChipBox->AddSlot().AutoHeight()[TeskuUi::Tag(TeskuLibraryWidgets::MakeChipBar(TEXT("Library"), ChipRows, Callbacks), TEXT("Library.Chip"))];
}

void STeskuLibrary::ToggleFacetValue(const FString& Key, const FString& Value)
{
	TSet<FString>& Values = SelectedFacets.FindOrAdd(Key);
	if (Values.Contains(Value)) { Values.Remove(Value); }
	else { Values.Add(Value); }
	ApplyFilters();
}

FText STeskuLibrary::StatusText() const
{
	using namespace Tesku::Private::LibraryFilters;
	if (const TOptional<FString> Busy = BusyMessage(FTeskuLibraryService::BusyKey())) { return FText::FromString(Busy.GetValue()); }
	if (const TOptional<FString> Finding = BusyMessage(FTeskuLibraryService::FindBusyKey())) { return FText::FromString(Finding.GetValue()); }
	if (!LastError.IsEmpty()) { return FText::FromString(LastError); }
	return bShowingFind ? FindStatusText() : CountText();
}

FText STeskuLibrary::CountText() const
{
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	const FString OpenId = Library.GetOpenProjectId();
	if (OpenId.Equals(FTeskuProjectModel::FavouritesId(), ESearchCase::IgnoreCase) && AllTiles.Num() == 0 && !bShowingFind)
	{
		return LOCTEXT("NoFavourites", "Nothing starred yet: the star on a tile (it shows when you point at the tile), or Star on its card, adds it here.");
	}
	const FText Visible = FText::AsNumber(VisibleTiles.Num());
	const FText All = FText::AsNumber(AllTiles.Num());
	if (!bShowingFind && OpenId.Equals(FTeskuProjectModel::AllId(), ESearchCase::IgnoreCase))
	{
		const FTeskuAllListing& Listing = Library.GetAllListing();
		if (Listing.bRead && !Listing.bComplete)
		{
			return FText::Format(LOCTEXT("CountsMore", "{0} of {1}+ assets shown; older ones load as you scroll"), Visible, All);
		}
	}
	if (HiddenCount < 1) { return FText::Format(LOCTEXT("Counts", "{0} of {1} assets shown"), Visible, All); }
	return FText::Format(LOCTEXT("CountsHidden", "{0} of {1} assets shown ({2} not minted or older versions hidden)"), Visible, All, FText::AsNumber(HiddenCount));
}

#undef LOCTEXT_NAMESPACE
