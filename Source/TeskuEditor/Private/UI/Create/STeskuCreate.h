// STeskuCreate: the Create page of the main tab: where new creations are saved, the prompt, the
// reference image (made from the prompt, or uploaded) and its candidates, the 3D options, and
// Create with its queue, cancel, last result and mint watch. The page keeps no Create state of its
// own: it reads the generate service whenever it paints and runs every press as a command, as an
// agent would. Only the combo entries, the candidate tiles and the last result are rebuilt, on the
// generate service's and the job manager's change events. Game thread only.
#pragma once

#include "CoreMinimal.h"
#include "Commands/TeskuEnvelope.h"
#include "Input/Reply.h"
#include "Layout/Visibility.h"
#include "Templates/Function.h"
#include "Types/SlateEnums.h"
#include "UI/Kit/TeskuUiTables.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/SCompoundWidget.h"

class FJsonObject;
class FJsonValue;
class SEditableTextBox;
class SMultiLineEditableTextBox;
class SWrapBox;
template <typename OptionType>
class SComboBox;
struct FSlateColor;

class TESKUEDITOR_API STeskuCreate : public SCompoundWidget
{
public:
	/** One entry of an option combo: what it stands for and what it shows. */
	struct FOption
	{
		FString Value;
		FString Label;
	};
	using FOptionPtr = TSharedPtr<FOption>;
	using FOptionCombo = SComboBox<FOptionPtr>;

	DECLARE_MULTICAST_DELEGATE_TwoParams(FOnReusePrompt, const FString& /*Prompt*/, int32 /*Count*/);

	/** The prompt's least length for Generate image and for a Create that makes its image. */
	static constexpr int32 MinPromptLength = 3;
	static constexpr float MinPreviewSize = 96.0f;
	static constexpr float MaxPreviewSize = 420.0f;

	SLATE_BEGIN_ARGS(STeskuCreate) {}
	SLATE_END_ARGS()

	~STeskuCreate() override;
	void Construct(const FArguments& InArgs);

	// The control tables and what a press sends.

	/** Control id to command name, in the page's order. */
	static const FTeskuUiActions& UiActions();
	/** Ids of the inputs, browse buttons, menus and sections. */
	static const TArray<FString>& UiInputs();
	/** The set_settings parameters of a settings control ("Create.Model", "Create.Polygons",
	 *  "Create.Texture", "Create.WaitForMint") for its new value; null for any other control. */
	static TSharedPtr<FJsonObject> SettingParams(const FString& ControlId, const TSharedPtr<FJsonValue>& Value);
	/** Runs the control's command as a press does (local scope, 120 s); an unknown id is an
	 *  "unknown_command" envelope. A failure is logged. */
	static FTeskuEnvelope RunAction(const FString& ControlId, const TSharedPtr<FJsonObject>& Params);

	// Shared with the run history and the other panels.

	/** Raised by ReusePrompt; every open Create page takes the prompt and the count. */
	static FOnReusePrompt& OnReusePrompt();
	/** The prompt into the Create state and every open Create page, with the count (1 to 4), and the
	 *  Create tab to the front. */
	static void ReusePrompt(const FString& Prompt, int32 Count);
	/** The image as Retexture's reference (a label given is cleaned, an empty one keeps the old
	 *  label), and the Retexture tab to the front. */
	static void UseAsRetextureReference(const FString& ImagePath, const FString& Label);
	/** Brings the main tab forward on that page; the reply is not read. */
	static void ShowTab(const FString& TabName);
	/** Whether the image section (true) or the mint section (false) is open: the per-project user
	 *  state, or the argument itself without one. */
	static bool IsSectionOpen(bool bImageSection);
	/** Stores a section's state in the user state at once; nothing without one. */
	static void SetSectionOpen(bool bImageSection, bool bOpen);
	/** While set, Upload image takes its file from here instead of the file dialog. */
	static TFunction<FString()> ImagePickerOverride;

	// The command runner.

	/**
	 * Runs the command (local scope, 120 s). Success, unless quiet, clears the message line and shows
	 * the result's "message". Failure is logged as "<command>: <message>" and, unless quiet, goes to
	 * the message line as an error and to a failure notification.
	 */
	bool RunCommand(const FString& Command, const TSharedPtr<FJsonObject>& Params, bool bQuiet);
	/** set_settings with one key, not quiet. */
	void SetSetting(const FString& Key, const TSharedPtr<FJsonValue>& Value);
	/** upload_image of the file (made absolute), after the replace question when an image is chosen. */
	void UploadFile(const FString& FilePath);

