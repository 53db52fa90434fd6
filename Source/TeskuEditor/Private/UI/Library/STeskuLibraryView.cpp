// The Library tab's frame: the scope switch, the remote browser's rows in order with their ids and
// live enabled and visible rules, the command runner, the events it follows and its keys.
#include "UI/Library/STeskuLibrary.h"

#include "Commands/TeskuCommandRegistry.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/PlatformTime.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Paths.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuProjectSettings.h"
#include "Styling/AppStyle.h"
#include "Styling/SlateStyle.h"
#include "UI/Kit/TeskuLibraryWidgets.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiReplies.h"
#include "UI/Kit/TeskuUiTags.h"
#include "UI/LocalLibrary/STeskuLocalLibrary.h"
#include "UI/Windows/STeskuAssetCard.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SComboBox.h"
#include "Widgets/Input/SComboButton.h"
#include "Widgets/Input/SSearchBox.h"
#include "Widgets/Input/SSegmentedControl.h"
#include "Widgets/Input/SSlider.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SSpacer.h"
#include "Widgets/Layout/SWidgetSwitcher.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"
#include "Widgets/Views/STableRow.h"
#include "Widgets/Views/STileView.h"

// Builds the tab as one tree of Slate widgets whose values, enabled states and visibility are
// mostly lambdas over the tab's members and the library service, so a handler changes a member and
// the widgets follow. Control runs in a loop: a button calls RunCommand, the command registry does
// the work, and the service and the job manager announce changes that make the tab rebuild its
// project options and tiles. Construct builds the widgets before it subscribes and fills them, and
// the destructor undoes the subscriptions. Scope, FilterText, KindFilter, SortMode and
// bShowingFind are the state the rows share.
#define LOCTEXT_NAMESPACE "STeskuLibrary"

namespace Tesku::Private::LibraryView
{
	// Jobs are tracked under a key, so a button greys out only for work that shares its key: Sync
	// and Update all use one key, the collections menu another.
	bool IsBusy(FName Key)
	{
		return FTeskuJobManager::Get().IsBusy(Key);
	}

