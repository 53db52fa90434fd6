// What the Create page's presses, choices and drops send, and the command runner they all go through.
#include "UI/Create/STeskuCreate.h"
#include "UI/Kit/TeskuImagePicker.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuScope.h"
#include "DesktopPlatformModule.h"
#include "Framework/Application/SlateApplication.h"
#include "GenericPlatform/GenericWindow.h"
#include "IDesktopPlatform.h"
#include "Input/DragAndDrop.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Paths.h"
#include "Services/TeskuGenerateService.h"
#include "TeskuLog.h"
#include "UI/Create/STeskuCreateParams.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiReplies.h"
#include "Widgets/Input/SComboBox.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/Input/SMultiLineEditableTextBox.h"
#include "Widgets/SWindow.h"

#define LOCTEXT_NAMESPACE "STeskuCreate"

namespace Tesku::Private::CreateActions
{
	/** Text that is no number reads as 0, as an option's value should never be. */
	int32 ToInt(const FString& Text) { return FCString::Atoi(*Text); }

	// The minimum is filled in from MinPromptLength, so a Format passed here needs exactly one %d.
	FString PromptTooShort(const TCHAR* Format) { return FString::Printf(Format, STeskuCreate::MinPromptLength); }
}

// Returns whether the command succeeded, so a caller can hold back its own follow-up, as
// OnCreateProjectClicked does. A quiet run leaves the message line exactly as it was, on success
// and on failure.
bool STeskuCreate::RunCommand(const FString& Command, const TSharedPtr<FJsonObject>& Params, bool bQuiet)
{
	const FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(FName(*Command), Params.IsValid() ? Params : MakeShared<FJsonObject>(),
		ETeskuScope::Local, TeskuCreate::PressTimeoutSeconds);
	const TSharedPtr<FJsonObject>& Body = Envelope.Body;
	if (Envelope.Ok())
	{
		if (!bQuiet)
		{
			bMessageIsError = false;
			// Cleared before the result is read, so an earlier error does not outlive a success
			// that brings no message of its own.
			Message.Reset();
			const TSharedPtr<FJsonObject>* Result = nullptr;
			FString Said;
			// The order of the tests matters: Result may be dereferenced only once the "result"
			// object has been found. A missing object or message just leaves the line empty.
			if (Body.IsValid() && Body->TryGetObjectField(TEXT("result"), Result) && Result && (*Result)->TryGetStringField(TEXT("message"), Said))
			{
				Message = Said;
			}
		}
		return true;
	}
	const FString Error = TeskuUi::ErrorMessage(Envelope);
	UE_LOG(LogTesku, Log, TEXT("%s: %s"), *Command, *Error);
	if (!bQuiet)
	{
		bMessageIsError = true;
		Message = Error;
		TeskuUi::Notify(FText::FromString(Error), ETeskuNotifyKind::Failure);
	}
	return false;
}

void STeskuCreate::SetSetting(const FString& Key, const TSharedPtr<FJsonValue>& Value)
{
	RunCommand(TEXT("set_settings"), TeskuCreate::SettingsParams(Key, Value), false);
}

void STeskuCreate::Refuse(const FString& Text)
{
	bMessageIsError = true;
	Message = Text;
}

// Asks only when an image is chosen. On OK it adds "replace" to the caller's own Params object, so
// it has to run before the command is sent; with no image chosen it returns true and leaves the
// flag out.
bool STeskuCreate::ConfirmReplace(const TSharedRef<FJsonObject>& Params) const
{
	if (!HasChosenImage()) { return true; }
	const EAppReturnType::Type Answer = TeskuUi::Confirm(LOCTEXT("ReplaceTitle", "Replace the image?"),
		FText::FromString(FTeskuGenerateService::ReplaceMessage()), EAppMsgType::OkCancel);
	if (!TeskuUi::IsAccepted(Answer)) { return false; }
	Params->SetBoolField(TEXT("replace"), true);
	return true;
}

void STeskuCreate::UploadFile(const FString& FilePath)
{
	const TSharedRef<FJsonObject> Params = TeskuCreate::OneFieldParams(TEXT("filepath"), FPaths::ConvertRelativePathToFull(FilePath));
	// A declined question ends the upload with nothing sent and the message line unchanged.
	if (!ConfirmReplace(Params)) { return; }
	RunCommand(TEXT("upload_image"), Params, false);
}

// Buttons.

FReply STeskuCreate::OnRefreshProjectsClicked()
{
	RunCommand(TEXT("list_studio_projects"), MakeShared<FJsonObject>(), false);
	return FReply::Handled();
}