	// Rebuilding.

	/** The four option lists, the last result and the candidate tiles, from the services. */
	void Refresh();
	/** Refills an option list and its combo's selection; an unmatched value clears the selection. */
	void SyncOptions(TArray<FOptionPtr>& Options, const TSharedPtr<FOptionCombo>& Combo, const TArray<TPair<FString, FString>>& Entries,
		const FString& Selected);
	/** The tiles, rebuilt only when the candidates' signature changed. */
	void RebuildCandidates();
	/** A reused prompt: into the prompt box, and the image count with its combo entry. */
	void HandleReusePrompt(const FString& Prompt, int32 Count);

	// Builders.

	TSharedRef<SWidget> MakeButton(const FString& Id, FName Icon, const TAttribute<FText>& Label, const TAttribute<FText>& Tooltip,
		FOnClicked OnClicked, const TAttribute<bool>& Enabled, bool bPrimary);
	TSharedRef<SWidget> MakeLabeledRow(const FText& Label, const TSharedRef<SWidget>& Content) const;
	TSharedRef<SWidget> MakeOptionRow(FOptionPtr Option) const;
	/** The tooltip a button shows: with why it is disabled, while its rule says so. */
	FText WaitTooltip(TAttribute<FText> Tooltip, TAttribute<bool> Enabled) const;

	// The rules, read at every paint.

	bool HasSaveTarget() const;
	bool CanEditCreateSettings() const;
	bool CanStartImage() const;
	bool CanGenerateImage() const;
	bool CanUploadImage() const;
	bool CanCheckMint() const;
	bool CanCreate() const;
	bool CanAddToQueue() const;
	bool CanReuseHeldPrompt() const;
	bool CanUseCandidate() const;
	EVisibility ChosenImageVisibility() const;
	/** No image is chosen, or it was made for another prompt: Create makes its image first. */
	bool NeedsImageFirst() const;
	bool HasChosenImage() const;
	/** The prompt box's text as typed (untrimmed); empty without the box. */
	FString GetPromptText() const;

	// Costs, -1 while a part of them is unknown.

	/** One image's price times ImageCount. */
	int64 ImageRunCost() const;
	int64 CreateRunCost() const;
	/** An image made from the prompt, then the Create. */
	int64 ImageThenCreateCost() const;

	// The live texts.

	FText CreateButtonText() const;
	FText CreateButtonTip() const;
	FText GenerateButtonText() const;
	FText GenerateButtonTip() const;
	FText ImagePriceText() const;
	FText ImageSectionHeader() const;
	FText ChosenImageName() const;
	FText CountText() const;
	FText CreatePriceText() const;
	FText SaveToText() const;
	FText ModelText() const;
	FText PolygonsText() const;
	FText TextureText() const;
	FText MintSectionHeader() const;
	FText QueueButtonTip() const;
	FText CreateStatusText() const;
	FText QueueText() const;
	FText ResultText() const;
	FText MintWatchText() const;
	FText ImageNoteText() const;
	EVisibility NewProjectRowVisibility() const;
	EVisibility TextureRowVisibility() const;
	EVisibility QueueVisibility() const;
	EVisibility ResultVisibility() const;
	EVisibility MintWatchVisibility() const;
	EVisibility CancelVisibility() const;
	EVisibility ImageStatusVisibility() const;
	EVisibility CandidatesVisibility() const;
	EVisibility UsePromptVisibility() const;
	FSlateColor ImageStatusColor() const;
	FSlateColor CreateStatusColor() const;
	FSlateColor ImageSectionHeaderColor() const;
	FSlateColor ImageNoteColor() const;
	const struct FSlateBrush* ImageNoteIcon() const;

	// Clicks and choices.

