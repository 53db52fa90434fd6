// The "New look" page's construction and its inputs: every control is bound to the texture state's
// retexture options, so an agent's retexture choices show at the next frame and the page keeps no
// copy of its own.
#include "UI/Retexture/STeskuRetexture.h"

#include "Commands/TeskuAccountState.h"
#include "Editor.h"
#include "EditorDelegates.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Paths.h"
#include "Selection.h"
#include "Styling/AppStyle.h"
#include "Styling/SlateStyle.h"
#include "Styling/SlateTypes.h"
#include "Texture/TeskuRetextureChecks.h"
#include "Texture/TeskuTextureJobs.h"
#include "Texture/TeskuTextureState.h"
#include "UI/Kit/STeskuPromptTools.h"
#include "UI/Kit/STeskuThumbnail.h"
#include "UI/Kit/TeskuCostLine.h"
#include "UI/Kit/TeskuImagePicker.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiControls.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Input/SMultiLineEditableTextBox.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SExpandableArea.h"
#include "Widgets/Layout/SWrapBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

// Lays out the retexture page as one vertical box and ties its controls to the single
// FTeskuRetextureOptions held by FTeskuTextureState. Typing or clicking writes straight into those
// options and the lambdas read them back. Construct restores the state, subscribes to four
// delegates, builds the layout and then calls Refresh; the destructor ends the held preview and
// removes the subscriptions. The action buttons only call the page's click handlers, while the job
// manager's busy state and the retexture cost decide when Run can be pressed.
#define LOCTEXT_NAMESPACE "STeskuRetexture"

namespace Tesku::Private::RetexturePage
{
	// Gives the shared options by reference and not as a copy, so an assignment in a control's
	// lambda changes what everything else reading the state sees. The lambdas call it anew each
	// time, so none of them keeps a reference between frames.
	FTeskuRetextureOptions& Options() { return FTeskuTextureState::Get().Retexture; }

	FSlateColor StyleColor(const TCHAR* Name) { return FTeskuStyle::Get().GetSlateColor(Name); }

	// Asks the job manager under the retexture's own busy key, so jobs that run under other keys
	// do not count. Run is disabled and Cancel is shown by this same answer, so the two switch
	// together.
	bool IsRunning() { return FTeskuJobManager::Get().IsBusy(FName(TeskuTexture::RetextureBusyKey())); }

	// Ignores case but trims nothing: "Blank" matches "blank", while "blank" with a space after it
	// does not.
	bool Is(const FString& Value, const TCHAR* Word) { return Value.Equals(Word, ESearchCase::IgnoreCase); }

	/** The reference file when the trimmed path names one; empty otherwise. */
	FString ExistingReference()
	{
		// The trimmed path is both tested and returned, so a path pasted with spaces around it
		// still works. The option itself keeps the text as typed. A folder's path gives an empty
		// result, since FileExists is true only for files. The disk is asked on each call, and the
		// preview's lambdas call it whenever Slate reads them, so keep it cheap.
		const FString Path = Options().ReferencePath.TrimStartAndEnd();
		return !Path.IsEmpty() && FPaths::FileExists(Path) ? Path : FString();
	}

	/** An action button: the style set's icon tinted Ink and the label. */
	TSharedRef<SButton> ActionButton(const FString& Id, const TCHAR* Icon, const FText& Label, const FText& Tip)
	{
		// The button comes back without a click handler. The caller has to set one, and an enabled
		// or visible state where it needs it, as MakeLayout does for its action buttons.
		return TeskuUi::Tag(SNew(SButton)
			.ToolTipText(Tip)
			[
				TeskuUi::MakeIconLabel(Icon, Label, StyleColor(TEXT("Tesku.Colors.Ink")))
			], Id);
	}

