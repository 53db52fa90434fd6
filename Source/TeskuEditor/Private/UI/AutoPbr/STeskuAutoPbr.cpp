/*
 * Draws a two-tab Slate panel: one tab shows a queue of meshes waiting for PBR maps, the other
 * turns a single image into a material. The controls keep the user's choices in the shared
 * FTeskuTextureState, and texts, prices and button states are read back from it through bound
 * functions. The action buttons go through RunCommand, which executes a registered command by
 * name, reports a failure and then calls RefreshRows. RefreshRows copies the shared queue into
 * Rows, the array the list view points at, and also runs whenever the texture state or the job
 * manager announces a change. Construct therefore subscribes first, builds both tabs and then
 * fills the rows once, and the destructor undoes the subscriptions.
 */
#include "UI/AutoPbr/STeskuAutoPbr.h"

#include "Api/TeskuTextureApi.h"
#include "Commands/TeskuAccountState.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuScope.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Paths.h"
#include "Selection.h"
#include "Styling/ISlateStyle.h"
#include "TeskuLog.h"
#include "Texture/TeskuMaterialJobs.h"
#include "Texture/TeskuMeshPbrCost.h"
#include "Texture/TeskuTextureState.h"
#include "UI/Kit/TeskuCostLine.h"
#include "UI/Kit/TeskuImagePicker.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiControls.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiReplies.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Input/SSpinBox.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SWrapBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SOverlay.h"
#include "Widgets/Text/STextBlock.h"
#include "Widgets/Views/STableRow.h"

#define LOCTEXT_NAMESPACE "STeskuAutoPbr"

namespace Tesku::Private::AutoPbrPanel
{
	// Passed to the command registry with every command this panel runs, whichever button started
	// it.
	constexpr double CommandTimeoutSeconds = 120.0;
	constexpr int32 MaterialNameLimit = 60;
	// Longer side in pixels above which the notice about a scaled copy appears. The price does not
	// use this number but FTeskuTextureApi::SentSize, so changing it here alters only the notice.
	constexpr int32 SentSideLimit = 2048;
	// Jobs carrying this busy key lock the queue's edit buttons and are the ones the mesh tab's
	// Cancel button stops.
	const TCHAR* const AutoPbrBusyKey = TEXT("auto_pbr");

	// A failed row counts as still to run, so it is included in the price and the "to run" number
	// again. Of PENDING, ERROR and DONE, the first two are waiting.
	bool IsWaiting(const FString& Status)
	{
		return Status.Equals(TEXT("PENDING"), ESearchCase::IgnoreCase) || Status.Equals(TEXT("ERROR"), ESearchCase::IgnoreCase);
	}

	FSlateColor StyleColor(const TCHAR* Name)
	{
		return FTeskuStyle::Get().GetSlateColor(Name);
	}

	FSlateColor SecondaryInk()
	{
		return StyleColor(TEXT("Tesku.Colors.InkSecondary"));
	}

	// Leaves out the thousands separator, so a pixel limit reads 2048 and not 2,048.
	FText NoGrouping(int32 Value)
	{
		FNumberFormattingOptions Options;
		Options.UseGrouping = false;
		return FText::AsNumber(Value, &Options);
	}
}

STeskuAutoPbr::~STeskuAutoPbr()
{
	// The handles are valid only if Construct ran, so a panel that was never constructed skips
	// both removals.
	if (StateChangedHandle.IsValid()) { FTeskuTextureState::Get().OnChanged.Remove(StateChangedHandle); }
	if (JobsChangedHandle.IsValid()) { FTeskuJobManager::Get().OnChanged.Remove(JobsChangedHandle); }
	// The list was given a pointer to Rows, so the panel lets go of its own reference before
	// emptying the array.
	ListView.Reset();
	Rows.Empty();
}

const FTeskuUiActions& STeskuAutoPbr::UiActions()
{
	// Built once, on the first call, and then shared by every panel. Both cancel buttons map to
	// the same command; what tells them apart is the flag bound to OnCancel, which selects the
	// jobs.
	static const FTeskuUiActions Actions = TeskuUi::MakeActions({
		{TEXT("AutoPbr.Add"), TEXT("pbr_add")},
		{TEXT("AutoPbr.Remove"), TEXT("pbr_remove")},
		{TEXT("AutoPbr.Clear"), TEXT("pbr_clear")},
		{TEXT("AutoPbr.Reset"), TEXT("pbr_reset")},
		{TEXT("AutoPbr.Generate"), TEXT("pbr_generate")},
		{TEXT("AutoPbr.State"), TEXT("pbr_state")},
		{TEXT("AutoPbr.CreateMaterial"), TEXT("image_material")},
		{TEXT("AutoPbr.Cancel"), TEXT("cancel_job")},
		{TEXT("AutoPbr.CancelMaterial"), TEXT("cancel_job")},
	});
	return Actions;
}