FReply STeskuCreate::OnNewProjectClicked()
{
	bShowNewProject = !bShowNewProject;
	// Focus moves only when the click opens the row, not when it closes it.
	// FSlateApplication::Get() may be used only after Slate is initialized, hence the last test.
	if (bShowNewProject && NewProjectNameBox.IsValid() && FSlateApplication::IsInitialized())
	{
		FSlateApplication::Get().SetKeyboardFocus(NewProjectNameBox, EFocusCause::SetDirectly);
	}
	return FReply::Handled();
}

FReply STeskuCreate::OnCreateProjectClicked()
{
	// Trimmed first, so a name of spaces alone is refused as empty below.
	const FString Name = NewProjectNameBox.IsValid() ? NewProjectNameBox->GetText().ToString().TrimStartAndEnd() : FString();
	if (Name.IsEmpty())
	{
		Refuse(TEXT("Enter a name for the project."));
		return FReply::Handled();
	}
	// The row closes and the box empties only on success; after a failure the typed name stays
	// there to be corrected.
	if (RunCommand(TEXT("create_studio_project"), TeskuCreate::OneFieldParams(TEXT("name"), Name), false))
	{
		bShowNewProject = false;
		if (NewProjectNameBox.IsValid()) { NewProjectNameBox->SetText(FText::GetEmpty()); }
	}
	return FReply::Handled();
}

FReply STeskuCreate::OnGenerateImageClicked()
{
	using namespace Tesku::Private::CreateActions;
	const FString Prompt = GetPromptText().TrimStartAndEnd();
	// The length is taken after trimming: " ab " counts as 2 and is refused, while "cat" counts as
	// 3 and passes.
	if (Prompt.Len() < MinPromptLength)
	{
		Refuse(PromptTooShort(TEXT("Enter a prompt of at least %d characters.")));
		return FReply::Handled();
	}
	const TSharedRef<FJsonObject> Params = TeskuCreate::OneFieldParams(TEXT("prompt"), Prompt);
	Params->SetNumberField(TEXT("count"), ImageCount);
	// Asked after the prompt check, so a prompt that is too short never brings up the replace
	// question.
	if (!ConfirmReplace(Params)) { return FReply::Handled(); }
	RunCommand(TEXT("generate_image"), Params, false);
	return FReply::Handled();
}

FReply STeskuCreate::OnUploadImageClicked()
{
	FString Chosen;
	// The override stands in for the dialog alone: its path goes through the same empty check and
	// UploadFile as a picked file.
	if (ImagePickerOverride)
	{
		Chosen = ImagePickerOverride();
	}
	else
	{
		IDesktopPlatform* Desktop = FDesktopPlatformModule::Get();
		if (!Desktop) { return FReply::Handled(); }
		// Stays null when Slate is not running or the page has no native window; the dialog is
		// then opened without a parent window.
		const void* ParentHandle = nullptr;
		if (FSlateApplication::IsInitialized())
		{
			const TSharedPtr<SWindow> Window = FSlateApplication::Get().FindWidgetWindow(AsShared());
			if (Window.IsValid() && Window->GetNativeWindow().IsValid()) { ParentHandle = Window->GetNativeWindow()->GetOSWindowHandle(); }
		}
		TArray<FString> Files;
		// With no flags set the dialog takes a single file, so Files[0] is the whole choice.
		// Cancelling leaves Chosen empty and nothing is uploaded.
		if (Desktop->OpenFileDialog(ParentHandle, LOCTEXT("UploadTitle", "Choose an image of one object").ToString(), FString(), FString(),
				TEXT("Images (*.png;*.jpg;*.jpeg;*.webp)|*.png;*.jpg;*.jpeg;*.webp"), EFileDialogFlags::None, Files)
			&& !Files.IsEmpty())
		{
			Chosen = Files[0];
		}
	}
	if (!Chosen.IsEmpty()) { UploadFile(Chosen); }
	return FReply::Handled();
}

FReply STeskuCreate::OnClearImageClicked()
{
	RunCommand(TEXT("clear_image"), MakeShared<FJsonObject>(), false);
	return FReply::Handled();
}

FReply STeskuCreate::OnCandidateClicked(int32 Index)
{
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetNumberField(TEXT("index"), Index);
	RunCommand(TEXT("choose_image"), Params, false);
	return FReply::Handled();
}

FReply STeskuCreate::OnCreateClicked()
{
	using namespace Tesku::Private::CreateActions;
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	// Two requests are possible. When the chosen image can be used, the parameters stay empty and
	// the prompt's length is not checked; otherwise the trimmed prompt goes along with
	// "from_prompt", and the minimum length applies.
	if (NeedsImageFirst())
	{
		const FString Prompt = GetPromptText().TrimStartAndEnd();
		if (Prompt.Len() < MinPromptLength)
		{
			Refuse(PromptTooShort(TEXT("Enter a prompt of at least %d characters, or open Image reference to use an image.")));
			return FReply::Handled();
		}
		Params->SetBoolField(TEXT("from_prompt"), true);
		Params->SetStringField(TEXT("prompt"), Prompt);
	}
	RunCommand(TEXT("create_3d_asset"), Params, false);
	return FReply::Handled();
}