	/** A row's label: at least the labels' width and a gap before the row's choices; or, not fixed, a line of its own that wraps. */
	TSharedRef<SWidget> RowLabel(const FText& Text, bool bFixedWidth = true)
	{
		// Wrapping is on only for a label with a line of its own; a fixed label stays on one line
		// beside its choices.
		const TSharedRef<STextBlock> Label = SNew(STextBlock).Text(Text).ColorAndOpacity(StyleColor(TEXT("Tesku.Colors.InkSecondary"))).AutoWrapText(!bFixedWidth);
		if (!bFixedWidth) { return Label; }
		// The minimum includes the padding, so short labels end at the same place and the choices
		// after them line up. A label 30 wide needs 36 with the gap and gets 52; one 60 wide gets
		// 66 and is not cut.
		return SNew(SBox).MinDesiredWidth(52.0f).VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 6.0f, 0.0f))[Label];
	}
}

// The held preview ends first, while HeldMaterials still has its entries; they are emptied further
// down. Each handle is tested because a page that was never constructed has none. The delegates
// belong to objects that live on after the page, so its entries are taken out here and do not pile
// up as pages are opened and closed.
STeskuRetexture::~STeskuRetexture()
{
	EndHoldOriginal();
	if (StateChangedHandle.IsValid()) { FTeskuTextureState::Get().OnChanged.Remove(StateChangedHandle); }
	if (SelectionChangedHandle.IsValid()) { USelection::SelectionChangedEvent.Remove(SelectionChangedHandle); }
	if (JobsChangedHandle.IsValid()) { FTeskuJobManager::Get().OnChanged.Remove(JobsChangedHandle); }
	if (PreSaveWorldHandle.IsValid()) { FEditorDelegates::PreSaveWorld.Remove(PreSaveWorldHandle); }
	LooksSignature.Empty();
	HeldMaterials.Empty();
	LooksBox.Reset();
	State.Reset();
}

// The order matters. The options are restored before the page subscribes, so a broadcast during
// the restore does not reach a page that has no layout yet. MakeLayout sets LooksBox, so the first
// Refresh comes after it. AddSP needs the shared pointer that exists by the time Construct runs,
// so these bindings could not move to the constructor.
void STeskuRetexture::Construct(const FArguments&)
{
	FTeskuTextureState::Get().RestoreFromUserState(false);
	// This subscription and the job manager's lead to the same Refresh, so a change of the
	// options' state and a change of the jobs are handled alike. Both handles are kept for the
	// destructor, which needs them to remove exactly these bindings.
	StateChangedHandle = FTeskuTextureState::Get().OnChanged.AddSP(this, &STeskuRetexture::Refresh);
	SelectionChangedHandle = USelection::SelectionChangedEvent.AddSP(this, &STeskuRetexture::OnSelectionChanged);
	JobsChangedHandle = FTeskuJobManager::Get().OnChanged.AddSP(this, &STeskuRetexture::Refresh);
	// A level saved while the preview shows must keep the look, not the preview.
	PreSaveWorldHandle = FEditorDelegates::PreSaveWorld.AddSP(this, &STeskuRetexture::OnPreSaveWorld);
	ChildSlot[MakeLayout()];
	Refresh();
}

// The object passed in is ignored; the page is refreshed as a whole whichever selection change
// came.
void STeskuRetexture::OnSelectionChanged(UObject*)
{
	Refresh();
}

// Neither the flags nor the world are looked at, so saving any world ends the preview, not only
// the one that holds the target.
void STeskuRetexture::OnPreSaveWorld(uint32, UWorld*)
{
	EndHoldOriginal();
}