const TArray<FString>& STeskuAutoPbr::UiInputs()
{
	// These ids repeat the ones given to the controls in Construct, BuildMeshesTab and
	// BuildImageTab, so an id renamed there has to be renamed here as well.
	static const TArray<FString> Inputs = TeskuUi::MakeInputs({TEXT("AutoPbr.TabMeshes"), TEXT("AutoPbr.TabImage"), TEXT("AutoPbr.Condition"),
		TEXT("AutoPbr.ImagePath"), TEXT("AutoPbr.ImageName"), TEXT("AutoPbr.TilingNone"), TEXT("AutoPbr.TilingAlready"), TEXT("AutoPbr.TilingMake"),
		TEXT("AutoPbr.Displacement"), TEXT("AutoPbr.DisplacementDepth"), TEXT("AutoPbr.ConditionBrowse"), TEXT("AutoPbr.ImagePathBrowse"),
		TEXT("AutoPbr.Balance.TopUp"), TEXT("AutoPbr.ImageBalance.TopUp")});
	return Inputs;
}

void STeskuAutoPbr::Construct(const FArguments& InArgs)
{
	// AddSP needs the shared pointer to this widget, which exists by the time Construct runs but
	// not yet in the constructor. It holds the panel weakly, so the subscription does not keep a
	// closed panel alive. The handles are kept for the destructor.
	StateChangedHandle = FTeskuTextureState::Get().OnChanged.AddSP(this, &STeskuAutoPbr::RefreshRows);
	JobsChangedHandle = FTeskuJobManager::Get().OnChanged.AddSP(this, &STeskuAutoPbr::RefreshRows);

	// Both tabs are built once, up front. Switching only changes ActiveTab, and the visibility
	// functions below collapse the other tab, so its widgets live on while hidden.
	const TSharedRef<SWidget> Meshes = BuildMeshesTab();
	const TSharedRef<SWidget> Image = BuildImageTab();
	ChildSlot
	[
		SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 4.0f))
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 12.0f, 0.0f))
			[
				TeskuUi::MakeRadio(TEXT("AutoPbr.TabMeshes"), LOCTEXT("TabMeshes", "3D meshes"),
					LOCTEXT("TabMeshesTip", "PBR maps for meshes that have a base-colour texture"), [this]() { return ActiveTab == 0; },
					[this]() { ActiveTab = 0; })
			]
			+ SHorizontalBox::Slot().AutoWidth()
			[
				TeskuUi::MakeRadio(TEXT("AutoPbr.TabImage"), LOCTEXT("TabImage", "2D image"),
					LOCTEXT("TabImageTip", "One flat image (a fabric, a wood grain, a swatch) into a PBR material"), [this]() { return ActiveTab == 1; },
					[this]() { ActiveTab = 1; })
			]
		]
		+ SVerticalBox::Slot().AutoHeight()
		[
			SNew(SBox).Visibility_Lambda([this]() { return ActiveTab == 0 ? EVisibility::Visible : EVisibility::Collapsed; })[Meshes]
		]
		+ SVerticalBox::Slot().AutoHeight()
		[
			SNew(SBox).Visibility_Lambda([this]() { return ActiveTab == 1 ? EVisibility::Visible : EVisibility::Collapsed; })[Image]
		]
	];
	// The events report later changes only, so the queue as it stands now has to be read once by
	// hand, after the list exists.
	RefreshRows();
}