	// Falls back to the normal foreground colour while the plugin's style set does not exist,
	// since Get() is reached only once IsCreated() is true. The activity line calls this once
	// while it is being built, so the colour is fixed from then on.
	FSlateColor Accent()
	{
		return FTeskuStyle::IsCreated() ? FSlateColor(FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.Accent"))) : FSlateColor::UseForeground();
	}

	// The id goes on the label inside the segment, so a single segment can be found by id as well
	// as the whole control, which carries an id of its own.
	TSharedRef<SWidget> Segment(const FText& Text, const FString& Id)
	{
		return TeskuUi::Tag(SNew(STextBlock).Text(Text), Id);
	}

}

// The order matters: the child widgets come first because the handlers and the first rebuilds
// below work on members that building them fills, such as TileView, ProjectCombo and ChipBox. The
// subscriptions come next, then the first fill, and last the parts that start work by themselves.
void STeskuLibrary::Construct(const FArguments& InArgs)
{
	using namespace Tesku::Private::LibraryView;
	// Scope is both the segment's value and the switcher's slot index, so the numbers must match
	// the order of the slots: 0 shows the remote browser and 1 the local library. Both pages are
	// built here at once; switching only changes which one is shown, so each keeps its state.
	ChildSlot
	[
		SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 6.0f))
		[
			TeskuUi::Tag(SNew(SSegmentedControl<int32>)
				.Value_Lambda([this]() { return Scope; })
				.OnValueChanged_Lambda([this](int32 Value) { Scope = Value; })
				+ SSegmentedControl<int32>::Slot(0)
					.ToolTip(LOCTEXT("ScopeRemoteTip", "Your Tesku library: every asset, or one project or collection. Browse and import sim-ready assets and materials"))
					[Segment(LOCTEXT("ScopeRemote", "Tesku library"), TEXT("Library.Scope.Remote"))]
				+ SSegmentedControl<int32>::Slot(1)
					.ToolTip(LOCTEXT("ScopeLocalTip", "Tesku assets already imported here, found by their Tesku data"))
					[Segment(LOCTEXT("ScopeLocal", "In this project"), TEXT("Library.Scope.Local"))], TEXT("Library.Scope"))
		]
		+ SVerticalBox::Slot().FillHeight(1.0f)
		[
			SNew(SWidgetSwitcher)
			.WidgetIndex_Lambda([this]() { return Scope; })
			+ SWidgetSwitcher::Slot()[MakeRemoteBrowser()]
			+ SWidgetSwitcher::Slot()[SAssignNew(LocalLibrary, STeskuLocalLibrary)]
		]
	];

	// The delegates below belong to objects that live longer than this tab, so the lambdas hold a
	// weak pointer and pin it on each call. A strong pointer would keep the tab alive for as long
	// as it was subscribed, and its destructor, which unsubscribes, would not run.
	const TWeakPtr<STeskuLibrary> Weak = SharedThis(this);
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	// Any change in the library refreshes the project list first and the tiles second, the same
	// order the other full refreshes in this tab use.
	ChangedHandle = Library.OnChanged.AddLambda([Weak]()
	{
		if (const TSharedPtr<STeskuLibrary> Tab = Weak.Pin())
		{
			Tab->RebuildProjectOptions();
			Tab->RebuildTiles();
		}
	});
	// This only records the id and does not rebuild, so a new id in JustImportedIds reaches the
	// tiles with the next rebuild.
	ImportedHandle = Library.OnAssetImported.AddLambda([Weak](const FString& AssetId)
	{
		if (const TSharedPtr<STeskuLibrary> Tab = Weak.Pin()) { Tab->JustImportedIds.Add(AssetId); }
	});
	// Job changes matter as well as library changes, because a find runs as a job and the tiles
	// must be rebuilt when one ends.
	JobsChangedHandle = FTeskuJobManager::Get().OnChanged.AddLambda([Weak]()
	{
		if (const TSharedPtr<STeskuLibrary> Tab = Weak.Pin())
		{
			// Runs before the two rebuilds so that they already work from whatever it changes
			// about the find; after them, the tiles would be one event behind.
			Tab->NoteFindJobEnd();
			Tab->RebuildProjectOptions();
			Tab->RebuildTiles();
		}
	});
	// A new tile scale changes no data, so the view only regenerates its rows and the filters are
	// not run again. The cell size follows through the view's own lambdas: with a TileSide() of
	// 100, a cell is 112 wide and 148 high.
	TileScaleHandle = TeskuLibraryWidgets::OnTileScaleChanged().AddLambda([Weak]()
	{
		const TSharedPtr<STeskuLibrary> Tab = Weak.Pin();
		if (Tab.IsValid() && Tab->TileView.IsValid()) { Tab->TileView->RebuildList(); }
	});

	// Takes the service's current find serial as this tab's starting point, so finds made before
	// the tab existed are already counted in it.
	LastFindSerial = Library.GetFindSerial();
	// The handlers above fire only on later changes, so what the service already holds has to be
	// read once here. Without this the tab would stay empty until the next event.
	RebuildProjectOptions();
	RebuildTiles();
	// Stamped even when the open below is skipped, so the time is set before the refresh timer can
	// first run.
	LastOpenAllTime = FPlatformTime::Seconds();
	// Under automation tests the tab is built, subscribed and filled, but starts nothing by
	// itself: no timer ticks and no command is sent. Anything that should also happen in tests
	// must stay above this line.
	if (GIsAutomationTesting) { return; }
	// The timer belongs to this widget and is bound through a weak pointer, so it ends with the
	// tab and needs no handle in the destructor. It fires about every 0.75 seconds for as long as
	// OnRefreshTimer asks to continue.
	RegisterActiveTimer(0.75f, FWidgetActiveTimerDelegate::CreateSP(SharedThis(this), &STeskuLibrary::OnRefreshTimer));
	// Reopens the whole library only if that is what is open already; a single project or
	// collection the user left open is not replaced. Without a key the command is not sent,
	// because RunCommand would greet the user with a failure notification each time the tab opens.
	if (Library.GetOpenProjectId().Equals(FTeskuProjectModel::AllId(), ESearchCase::IgnoreCase) && FTeskuConfig::Effective().HasKey())
	{
		const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
		Params->SetStringField(TEXT("project_id"), FTeskuProjectModel::AllId());
		RunCommand(TEXT("open_project"), Params);
	}
}