FReply STeskuCreate::OnAddToQueueClicked()
{
	const TSharedRef<FJsonObject> Params = MakeShared<FJsonObject>();
	// Only the flag is sent: unlike OnCreateClicked, this neither reads nor checks the prompt box.
	Params->SetBoolField(TEXT("queue"), true);
	RunCommand(TEXT("create_3d_asset"), Params, false);
	return FReply::Handled();
}

FReply STeskuCreate::OnCancelClicked()
{
	// Ids first: each cancel may change the job list.
	TArray<FString> Running;
	for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(true))
	{
		// The Create run and the image run hold separate busy keys, and this one button stops
		// both. Jobs under other keys are left alone.
		if (Job->BusyKey == FTeskuGenerateService::BusyKey() || Job->BusyKey == FTeskuGenerateService::ImageBusyKey()) { Running.Add(Job->Id); }
	}
	// Each answer overwrites the message line, so after several cancels it shows the last one.
	for (const FString& JobId : Running) { RunCommand(TEXT("cancel_job"), TeskuCreate::OneFieldParams(TEXT("job_id"), JobId), false); }
	return FReply::Handled();
}

FReply STeskuCreate::OnCheckMintClicked()
{
	RunCommand(TEXT("check_mint_watch"), MakeShared<FJsonObject>(), false);
	return FReply::Handled();
}

FReply STeskuCreate::OnUsePromptClicked()
{
	// Taken as a copy, because the next call writes to the same service state this text comes
	// from.
	const FString SourcePrompt = FTeskuGenerateService::Get().GetState().SourcePrompt;
	// Stored with its change event first; the box's own store then finds it equal.
	FTeskuGenerateService::Get().SetPrompt(SourcePrompt, true);
	SetPromptBoxText(SourcePrompt);
	return FReply::Handled();
}

FReply STeskuCreate::OnHeldMoreLikeClicked()
{
	const FTeskuGenerateState& State = FTeskuGenerateService::Get().GetState();
	FString Prompt;
	// Finds the held image among the candidates by asset id, ignoring case. A matching candidate
	// without a prompt of its own falls back to the current prompt. The text is copied, so the
	// store inside ReusePrompt cannot alter it midway.
	for (const FTeskuImageCandidate& Candidate : State.Candidates)
	{
		if (Candidate.ImageAssetId.Equals(State.ImageAssetId, ESearchCase::IgnoreCase))
		{
			Prompt = Candidate.Prompt.IsEmpty() ? State.Prompt : Candidate.Prompt;
			break;
		}
	}
	// Four is the most that ReusePrompt's clamp lets through.
	ReusePrompt(Prompt, 4);
	return FReply::Handled();
}

FReply STeskuCreate::OnHeldAsReferenceClicked()
{
	const FTeskuGenerateState& State = FTeskuGenerateService::Get().GetState();
	UseAsRetextureReference(State.ImagePath, State.ImageLabel);
	return FReply::Handled();
}

// Choices.

void STeskuCreate::OnSaveToSelected(FOptionPtr Option, ESelectInfo::Type How)
{
	// A cleared combo selection arrives as a null option. The flag is set while Refresh fills the
	// combos; without this test, showing the current values would send them back as commands.
	if (!Option.IsValid() || bSyncingOptions) { return; }
	FTeskuGenerateService& Generate = FTeskuGenerateService::Get();
	const bool bDefaultEntry = Option->Value.Equals(FTeskuGenerateService::DefaultProjectChoice(), ESearchCase::IgnoreCase);
	const bool bSavesToDefault = Generate.SavesToDefault();
	// If either the entry or the current target is the default, the choice is in force only when
	// both are; otherwise the project ids decide. Picking the default while saving to project A
	// gives (true && false), so the command is sent; picking A again matches by id and sends
	// nothing.
	const bool bInForce = (bDefaultEntry || bSavesToDefault) ? (bDefaultEntry && bSavesToDefault)
															 : Option->Value.Equals(Generate.SaveTarget().ProjectId, ESearchCase::IgnoreCase);
	if (bInForce) { return; }
	RunCommand(TEXT("set_save_project"), TeskuCreate::OneFieldParams(TEXT("project_id"), Option->Value), false);
}