TSharedRef<SWidget> STeskuAutoPbr::BuildMeshesTab()
{
	using namespace Tesku::Private::AutoPbrPanel;
	// The list keeps a pointer to Rows instead of a copy. Rows must therefore stay a member that
	// is changed in place, and each change has to be followed by RequestListRefresh, as
	// RefreshRows does.
	SAssignNew(ListView, SListView<TSharedPtr<FTeskuPbrRow>>)
		.ListItemsSource(&Rows)
		.SelectionMode(ESelectionMode::Single)
		.OnGenerateRow(this, &STeskuAutoPbr::OnGenerateRow);
	TeskuUi::Tag(ListView.ToSharedRef(), TEXT("AutoPbr.State"));

	// The queue's buttons wrap at the dock's width; the main action has a line of its own below them.
	TSharedRef<SWrapBox> ButtonRow = SNew(SWrapBox).UseAllottedSize(true).InnerSlotPadding(FVector2D(4.0, 4.0));
	// Add, Remove and Clear share one gate: CanEditQueue is asked again as Slate updates the
	// button, so they grey out while a job holds the busy key and come back without any event.
	ButtonRow->AddSlot()
	[
		TeskuUi::Tag(SNew(SButton)
			.ToolTipText(LOCTEXT("AddTip", "Queue the selected Static Mesh actors or assets (pbr_add)"))
			.IsEnabled_Lambda([]() { return CanEditQueue(); })
			.OnClicked(this, &STeskuAutoPbr::OnAdd)
			[TeskuUi::MakeIconLabel(TEXT("Tesku.Icon.create_mesh"), LOCTEXT("Add", "Add selected"))], TEXT("AutoPbr.Add"))
	];
	ButtonRow->AddSlot()
	[
		TeskuUi::Tag(SNew(SButton)
			.ToolTipText(LOCTEXT("RemoveTip", "Remove the selected row (pbr_remove)"))
			.IsEnabled_Lambda([]() { return CanEditQueue(); })
			.OnClicked(this, &STeskuAutoPbr::OnRemove)
			[TeskuUi::MakeIconLabel(TEXT("Tesku.Icon.create_remove"), LOCTEXT("Remove", "Remove"))], TEXT("AutoPbr.Remove"))
	];
	ButtonRow->AddSlot()
	[
		TeskuUi::Tag(SNew(SButton)
			.ToolTipText(LOCTEXT("ClearTip", "Empty the queue (pbr_clear)"))
			.IsEnabled_Lambda([]() { return CanEditQueue(); })
			.OnClicked(this, &STeskuAutoPbr::OnClear)
			[TeskuUi::MakeIconLabel(TEXT("Tesku.Icon.create_clear"), LOCTEXT("Clear", "Clear"))], TEXT("AutoPbr.Clear"))
	];
	// Reset has no enabled check, unlike the three buttons before it, because it has to stay
	// clickable while an interrupted run still holds the busy key.
	ButtonRow->AddSlot()
	[
		TeskuUi::Tag(SNew(SButton)
			.ToolTipText(LOCTEXT("ResetTip", "Recover from an interrupted run (pbr_reset)"))
			.OnClicked(this, &STeskuAutoPbr::OnReset)
			[TeskuUi::MakeIconLabel(TEXT("Tesku.Icon.create_retry"), LOCTEXT("Reset", "Reset"))], TEXT("AutoPbr.Reset"))
	];
	TSharedRef<SHorizontalBox> MainRow = SNew(SHorizontalBox);
	// CanGenerate covers both the busy key and the price, so this button can be grey while the
	// queue's edit buttons are usable.
	MainRow->AddSlot().AutoWidth()
	[
		TeskuUi::Tag(SNew(SButton)
			.ToolTipText(LOCTEXT("GenerateTip", "Generate PBR for the pending meshes (pbr_generate); one PBR run per mesh"))
			.ButtonColorAndOpacity(StyleColor(TEXT("Tesku.Colors.Accent")))
			.IsEnabled(this, &STeskuAutoPbr::CanGenerate)
			.OnClicked(this, &STeskuAutoPbr::OnGenerate)
			[TeskuUi::MakeIconLabel(TEXT("Tesku.Icon.create_pbr"), LOCTEXT("Generate", "Generate PBR"))], TEXT("AutoPbr.Generate"))
	];
	// Shown only while a queue job exists that has not yet been asked to cancel, so the button
	// disappears once the request is registered even if the job is still finishing. The trailing
	// false is handed to OnCancel as bMaterial.
	MainRow->AddSlot().AutoWidth().Padding(FMargin(4.0f, 0.0f, 0.0f, 0.0f))
	[
		TeskuUi::Tag(SNew(SButton)
			.ToolTipText(LOCTEXT("CancelTip", "Stop after the meshes Tesku is working on now: they finish and are charged; the rest stay queued (cancel_job)"))
			.Visibility_Lambda([]() { return ActiveJobIds(false).IsEmpty() ? EVisibility::Collapsed : EVisibility::Visible; })
			.OnClicked(this, &STeskuAutoPbr::OnCancel, false)
			[TeskuUi::MakeIconLabel(TEXT("Tesku.Icon.create_stop"), LOCTEXT("Cancel", "Cancel"))], TEXT("AutoPbr.Cancel"))
	];

	// SummaryText is bound twice with opposite visibility: over the list while Rows is empty,
	// below it otherwise, so one of the two shows at a time. The overlaid one is HitTestInvisible
	// so that clicks and scrolling still reach the list under it. The cost line at the end
	// receives -1 when no row is waiting.
	return SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 2.0f))
		[
			SNew(SBox).MinDesiredHeight(60.0f).MaxDesiredHeight(220.0f)
			[
				// An empty queue says what to do inside the list itself.
				SNew(SOverlay)
				+ SOverlay::Slot()[ListView.ToSharedRef()]
				+ SOverlay::Slot().VAlign(VAlign_Center).Padding(FMargin(8.0f, 4.0f))
				[
					SNew(STextBlock)
						.Text(this, &STeskuAutoPbr::SummaryText)
						.AutoWrapText(true)
						.ColorAndOpacity(SecondaryInk())
						.Visibility_Lambda([this]() { return Rows.IsEmpty() ? EVisibility::HitTestInvisible : EVisibility::Collapsed; })
				]
			]
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 2.0f))
		[
			SNew(STextBlock)
				.Text(this, &STeskuAutoPbr::SummaryText)
				.AutoWrapText(true)
				.ColorAndOpacity(SecondaryInk())
				.Visibility_Lambda([this]() { return Rows.IsEmpty() ? EVisibility::Collapsed : EVisibility::Visible; })
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 4.0f, 0.0f, 0.0f))
		[
			TeskuUi::MakeImagePicker(TEXT("AutoPbr.Condition"), LOCTEXT("ConditionHint", "PBR condition image (.png, .jpg, .webp), optional"),
				LOCTEXT("ConditionTip", "Optional. An image of your own that guides the look of every queued mesh's maps: Tesku matches the PBR maps to it. Leave it empty and Tesku chooses what to go by. PNG, JPEG or WebP, 5 MB at most."),
				[]() { return FTeskuTextureState::Get().ConditionImagePath; },
				[](const FString& Path) { FTeskuTextureState::Get().ConditionImagePath = Path; })
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 2.0f, 0.0f, 0.0f))
		[
			SNew(STextBlock)
				.Text(this, &STeskuAutoPbr::ConditionSlowText)
				.AutoWrapText(true)
				.ColorAndOpacity(SecondaryInk())
				.Visibility_Lambda([this]() { return ConditionSlowText().IsEmpty() ? EVisibility::Collapsed : EVisibility::Visible; })
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 4.0f, 0.0f, 0.0f))[ButtonRow]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 4.0f))[MainRow]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 4.0f, 0.0f, 0.0f))
		[
			TeskuUi::Tag(SNew(STextBlock).Text(this, &STeskuAutoPbr::MeshCostText).ColorAndOpacity(SecondaryInk()), TEXT("AutoPbr.Cost"))
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 2.0f))
		[
			TeskuUi::MakeCostLine(TEXT("AutoPbr.Balance"), [this]() { return (int64)MeshCost(); },
				LOCTEXT("MeshAction", "generate PBR for these meshes"))
		];
}