STeskuLibrary::~STeskuLibrary()
{
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	// The handles are checked because a widget can be destroyed without having been through
	// Construct, and then has nothing to remove. Each handle must go back to the delegate that
	// issued it: two belong to the library service, one to the job manager and one to the tile
	// scale.
	if (ChangedHandle.IsValid()) { Library.OnChanged.Remove(ChangedHandle); }
	if (ImportedHandle.IsValid()) { Library.OnAssetImported.Remove(ImportedHandle); }
	if (JobsChangedHandle.IsValid()) { FTeskuJobManager::Get().OnChanged.Remove(JobsChangedHandle); }
	if (TileScaleHandle.IsValid()) { TeskuLibraryWidgets::OnTileScaleChanged().Remove(TileScaleHandle); }
	// The demand is kept in the service and not in the tab, so it would outlive the tab. Setting
	// it back to the first rows, with an empty range, drops whatever was asked for while the tab
	// was open.
	Library.SetListingDemand(ETeskuListingDemand::FirstRows, 0, 0);
}

// The lambdas capture this directly, which holds because the widgets are children of the tab and
// go with it. ProjectOptions and VisibleTiles are handed over by address, so they must stay
// members, and a change to either needs a refresh of its widget. Rows that do not apply are
// collapsed instead of removed, so they take no space and keep their state: opening a find hides
// the sort, the chips and Update all, and going back shows them as they were.
TSharedRef<SWidget> STeskuLibrary::MakeRemoteBrowser()
{
	using namespace Tesku::Private::LibraryView;
	const FMargin Row(0.0f, 0.0f, 0.0f, 4.0f);
	const FText WebSiteText = FText::FromString(TeskuUi::WebSite);
	return SNew(SVerticalBox)
		// 1: the toolbar.
		+ SVerticalBox::Slot().AutoHeight().Padding(Row)
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
			[
				TeskuUi::Tag(SNew(SButton)
					.Text(LOCTEXT("Sync", "Sync"))
					.ToolTipText(LOCTEXT("SyncTip", "Fetch your Tesku projects (sync_projects)"))
					.IsEnabled_Lambda([]() { return !IsBusy(FTeskuLibraryService::BusyKey()); })
					.OnClicked_Lambda([this]()
					{
						// The reply is ignored here because RunCommand has already rebuilt the
						// lists on success or told the user about the failure.
						RunCommand(TEXT("sync_projects"), MakeShared<FJsonObject>());
						return FReply::Handled();
					}), TEXT("Library.Sync"))
			]
			+ SHorizontalBox::Slot().FillWidth(1.0f)
			[
				TeskuUi::Tag(SAssignNew(ProjectCombo, SComboBox<TSharedPtr<FTeskuLibraryProjectOption>>)
					.OptionsSource(&ProjectOptions)
					.OnGenerateWidget_Lambda([this](TSharedPtr<FTeskuLibraryProjectOption> Option) { return MakeProjectOptionRow(Option); })
					.OnSelectionChanged(this, &STeskuLibrary::OnProjectSelected)
					[
						SNew(SHorizontalBox)
						+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
						[
							SNew(SBox).WidthOverride(12.0f).HeightOverride(12.0f)
							.Visibility_Lambda([]()
							{
								// Asked again each time Slate reads the visibility, so the star
								// follows the open project without an event. The pointer is null
								// when nothing is open, and the star is then collapsed.
								const FTeskuProjectModel* Open = FTeskuLibraryService::Get().GetOpenProject();
								return Open && Open->IsCollection() ? EVisibility::Visible : EVisibility::Collapsed;
							})
							[SNew(SImage).Image(FAppStyle::GetBrush(TEXT("Icons.Star")))]
						]
						+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)[SNew(STextBlock).Text_Lambda([this]() { return ProjectComboText(); })]
					], TEXT("Library.OpenProject"))
			]
			+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(4.0f, 0.0f, 0.0f, 0.0f))
			[
				TeskuUi::Tag(SNew(SButton)
					.ToolTipText(FText::Format(LOCTEXT("RefreshLibraryTip", "Read your whole library again, first asset to last (refresh_library). It takes a few minutes on a large library and is what drops an asset deleted on {0}. New assets are found without it."), WebSiteText))
					.IsEnabled_Lambda([]() { return !FTeskuLibraryService::Get().IsListingRead(); })
					.OnClicked_Lambda([this]()
					{
						// This button is held back by IsListingRead() and not by the busy key Sync
						// uses, so it is off while a listing is being read, whoever started that.
						RunCommand(TEXT("refresh_library"), MakeShared<FJsonObject>());
						return FReply::Handled();
					})
					[SNew(SImage).Image(FAppStyle::GetBrush(TEXT("Icons.Refresh"))).ColorAndOpacity(FSlateColor::UseForeground())], TEXT("Library.RefreshLibrary"))
			]
			+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(4.0f, 0.0f, 0.0f, 0.0f))
			[
				TeskuUi::Tag(SNew(SComboButton)
					.ToolTipText(FText::Format(LOCTEXT("CollectionsTip", "Collections: group library assets your way. They live in your Tesku account, so {0} shows them too."), WebSiteText))
					.IsEnabled_Lambda([]() { return !IsBusy(FTeskuLibraryService::CollectionsBusyKey()); })
					.OnGetMenuContent_Lambda([this]()
					{
						// Runs when the menu opens, so the menu acts on the tiles selected at that
						// moment. With nothing selected the list of ids is empty and the menu is
						// still made.
						FTeskuCollectionSelection Selection;
						Selection.AssetIds = SelectedAssetIds();
						return TeskuLibraryWidgets::MakeCollectionsMenu(Selection);
					})
					.ButtonContent()[SNew(SImage).Image(FAppStyle::GetBrush(TEXT("Icons.Star"))).ColorAndOpacity(FSlateColor::UseForeground())],
					TEXT("Library.Collections"))
			]
		]
		// 2: the filter row.
		+ SVerticalBox::Slot().AutoHeight().Padding(Row)
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().FillWidth(1.0f)
			[
				TeskuUi::Tag(SAssignNew(SearchBox, SSearchBox)
					.HintText(LOCTEXT("FilterHint", "Filter the list; Enter searches Tesku"))
					.ToolTipText(LOCTEXT("FilterTip", "Typing narrows what is listed below, by name, tag or material. Enter (or Search Tesku) searches your whole Tesku library by meaning for these words."))
					.OnTextChanged_Lambda([this](const FText& Text)
					{
						// Each keystroke only filters tiles the tab already has and sends no
						// command. Enter takes the other path, through OnSearchCommitted.
						FilterText = Text.ToString();
						ApplyFilters();
					})
					.OnTextCommitted(this, &STeskuLibrary::OnSearchCommitted), TEXT("Library.Search"))
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(8.0f, 0.0f, 0.0f, 0.0f))
			[
				TeskuLibraryWidgets::MakeScaleSlider(TEXT("Library.TileSize"))
			]
		]
		// 3: find by meaning.
		+ SVerticalBox::Slot().AutoHeight().Padding(Row)
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth()
			[
				TeskuUi::Tag(SNew(SButton)
					.Text(LOCTEXT("Find", "Search Tesku"))
					.ToolTipText(LOCTEXT("FindTip", "Search your whole Tesku library by meaning: for the words in the box, for an image, or for both (find_in_library). Type what you are looking for, or add an image first. The results take the grid's place until you go back."))
					.IsEnabled(this, &STeskuLibrary::CanFind)
					.OnClicked(this, &STeskuLibrary::OnFindClicked), TEXT("Library.Find"))
			]
			+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(4.0f, 0.0f, 0.0f, 0.0f))
			[
				TeskuUi::Tag(SNew(SComboButton)
					.OnGetMenuContent(this, &STeskuLibrary::MakeFindImageMenu)
					.ButtonContent()[SNew(STextBlock).Text(LOCTEXT("FindImage", "Image"))], TEXT("Library.FindImage"))
			]
			+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center).Padding(FMargin(8.0f, 0.0f, 4.0f, 0.0f))
			[
				SNew(STextBlock)
				.ColorAndOpacity(FSlateColor::UseSubduedForeground())
				.Text(this, &STeskuLibrary::FindImageText)
				.ToolTipText_Lambda([this]() { return FText::FromString(FindImagePath); })
				.Visibility_Lambda([this]() { return FindImagePath.IsEmpty() ? EVisibility::Collapsed : EVisibility::Visible; })
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
			[
				TeskuUi::Tag(SNew(SButton)
					.ButtonStyle(&FAppStyle::Get().GetWidgetStyle<FButtonStyle>(TEXT("SimpleButton")))
					.ToolTipText(LOCTEXT("FindImageClearTip", "Search without the image"))
					.Visibility_Lambda([this]() { return FindImagePath.IsEmpty() ? EVisibility::Collapsed : EVisibility::Visible; })
					.OnClicked_Lambda([this]()
					{
						// The image name and this button both show only while FindImagePath is
						// set, so clearing it hides them together.
						ClearFindImage();
						return FReply::Handled();
					})
					[SNew(SImage).Image(FAppStyle::GetBrush(TEXT("Icons.X"))).ColorAndOpacity(FSlateColor::UseForeground())], TEXT("Library.FindImageClear"))
			]
		]
		// 4: the find results bar.
		+ SVerticalBox::Slot().AutoHeight().Padding(Row)
		[
			SNew(SHorizontalBox)
			.Visibility_Lambda([this]() { return bShowingFind ? EVisibility::Visible : EVisibility::Collapsed; })
			+ SHorizontalBox::Slot().AutoWidth()
			[
				TeskuUi::Tag(SNew(SButton)
					.Text(LOCTEXT("FindClear", "Back to library"))
					.ToolTipText(LOCTEXT("FindClearTip", "Leave the search results and show what is open again"))
					.OnClicked(this, &STeskuLibrary::OnFindClearClicked), TEXT("Library.FindClear"))
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(10.0f, 0.0f, 6.0f, 0.0f))
			[
				SNew(STextBlock).Text(LOCTEXT("FindMatch", "Match")).ColorAndOpacity(FSlateColor::UseSubduedForeground())
			]
			+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)
			[
				TeskuUi::Tag(SNew(SSlider)
					.ToolTipText(LOCTEXT("FindToleranceTip", "How close a result must be. Left: only the closest. Middle: matches and possible matches. Right: weaker results too."))
					.Value_Lambda([this]() { return FindTolerance; })
					.OnValueChanged_Lambda([this](float Value) { SetFindTolerance(Value); }), TEXT("Library.FindTolerance"))
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(8.0f, 0.0f, 0.0f, 0.0f))
			[
				TeskuUi::Tag(SNew(SCheckBox)
					.ToolTipText(LOCTEXT("FindEverywhereTip", "Unticked: only results in the project or collection that is open. Ticked: your whole library."))
					.IsChecked_Lambda([this]() { return bFindEverywhere ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; })
					.OnCheckStateChanged_Lambda([this](ECheckBoxState State) { SetFindEverywhere(State == ECheckBoxState::Checked); })
					.Visibility_Lambda([]()
					{
						// The tick chooses between the open project or collection and the whole
						// library, so it shows only when there is such a narrower place. It is
						// hidden when nothing is open and when the open entry is a view.
						const FTeskuProjectModel* Open = FTeskuLibraryService::Get().GetOpenProject();
						return Open && !Open->IsView() ? EVisibility::Visible : EVisibility::Collapsed;
					})
					[SNew(STextBlock).Text(LOCTEXT("FindEverywhere", "Everywhere"))], TEXT("Library.FindEverywhere"))
			]
		]
		// 5: kind, sort and update.
		+ SVerticalBox::Slot().AutoHeight().Padding(Row)
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 6.0f, 0.0f))
			[
				SNew(STextBlock).Text(LOCTEXT("KindLabel", "Show")).ColorAndOpacity(FSlateColor::UseSubduedForeground())
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
			[
				TeskuUi::Tag(SNew(SSegmentedControl<ETeskuLibraryKindFilter>)
					.Value_Lambda([this]() { return KindFilter; })
					.OnValueChanged_Lambda([this](ETeskuLibraryKindFilter Value)
					{
						// The filter must be stored before ApplyFilters runs, since it is handed
						// over through the member and not as an argument. The control reads the
						// same member back for its highlighted segment.
						KindFilter = Value;
						ApplyFilters();
					})
					+ SSegmentedControl<ETeskuLibraryKindFilter>::Slot(ETeskuLibraryKindFilter::All).ToolTip(LOCTEXT("KindAllTip", "Models and materials"))
						[Segment(LOCTEXT("KindAll", "All"), TEXT("Library.Kind.All"))]
					+ SSegmentedControl<ETeskuLibraryKindFilter>::Slot(ETeskuLibraryKindFilter::Models).ToolTip(LOCTEXT("KindModelsTip", "Models only"))
						[Segment(LOCTEXT("KindModels", "3D"), TEXT("Library.Kind.Models"))]
					+ SSegmentedControl<ETeskuLibraryKindFilter>::Slot(ETeskuLibraryKindFilter::Materials)
						.ToolTip(LOCTEXT("KindMaterialsTip", "Materials only: maps with no mesh"))
						[Segment(LOCTEXT("KindMaterials", "2D"), TEXT("Library.Kind.Materials"))], TEXT("Library.Kind"))
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(14.0f, 0.0f, 6.0f, 0.0f))
			[
				SNew(STextBlock)
				.Text(LOCTEXT("SortLabel", "Sort"))
				.ColorAndOpacity(FSlateColor::UseSubduedForeground())
				.Visibility_Lambda([this]() { return bShowingFind ? EVisibility::Collapsed : EVisibility::Visible; })
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
			[
				TeskuUi::Tag(SNew(SSegmentedControl<ETeskuLibrarySort>)
					.Visibility_Lambda([this]() { return bShowingFind ? EVisibility::Collapsed : EVisibility::Visible; })
					.Value_Lambda([this]() { return SortMode; })
					.OnValueChanged_Lambda([this](ETeskuLibrarySort Value)
					{
						// The sort is hidden during a find but SortMode is left alone, so the
						// user's choice is back when the results are closed.
						SortMode = Value;
						ApplyFilters();
					})
					+ SSegmentedControl<ETeskuLibrarySort>::Slot(ETeskuLibrarySort::Newest)
						.ToolTip(LOCTEXT("SortNewestTip", "In the order Tesku lists them: newest first in All assets"))
						[Segment(LOCTEXT("SortNewest", "Newest"), TEXT("Library.Sort.Newest"))]
					+ SSegmentedControl<ETeskuLibrarySort>::Slot(ETeskuLibrarySort::Name).ToolTip(LOCTEXT("SortNameTip", "By name"))
						[Segment(LOCTEXT("SortName", "Name"), TEXT("Library.Sort.Name"))], TEXT("Library.Sort"))
			]
			+ SHorizontalBox::Slot().FillWidth(1.0f)[SNew(SSpacer)]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
			[
				TeskuUi::Tag(SNew(SButton)
					.ToolTipText(LOCTEXT("UpdateAllTip", "Your library has newer versions of assets imported here. Bring each in over the one here, so every actor using it shows the new version (update_assets). Unreal cannot undo an import."))
					.IsEnabled_Lambda([]() { return !IsBusy(FTeskuLibraryService::BusyKey()); })
					.Visibility_Lambda([this]() { return UpdateCount > 0 && !bShowingFind ? EVisibility::Visible : EVisibility::Collapsed; })
					.OnClicked(this, &STeskuLibrary::OnUpdateAllClicked)
					[
						SNew(SHorizontalBox)
						+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
						[
							SNew(SImage)
							.Image(FTeskuStyle::IsCreated() ? FTeskuStyle::Get().GetBrush(TEXT("Tesku.Icon.update")) : nullptr)
							.ColorAndOpacity(FTeskuStyle::IsCreated() ? FSlateColor(FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.Warn"))) : FSlateColor::UseForeground())
						]
						+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
						[
							SNew(STextBlock).Text_Lambda([this]() { return FText::Format(LOCTEXT("UpdateAll", "Update all ({0})"), FText::AsNumber(UpdateCount)); })
						]
					], TEXT("Library.UpdateAll"))
			]
		]
		// 6: the chips.
		+ SVerticalBox::Slot().AutoHeight().Padding(Row)
		[
			SAssignNew(ChipBox, SVerticalBox).Visibility_Lambda([this]() { return bShowingFind ? EVisibility::Collapsed : EVisibility::Visible; })
		]
		// 7: what the library is doing.
		+ SVerticalBox::Slot().AutoHeight().Padding(Row)
		[
			SNew(STextBlock)
			.Font(FAppStyle::GetFontStyle(TEXT("SmallFont")))
			.ColorAndOpacity(Accent())
			.AutoWrapText(true)
			.Text_Lambda([]() { return FText::FromString(FTeskuLibraryService::Get().Activity()); })
			.Visibility_Lambda([]() { return FTeskuLibraryService::Get().Activity().IsEmpty() ? EVisibility::Collapsed : EVisibility::HitTestInvisible; })
		]
		// 8: the tiles.
		+ SVerticalBox::Slot().FillHeight(1.0f)
		[
			SNew(SBox)
			.Clipping(EWidgetClipping::ClipToBounds)
			[
				SAssignNew(TileView, STileView<TSharedPtr<FTeskuLibraryTile>>)
				.ListItemsSource(&VisibleTiles)
				.SelectionMode(ESelectionMode::Multi)
				.OnGenerateTile(this, &STeskuLibrary::MakeTileRow)
				.OnMouseButtonDoubleClick(this, &STeskuLibrary::OnTileDoubleClick)
				.OnContextMenuOpening(this, &STeskuLibrary::MakeTileContextMenu)
				.ItemWidth_Lambda([]() { return TileSide() + 12.0f; })
				.ItemHeight_Lambda([]() { return TileSide() + 48.0f; })
			]
		]
		// 9: the import row.
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 4.0f, 0.0f, 0.0f))
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
			[
				TeskuUi::Tag(SNew(SCheckBox)
					.IsChecked_Lambda([this]() { return bPlaceInLevel ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; })
					.OnCheckStateChanged_Lambda([this](ECheckBoxState State) { bPlaceInLevel = State == ECheckBoxState::Checked; })
					[SNew(STextBlock).Text(LOCTEXT("Spawn", "Place in level"))], TEXT("Library.PlaceInLevel"))
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(8.0f, 0.0f, 0.0f, 0.0f))
			[
				TeskuUi::Tag(SNew(SCheckBox)
					.ToolTipText(LOCTEXT("SetGroundTip", "Rest each placed asset on the surface under it, or on the level's zero height when there is none (the import_set_ground setting)"))
					.IsChecked_Lambda([]()
					{
						// Read from the project settings each time instead of from a copy in the
						// tab, so the box also follows a change made elsewhere. A click does not
						// flip the box itself; it goes to SetImportSetting, and the box turns once
						// the stored setting has changed. Place in level differs: it is a member
						// of this tab and ends with it.
						return UTeskuProjectSettings::Get().bSetGroundOnImport ? ECheckBoxState::Checked : ECheckBoxState::Unchecked;
					})
					.OnCheckStateChanged_Lambda([this](ECheckBoxState State) { SetImportSetting(TEXT("import_set_ground"), State == ECheckBoxState::Checked); })
					[SNew(STextBlock).Text(LOCTEXT("SetGround", "Set on ground"))], TEXT("Library.SetGround"))
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(8.0f, 0.0f, 0.0f, 0.0f))
			[
				TeskuUi::Tag(SNew(SCheckBox)
					.ToolTipText(LOCTEXT("KeepPartsTip", "An asset made of several parts is one mesh by default. Ticked, each part stays a mesh of its own under one parent actor (the import_keep_parts setting)"))
					.IsChecked_Lambda([]()
					{
						// Works like the ground box above: the stored setting decides what is
						// shown, and a click only asks for it to change.
						return UTeskuProjectSettings::Get().bKeepPartsOnImport ? ECheckBoxState::Checked : ECheckBoxState::Unchecked;
					})
					.OnCheckStateChanged_Lambda([this](ECheckBoxState State) { SetImportSetting(TEXT("import_keep_parts"), State == ECheckBoxState::Checked); })
					[SNew(STextBlock).Text(LOCTEXT("KeepParts", "Keep parts"))], TEXT("Library.KeepParts"))
			]
			+ SHorizontalBox::Slot().FillWidth(1.0f)[SNew(SSpacer)]
			+ SHorizontalBox::Slot().AutoWidth()
			[
				TeskuUi::Tag(SNew(SButton)
					.Text(this, &STeskuLibrary::ImportButtonText)
					.ToolTipText(LOCTEXT("ImportTip", "Download the minted USD and import it (import_assets). Double-click a tile to import just that one."))
					.IsEnabled(this, &STeskuLibrary::CanImport)
					.OnClicked(this, &STeskuLibrary::OnImportClicked), TEXT("Library.Import"))
			]
		]
		// 10: the status line.
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 4.0f, 0.0f, 0.0f))
		[
			SNew(STextBlock).ColorAndOpacity(FSlateColor::UseSubduedForeground()).AutoWrapText(true).Text_Lambda([this]() { return StatusText(); })
		];
}

