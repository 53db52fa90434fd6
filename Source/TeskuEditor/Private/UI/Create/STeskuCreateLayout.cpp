// The Create page's construction: its rows top to bottom, the builders they share, and the
// subscriptions and first loads.
#include "UI/Create/STeskuCreate.h"

#include "Commands/TeskuAccountState.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/ScopeLock.h"
#include "Services/TeskuGenerateService.h"
#include "Settings/TeskuConfig.h"
#include "Styling/AppStyle.h"
#include "UI/Create/STeskuCreateParams.h"
#include "UI/Kit/STeskuPromptTools.h"
#include "UI/Kit/TeskuCostLine.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SComboBox.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Input/SMultiLineEditableTextBox.h"
#include "Widgets/Input/SSlider.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SExpandableArea.h"
#include "Widgets/Layout/SWrapBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

// Builds the Create page's widget tree once and then leaves it in place: text, colours, visibility
// and enabled state come from attributes bound to the page's methods, so Slate polls them and no
// row is rebuilt to change them. Construct runs the row builders first, because they fill the
// combo, text box and candidate box pointers, then subscribes to the generate service and the job
// manager and calls Refresh to fill the lists. Button presses go to the page's click handlers. The
// shared builders give the controls their ids, tooltips and enabled rules, so a new row should go
// through them.
#define LOCTEXT_NAMESPACE "STeskuCreate"

namespace Tesku::Private::CreateLayout
{
	/** Width of a labelled row's label column, which the new-project row lines up with. */
	constexpr float LabelWidth = 76.0f;
	/** Space between the page's rows. */
	const FMargin RowGap(0.0f, 3.0f);

	// These look names up in the plugin's own style set, while SmallFont comes from the editor's
	// FAppStyle. A name has to be registered in the matching set to be found.
	const FSlateBrush* Icon(const TCHAR* Name) { return FTeskuStyle::Get().GetBrush(FName(Name)); }
	FSlateColor StyleColor(const TCHAR* Name) { return FSlateColor(FTeskuStyle::Get().GetColor(FName(Name))); }
	FSlateFontInfo SmallFont() { return FAppStyle::GetFontStyle(TEXT("SmallFont")); }

	// A plain text button for presses that have no enabled rule. It takes no icon and does not
	// pass its tooltip through WaitTooltip, so a button that can be disabled belongs in MakeButton
	// or is written out in full.
	TSharedRef<SWidget> SmallButton(const FString& Id, const FText& Label, const FText& Tooltip, FOnClicked OnClicked)
	{
		return TeskuUi::Tag(SNew(SButton).Text(Label).ToolTipText(Tooltip).OnClicked(OnClicked), Id);
	}
}

// Takes the page's entries off three delegates that outlive it. AddSP bindings hold the page
// weakly, so a dead page would not be called, but its entries would otherwise stay in the lists
// after each closed page.
STeskuCreate::~STeskuCreate()
{
	OnReusePrompt().Remove(ReusePromptHandle);
	FTeskuGenerateService::Get().OnChanged.Remove(ServiceChangedHandle);
	FTeskuJobManager::Get().OnChanged.Remove(JobsChangedHandle);
}