TSharedRef<SWidget> STeskuAutoPbr::BuildImageTab()
{
	using namespace Tesku::Private::AutoPbrPanel;
	// Makes one radio button of the tiling group. The buttons hold no state of their own: each
	// compares its word with the shared TilingMode, so choosing one clears the others.
	auto TilingChoice = [](const TCHAR* Id, const FText& Label, const FText& Tip, const TCHAR* Word) {
		// The word is copied into an FString and captured by value because the two functions
		// outlive this call. It is also the exact text that OnCreateMaterial later sends as
		// tiling_mode.
		const FString Value = Word;
		return TeskuUi::MakeRadio(Id, Label, Tip, [Value]() { return FTeskuTextureState::Get().TilingMode.Equals(Value, ESearchCase::IgnoreCase); },
			[Value]() { FTeskuTextureState::Get().TilingMode = Value; });
	};

	// Every field here writes straight to FTeskuTextureState, and OnCreateMaterial reads it from
	// there, so nothing has to be collected from the widgets on a click. The depth box shows a
	// hundred times the stored scale, so a stored 0.05 appears as 5 cm.
	return SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 2.0f))
		[
			TeskuUi::MakeImagePicker(TEXT("AutoPbr.ImagePath"), LOCTEXT("ImageHint", "Image to make a material from (.png, .jpg, .webp)"),
				LOCTEXT("ImageTip", "A flat image of one surface: a fabric, a wood grain, a swatch. 10 MB at most. Tesku takes 2048 px at most on the longer side; a larger file is sent as a scaled copy."),
				[]() { return FTeskuTextureState::Get().ImagePath; }, [](const FString& Path) { FTeskuTextureState::Get().ImagePath = Path; })
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 2.0f))
		[
			SNew(STextBlock)
				.Text_Lambda([this]() { return ImageScaledText(); })
				.AutoWrapText(true)
				.ColorAndOpacity(SecondaryInk())
				.Visibility_Lambda([this]() { return ImageScaledText().IsEmpty() ? EVisibility::Collapsed : EVisibility::Visible; })
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 2.0f))
		[
			TeskuUi::Tag(SNew(SEditableTextBox)
				.Text_Lambda([]() { return FText::FromString(FTeskuTextureState::Get().ImageMaterialName); })
				.HintText_Lambda([]() { return MaterialNameHint(); })
				.OnTextChanged_Lambda([](const FText& Text) { FTeskuTextureState::Get().ImageMaterialName = CutMaterialName(Text.ToString()); }),
				TEXT("AutoPbr.ImageName"))
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 6.0f, 0.0f, 2.0f))
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 8.0f, 0.0f))[SNew(STextBlock).Text(LOCTEXT("Tiling", "Tiling"))]
			+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 8.0f, 0.0f))
			[
				TilingChoice(TEXT("AutoPbr.TilingNone"), LOCTEXT("TilingNone", "Not tiled"), LOCTEXT("TilingNoneTip", "The image is used as it is"), TEXT("non_tiled"))
			]
			+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 8.0f, 0.0f))
			[
				TilingChoice(TEXT("AutoPbr.TilingAlready"), LOCTEXT("TilingAlready", "Already tiles"),
					LOCTEXT("TilingAlreadyTip", "The image repeats without seams as it is; the maps are made to repeat with it"), TEXT("already_tiled"))
			]
			+ SHorizontalBox::Slot().AutoWidth()
			[
				TilingChoice(TEXT("AutoPbr.TilingMake"), LOCTEXT("TilingMake", "Make tileable"),
					LOCTEXT("TilingMakeTip", "Tesku reworks the image so that it repeats without seams (costs extra)"), TEXT("make_tileable"))
			]
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 2.0f))
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 12.0f, 0.0f))
			[
				TeskuUi::Tag(SNew(SCheckBox)
					.ToolTipText(LOCTEXT("DisplacementTip", "Also make a height map (costs extra) and wire it to the material's displacement. Unreal shows displacement on Nanite meshes only, with tessellation allowed in the project (r.Nanite.AllowTessellation=1)."))
					.IsChecked_Lambda([]() { return FTeskuTextureState::Get().bDisplacement ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; })
					.OnCheckStateChanged_Lambda([](ECheckBoxState State) { FTeskuTextureState::Get().bDisplacement = State == ECheckBoxState::Checked; })
					[SNew(STextBlock).Text(LOCTEXT("Displacement", "Displacement"))], TEXT("AutoPbr.Displacement"))
			]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 6.0f, 0.0f))[SNew(STextBlock).Text(LOCTEXT("Depth", "Depth (cm)"))]
			+ SHorizontalBox::Slot().AutoWidth()
			[
				SNew(SBox).MinDesiredWidth(70.0f)
				[
					TeskuUi::Tag(SNew(SSpinBox<float>)
						.ToolTipText(LOCTEXT("DepthTip", "Distance between the height map's lowest and highest points, in centimetres"))
						.Value_Lambda([]() { return (float)(FTeskuTextureState::Get().DisplacementScale * 100.0); })
						.MinValue(0.0f)
						.MaxValue(1000.0f)
						.MinSliderValue(0.0f)
						.MaxSliderValue(50.0f)
						.Delta(0.1f)
						.IsEnabled_Lambda([]() { return FTeskuTextureState::Get().bDisplacement; })
						.OnValueChanged_Lambda([](float Centimetres) {
							// A value that is not a number never reaches the state or the command.
							const double Kept = FMath::IsFinite(Centimetres) ? FMath::Max((double)Centimetres, 0.0) : 0.0;
							// The inverse of the factor in Value_Lambda: 12.5 in the box is stored
							// as 0.125 and read back as 12.5. Change the two factors together, or
							// the number would jump after each edit.
							FTeskuTextureState::Get().DisplacementScale = Kept * 0.01;
						}), TEXT("AutoPbr.DisplacementDepth"))
				]
			]
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 6.0f, 0.0f, 2.0f))
		[
			TeskuUi::Tag(SNew(STextBlock).Text_Lambda([this]() { return ImageCostText(); }).AutoWrapText(true).ColorAndOpacity(SecondaryInk()),
				TEXT("AutoPbr.ImageCost"))
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 0.0f, 0.0f, 2.0f))
		[
			TeskuUi::MakeCostLine(TEXT("AutoPbr.ImageBalance"), [this]() { return (int64)ImageCost(); }, LOCTEXT("ImageAction", "make this material"))
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 2.0f))
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth()
			[
				TeskuUi::Tag(SNew(SButton)
					.ToolTipText(LOCTEXT("CreateMaterialTip", "Make a PBR material from the image and put it on the selected meshes (image_material)"))
					.ButtonColorAndOpacity(StyleColor(TEXT("Tesku.Colors.Accent")))
					.IsEnabled_Lambda([this]() { return CanCreateMaterial(); })
					.OnClicked(this, &STeskuAutoPbr::OnCreateMaterial)
					[TeskuUi::MakeIconLabel(TEXT("Tesku.Icon.create_pbr"), LOCTEXT("CreateMaterial", "Create material"))], TEXT("AutoPbr.CreateMaterial"))
			]
			+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(4.0f, 0.0f, 0.0f, 0.0f))
			[
				TeskuUi::Tag(SNew(SButton)
					.ToolTipText(LOCTEXT("CancelMaterialTip", "Stop making the material. If Tesku has started on the maps, that run finishes there and is charged (cancel_job)"))
					.Visibility_Lambda([]() { return ActiveJobIds(true).IsEmpty() ? EVisibility::Collapsed : EVisibility::Visible; })
					.OnClicked(this, &STeskuAutoPbr::OnCancel, true)
					[TeskuUi::MakeIconLabel(TEXT("Tesku.Icon.create_stop"), LOCTEXT("CancelMaterial", "Cancel"))], TEXT("AutoPbr.CancelMaterial"))
			]
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 2.0f))
		[
			SNew(STextBlock).Text_Lambda([this]() { return ImageTargetHint(); }).AutoWrapText(true).ColorAndOpacity(SecondaryInk())
		];
}