	FReply OnRefreshProjectsClicked();
	FReply OnNewProjectClicked();
	FReply OnCreateProjectClicked();
	FReply OnGenerateImageClicked();
	FReply OnUploadImageClicked();
	FReply OnClearImageClicked();
	FReply OnCandidateClicked(int32 Index);
	FReply OnCreateClicked();
	FReply OnAddToQueueClicked();
	FReply OnCancelClicked();
	FReply OnCheckMintClicked();
	FReply OnUsePromptClicked();
	FReply OnHeldMoreLikeClicked();
	FReply OnHeldAsReferenceClicked();
	void OnSaveToSelected(FOptionPtr Option, ESelectInfo::Type How);
	void OnModelSelected(FOptionPtr Option, ESelectInfo::Type How);
	void OnPolygonsSelected(FOptionPtr Option, ESelectInfo::Type How);
	void OnTextureSelected(FOptionPtr Option, ESelectInfo::Type How);
	void OnCountSelected(FOptionPtr Option, ESelectInfo::Type How);
	void OnWaitForMintChanged(ECheckBoxState State);
	void OnPromptChanged(const FText& Text);
	void OnPreviewSizeChanged(float Value);
	float PreviewSliderValue() const;

	void OnDragEnter(const FGeometry& MyGeometry, const FDragDropEvent& DragDropEvent) override;
	FReply OnDragOver(const FGeometry& MyGeometry, const FDragDropEvent& DragDropEvent) override;
	FReply OnDrop(const FGeometry& MyGeometry, const FDragDropEvent& DragDropEvent) override;

	// The page's own view state (public for the tests and the agents' state).

	TArray<FOptionPtr> ProjectOptions;
	TArray<FOptionPtr> ModelOptions;
	TArray<FOptionPtr> PolygonOptions;
	TArray<FOptionPtr> TextureOptions;
	TArray<FOptionPtr> CountOptions;
	TSharedPtr<FOptionCombo> ProjectCombo;
	TSharedPtr<FOptionCombo> ModelCombo;
	TSharedPtr<FOptionCombo> PolygonCombo;
	TSharedPtr<FOptionCombo> TextureCombo;
	TSharedPtr<FOptionCombo> CountCombo;
	/** How many candidates Generate image asks for, 1 to 4. */
	int32 ImageCount = 1;
	TSharedPtr<SWrapBox> CandidatesBox;
	/** One key per candidate as of the last tile rebuild. */
	TArray<FString> CandidateSignature;
	TSharedPtr<SMultiLineEditableTextBox> PromptBox;
	TSharedPtr<SEditableTextBox> NewProjectNameBox;
	bool bShowNewProject = false;
	/** Set while Refresh fills the combos: their selection handlers then send nothing. */
	bool bSyncingOptions = false;
	/** The message line's own text: the last answer's message, an error, or a refusal. */
	FString Message;
	bool bMessageIsError = false;
	/** The chosen image's preview, in Slate units. */
	float PreviewSize = 200.0f;
	FString ResultAssetId;
	FString ResultName;

private:
	TSharedRef<SWidget> MakeSaveToRows();
	TSharedRef<SWidget> MakeImageSection();
	TSharedRef<SWidget> MakeChosenImageBlock();
	TSharedRef<SWidget> MakeMintSection();
	TSharedRef<SWidget> MakeCreateRows();
	TSharedRef<SWidget> MakeChosenPicture();
	TSharedRef<SWidget> MakeResultPicture();
	TSharedRef<SWidget> MakeConditionPicker();
	TSharedRef<SWidget> MakeCandidatePicture(const FString& ImagePath);
	TSharedRef<SWidget> MakeCandidateTile(int32 Index, const FString& ImagePath, const FString& Label, const FString& Prompt, bool bHeld);
	TSharedRef<FOptionCombo> MakeCombo(const FString& Id, TArray<FOptionPtr>& Options, TSharedPtr<FOptionCombo>& OutCombo,
		void (STeskuCreate::*OnSelected)(FOptionPtr, ESelectInfo::Type), FText (STeskuCreate::*Text)() const, const TAttribute<bool>& Enabled);
	/** The prompt box's text, stored as typing stores it. */
	void SetPromptBoxText(const FString& Prompt);
	/** Sets the message line to a refusal; nothing is sent, shown or logged. */
	void Refuse(const FString& Text);
	/** The replace question when an image is chosen: false when it was not answered OK. */
	bool ConfirmReplace(const TSharedRef<FJsonObject>& Params) const;

	FDelegateHandle ReusePromptHandle;
	FDelegateHandle ServiceChangedHandle;
	FDelegateHandle JobsChangedHandle;
};