// The order matters: the widgets come first, then the fixed count list, then the change
// subscriptions and the first Refresh, and last the commands that fetch what is not cached yet.
// Results of those commands can then reach a page that is already complete and listening.
void STeskuCreate::Construct(const FArguments& InArgs)
{
	// The handle is kept for the destructor. The binding is made per page, so with two Create
	// pages open both have their own entry on this delegate.
	ReusePromptHandle = OnReusePrompt().AddSP(this, &STeskuCreate::HandleReusePrompt);

	// The Make calls inside this expression assign ProjectCombo, CountCombo, CandidatesBox and the
	// other widget pointers as a side effect. Code that uses those pointers has to come after it.
	// The prompt box gets its text from the service's state once, as a plain value and not as a
	// bound attribute, so a later change of the state has to be pushed into the box through
	// SetPromptBoxText.
	ChildSlot
	[
		SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight().Padding(Tesku::Private::CreateLayout::RowGap)[MakeSaveToRows()]
		+ SVerticalBox::Slot().AutoHeight().Padding(Tesku::Private::CreateLayout::RowGap)
		[
			SNew(SBox).MinDesiredHeight(54.0f)
			[
				TeskuUi::Tag(SAssignNew(PromptBox, SMultiLineEditableTextBox).AutoWrapText(true)
					.Text(FText::FromString(FTeskuGenerateService::Get().GetState().Prompt))
					.HintText(LOCTEXT("PromptHint", "One object, e.g. an oak barrel with iron hoops"))
					.OnTextChanged(this, &STeskuCreate::OnPromptChanged),
					TEXT("Create.Prompt"))
			]
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(Tesku::Private::CreateLayout::RowGap)
		[
			SNew(STeskuPromptTools)
			.IdPrefix(TEXT("Create"))
			.PromptKey(TEXT("create"))
			.OnGetPrompt(this, &STeskuCreate::GetPromptText)
			.OnSetPrompt(this, &STeskuCreate::SetPromptBoxText)
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(Tesku::Private::CreateLayout::RowGap)[MakeImageSection()]
		+ SVerticalBox::Slot().AutoHeight().Padding(Tesku::Private::CreateLayout::RowGap)[MakeMintSection()]
		+ SVerticalBox::Slot().AutoHeight()[MakeCreateRows()]
	];

	// The number of images is a fixed choice of 1 to 4, so it is filled here and not in Refresh.
	// Value holds bare digits, which HandleReusePrompt parses back to a number, and Label holds
	// the words: 1 gives "1" and "1 image", 3 gives "3" and "3 images".
	for (int32 Count = 1; Count <= 4; ++Count)
	{
		CountOptions.Add(MakeShared<FOption>(FOption{FString::FromInt(Count), FString::Printf(TEXT("%d image%s"), Count, Count == 1 ? TEXT("") : TEXT("s"))}));
	}
	// MakeImageSection handed the combo a pointer to CountOptions while the array was still empty,
	// so the combo has to be told that the entries have arrived before one of them can be
	// selected.
	if (CountCombo.IsValid())
	{
		CountCombo->RefreshOptions();
		// Index 0 is the one-image entry, and it exists because the loop above adds four entries
		// unconditionally.
		CountCombo->SetSelectedItem(CountOptions[0]);
	}

	// Both events lead to the same Refresh: the service's covers projects, model settings and
	// candidates, and the job manager's covers the last finished asset. Refresh touches the combos
	// and the candidate box, so it is subscribed after they are built.
	ServiceChangedHandle = FTeskuGenerateService::Get().OnChanged.AddSP(this, &STeskuCreate::Refresh);
	JobsChangedHandle = FTeskuJobManager::Get().OnChanged.AddSP(this, &STeskuCreate::Refresh);
	// The events report later changes, so what the services hold already has to be read once by
	// hand. Without this call the project, model, polygon and texture lists would stay empty until
	// something changed.
	Refresh();

	// Without a key neither command is sent, and the page opens with what the services have in
	// memory.
	if (FTeskuConfig::Effective().HasKey())
	{
		// The project list lives in the service and not in the page, so a second page opened after
		// a successful load finds it there and sends no new request.
		if (!FTeskuGenerateService::Get().AreProjectsLoaded()) { RunCommand(TEXT("list_studio_projects"), MakeShared<FJsonObject>(), true); }
		bool bStudioPricesCached = false;
		{
			// The pricing pointer is read under the account state's lock. The inner braces end the
			// lock before RunCommand below, so the command is not started while this thread holds
			// it; keep the call outside them.
			FTeskuAccountState& Account = FTeskuAccountState::Get();
			FScopeLock Lock(&Account.Lock);
			bStudioPricesCached = Account.StudioPricing.IsValid();
		}
		if (!bStudioPricesCached) { RunCommand(TEXT("refresh_pricing"), MakeShared<FJsonObject>(), true); }
	}
}

// Builders.

TSharedRef<SWidget> STeskuCreate::MakeButton(const FString& Id, FName Icon, const TAttribute<FText>& Label, const TAttribute<FText>& Tooltip,
	FOnClicked OnClicked, const TAttribute<bool>& Enabled, bool bPrimary)
{
	using namespace Tesku::Private::CreateLayout;
	// The content is an icon with an optional label after it. A primary button's icon has the
	// accent colour, while the others use the foreground colour, which they inherit from the
	// button around them.
	const TSharedRef<SHorizontalBox> Content = SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)
		[
			SNew(SImage)
			.Image(FTeskuStyle::Get().GetBrush(Icon))
			.ColorAndOpacity(bPrimary ? StyleColor(TEXT("Tesku.Colors.Accent")) : FSlateColor::UseForeground())
		];
	// A bound label keeps its slot even when its text is empty now, because the text may change
	// later. A fixed empty label, as the refresh and new-project buttons pass, gets no slot, which
	// leaves those buttons as icons without the 4 units of padding.
	if (Label.IsBound() || !Label.Get(FText::GetEmpty()).IsEmpty())
	{
		Content->AddSlot().AutoWidth().VAlign(VAlign_Center).Padding(4.0f, 0.0f, 0.0f, 0.0f)[SNew(STextBlock).Text(Label)];
	}
	// The tooltip is computed anew whenever Slate asks for it. The lambda keeps copies of the
	// Tooltip and Enabled attributes, not their present values, so WaitTooltip sees the current
	// text and the current rule each time.
	const TSharedRef<SButton> Button = SNew(SButton)
		.ButtonStyle(&FAppStyle::GetWidgetStyle<FButtonStyle>(bPrimary ? TEXT("PrimaryButton") : TEXT("Button")))
		.OnClicked(OnClicked)
		.ToolTipText(TAttribute<FText>::CreateLambda([this, Tooltip, Enabled]() { return WaitTooltip(Tooltip, Enabled); }))
		[Content];
	// A button without a rule is always enabled.
	if (Enabled.IsSet()) { Button->SetEnabled(Enabled); }
	return TeskuUi::Tag(Button, Id);
}

// The label column has a fixed width, so the controls of stacked rows start at the same x position
// whatever the length of their labels. The content takes the rest of the row.
TSharedRef<SWidget> STeskuCreate::MakeLabeledRow(const FText& Label, const TSharedRef<SWidget>& Content) const
{
	return SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().AutoWidth()
		[
			SNew(SBox).WidthOverride(Tesku::Private::CreateLayout::LabelWidth).VAlign(VAlign_Center)
			[
				SNew(STextBlock).Text(Label).ColorAndOpacity(FSlateColor::UseSubduedForeground())
			]
		]
		+ SHorizontalBox::Slot().FillWidth(1.0f)[Content];
}

// Makes one line of an open dropdown and is shared by the page's combos. The tag is built from the
// value and not the label: the count entry "2" shows "2 images" and is tagged Create.Option.2. A
// null option gives an empty line instead of a crash.
TSharedRef<SWidget> STeskuCreate::MakeOptionRow(FOptionPtr Option) const
{
	const FString Value = Option.IsValid() ? Option->Value : FString();
	const FString Label = Option.IsValid() ? Option->Label : FString();
	return TeskuUi::Tag(SNew(STextBlock).Text(FText::FromString(Label)), TEXT("Create.Option.") + Value);
}

// Builds a combo whose entries are filled in later. Options is kept by address, so it must be a
// member that lives as long as the combo, never a local array. OutCombo receives the pointer that
// SyncOptions and Construct later use to refresh and select. The two member function pointers are
// bound to this page.
TSharedRef<STeskuCreate::FOptionCombo> STeskuCreate::MakeCombo(const FString& Id, TArray<FOptionPtr>& Options, TSharedPtr<FOptionCombo>& OutCombo,
	void (STeskuCreate::*OnSelected)(FOptionPtr, ESelectInfo::Type), FText (STeskuCreate::*Text)() const, const TAttribute<bool>& Enabled)
{
	// The closed combo shows what the Text method returns, not the label of its selected entry. It
	// can therefore describe the current state even when nothing in the list is selected, for
	// example before the list has been loaded.
	SAssignNew(OutCombo, FOptionCombo)
		.OptionsSource(&Options)
		.OnGenerateWidget(this, &STeskuCreate::MakeOptionRow)
		.OnSelectionChanged(this, OnSelected)
		.IsEnabled(Enabled)
		[
			SNew(STextBlock).Text(this, Text)
		];
	return TeskuUi::Tag(OutCombo.ToSharedRef(), Id);
}

// The rows.

TSharedRef<SWidget> STeskuCreate::MakeSaveToRows()
{
	using namespace Tesku::Private::CreateLayout;
	// One rule is shared by the combo and the three buttons of these rows, so they are enabled and
	// disabled together. Slate polls it, so no code here has to react when a run starts or ends.
	const TAttribute<bool> Idle = TAttribute<bool>(this, &STeskuCreate::CanEditCreateSettings);
	// The combo is made ahead of the layout because its tooltip is set on the finished widget. Its
	// list is still empty at this point and is filled by Refresh.
	const TSharedRef<FOptionCombo> SaveTo = MakeCombo(TEXT("Create.SaveTo"), ProjectOptions, ProjectCombo, &STeskuCreate::OnSaveToSelected,
		&STeskuCreate::SaveToText, Idle);
	SaveTo->SetToolTipText(LOCTEXT("SaveToTip", "The Tesku Studio project new images and 3D assets go into (set_save_project)"));

	// The new-project row is built along with the rest and merely shown or hidden by
	// NewProjectRowVisibility. NewProjectNameBox therefore exists from construction on. An empty
	// box of LabelWidth stands where the label would be, so the name field lines up with the combo
	// above it.
	return SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()
		[
			MakeLabeledRow(LOCTEXT("SaveTo", "Save to"),
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().FillWidth(1.0f)[SaveTo]
				+ SHorizontalBox::Slot().AutoWidth().Padding(4.0f, 0.0f, 0.0f, 0.0f)
				[
					MakeButton(TEXT("Create.RefreshProjects"), TEXT("Tesku.Icon.refresh"), FText::GetEmpty(),
						LOCTEXT("RefreshTip", "Fetch your Tesku projects (list_studio_projects)"),
						FOnClicked::CreateSP(this, &STeskuCreate::OnRefreshProjectsClicked), Idle, false)
				]
				+ SHorizontalBox::Slot().AutoWidth().Padding(4.0f, 0.0f, 0.0f, 0.0f)
				[
					MakeButton(TEXT("Create.NewProject"), TEXT("Tesku.Icon.project"), FText::GetEmpty(),
						LOCTEXT("NewProjectTip", "New project: create a Tesku project and save into it"),
						FOnClicked::CreateSP(this, &STeskuCreate::OnNewProjectClicked), Idle, false)
				])
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 3.0f, 0.0f, 0.0f)
		[
			SNew(SHorizontalBox)
			.Visibility(this, &STeskuCreate::NewProjectRowVisibility)
			+ SHorizontalBox::Slot().AutoWidth()[SNew(SBox).WidthOverride(LabelWidth)]
			+ SHorizontalBox::Slot().FillWidth(1.0f)
			[
				TeskuUi::Tag(SAssignNew(NewProjectNameBox, SEditableTextBox).HintText(LOCTEXT("NewProjectHint", "Name of the new project")),
					TEXT("Create.NewProjectName"))
			]
			+ SHorizontalBox::Slot().AutoWidth().Padding(4.0f, 0.0f, 0.0f, 0.0f)
			[
				MakeButton(TEXT("Create.CreateProject"), TEXT("Tesku.Icon.create_check"), LOCTEXT("CreateProject", "Create"),
					LOCTEXT("CreateProjectTip", "Create the project (create_studio_project)"),
					FOnClicked::CreateSP(this, &STeskuCreate::OnCreateProjectClicked), Idle, false)
			]
		];
}

// Builds the collapsible image section and, on the way, assigns CountCombo and CandidatesBox. The
// candidate box starts without children: RebuildCandidates fills it, and returns early if this
// builder has not run. The chosen image and the candidates have separate visibility rules, so
// either can be shown without the other.
TSharedRef<SWidget> STeskuCreate::MakeImageSection()
{
	using namespace Tesku::Private::CreateLayout;
	// This rule covers the count combo and the button that drops the chosen image. Generate and
	// upload each have a rule of their own, so a change to CanStartImage alone does not show here
	// how those two behave.
	const TAttribute<bool> StartImage = TAttribute<bool>(this, &STeskuCreate::CanStartImage);
	const TSharedRef<FOptionCombo> Count = MakeCombo(TEXT("Create.Count"), CountOptions, CountCombo, &STeskuCreate::OnCountSelected,
		&STeskuCreate::CountText, StartImage);
	Count->SetToolTipText(LOCTEXT("CountTip",
		"How many candidate images to make from the prompt (generate_image count). Each costs one image generation; pick the best one afterwards."));

	const TSharedRef<SVerticalBox> Body = SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight().Padding(RowGap)
		[
			MakeLabeledRow(LOCTEXT("Images", "Images"), SNew(SHorizontalBox) + SHorizontalBox::Slot().AutoWidth()[Count])
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(RowGap)
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(0.0f, 0.0f, 4.0f, 0.0f)[SNew(SImage).Image(Icon(TEXT("Tesku.Icon.create_coin")))]
			+ SHorizontalBox::Slot().FillWidth(1.0f)
			[
				TeskuUi::Tag(SNew(STextBlock).Text(this, &STeskuCreate::ImagePriceText).ColorAndOpacity(FSlateColor::UseSubduedForeground()).AutoWrapText(true),
					TEXT("Create.ImagePrices"))
			]
		]
		+ SVerticalBox::Slot().AutoHeight()
		[
			TeskuUi::MakeCostLine(TEXT("Create.ImageBalance"), [WeakThis = TWeakPtr<STeskuCreate>(SharedThis(this))]()
			{
				// The cost line keeps this function inside a widget that the page owns, so a
				// strong pointer would form a cycle and the page would never be destroyed. The
				// weak pointer is pinned for the length of one call, and a page that is gone gives
				// -1 in place of a cost.
				const TSharedPtr<STeskuCreate> Page = WeakThis.Pin();
				return Page.IsValid() ? Page->ImageRunCost() : int64(-1);
			}, LOCTEXT("ImageAction", "generate"))
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(RowGap)
		[
			SNew(SWrapBox).UseAllottedSize(true).InnerSlotPadding(FVector2D(4.0, 4.0))
			+ SWrapBox::Slot()
			[
				MakeButton(TEXT("Create.GenerateImage"), TEXT("Tesku.Icon.create_wand"), TAttribute<FText>(this, &STeskuCreate::GenerateButtonText),
					TAttribute<FText>(this, &STeskuCreate::GenerateButtonTip), FOnClicked::CreateSP(this, &STeskuCreate::OnGenerateImageClicked),
					TAttribute<bool>(this, &STeskuCreate::CanGenerateImage), false)
			]
			+ SWrapBox::Slot()
			[
				MakeButton(TEXT("Create.UploadImage"), TEXT("Tesku.Icon.create_upload"), LOCTEXT("UploadImage", "Upload image..."),
					LOCTEXT("UploadImageTip", "Use a PNG, JPEG or WebP of one object instead (upload_image). You can also drop an image file on this section."),
					FOnClicked::CreateSP(this, &STeskuCreate::OnUploadImageClicked), TAttribute<bool>(this, &STeskuCreate::CanUploadImage), false)
			]
			+ SWrapBox::Slot()
			[
				SNew(SBox).Visibility(this, &STeskuCreate::ChosenImageVisibility)
				[
					MakeButton(TEXT("Create.ClearImage"), TEXT("Tesku.Icon.create_stop"), LOCTEXT("ClearImage", "Don't use image"),
						LOCTEXT("ClearImageTip", "Stop using this image: Create 3D asset then makes an image from your prompt first (clear_image). The candidates stay, to pick again."),
						FOnClicked::CreateSP(this, &STeskuCreate::OnClearImageClicked), StartImage, false)
				]
			]
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(RowGap)
		[
			SNew(STextBlock)
			.Text_Lambda([]() { return FText::FromString(FTeskuGenerateService::Get().GetImageStatus()); })
			.Visibility(this, &STeskuCreate::ImageStatusVisibility)
			.ColorAndOpacity(this, &STeskuCreate::ImageStatusColor)
			.AutoWrapText(true)
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(RowGap)[MakeChosenImageBlock()]
		+ SVerticalBox::Slot().AutoHeight().Padding(RowGap)
		[
			SNew(SVerticalBox)
			.Visibility(this, &STeskuCreate::CandidatesVisibility)
			+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 0.0f, 0.0f, 4.0f)
			[
				SNew(STextBlock)
				.Text(LOCTEXT("CandidatesHelp", "Click the image to use. The marked one goes to Create 3D asset."))
				.Font(SmallFont())
				.ColorAndOpacity(FSlateColor::UseSubduedForeground())
				.AutoWrapText(true)
			]
			+ SVerticalBox::Slot().AutoHeight()
			[
				SAssignNew(CandidatesBox, SWrapBox).InnerSlotPadding(FVector2D(6.0, 6.0)).UseAllottedSize(true)
			]
		];

	// The boolean picks the section: true is the image section here, and false is the mint section
	// in MakeMintSection. The stored state is read once, at construction, and is negated because
	// the widget asks whether it starts collapsed. Later clicks on the header are passed to
	// SetSectionOpen.
	return TeskuUi::Tag(SNew(SExpandableArea)
		.InitiallyCollapsed(!IsSectionOpen(true))
		.OnAreaExpansionChanged_Lambda([](bool bOpen) { SetSectionOpen(true, bOpen); })
		.HeaderContent()
		[
			SNew(STextBlock).Text(this, &STeskuCreate::ImageSectionHeader).ColorAndOpacity(this, &STeskuCreate::ImageSectionHeaderColor).AutoWrapText(true)
		]
		.BodyContent()[Body],
		TEXT("Create.ImageSection"));
}

// Shares ChosenImageVisibility with the button that clears the image, so the two appear and
// disappear together. "More like this" is written out in full because it needs the
// CanReuseHeldPrompt rule, which SmallButton has no parameter for; the other two buttons have no
// rule and use SmallButton.
TSharedRef<SWidget> STeskuCreate::MakeChosenImageBlock()
{
	using namespace Tesku::Private::CreateLayout;
	// The facts and buttons stand beside the picture where they fit, and under it in a narrow dock.
	return SNew(SWrapBox)
		.UseAllottedSize(true)
		.InnerSlotPadding(FVector2D(8.0, 6.0))
		.Visibility(this, &STeskuCreate::ChosenImageVisibility)
		+ SWrapBox::Slot()[MakeChosenPicture()]
		+ SWrapBox::Slot().FillEmptySpace(true)
		[
			SNew(SVerticalBox)
			+ SVerticalBox::Slot().AutoHeight()
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Top).Padding(0.0f, 0.0f, 4.0f, 0.0f)
				[
					SNew(SImage).Image(this, &STeskuCreate::ImageNoteIcon).ColorAndOpacity(this, &STeskuCreate::ImageNoteColor)
				]
				+ SHorizontalBox::Slot().FillWidth(1.0f)
				[
					SNew(STextBlock).Text(this, &STeskuCreate::ImageNoteText).ColorAndOpacity(this, &STeskuCreate::ImageNoteColor).AutoWrapText(true)
				]
				+ SHorizontalBox::Slot().AutoWidth().Padding(4.0f, 0.0f, 0.0f, 0.0f)
				[
					SNew(SBox).Visibility(this, &STeskuCreate::UsePromptVisibility)
					[
						SmallButton(TEXT("Create.Image.UsePrompt"), LOCTEXT("UsePrompt", "Use this image"),
							LOCTEXT("UsePromptTip", "Put this image's own prompt back in the box, so Create 3D asset uses this image"),
							FOnClicked::CreateSP(this, &STeskuCreate::OnUsePromptClicked))
					]
				]
			]
			+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 2.0f)
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().AutoWidth().Padding(0.0f, 0.0f, 4.0f, 0.0f)[SNew(SImage).Image(Icon(TEXT("Tesku.Icon.create_image")))]
				+ SHorizontalBox::Slot().FillWidth(1.0f)[SNew(STextBlock).Text(this, &STeskuCreate::ChosenImageName).AutoWrapText(true)]
			]
			+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 2.0f)
			[
				SNew(STextBlock)
				.Text(LOCTEXT("ImageHelp", "Use an image of an object, not a scene."))
				.Font(SmallFont())
				.ColorAndOpacity(FSlateColor::UseSubduedForeground())
				.AutoWrapText(true)
			]
			+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 2.0f).HAlign(HAlign_Left)
			[
				SNew(SBox).WidthOverride(140.0f)
				[
					TeskuUi::Tag(SNew(SSlider)
						.StepSize(0.01f)
						.Value(this, &STeskuCreate::PreviewSliderValue)
						.OnValueChanged(this, &STeskuCreate::OnPreviewSizeChanged)
						.ToolTipText(LOCTEXT("PreviewSizeTip", "Preview size: drag to enlarge the image and check it before spending on 3D.")),
						TEXT("Create.PreviewSize"))
				]
			]
			+ SVerticalBox::Slot().AutoHeight().Padding(0.0f, 2.0f)
			[
				SNew(SWrapBox).UseAllottedSize(true).InnerSlotPadding(FVector2D(4.0, 4.0))
				+ SWrapBox::Slot()
				[
					TeskuUi::Tag(SNew(SButton)
						.Text(LOCTEXT("HeldMoreLike", "More like this"))
						.ToolTipText(LOCTEXT("HeldMoreLikeTip",
							"Put this image's prompt back with 4 images to make. Press Generate image to make them (Tesku gives a different result each time). An uploaded image has no prompt."))
						.IsEnabled(this, &STeskuCreate::CanReuseHeldPrompt)
						.OnClicked(this, &STeskuCreate::OnHeldMoreLikeClicked),
						TEXT("Create.Image.MoreLike"))
				]
				+ SWrapBox::Slot()
				[
					SmallButton(TEXT("Create.Image.AsReference"), LOCTEXT("HeldAsReference", "Use as Retexture reference"),
						LOCTEXT("HeldAsReferenceTip", "Use this image as Retexture's reference image"),
						FOnClicked::CreateSP(this, &STeskuCreate::OnHeldAsReferenceClicked))
				]
			]
		];
}