// The texts and colour are fixed when the row widget is made, not bound. A changed status becomes
// visible because RefreshRows puts new row objects in the list, for which new widgets are
// generated.
TSharedRef<ITableRow> STeskuAutoPbr::OnGenerateRow(TSharedPtr<FTeskuPbrRow> Row, const TSharedRef<STableViewBase>& Owner) const
{
	using namespace Tesku::Private::AutoPbrPanel;
	// An invalid pointer gives a default row instead of a null dereference.
	const FTeskuPbrRow Shown = Row.IsValid() ? *Row : FTeskuPbrRow();
	return SNew(STableRow<TSharedPtr<FTeskuPbrRow>>, Owner)
		.Padding(FMargin(4.0f, 2.0f))
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().FillWidth(0.45f).VAlign(VAlign_Center)[SNew(STextBlock).Text(FText::FromString(Shown.Label))]
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(4.0f, 0.0f))
			[
				SNew(SBorder)
					.BorderImage(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Chip")))
					.Padding(FMargin(6.0f, 1.0f))
					[
						SNew(STextBlock).Text(FText::FromString(Shown.Status)).ColorAndOpacity(StatusColor(Shown.Status))
					]
			]
			+ SHorizontalBox::Slot().FillWidth(0.55f).VAlign(VAlign_Center)[SNew(STextBlock).Text(FText::FromString(Shown.Detail)).ColorAndOpacity(SecondaryInk())]
		];
}