void STeskuCreate::OnModelSelected(FOptionPtr Option, ESelectInfo::Type How)
{
	if (!Option.IsValid() || bSyncingOptions) { return; }
	const FString Current = FTeskuGenerateService::Get().Selection(FString(), 0, FString()).Model.Id;
	// Picking the model already in use sends nothing, so the message line is not touched either.
	if (Option->Value.Equals(Current, ESearchCase::IgnoreCase)) { return; }
	SetSetting(TEXT("generate_model"), MakeShared<FJsonValueString>(Option->Value));
}

void STeskuCreate::OnPolygonsSelected(FOptionPtr Option, ESelectInfo::Type How)
{
	if (!Option.IsValid() || bSyncingOptions) { return; }
	// The option holds text but the setting is sent as a number: "5000" goes out as 5000.
	SetSetting(TEXT("generate_polygon_count"), MakeShared<FJsonValueNumber>(Tesku::Private::CreateActions::ToInt(Option->Value)));
}

void STeskuCreate::OnTextureSelected(FOptionPtr Option, ESelectInfo::Type How)
{
	if (!Option.IsValid() || bSyncingOptions) { return; }
	SetSetting(TEXT("generate_texture"), MakeShared<FJsonValueString>(Option->Value));
}

void STeskuCreate::OnCountSelected(FOptionPtr Option, ESelectInfo::Type How)
{
	// There is no bSyncingOptions test because this handler sends no command; it only sets the
	// page's own count. A cleared selection keeps the previous count.
	if (!Option.IsValid()) { return; }
	// Text that is no number reads as 0 and is raised to 1, so ImageCount stays within 1 to 4.
	ImageCount = FMath::Clamp(Tesku::Private::CreateActions::ToInt(Option->Value), 1, 4);
}

void STeskuCreate::OnWaitForMintChanged(ECheckBoxState State)
{
	// Any state but Checked, the undetermined one included, is sent as false.
	SetSetting(TEXT("generate_wait_for_mint"), MakeShared<FJsonValueBoolean>(State == ECheckBoxState::Checked));
}

void STeskuCreate::SetPromptBoxText(const FString& Prompt)
{
	if (!PromptBox.IsValid()) { return; }
	PromptBox->SetText(FText::FromString(Prompt));
	// Called directly so that the store happens whether or not SetText raises the change itself.
	// It reads the text back from the box, so the service gets what the box really holds.
	OnPromptChanged(PromptBox->GetText());
}

void STeskuCreate::OnPromptChanged(const FText& Text)
{
	// No change event: typing must not rebuild the page.
	FTeskuGenerateService::Get().SetPrompt(Text.ToString().TrimStartAndEnd(), false);
}

float STeskuCreate::PreviewSliderValue() const
{
	// The inverse of OnPreviewSizeChanged; change the two together. The starting size of 200 gives
	// (200 - 96) / (420 - 96), about 0.32 of the slider.
	return (PreviewSize - MinPreviewSize) / (MaxPreviewSize - MinPreviewSize);
}

void STeskuCreate::OnPreviewSizeChanged(float Value)
{
	// Half way along the slider gives 96 + 324 * 0.5 = 258. The clamp keeps the size within its
	// two limits even if Value falls outside 0 to 1.
	PreviewSize = MinPreviewSize + (MaxPreviewSize - MinPreviewSize) * FMath::Clamp(Value, 0.0f, 1.0f);
}

// Dropping an image file.

void STeskuCreate::OnDragEnter(const FGeometry& MyGeometry, const FDragDropEvent& DragDropEvent)
{
}

FReply STeskuCreate::OnDragOver(const FGeometry& MyGeometry, const FDragDropEvent& DragDropEvent)
{
	// Uses the same test as OnDrop, so the page accepts a drag only if it would also take the
	// drop. Unhandled lets a parent widget have anything else.
	return TeskuUi::DroppedImagePath(DragDropEvent).IsEmpty() ? FReply::Unhandled() : FReply::Handled();
}

FReply STeskuCreate::OnDrop(const FGeometry& MyGeometry, const FDragDropEvent& DragDropEvent)
{
	const FString Path = TeskuUi::DroppedImagePath(DragDropEvent);
	if (Path.IsEmpty()) { return FReply::Unhandled(); }
	// Read once, so the refusal below names the same reason that blocked the upload.
	const bool bIdle = CanEditCreateSettings();
	if (bIdle && HasSaveTarget())
	{
		UploadFile(Path);
		return FReply::Handled();
	}
	// A run in progress is reported ahead of a missing project when both apply. The drop still
	// counts as handled, so no parent widget picks up the refused file.
	Refuse(bIdle ? FString(FTeskuGenerateService::NoProjectMessage()) : FString(TEXT("Wait for the current run to finish, then drop the image again.")));
	return FReply::Handled();
}

#undef LOCTEXT_NAMESPACE