// Adds the slots from top to bottom, so the order of the code is the order on the page. It is run
// once, from Construct: the widgets stay and their lambdas supply what changes. The looks are the
// exception, as their wrap box is left empty here and kept in LooksBox to be filled later.
TSharedRef<SWidget> STeskuRetexture::MakeLayout()
{
	using namespace Tesku::Private::RetexturePage;
	const TSharedRef<SVerticalBox> Box = SNew(SVerticalBox);

	// 1. The target frame with the looks.
	Box->AddSlot().AutoHeight()
	[
		TeskuUi::Tag(SNew(SBorder)
			.BorderImage(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Tile")))
			.Padding(FMargin(10.0f, 8.0f))
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(SHorizontalBox)
					+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 6.0f, 0.0f))
					[
						SNew(SImage).Image(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Icon.create_mesh"))).ColorAndOpacity(StyleColor(TEXT("Tesku.Colors.Accent")))
					]
					+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)
					[
						SNew(STextBlock).AutoWrapText(true).Text_Lambda([this]() { return TargetText(); })
					]
				]
				+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 4.0f, 0.0f, 0.0f))
				[
					SNew(STextBlock)
					.AutoWrapText(true)
					.ColorAndOpacity(StyleColor(TEXT("Tesku.Colors.Warn")))
					.Text_Lambda([this]() { return NotesText(); })
					.Visibility_Lambda([this]() { return NotesText().IsEmpty() ? EVisibility::Collapsed : EVisibility::Visible; })
				]
				+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 6.0f, 0.0f, 0.0f))
				[
					SAssignNew(LooksBox, SWrapBox).UseAllottedSize(true).InnerSlotPadding(FVector2D(6.0, 6.0))
				]
			], TEXT("Retexture.State"))
	];

	// 2-4. The prompt and its tools.
	Box->AddSlot().AutoHeight().Padding(FMargin(0.0f, 8.0f, 0.0f, 2.0f))[RowLabel(LOCTEXT("Prompt", "Prompt"), false)];
	// The box starts at a height of 54 and grows with the text. Each keystroke goes into the
	// options at once but sends no OnChanged, so typing does not refresh the page; lambdas that
	// read the prompt see it the next time they run.
	Box->AddSlot().AutoHeight()
	[
		SNew(SBox).MinDesiredHeight(54.0f)
		[
			TeskuUi::Tag(SNew(SMultiLineEditableTextBox).AutoWrapText(true)
				.HintText(LOCTEXT("PromptHint", "A matte black polymer pistol with a steel slide @reference"))
				.Text_Lambda([]() { return FText::FromString(Options().Prompt); })
				.OnTextChanged_Lambda([](const FText& Text) { Options().Prompt = Text.ToString(); }), TEXT("Retexture.Prompt"))
		]
	];
	// The tools work on the same prompt as the box above through the getter and the setter, so a
	// text they put in shows in the box without a link between the two widgets.
	Box->AddSlot().AutoHeight().Padding(FMargin(0.0f, 2.0f))
	[
		SNew(STeskuPromptTools)
		.IdPrefix(TEXT("Retexture"))
		.PromptKey(TEXT("retexture"))
		.OnGetPrompt_Lambda([]() { return Options().Prompt; })
		.OnSetPrompt_Lambda([](const FString& Prompt)
		{
			// The prompt is set before the broadcast, so listeners that read it, this page's
			// Refresh among them, find the new text.
			Options().Prompt = Prompt;
			FTeskuTextureState::Get().OnChanged.Broadcast();
		})
	];

	// 5-7. Texture, method and result.
	Box->AddSlot().AutoHeight().Padding(FMargin(0.0f, 4.0f))
	[
		SNew(SHorizontalBox)
		.ToolTipText(LOCTEXT("ModeTip", "Edit texture changes the look the mesh has now. New texture ignores it and paints a new one from the prompt."))
		+ SHorizontalBox::Slot().AutoWidth()[RowLabel(LOCTEXT("Mode", "Texture"))]
		+ SHorizontalBox::Slot().AutoWidth()[TeskuUi::MakeRadio(TEXT("Retexture.ModeEdit"), LOCTEXT("ModeEdit", "Edit texture"), FText::GetEmpty(),
			[]() { return !Is(Options().Mode, TEXT("blank")); }, []() { Options().Mode = TEXT("edit"); })]
		+ SHorizontalBox::Slot().AutoWidth()[TeskuUi::MakeRadio(TEXT("Retexture.ModeBlank"), LOCTEXT("ModeBlank", "New texture"), FText::GetEmpty(),
			[]() { return Is(Options().Mode, TEXT("blank")); }, []() { Options().Mode = TEXT("blank"); })]
	];
	// Multiview is lit for every value except "sequential", so an empty or unknown Workflow still
	// shows one choice lit. The stored value stays as it is until a choice is clicked. The Texture
	// row above works the same way with "blank", and the Result row below with "new_object". The
	// choice also feeds RetextureCost, so the cost texts and the Run button follow it.
	Box->AddSlot().AutoHeight().Padding(FMargin(0.0f, 4.0f))
	[
		SNew(SHorizontalBox)
		.ToolTipText(LOCTEXT("MethodTip", "Multiview works on every view of the mesh at once. Sequential goes view by view: slower and it costs more."))
		+ SHorizontalBox::Slot().AutoWidth()[RowLabel(LOCTEXT("Method", "Method"))]
		+ SHorizontalBox::Slot().AutoWidth()[TeskuUi::MakeRadio(TEXT("Retexture.MethodMultiview"), LOCTEXT("MethodMultiview", "Multiview"), FText::GetEmpty(),
			[]() { return !Is(Options().Workflow, TEXT("sequential")); }, []() { Options().Workflow = TEXT("multiview"); })]
		+ SHorizontalBox::Slot().AutoWidth()[TeskuUi::MakeRadio(TEXT("Retexture.MethodSequential"), LOCTEXT("MethodSequential", "Sequential"), FText::GetEmpty(),
			[]() { return Is(Options().Workflow, TEXT("sequential")); }, []() { Options().Workflow = TEXT("sequential"); })]
	];
	// The copy's name can be typed only while "On a copy" is chosen. Going back to "On this mesh"
	// disables the box but leaves Name in the options, so the text is there again when the copy is
	// chosen once more.
	Box->AddSlot().AutoHeight().Padding(FMargin(0.0f, 4.0f))
	[
		SNew(SHorizontalBox)
		.ToolTipText(LOCTEXT("ResultTip", "On this mesh: the new look replaces what it shows now (the look before it stays in its looks). On a copy: a copy of the selected actor is placed beside it and takes the look; the original stays as it is."))
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 6.0f, 0.0f))[SNew(STextBlock).Text(LOCTEXT("ResultLabel", "Result"))]
		+ SHorizontalBox::Slot().AutoWidth()[TeskuUi::MakeRadio(TEXT("Retexture.ResultReplace"), LOCTEXT("ResultReplace", "On this mesh"), FText::GetEmpty(),
			[]() { return !Is(Options().Result, TEXT("new_object")); }, []() { Options().Result = TEXT("replace"); })]
		+ SHorizontalBox::Slot().AutoWidth()[TeskuUi::MakeRadio(TEXT("Retexture.ResultCopy"), LOCTEXT("ResultCopy", "On a copy"), FText::GetEmpty(),
			[]() { return Is(Options().Result, TEXT("new_object")); }, []() { Options().Result = TEXT("new_object"); })]
		+ SHorizontalBox::Slot().FillWidth(1.0f)
		[
			// The hint must not widen the row past a narrow dock: the box fills what the row leaves.
			SNew(SBox)
			.MaxDesiredWidth(120.0f)
			[
				TeskuUi::Tag(SNew(SEditableTextBox)
					.HintText(LOCTEXT("ResultNameHint", "Copy's name (optional)"))
					.IsEnabled_Lambda([]() { return Is(Options().Result, TEXT("new_object")); })
					.Text_Lambda([]() { return FText::FromString(Options().Name); })
					.OnTextChanged_Lambda([](const FText& Text) { Options().Name = CutName(Text.ToString()); }), TEXT("Retexture.ResultName"))
			]
		]
	];

	// 8-10. The reference image, its preview and the hint.
	Box->AddSlot().AutoHeight().Padding(FMargin(0.0f, 4.0f))
	[
		SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().FillWidth(1.0f)
		[
			TeskuUi::Tag(SNew(SEditableTextBox)
				.HintText(LOCTEXT("RefHint", "Reference image (optional)"))
				.ToolTipText(LOCTEXT("RefTip", "Optional. An image (.png, .jpg, .webp) the prompt can point at by its label, as in @reference"))
				.Text_Lambda([]() { return FText::FromString(Options().ReferencePath); })
				.OnTextChanged_Lambda([](const FText& Text) { Options().ReferencePath = Text.ToString(); }), TEXT("Retexture.Reference"))
		]
		+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(4.0f, 0.0f))
		[
			TeskuUi::MakeBrowseButton(TEXT("Retexture.ReferenceBrowse"), [](const FString& Path) { Options().ReferencePath = Path; })
		]
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 2.0f, 0.0f))[SNew(STextBlock).Text(LOCTEXT("As", "as @"))]
		+ SHorizontalBox::Slot().AutoWidth()
		[
			SNew(SBox).MaxDesiredWidth(110.0f)
			[
				TeskuUi::Tag(SNew(SEditableTextBox)
					.Text_Lambda([]() { return FText::FromString(Options().ReferenceLabel); })
					.OnTextChanged_Lambda([](const FText& Text) { Options().ReferenceLabel = Text.ToString(); }), TEXT("Retexture.ReferenceLabel"))
			]
		]
	];
	// The whole row, button included, takes no room until the path names a file. A path still
	// being typed therefore shows no preview, and the picture cannot be sent to Create before it
	// exists on disk.
	Box->AddSlot().AutoHeight().HAlign(HAlign_Left).Padding(FMargin(0.0f, 2.0f))
	[
		SNew(SHorizontalBox)
		.Visibility_Lambda([]() { return ExistingReference().IsEmpty() ? EVisibility::Collapsed : EVisibility::Visible; })
		+ SHorizontalBox::Slot().AutoWidth()
		[
			TeskuUi::Tag(SNew(STeskuThumbnail).ImagePath_Lambda([]() { return ExistingReference(); }).Size(120.0f), TEXT("Retexture.ReferencePreview"))
		]
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(6.0f, 0.0f, 0.0f, 0.0f))
		[
			TeskuUi::Tag(SNew(SButton)
				.Text(LOCTEXT("AsCreateRef", "Use as 3D asset reference"))
				.ToolTipText(LOCTEXT("AsCreateRefTip", "Use this picture as Create's image, to make a 3D asset from it (upload_image). Opens the Create tab."))
				.OnClicked(this, &STeskuRetexture::OnUseAsCreateReferenceClicked), TEXT("Retexture.AsCreateReference"))
		]
	];
	Box->AddSlot().AutoHeight()
	[
		SNew(STextBlock).AutoWrapText(true).ColorAndOpacity(StyleColor(TEXT("Tesku.Colors.InkSecondary"))).Text_Lambda([this]() { return ReferenceHintText(); })
	];

	// 11. The condition image of the PBR step.
	Box->AddSlot().AutoHeight().Padding(FMargin(0.0f, 4.0f))
	[
		TeskuUi::MakeImagePicker(TEXT("Retexture.Condition"), LOCTEXT("ConditionHint", "PBR condition image (.png, .jpg, .webp), optional"),
			LOCTEXT("ConditionTip", "Optional. An image of your own that guides the look of the PBR step that follows the retexture: Tesku matches the PBR maps to it. Leave it empty and Tesku chooses what to go by. PNG, JPEG or WebP, 5 MB at most."),
			[]() { return Options().ConditionImagePath; }, [](const FString& Path) { Options().ConditionImagePath = Path; })
	];

	// 12-14. The actions, the cost and the balance.
	const TSharedRef<SButton> Run = ActionButton(TEXT("Retexture.Run"), TEXT("Tesku.Icon.create_wand"), LOCTEXT("Run", "Retexture"),
		LOCTEXT("RunTip", "Retexture the target from the prompt, then add PBR (retexture)"));
	// CreateSP binds the page weakly, so a click that comes after the page is gone does nothing
	// and the button does not keep the page alive.
	Run->SetOnClicked(FOnClicked::CreateSP(this, &STeskuRetexture::OnRunClicked));
	// Both tests run again whenever Slate reads the attribute, so the button goes off when a job
	// starts or the balance no longer covers the cost, and switching the method can change it too.
	// A negative cost, which CostText reads as unknown, is handed to CanAfford as it is.
	Run->SetEnabled(TAttribute<bool>::CreateLambda([]()
	{
		return !IsRunning() && FTeskuAccountState::CanAfford((int64)TeskuTexture::RetextureCost(Options().Workflow));
	}));
	Run->SetBorderBackgroundColor(StyleColor(TEXT("Tesku.Colors.Accent")));
	const TSharedRef<SButton> Queue = ActionButton(TEXT("Retexture.AddToQueue"), TEXT("Tesku.Icon.create_stage"), LOCTEXT("AddToQueue", "Add to queue"),
		LOCTEXT("QueueTip", "While a Retexture is running, add another: it keeps this mesh, prompt and options and starts when the one before it finishes (retexture queue=true). Spends one 3D asset edit and one PBR run when it starts."));
	Queue->SetOnClicked(FOnClicked::CreateSP(this, &STeskuRetexture::OnAddToQueueClicked));
	// Queueing makes sense only behind a retexture, so the button is off while none is busy. The
	// balance is not asked here, since by the button's own tooltip the credits are spent when the
	// queued run starts.
	Queue->SetEnabled(TAttribute<bool>::CreateLambda([]() { return TeskuTexture::IsRetextureBusy(); }));
	const TSharedRef<SButton> Reset = ActionButton(TEXT("Retexture.Reset"), TEXT("Tesku.Icon.create_retry"), LOCTEXT("Reset", "Reset look"),
		LOCTEXT("ResetTip", "Put back the look it had before Tesku first changed it (reset_look)"));
	// No enabled state is set, so this button can be pressed during a run too; what happens then
	// is up to the handler.
	Reset->SetOnClicked(FOnClicked::CreateSP(this, &STeskuRetexture::OnResetLookClicked));
	Box->AddSlot().AutoHeight().Padding(FMargin(0.0f, 6.0f, 0.0f, 2.0f))
	[
		SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))[Run]
		+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))[Queue]
		+ SHorizontalBox::Slot().AutoWidth()[Reset]
	];
	Box->AddSlot().AutoHeight()
	[
		TeskuUi::Tag(SNew(STextBlock).AutoWrapText(true).ColorAndOpacity(StyleColor(TEXT("Tesku.Colors.Muted"))).Text_Lambda([this]() { return CostText(); }), TEXT("Retexture.Cost"))
	];
	// The amount comes from the same function and the same Workflow as the Run button's test and
	// CostText, so the three go by one figure. It is given as a lambda because the method can
	// change while the page is open.
	Box->AddSlot().AutoHeight()
	[
		TeskuUi::MakeCostLine(TEXT("Retexture.Balance"), []() { return (int64)TeskuTexture::RetextureCost(Options().Workflow); }, LOCTEXT("RetextureAction", "retexture"))
	];

	// 15. Advanced.
	const TSharedRef<SButton> Prepare = ActionButton(TEXT("Retexture.Prepare"), TEXT("Tesku.Icon.create_stage"), LOCTEXT("Prepare", "Prepare asset"),
		LOCTEXT("PrepareTip", "Unwrap an agent-built asset into one atlas with one shared material (prepare_assembly)"));
	// Prepare and Group are made before the area that holds them, as their click handlers are set
	// on the finished buttons; they are placed at the end of the Advanced body.
	Prepare->SetOnClicked(FOnClicked::CreateSP(this, &STeskuRetexture::OnPrepareClicked));
	const TSharedRef<SButton> Group = ActionButton(TEXT("Retexture.Group"), TEXT("Tesku.Icon.create_library"), LOCTEXT("Group", "Group as asset"),
		LOCTEXT("GroupTip", "Attach the selected meshes to a new root so they are one asset (group_as_asset)"));
	Group->SetOnClicked(FOnClicked::CreateSP(this, &STeskuRetexture::OnGroupClicked));
	// One helper serves both check boxes: the pointer to member says which bool of the options to
	// read and write. With &FTeskuRetextureOptions::bAutoUv, checking the box sets
	// Options().bAutoUv to true. The pointer is captured by value, so it stays good after
	// MakeLayout returns, and a state other than Checked is stored as false.
	const auto Check = [](const FString& Id, const FText& Label, const FText& Tip, bool FTeskuRetextureOptions::*Member)
	{
		return TeskuUi::Tag(SNew(SCheckBox)
			.ToolTipText(Tip)
			.IsChecked_Lambda([Member]() { return Options().*Member ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; })
			.OnCheckStateChanged_Lambda([Member](ECheckBoxState NewState) { Options().*Member = NewState == ECheckBoxState::Checked; })
			[
				SNew(STextBlock).Text(Label)
			], Id);
	};
	// Being collapsed at first only hides the body; its widgets are built here with the rest. The
	// Scope and Apply to choices each compare with their own word, unlike the Method row, so a
	// value that matches none of them leaves its row with nothing lit. With Scope "family" the
	// second choice is lit, and with an empty Scope neither is.
	Box->AddSlot().AutoHeight().Padding(FMargin(0.0f, 4.0f))
	[
		TeskuUi::Tag(SNew(SExpandableArea)
			.InitiallyCollapsed(true)
			.BorderImage(FAppStyle::GetBrush(TEXT("NoBorder")))
			.HeaderContent()[SNew(STextBlock).Text(LOCTEXT("Advanced", "Advanced")).ColorAndOpacity(StyleColor(TEXT("Tesku.Colors.InkSecondary")))]
			.BodyContent()
			[
				SNew(SVerticalBox)
				+ SVerticalBox::Slot().AutoHeight()[RowLabel(LOCTEXT("Enhance", "Enhance (added to the end of the prompt; keep lighting out of the textures)"), false)]
				+ SVerticalBox::Slot().AutoHeight()
				[
					TeskuUi::Tag(SNew(SEditableTextBox)
						.Text_Lambda([]() { return FText::FromString(Options().Enhance); })
						.OnTextChanged_Lambda([](const FText& Text) { Options().Enhance = Text.ToString(); }), TEXT("Retexture.Enhance"))
				]
				+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 4.0f))
				[
					SNew(SHorizontalBox)
					+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 8.0f, 0.0f))
					[
						Check(TEXT("Retexture.AutoUv"), LOCTEXT("AutoUv", "Auto UV unwrap if no UVs"),
							LOCTEXT("AutoUvTip", "Only a mesh with no UVs is unwrapped. The UVs are written to the mesh itself, since the new textures are painted in them. A mesh that already has UVs keeps them: Retexture needs them as they are."),
							&FTeskuRetextureOptions::bAutoUv)
					]
					+ SHorizontalBox::Slot().AutoWidth()
					[
						Check(TEXT("Retexture.UseSource"), LOCTEXT("UseSource", "Use Studio source"),
							LOCTEXT("SourceTip", "Branch from the Studio node an unchanged Tesku mesh came from instead of uploading it"), &FTeskuRetextureOptions::bSourceAuto)
					]
				]
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(SHorizontalBox)
					+ SHorizontalBox::Slot().AutoWidth()[RowLabel(LOCTEXT("Scope", "Scope"))]
					+ SHorizontalBox::Slot().AutoWidth()[TeskuUi::MakeRadio(TEXT("Retexture.ScopeTarget"), LOCTEXT("ScopeTarget", "Target"), FText::GetEmpty(),
						[]() { return Is(Options().Scope, TEXT("target")); }, []() { Options().Scope = TEXT("target"); })]
					+ SHorizontalBox::Slot().AutoWidth()[TeskuUi::MakeRadio(TEXT("Retexture.ScopeFamily"), LOCTEXT("ScopeFamily", "Family (selected copies)"), FText::GetEmpty(),
						[]() { return Is(Options().Scope, TEXT("family")); }, []() { Options().Scope = TEXT("family"); })]
				]
				+ SVerticalBox::Slot().AutoHeight()
				[
					SNew(SHorizontalBox)
					+ SHorizontalBox::Slot().AutoWidth()[RowLabel(LOCTEXT("ApplyTo", "Apply to"))]
					+ SHorizontalBox::Slot().AutoWidth()[TeskuUi::MakeRadio(TEXT("Retexture.ApplyAuto"), LOCTEXT("ApplyAuto", "Auto"), FText::GetEmpty(),
						[]() { return Is(Options().ApplyTo, TEXT("auto")); }, []() { Options().ApplyTo = TEXT("auto"); })]
					+ SHorizontalBox::Slot().AutoWidth()[TeskuUi::MakeRadio(TEXT("Retexture.ApplyAsset"), LOCTEXT("ApplyAsset", "Asset"), FText::GetEmpty(),
						[]() { return Is(Options().ApplyTo, TEXT("asset")); }, []() { Options().ApplyTo = TEXT("asset"); })]
					+ SHorizontalBox::Slot().AutoWidth()[TeskuUi::MakeRadio(TEXT("Retexture.ApplyActor"), LOCTEXT("ApplyActor", "This actor"), FText::GetEmpty(),
						[]() { return Is(Options().ApplyTo, TEXT("actor")); }, []() { Options().ApplyTo = TEXT("actor"); })]
				]
				+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 4.0f))
				[
					SNew(SHorizontalBox)
					+ SHorizontalBox::Slot().AutoWidth().Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))[Prepare]
					+ SHorizontalBox::Slot().AutoWidth()[Group]
				]
			], TEXT("Retexture.Advanced"))
	];

	// 16-18. Status, queue and the last quality note.
	const TSharedRef<SButton> Cancel = ActionButton(TEXT("Retexture.Cancel"), TEXT("Tesku.Icon.create_stop"), LOCTEXT("Cancel", "Cancel"),
		LOCTEXT("CancelTip", "Stop the run. A retexture Tesku has already started finishes there and is charged; nothing more is applied here (cancel_job)"));
	Cancel->SetOnClicked(FOnClicked::CreateSP(this, &STeskuRetexture::OnCancelClicked));
	// Collapsed and not Hidden, so the status text beside the button gets its width back when
	// nothing runs.
	Cancel->SetVisibility(TAttribute<EVisibility>::CreateLambda([]()
	{
		return IsRunning() ? EVisibility::Visible : EVisibility::Collapsed;
	}));
	Box->AddSlot().AutoHeight().Padding(FMargin(0.0f, 6.0f, 0.0f, 0.0f))
	[
		SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)[SNew(STextBlock).AutoWrapText(true).Text_Lambda([this]() { return StatusText(); })]
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(4.0f, 0.0f, 0.0f, 0.0f))[Cancel]
	];
	// The line has a visibility of its own, so without a queue it can leave no empty row between
	// the status and the quality note.
	Box->AddSlot().AutoHeight()
	[
		SNew(STextBlock)
		.AutoWrapText(true)
		.ColorAndOpacity(StyleColor(TEXT("Tesku.Colors.InkSecondary")))
		.Text_Lambda([this]() { return QueueText(); })
		.Visibility_Lambda([this]() { return QueueVisibility(); })
	];
	Box->AddSlot().AutoHeight()
	[
		SNew(STextBlock).AutoWrapText(true).ColorAndOpacity(StyleColor(TEXT("Tesku.Colors.Warn"))).Text_Lambda([this]() { return LastQualityText(); })
	];
	return Box;
}

// Called from a lambda that captures nothing, so it has to stay static. The name is cut as it is
// typed, so the options never get a longer one from this box than CutText allows for
// MaxNameLength.
FString STeskuRetexture::CutName(const FString& Name)
{
	return TeskuUi::CutText(Name, MaxNameLength);
}

// Reads the Workflow each time it is asked, so the line follows the method chosen above. The
// options are named in full because the using directive of MakeLayout does not reach this method.
FText STeskuRetexture::CostText() const
{
	const int32 Cost = TeskuTexture::RetextureCost(Tesku::Private::RetexturePage::Options().Workflow);
	// Only a negative cost counts as unknown and gives the sentence without a figure; a cost of 0
	// is a known one and reads "About 0 credits".
	if (Cost < 0) { return LOCTEXT("CostUnknown", "Spends one retexture and one PBR run; saves into the project chosen under Save to."); }
	return FText::Format(LOCTEXT("CostFmt", "About {0} credits (retexture + PBR); saves into the project chosen under Save to."), FText::AsNumber(Cost));
}

#undef LOCTEXT_NAMESPACE