FSlateColor STeskuAutoPbr::StatusColor(const FString& Status)
{
	using namespace Tesku::Private::AutoPbrPanel;
	if (Status.Equals(TEXT("DONE"), ESearchCase::IgnoreCase)) { return StyleColor(TEXT("Tesku.Colors.Ok")); }
	// Red marks the failure, although CountRows still treats such a row as one to run.
	if (Status.Equals(TEXT("ERROR"), ESearchCase::IgnoreCase)) { return StyleColor(TEXT("Tesku.Colors.Danger")); }
	if (Status.Equals(TEXT("PENDING"), ESearchCase::IgnoreCase)) { return StyleColor(TEXT("Tesku.Colors.InkSecondary")); }
	// Every other status, such as one set while a mesh is being worked on, gets the accent colour.
	return StyleColor(TEXT("Tesku.Colors.Accent"));
}

// With bWaiting it counts PENDING and ERROR rows, without it DONE rows. A row in another status
// falls in neither count, so for PENDING, ERROR, DONE and one other the results are 2 and 1 out of
// 4 queued.
int32 STeskuAutoPbr::CountRows(bool bWaiting) const
{
	using namespace Tesku::Private::AutoPbrPanel;
	int32 Count = 0;
	for (const TSharedPtr<FTeskuPbrRow>& Row : Rows)
	{
		if (!Row.IsValid()) { continue; }
		if (bWaiting ? IsWaiting(Row->Status) : Row->Status.Equals(TEXT("DONE"), ESearchCase::IgnoreCase)) { ++Count; }
	}
	return Count;
}

int32 STeskuAutoPbr::MeshCost() const
{
	const int32 Waiting = CountRows(true);
	// -1 stands for "nothing to price", which keeps an empty run apart from one that costs 0
	// credits. MeshCostText hides its line on a negative value.
	if (Waiting == 0) { return -1; }
	// The second argument says whether a condition image is set. A path of spaces only counts as
	// none, the same test ConditionSlowText uses.
	return TeskuTexture::MeshPbrCost(Waiting, !FTeskuTextureState::Get().ConditionImagePath.TrimStartAndEnd().IsEmpty());
}

FText STeskuAutoPbr::MeshCostText() const
{
	const int32 Waiting = CountRows(true);
	const int32 Cost = MeshCost();
	if (Waiting <= 0 || Cost < 0) { return FText::GetEmpty(); }
	// Argument 1 is used twice, first as the number and then to pick the plural form. With 3
	// waiting rows and a cost of 30 the line reads "About 30 credits for 3 meshes."
	return FText::Format(LOCTEXT("MeshCost", "About {0} credits for {1} {1}|plural(one=mesh,other=meshes)."), FText::AsNumber(Cost),
		// A number, not a text, so the plural form can read it.
		FFormatArgumentValue(Waiting));
}

FText STeskuAutoPbr::SummaryText() const
{
	if (Rows.IsEmpty()) { return LOCTEXT("Empty", "Queue Static Mesh actors or assets with a base-colour texture, then Generate PBR."); }
	// The two counts need not add up to the first number, since a row in another status is only in
	// the total.
	return FText::Format(LOCTEXT("Summary", "{0} queued, {1} to run, {2} done."), FText::AsNumber(Rows.Num()), FText::AsNumber(CountRows(true)),
		FText::AsNumber(CountRows(false)));
}

FText STeskuAutoPbr::ConditionSlowText() const
{
	if (FTeskuTextureState::Get().ConditionImagePath.TrimStartAndEnd().IsEmpty()) { return FText::GetEmpty(); }
	// With a single waiting mesh there is nothing to send one after another, so the note starts at
	// two.
	return CountRows(true) >= 2 ? LOCTEXT("ConditionSlow", "With a condition image the meshes are sent one at a time, which takes longer.") : FText::GetEmpty();
}

// Static, so the button lambdas can call it without capturing the panel.
bool STeskuAutoPbr::CanEditQueue()
{
	return !FTeskuJobManager::Get().IsBusy(FName(Tesku::Private::AutoPbrPanel::AutoPbrBusyKey));
}

bool STeskuAutoPbr::CanGenerate() const
{
	// MeshCost may be -1 here, and it is passed on unchanged, so CanAfford decides what the button
	// does when no row is waiting.
	return CanEditQueue() && FTeskuAccountState::CanAfford(MeshCost());
}

// Gives the chosen image's pixel size, or 0 by 0 when there is no file or it cannot be read. The
// notice and price bindings ask for it again and again while the panel is drawn, so the result is
// cached by path and the file is opened only when the path changes.
FIntPoint STeskuAutoPbr::ImageSize()
{
	const FString Path = FTeskuTextureState::Get().ImagePath.TrimStartAndEnd();
	if (Path.Equals(CachedImagePath, ESearchCase::IgnoreCase)) { return CachedImageSize; }
	// The path is stored before the read, so a failed read is remembered too, as 0 by 0, and is
	// not repeated on every redraw.
	CachedImagePath = Path;
	CachedImageSize = FIntPoint(0, 0);
	int32 Width = 0;
	int32 Height = 0;
	if (!Path.IsEmpty() && FPaths::FileExists(Path) && TeskuTexture::ReadImageSize(Path, Width, Height) && Width > 0 && Height > 0)
	{
		CachedImageSize = FIntPoint(Width, Height);
	}
	return CachedImageSize;
}