// Lets other code bring up the local page with a search already filled in. Setting Scope is enough
// to switch, because the segment and the switcher both read it. Before Construct there is no local
// page yet, so only the scope is kept and the text is dropped.
void STeskuLibrary::ShowLocalSearch(const FString& Text)
{
	Scope = 1;
	if (LocalLibrary.IsValid()) { LocalLibrary->SetSearchText(Text); }
}

// Runs a command through the registry and brings the tab up to date. A null return means the
// command failed and the user has been told. A success gives a valid object even when the reply
// carries no result, so a caller can test the pointer alone and then look for fields.
TSharedPtr<FJsonObject> STeskuLibrary::RunCommand(const FString& Command, const TSharedPtr<FJsonObject>& Params)
{
	// Null params become an empty object, so the registry is handed a valid one either way. The
	// reply comes back from this call, so a caller continues only after the command has answered.
	const FTeskuEnvelope Reply = FTeskuCommandRegistry::Get().Execute(FName(*Command), Params.IsValid() ? Params : MakeShared<FJsonObject>(),
		ETeskuScope::Local, 120.0);
	if (Reply.Ok())
	{
		// Only a success clears the last error and rebuilds; after a failure the lists stay as
		// they were.
		LastError.Empty();
		RebuildProjectOptions();
		RebuildTiles();
		// Result is set to point into the reply's body only when the field is found, and it is
		// read only in that case. Returning *Result copies the shared pointer, so the object
		// outlives Reply. A body of {"ok": true} with no result field gives an empty object, not
		// null.
		const TSharedPtr<FJsonObject>* Result = nullptr;
		return Reply.Body.IsValid() && Reply.Body->TryGetObjectField(TEXT("result"), Result) ? *Result : MakeShared<FJsonObject>();
	}
	// The message is kept as well as shown, since a notification fades; the next command that
	// succeeds here empties it.
	LastError = TeskuUi::ErrorMessage(Reply);
	TeskuUi::Notify(FText::FromString(LastError), ETeskuNotifyKind::Failure);
	return nullptr;
}