// Builds the collapsible section of 3D settings. The model, polygon and texture lists are empty
// here and are filled by Refresh, where the last two depend on the selected model. The texture row
// is wrapped in a box with its own visibility rule, so the label goes away together with its
// combo.
TSharedRef<SWidget> STeskuCreate::MakeMintSection()
{
	// The same rule as in the save rows, so the save target and the combos and checkbox of this
	// section are locked at the same time.
	const TAttribute<bool> Idle = TAttribute<bool>(this, &STeskuCreate::CanEditCreateSettings);
	// Kept in a variable, unlike the model and texture combos, because a tooltip is added to it
	// before it goes into its row.
	const TSharedRef<FOptionCombo> Polygons = MakeCombo(TEXT("Create.Polygons"), PolygonOptions, PolygonCombo, &STeskuCreate::OnPolygonsSelected,
		&STeskuCreate::PolygonsText, Idle);
	Polygons->SetToolTipText(LOCTEXT("PolygonsTip", "A count other than the model's default costs the custom-polygon price"));

	// The checkbox reads its state from the service on each poll and holds no copy. A change of
	// bWaitForMint made elsewhere therefore shows here without a Refresh.
	const TSharedRef<SVerticalBox> Body = SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight().Padding(Tesku::Private::CreateLayout::RowGap)
		[
			MakeLabeledRow(LOCTEXT("Model", "Model"),
				MakeCombo(TEXT("Create.Model"), ModelOptions, ModelCombo, &STeskuCreate::OnModelSelected, &STeskuCreate::ModelText, Idle))
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(Tesku::Private::CreateLayout::RowGap)[MakeLabeledRow(LOCTEXT("Polygons", "Polygons"), Polygons)]
		+ SVerticalBox::Slot().AutoHeight().Padding(Tesku::Private::CreateLayout::RowGap)
		[
			SNew(SBox).Visibility(this, &STeskuCreate::TextureRowVisibility)
			[
				MakeLabeledRow(LOCTEXT("Texture", "Texture"),
					MakeCombo(TEXT("Create.Texture"), TextureOptions, TextureCombo, &STeskuCreate::OnTextureSelected, &STeskuCreate::TextureText, Idle))
			]
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(Tesku::Private::CreateLayout::RowGap)
		[
			TeskuUi::Tag(SNew(SCheckBox)
				.IsChecked_Lambda([]() { return FTeskuGenerateService::Get().GetState().bWaitForMint ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; })
				.OnCheckStateChanged(this, &STeskuCreate::OnWaitForMintChanged)
				.IsEnabled(Idle)
				.ToolTipText(LOCTEXT("WaitTip",
					"Wait until Tesku has minted the USD (real-world scale, description, physics) before importing. Unticked, the early copy is imported at once and re-imported in place when Tesku mints it."))
				[
					SNew(STextBlock).Text(LOCTEXT("WaitForMint", "Wait for the finished asset")).AutoWrapText(true)
				],
				TEXT("Create.WaitForMint"))
		]
		// The path box would otherwise ask for the width of its hint.
		+ SVerticalBox::Slot().AutoHeight().Padding(Tesku::Private::CreateLayout::RowGap)[SNew(SBox).MaxDesiredWidth(300.0f)[MakeConditionPicker()]];

	// False selects the mint section's stored state, so opening or closing this area leaves the
	// image section's state alone.
	return TeskuUi::Tag(SNew(SExpandableArea)
		.InitiallyCollapsed(!IsSectionOpen(false))
		.OnAreaExpansionChanged_Lambda([](bool bOpen) { SetSectionOpen(false, bOpen); })
		.HeaderContent()[SNew(STextBlock).Text(this, &STeskuCreate::MintSectionHeader).AutoWrapText(true)]
		.BodyContent()[Body],
		TEXT("Create.MintSection"));
}

// Builds the rows below the sections: the two start buttons, the price and balance, the status
// with its cancel button, the queue, the last result and the assets still being watched. The last
// three rows are built up front and have visibility rules of their own, so they need no rebuild
// when a job ends.
TSharedRef<SWidget> STeskuCreate::MakeCreateRows()
{
	using namespace Tesku::Private::CreateLayout;
	// Create 3D asset is the one button on the page built as primary. Cancel passes an unset rule,
	// so MakeButton leaves it enabled and CancelVisibility alone decides whether it can be
	// pressed. The result row's picture and text stay in step because Refresh sets ResultAssetId
	// and ResultName together.
	return SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight().Padding(RowGap)
		[
			SNew(SWrapBox).UseAllottedSize(true).InnerSlotPadding(FVector2D(4.0, 4.0))
			+ SWrapBox::Slot()
			[
				MakeButton(TEXT("Create.Create3dAsset"), TEXT("Tesku.Icon.create_mesh"), TAttribute<FText>(this, &STeskuCreate::CreateButtonText),
					TAttribute<FText>(this, &STeskuCreate::CreateButtonTip), FOnClicked::CreateSP(this, &STeskuCreate::OnCreateClicked),
					TAttribute<bool>(this, &STeskuCreate::CanCreate), true)
			]
			+ SWrapBox::Slot()
			[
				MakeButton(TEXT("Create.AddToQueue"), TEXT("Tesku.Icon.create_stage"), LOCTEXT("AddToQueue", "Add to queue"),
					TAttribute<FText>(this, &STeskuCreate::QueueButtonTip), FOnClicked::CreateSP(this, &STeskuCreate::OnAddToQueueClicked),
					TAttribute<bool>(this, &STeskuCreate::CanAddToQueue), false)
			]
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(RowGap)
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(0.0f, 0.0f, 4.0f, 0.0f)[SNew(SImage).Image(Icon(TEXT("Tesku.Icon.create_coin")))]
			+ SHorizontalBox::Slot().FillWidth(1.0f)
			[
				TeskuUi::Tag(SNew(STextBlock).Text(this, &STeskuCreate::CreatePriceText).ColorAndOpacity(FSlateColor::UseSubduedForeground()).AutoWrapText(true),
					TEXT("Create.Prices"))
			]
		]
		+ SVerticalBox::Slot().AutoHeight()
		[
			TeskuUi::MakeCostLine(TEXT("Create.Balance"), [WeakThis = TWeakPtr<STeskuCreate>(SharedThis(this))]()
			{
				// Held weakly for the same reason as in the image section's cost line; this one
				// asks for the cost of the 3D run instead of the images.
				const TSharedPtr<STeskuCreate> Page = WeakThis.Pin();
				return Page.IsValid() ? Page->CreateRunCost() : int64(-1);
			}, LOCTEXT("CreateAction", "create this asset"))
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(RowGap)
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)
			[
				SNew(STextBlock).Text(this, &STeskuCreate::CreateStatusText).ColorAndOpacity(this, &STeskuCreate::CreateStatusColor).AutoWrapText(true)
			]
			+ SHorizontalBox::Slot().AutoWidth().Padding(4.0f, 0.0f, 0.0f, 0.0f)
			[
				SNew(SBox).Visibility(this, &STeskuCreate::CancelVisibility)
				[
					MakeButton(TEXT("Create.Cancel"), TEXT("Tesku.Icon.create_stop"), LOCTEXT("Cancel", "Cancel"), LOCTEXT("CancelTip", "Stop the run (cancel_job)"),
						FOnClicked::CreateSP(this, &STeskuCreate::OnCancelClicked), TAttribute<bool>(), false)
				]
			]
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(RowGap)
		[
			SNew(STextBlock)
			.Text(this, &STeskuCreate::QueueText)
			.Visibility(this, &STeskuCreate::QueueVisibility)
			.Font(SmallFont())
			.ColorAndOpacity(FSlateColor::UseSubduedForeground())
			.AutoWrapText(true)
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(RowGap)
		[
			SNew(SHorizontalBox)
			.Visibility(this, &STeskuCreate::ResultVisibility)
			+ SHorizontalBox::Slot().AutoWidth()[MakeResultPicture()]
			+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center).Padding(8.0f, 0.0f, 0.0f, 0.0f)
			[
				SNew(STextBlock).Text(this, &STeskuCreate::ResultText).Font(SmallFont()).AutoWrapText(true)
			]
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(RowGap)
		[
			SNew(SHorizontalBox)
			.Visibility(this, &STeskuCreate::MintWatchVisibility)
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(0.0f, 0.0f, 4.0f, 0.0f)
			[
				SNew(SImage).Image(Icon(TEXT("Tesku.Icon.simready"))).ColorAndOpacity(StyleColor(TEXT("Tesku.Colors.Warn")))
			]
			+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)
			[
				SNew(STextBlock).Text(this, &STeskuCreate::MintWatchText).Font(SmallFont()).AutoWrapText(true)
			]
			+ SHorizontalBox::Slot().AutoWidth().Padding(4.0f, 0.0f, 0.0f, 0.0f)
			[
				MakeButton(TEXT("Create.CheckMint"), TEXT("Tesku.Icon.create_retry"), LOCTEXT("CheckMint", "Check now"),
					LOCTEXT("CheckMintTip", "Ask Tesku whether they are minted and re-import them in place (check_mint_watch)"),
					FOnClicked::CreateSP(this, &STeskuCreate::OnCheckMintClicked), TAttribute<bool>(this, &STeskuCreate::CanCheckMint), false)
			]
		];
}

#undef LOCTEXT_NAMESPACE