// Prices the size that would be sent rather than the size of the file, together with the tiling
// and displacement choices.
int32 STeskuAutoPbr::OptionsCost()
{
	const FIntPoint Size = ImageSize();
	const FIntPoint Sent = FTeskuTextureApi::SentSize(Size.X, Size.Y);
	const FTeskuTextureState& State = FTeskuTextureState::Get();
	// Sent.X is widened before the multiplication, so the pixel count is worked out in 64 bits and
	// not cut off first.
	return TeskuTexture::ImageMaterialCost(State.TilingMode, State.bDisplacement, (int64)Sent.X * Sent.Y);
}

// Differs from OptionsCost only without an image: it then returns -1, so the balance line is not
// given a price for something that cannot be run yet.
int32 STeskuAutoPbr::ImageCost()
{
	if (FTeskuTextureState::Get().ImagePath.TrimStartAndEnd().IsEmpty()) { return -1; }
	return OptionsCost();
}

FText STeskuAutoPbr::ImageCostText()
{
	// Without an image the options' price still shows, at the smallest size.
	const int32 Cost = OptionsCost();
	// A negative price means that it is not known, so the text names what is charged for instead
	// of a number.
	if (Cost < 0)
	{
		return LOCTEXT("ImageCostUnknown", "Spends one image PBR run, plus making it tileable and displacement when chosen. The cost shows once prices are loaded.");
	}
	return FText::Format(LOCTEXT("ImageCost", "About {0} credits for this image and these choices."), FText::AsNumber(Cost));
}

FText STeskuAutoPbr::ImageScaledText()
{
	using namespace Tesku::Private::AutoPbrPanel;
	const FIntPoint Size = ImageSize();
	// An unreadable image has size 0 by 0 and also ends here, with no notice. A 4096 by 1024 image
	// passes on to the notice, while 2048 by 2048 is exactly at the limit and does not.
	if (FMath::Max(Size.X, Size.Y) <= SentSideLimit) { return FText::GetEmpty(); }
	return FText::Format(LOCTEXT("ImageScaled", "{0} x {1} px: a copy scaled to {2} px is sent."), FText::AsNumber(Size.X), FText::AsNumber(Size.Y),
		NoGrouping(SentSideLimit));
}

bool STeskuAutoPbr::CanCreateMaterial()
{
	// The same trimmed path is tested here as in ImageCost, so the price handed to CanAfford below
	// is never the -1 that stands for a missing image.
	if (FTeskuTextureState::Get().ImagePath.TrimStartAndEnd().IsEmpty()) { return false; }
	return FTeskuAccountState::CanAfford(ImageCost());
}

FText STeskuAutoPbr::ImageTargetHint()
{
	if (!CanCreateMaterial()) { return LOCTEXT("ChooseImage", "Choose an image (.png, .jpg, .webp)."); }
	// Without an editor object the selection counts as empty, which leads to the "not put on
	// anything" text.
	const USelection* Selected = GEditor ? GEditor->GetSelectedActors() : nullptr;
	const int32 Count = Selected ? Selected->Num() : 0;
	if (Count > 0) { return FText::Format(LOCTEXT("OnSelection", "The material goes on the {0} selected actor(s) that have a mesh."), FText::AsNumber(Count)); }
	return LOCTEXT("NoSelection", "No actor is selected, so the material is made but not put on anything.");
}

FText STeskuAutoPbr::MaterialNameHint()
{
	// Folder and extension are dropped, so an image called oak.png gives "Material name (default:
	// oak)". An empty path gives the plain hint.
	const FString Name = FPaths::GetBaseFilename(FTeskuTextureState::Get().ImagePath.TrimStartAndEnd());
	if (Name.IsEmpty()) { return FText::FromString(TEXT("Material name (optional)")); }
	return FText::FromString(FString::Printf(TEXT("Material name (default: %s)"), *Name));
}

// Runs on every change of the name box. The box shows the stored text, so characters past the
// limit vanish as they are typed.
FString STeskuAutoPbr::CutMaterialName(const FString& Name)
{
	return TeskuUi::CutText(Name, Tesku::Private::AutoPbrPanel::MaterialNameLimit);
}

// The single way from a button to a command. Only failures are reported here, as a notification
// and a log warning with the same message; a success shows through the refreshed rows.
void STeskuAutoPbr::RunCommand(const FString& Command, const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::AutoPbrPanel;
	// A null Params is replaced by an empty object, so the command receives a valid one either
	// way.
	const FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(FName(*Command), Params.IsValid() ? Params : MakeShared<FJsonObject>(),
		ETeskuScope::Local, CommandTimeoutSeconds);
	if (!Envelope.Ok())
	{
		const FString Message = TeskuUi::ErrorMessage(Envelope);
		TeskuUi::Notify(FText::FromString(Message), ETeskuNotifyKind::Failure);
		UE_LOG(LogTesku, Warning, TEXT("%s: %s"), *Command, *Message);
	}
	// Also done after a failure, because the command may have changed the queue before it stopped.
	RefreshRows();
}