// Reads the selection from the tile view on each call instead of keeping a copy, so it cannot go
// stale. The ids come in the order the view's selection set gives them, which need not be the
// order on screen. The list is empty before the view exists or when nothing is selected.
TArray<FString> STeskuLibrary::SelectedAssetIds() const
{
	TArray<FString> Ids;
	if (!TileView.IsValid()) { return Ids; }
	for (const TSharedPtr<FTeskuLibraryTile>& Tile : TileView->GetSelectedItems())
	{
		if (Tile.IsValid()) { Ids.Add(Tile->Id); }
	}
	return Ids;
}

FReply STeskuLibrary::OnKeyDown(const FGeometry& MyGeometry, const FKeyEvent& InKeyEvent)
{
	const FKey Key = InKeyEvent.GetKey();
	// Both keys need a selection and the focus on the tile view itself. Without the focus test,
	// Enter or Space meant for another control in the tab could import or open an asset just
	// because tiles were still selected.
	const bool bInTiles = TileView.IsValid() && TileView->GetNumItemsSelected() > 0 && TileView->HasKeyboardFocus();
	if (bInTiles && Key == EKeys::Enter) { return OnImportClicked(); }
	if (bInTiles && Key == EKeys::SpaceBar)
	{
		// A card shows one asset, so with several tiles selected the first id is used. The count
		// is checked again because SelectedAssetIds skips null tiles and can return fewer ids than
		// the view has selected items. The key counts as handled either way, so it goes no
		// further.
		const TArray<FString> Ids = SelectedAssetIds();
		if (Ids.Num() > 0) { STeskuAssetCard::Open(Ids[0]); }
		return FReply::Handled();
	}
	return SCompoundWidget::OnKeyDown(MyGeometry, InKeyEvent);
}

// The tile scale gets the wheel first, and only an event it does not take goes on to the normal
// handling. Reporting it as handled stops the same turn of the wheel from also scrolling something
// further up.
FReply STeskuLibrary::OnMouseWheel(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	if (TeskuLibraryWidgets::HandleScaleWheel(MouseEvent)) { return FReply::Handled(); }
	return SCompoundWidget::OnMouseWheel(MyGeometry, MouseEvent);
}

#undef LOCTEXT_NAMESPACE