// Rebuilds the rows from the shared queue instead of patching them. Each pass creates new objects,
// so a row that was selected before is no longer one of the list's items afterwards.
void STeskuAutoPbr::RefreshRows()
{
	Rows.Empty();
	// LoadQueue has to run before the queue is read, and the lambda ties the two together. Its
	// explicit reference return type matters: without it the whole array would be copied.
	const TArray<FTeskuPbrQueueItem>& Queue = [] () -> const TArray<FTeskuPbrQueueItem>& {
		FTeskuTextureState& State = FTeskuTextureState::Get();
		State.LoadQueue();
		return State.Queue;
	}();
	for (int32 Index = 0; Index < Queue.Num(); ++Index)
	{
		const TSharedPtr<FTeskuPbrRow> Row = MakeShared<FTeskuPbrRow>();
		// The row remembers its position in the queue, which OnRemove sends to the command. That
		// is only right while Rows mirrors the queue, hence the refresh after each command and
		// change event.
		Row->Index = Index;
		Row->Label = Queue[Index].Label;
		Row->Status = Queue[Index].Status;
		Row->Detail = Queue[Index].Detail;
		Rows.Add(Row);
	}
	// The change events are bound before the list is built, so the pointer may still be empty
	// here.
	if (ListView.IsValid()) { ListView->RequestListRefresh(); }
}

// Finds the jobs a Cancel button applies to: material jobs by their kind, queue jobs by their busy
// key. The same list decides whether the button is visible, so what is shown and what is cancelled
// cannot drift apart.
TArray<FString> STeskuAutoPbr::ActiveJobIds(bool bMaterial)
{
	using namespace Tesku::Private::AutoPbrPanel;
	TArray<FString> Ids;
	for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(true))
	{
		const bool bKind = bMaterial ? Job->Kind.Equals(TEXT("image_material"), ESearchCase::IgnoreCase) : Job->BusyKey == FName(AutoPbrBusyKey);
		// A job already asked to cancel is left out, so a second click does not send the request
		// again.
		if (bKind && !Job->bCancelRequested.load()) { Ids.Add(Job->Id); }
	}
	return Ids;
}

FReply STeskuAutoPbr::OnAdd()
{
	// No parameters are sent, so finding the selected meshes is left to the command.
	RunCommand(TEXT("pbr_add"), MakeShared<FJsonObject>());
	return FReply::Handled();
}

FReply STeskuAutoPbr::OnRemove()
{
	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	const TArray<TSharedPtr<FTeskuPbrRow>> Selected = ListView.IsValid() ? ListView->GetSelectedItems() : TArray<TSharedPtr<FTeskuPbrRow>>();
	// The list allows one selected row, so the first item is enough. With nothing selected the
	// index is left out, and the command has to deal with its absence.
	if (!Selected.IsEmpty() && Selected[0].IsValid()) { Params->SetNumberField(TEXT("index"), Selected[0]->Index); }
	RunCommand(TEXT("pbr_remove"), Params);
	return FReply::Handled();
}

FReply STeskuAutoPbr::OnClear()
{
	RunCommand(TEXT("pbr_clear"), MakeShared<FJsonObject>());
	return FReply::Handled();
}

FReply STeskuAutoPbr::OnReset()
{
	RunCommand(TEXT("pbr_reset"), MakeShared<FJsonObject>());
	return FReply::Handled();
}

FReply STeskuAutoPbr::OnGenerate()
{
	// The condition image is not passed along; the picker has already put its path in
	// FTeskuTextureState.
	RunCommand(TEXT("pbr_generate"), MakeShared<FJsonObject>());
	return FReply::Handled();
}

FReply STeskuAutoPbr::OnCancel(bool bMaterial)
{
	// ActiveJobIds returns its own array of ids, so the loop is not disturbed when a cancel
	// changes the job manager's list. Each job gets a separate command, and a failure on one does
	// not stop the rest.
	for (const FString& Id : ActiveJobIds(bMaterial))
	{
		const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
		Params->SetStringField(TEXT("job_id"), Id);
		RunCommand(TEXT("cancel_job"), Params);
	}
	return FReply::Handled();
}

FReply STeskuAutoPbr::OnCreateMaterial()
{
	const FTeskuTextureState& State = FTeskuTextureState::Get();
	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	// Trimmed like the path in CanCreateMaterial and ImageSize, so the command gets the same path
	// that was measured and priced.
	Params->SetStringField(TEXT("filepath"), State.ImagePath.TrimStartAndEnd());
	const FString Name = State.ImageMaterialName.TrimStartAndEnd();
	// A blank name is left out rather than sent as an empty string, so the command can tell that
	// the user gave none.
	if (!Name.IsEmpty()) { Params->SetStringField(TEXT("material_name"), Name); }
	Params->SetStringField(TEXT("tiling_mode"), State.TilingMode);
	Params->SetBoolField(TEXT("displacement"), State.bDisplacement);
	// The scale is sent as stored, a hundredth of the centimetres shown, so 12.5 cm goes out as
	// 0.125. With displacement off the field is omitted, though the state keeps the value for the
	// next time it is switched on.
	if (State.bDisplacement) { Params->SetNumberField(TEXT("displacement_scale"), State.DisplacementScale); }
	RunCommand(TEXT("image_material"), Params);
	return FReply::Handled();
}

#undef LOCTEXT_NAMESPACE
