// The Create page's rules, costs and live texts: each reads the services at the call and keeps nothing.
#include "UI/Create/STeskuCreate.h"

#include "Api/TeskuGen3dCatalogue.h"
#include "Commands/TeskuAccountState.h"
#include "Jobs/TeskuJobManager.h"
#include "Services/TeskuGenerateService.h"
#include "Services/TeskuMintWatcher.h"
#include "Services/TeskuRunQueue.h"
#include "Settings/TeskuProjectUserState.h"
#include "Styling/AppStyle.h"
#include "Styling/SlateColor.h"
#include "UI/Kit/TeskuStyle.h"
#include "Widgets/Input/SMultiLineEditableTextBox.h"

// Decides what the Create page allows, what a run would cost and what the page says, by combining
// the generate service's state with the widget's own prompt box, ImageCount, Message and result
// fields. Small predicates such as HasChosenImage, NeedsImageFirst and HasSaveTarget feed the
// button gates, the costs and the texts, so changing one of them moves several controls together.
// Costs are 64-bit numbers in which a negative value means the price is not known, and the texts
// test for that before they format a number. The methods are const: they answer questions about
// state and leave starting a run to others.
#define LOCTEXT_NAMESPACE "STeskuCreate"

namespace Tesku::Private::CreateRules
{
	bool IsBusy(FName Key) { return FTeskuJobManager::Get().IsBusy(Key); }

	const FTeskuGenerateState& State() { return FTeskuGenerateService::Get().GetState(); }

	FSlateColor StyleColor(const TCHAR* Name) { return FSlateColor(FTeskuStyle::Get().GetColor(FName(Name))); }

	/** Known parts multiplied or added in 64 bits; any unknown part makes the whole unknown. */
	int64 Times(int64 Price, int64 Count) { return Price < 0 || Count < 0 ? -1 : Price * Count; }
	// The sign test keeps an unknown price from passing as a small total: Plus(-1, 40) gives -1,
	// not 39.
	int64 Plus(int64 A, int64 B) { return A < 0 || B < 0 ? -1 : A + B; }
}

// The asset id alone decides this; a label without an id doesn't count as an image.
bool STeskuCreate::HasChosenImage() const
{
	return !Tesku::Private::CreateRules::State().ImageAssetId.IsEmpty();
}

// Gives an empty string while the prompt box doesn't exist, which CanCreate then measures as
// length 0.
FString STeskuCreate::GetPromptText() const
{
	return PromptBox.IsValid() ? PromptBox->GetText().ToString() : FString();
}

// True in two cases: there is no image, or the chosen one was made from another prompt and so no
// longer fits. It selects the route for Create: the button text, the status line and the price
// checked in CanCreate follow it.
bool STeskuCreate::NeedsImageFirst() const
{
	return !HasChosenImage() || FTeskuGenerateService::Get().IsImageFromOtherPrompt();
}

// Price of one image times the number asked for: at 5 credits and ImageCount 4 it is 20. An
// unloaded price stays -1 whatever the count.
int64 STeskuCreate::ImageRunCost() const
{
	return Tesku::Private::CreateRules::Times(FTeskuGenerateService::Get().ImageCost(), ImageCount);
}

int64 STeskuCreate::CreateRunCost() const
{
	return FTeskuGenerateService::Get().CreateCost();
}

// Adds the price of a single image, not ImageRunCost, because Create makes just one image from the
// prompt. With 5 for an image, 40 for the 3D step and ImageCount 4, the result is 45 and not 60.
int64 STeskuCreate::ImageThenCreateCost() const
{
	return Tesku::Private::CreateRules::Plus(FTeskuGenerateService::Get().ImageCost(), CreateRunCost());
}

// The rules.

bool STeskuCreate::HasSaveTarget() const
{
	FTeskuGenerateService& Generate = FTeskuGenerateService::Get();
	return Generate.SavesToDefault() || !Generate.SaveTarget().ProjectId.IsEmpty();
}

// Locks the settings during a run and also while the projects key is busy, when SaveToText may
// still be showing that projects are loading.
bool STeskuCreate::CanEditCreateSettings() const
{
	return !FTeskuGenerateService::Get().IsRunning(nullptr) && !Tesku::Private::CreateRules::IsBusy(FTeskuGenerateService::ProjectsBusyKey());
}

// The part shared by generating and uploading. A Create that is already running doesn't block it,
// but one still waiting for its image does, as a second image would compete with the one it waits
// for.
bool STeskuCreate::CanStartImage() const
{
	const FTeskuGenerateService& Generate = FTeskuGenerateService::Get();
	return !Generate.IsImageRunning() && !Generate.IsCreateWaitingForImage()
		&& !Tesku::Private::CreateRules::IsBusy(FTeskuGenerateService::ProjectsBusyKey());
}

// Adds the price of all requested images to the shared conditions, so raising ImageCount can
// disable the button.
bool STeskuCreate::CanGenerateImage() const
{
	return CanStartImage() && HasSaveTarget() && FTeskuAccountState::CanAfford(ImageRunCost());
}

// Has the same conditions as generating except the cost, which isn't checked for an upload.
bool STeskuCreate::CanUploadImage() const
{
	return CanStartImage() && HasSaveTarget();
}

bool STeskuCreate::CanCheckMint() const
{
	return !Tesku::Private::CreateRules::IsBusy(FTeskuMintWatcher::BusyKey());
}

// Checks the blockers common to both routes first, then splits on NeedsImageFirst: a fitting image
// needs only the 3D price, while the prompt route also needs a free image slot, enough prompt text
// and the price of both steps.
bool STeskuCreate::CanCreate() const
{
	FTeskuGenerateService& Generate = FTeskuGenerateService::Get();
	if (Generate.IsCreateRunning() || Generate.IsCreateWaitingForImage()) { return false; }
	if (Tesku::Private::CreateRules::IsBusy(FTeskuGenerateService::ProjectsBusyKey()) || !HasSaveTarget()) { return false; }
	// This returns before the image and prompt checks, so a short prompt or an image run in
	// progress doesn't stop a Create that already has its image.
	if (!NeedsImageFirst()) { return FTeskuAccountState::CanAfford(CreateRunCost()); }
	if (Generate.IsImageRunning()) { return false; }
	// Trimmed first, so blanks don't help to reach the minimum: two letters with spaces around
	// them count as 2.
	if (GetPromptText().TrimStartAndEnd().Len() < MinPromptLength) { return false; }
	return FTeskuAccountState::CanAfford(ImageThenCreateCost());
}

// Tests HasChosenImage and not NeedsImageFirst: an image from an earlier prompt may be queued as
// it is, since the queued run keeps that image. MustQueueCreate limits this to times when a Create
// can't start directly. The cost isn't tested here; QueueButtonTip states it for when the run
// starts.
bool STeskuCreate::CanAddToQueue() const
{
	const FTeskuGenerateService& Generate = FTeskuGenerateService::Get();
	return HasSaveTarget() && HasChosenImage() && !Generate.IsImageRunning() && Generate.MustQueueCreate();
}

// Looks up the chosen image among the candidates, ignoring case in the id, and asks whether a
// prompt is known for it. A chosen image that isn't a candidate gives false, even if the state
// holds a prompt.
bool STeskuCreate::CanReuseHeldPrompt() const
{
	if (!CanEditCreateSettings()) { return false; }
	const FTeskuGenerateState& State = Tesku::Private::CreateRules::State();
	for (const FTeskuImageCandidate& Candidate : State.Candidates)
	{
		if (Candidate.ImageAssetId.Equals(State.ImageAssetId, ESearchCase::IgnoreCase))
		{
			// The candidate's own prompt comes first and the state's prompt is the fallback. The
			// first matching candidate settles the answer.
			return !(Candidate.Prompt.IsEmpty() ? State.Prompt : Candidate.Prompt).IsEmpty();
		}
	}
	return false;
}

bool STeskuCreate::CanUseCandidate() const
{
	return !FTeskuGenerateService::Get().IsImageRunning();
}

EVisibility STeskuCreate::ChosenImageVisibility() const
{
	return HasChosenImage() ? EVisibility::Visible : EVisibility::Collapsed;
}

// Adds to a disabled button's tooltip the first reason found, in the order run, save target,
// image. Both attributes are evaluated at the call, so the text follows the current state.
FText STeskuCreate::WaitTooltip(TAttribute<FText> Tooltip, TAttribute<bool> Enabled) const
{
	const FText Plain = Tooltip.Get(FText::GetEmpty());
	// An Enabled attribute that was not set counts as enabled, so no reason is added.
	if (!Enabled.IsSet() || Enabled.Get()) { return Plain; }
	if (!CanEditCreateSettings()) { return FText::Format(LOCTEXT("WaitRun", "{0}\n\nWaiting for the current run to finish."), Plain); }
	if (HasSaveTarget())
	{
		// With a target and an image both present, the button is disabled for something not named
		// here, such as the cost, and the tooltip stays plain.
		return HasChosenImage() ? Plain : FText::Format(LOCTEXT("WaitImage", "{0}\n\nGenerate or upload an image of one object first."), Plain);
	}
	return FText::Format(LOCTEXT("WaitProject", "{0}\n\nChoose where to save the asset first."), Plain);
}

// The buttons' and the image section's texts.

FText STeskuCreate::CreateButtonText() const
{
	return NeedsImageFirst() ? LOCTEXT("CreateFromPrompt", "Make image, then 3D") : LOCTEXT("Create3d", "Create 3D asset");
}

FText STeskuCreate::CreateButtonTip() const
{
	return NeedsImageFirst()
		? LOCTEXT("CreateFromPromptTip", "Make one image from the prompt, then turn it into a textured, sim-ready 3D asset and import it (create_3d_asset from_prompt). Spends one image generation more.")
		: LOCTEXT("Create3dTip", "Turn the image into a textured, sim-ready 3D asset and import it (create_3d_asset)");
}

FText STeskuCreate::GenerateButtonText() const
{
	return HasChosenImage() ? LOCTEXT("RegenerateImage", "Regenerate image") : LOCTEXT("GenerateImage", "Generate image");
}

// Joins what will be made and what it spends. For 4 images at 5 credits the second half reads
// "Spends 4 image generation(s): about 20 credits."; with no price loaded it gives the number of
// generations alone.
FText STeskuCreate::GenerateButtonTip() const
{
	const FText Make = ImageCount == 1
		? LOCTEXT("MakeOne", "Make a reference image from the prompt (generate_image).")
		: FText::Format(LOCTEXT("MakeMany", "Make {0} candidate images from the prompt, then click the best one (generate_image count {0})."), FText::AsNumber(ImageCount));
	const int64 Total = ImageRunCost();
	const FText Spend = Total < 0
		? FText::Format(LOCTEXT("SpendUnpriced", "Spends {0} image generation(s)."), FText::AsNumber(ImageCount))
		: FText::Format(LOCTEXT("SpendPriced", "Spends {0} image generation(s): about {1} credits."), FText::AsNumber(ImageCount), FText::AsNumber(Total));
	return FText::Format(LOCTEXT("GenerateTipFmt", "{0} {1}"), Make, Spend);
}

// Shows the sum only when there is more than one image: 4 at 5 credits gives "4 images x 5 = about
// 20 credits", while one image gives "About 5 credits".
FText STeskuCreate::ImagePriceText() const
{
	const int32 Price = FTeskuGenerateService::Get().ImageCost();
	if (Price < 0) { return LOCTEXT("ImageCostUnknown", "Price not loaded yet"); }
	if (ImageCount == 1) { return FText::Format(LOCTEXT("ImageCostOne", "About {0} credits"), FText::AsNumber(Price)); }
	return FText::Format(LOCTEXT("ImageCostMany", "{0} images x {1} = about {2} credits"), FText::AsNumber(ImageCount), FText::AsNumber(Price),
		FText::AsNumber(ImageRunCost()));
}

// Falls back to the asset id, so an image without a label can still be told apart.
FText STeskuCreate::ChosenImageName() const
{
	const FTeskuGenerateState& State = Tesku::Private::CreateRules::State();
	return FText::FromString(State.ImageLabel.IsEmpty() ? State.ImageAssetId : State.ImageLabel);
}

FText STeskuCreate::ImageSectionHeader() const
{
	// Must come before the prompt comparison, because the texts below quote the image's name and
	// would show empty quotes without one.
	if (!HasChosenImage()) { return LOCTEXT("ImageSectionNone", "Image reference (optional): none, the image is made from the prompt"); }
	if (FTeskuGenerateService::Get().IsImageFromOtherPrompt())
	{
		return FText::Format(LOCTEXT("ImageSectionOther", "Image reference (optional): \"{0}\" is from an earlier prompt"), ChosenImageName());
	}
	return FText::Format(LOCTEXT("ImageSectionUsing", "Image reference (optional): using \"{0}\""), ChosenImageName());
}

FSlateColor STeskuCreate::ImageSectionHeaderColor() const
{
	return FTeskuGenerateService::Get().IsImageFromOtherPrompt() ? Tesku::Private::CreateRules::StyleColor(TEXT("Tesku.Colors.Warn"))
																	 : FSlateColor::UseForeground();
}

// Assumes that an image is chosen: with none, the second text would refer to an image that isn't
// there. ImageNoteColor and ImageNoteIcon use the same test, so the three have to change together.
FText STeskuCreate::ImageNoteText() const
{
	return FTeskuGenerateService::Get().IsImageFromOtherPrompt()
		? LOCTEXT("ImageOtherPrompt", "Made from an earlier prompt. Create makes a new image from the prompt above first.")
		: LOCTEXT("ImageUsed", "3D will be made from this image.");
}

FSlateColor STeskuCreate::ImageNoteColor() const
{
	return Tesku::Private::CreateRules::StyleColor(FTeskuGenerateService::Get().IsImageFromOtherPrompt() ? TEXT("Tesku.Colors.Warn") : TEXT("Tesku.Colors.Ok"));
}

const FSlateBrush* STeskuCreate::ImageNoteIcon() const
{
	return FTeskuStyle::Get().GetBrush(FTeskuGenerateService::Get().IsImageFromOtherPrompt() ? TEXT("Tesku.Icon.create_stop") : TEXT("Tesku.Icon.create_check"));
}

EVisibility STeskuCreate::UsePromptVisibility() const
{
	return FTeskuGenerateService::Get().IsImageFromOtherPrompt() ? EVisibility::Visible : EVisibility::Collapsed;
}

FText STeskuCreate::CountText() const
{
	return ImageCount == 1 ? LOCTEXT("OneImage", "1 image") : FText::Format(LOCTEXT("ManyImages", "{0} images"), FText::AsNumber(ImageCount));
}

EVisibility STeskuCreate::ImageStatusVisibility() const
{
	return FTeskuGenerateService::Get().GetImageStatus().IsEmpty() ? EVisibility::Collapsed : EVisibility::Visible;
}

// A run in progress is tested first, so its colour wins whatever the status says. Failure is
// recognised only by the status beginning with "Failed"; rewording that status in the service
// would lose the danger colour.
FSlateColor STeskuCreate::ImageStatusColor() const
{
	const FTeskuGenerateService& Generate = FTeskuGenerateService::Get();
	if (Generate.IsImageRunning()) { return Tesku::Private::CreateRules::StyleColor(TEXT("Tesku.Colors.Accent")); }
	if (Generate.GetImageStatus().StartsWith(TEXT("Failed"), ESearchCase::IgnoreCase)) { return Tesku::Private::CreateRules::StyleColor(TEXT("Tesku.Colors.Danger")); }
	return FSlateColor::UseSubduedForeground();
}

// A single candidate offers no choice, so the list appears from two upwards.
EVisibility STeskuCreate::CandidatesVisibility() const
{
	return Tesku::Private::CreateRules::State().Candidates.Num() >= 2 ? EVisibility::Visible : EVisibility::Collapsed;
}

// The save target and the options.

FText STeskuCreate::SaveToText() const
{
	FTeskuGenerateService& Generate = FTeskuGenerateService::Get();
	const FTeskuStudioProject Target = Generate.SaveTarget();
	if (Generate.SavesToDefault()) { return FText::Format(LOCTEXT("DefaultProject", "No specific project ({0})"), FText::FromString(Target.Name)); }
	if (!Target.ProjectId.IsEmpty()) { return FText::FromString(Target.Name.IsEmpty() ? Target.ProjectId : Target.Name); }
	return Tesku::Private::CreateRules::IsBusy(FTeskuGenerateService::ProjectsBusyKey()) ? LOCTEXT("LoadingProjects", "Loading your projects...")
																						 : LOCTEXT("PickProject", "Choose a project");
}

EVisibility STeskuCreate::NewProjectRowVisibility() const
{
	return bShowNewProject ? EVisibility::Visible : EVisibility::Collapsed;
}

// Passes the same blank arguments to Selection as the polygon, texture and mint header texts do.
// Keep them alike, or the page would describe different selections side by side.
FText STeskuCreate::ModelText() const
{
	return FText::FromString(FTeskuGenerateService::Get().Selection(FString(), 0, FString()).Model.DisplayName);
}

FText STeskuCreate::PolygonsText() const
{
	const FTeskuGen3dSelection Selection = FTeskuGenerateService::Get().Selection(FString(), 0, FString());
	FString Text = FTeskuGen3dCatalogue::FormatCount(Selection.PolygonCount);
	if (Selection.Model.IsCustomCount(Selection.PolygonCount)) { Text += TEXT(" (custom price)"); }
	return FText::FromString(Text);
}

FText STeskuCreate::TextureText() const
{
	const FTeskuGen3dSelection Selection = FTeskuGenerateService::Get().Selection(FString(), 0, FString());
	return Selection.Texture.IsEmpty() ? FText::GetEmpty() : FText::FromString(FTeskuGen3dCatalogue::TextureLabel(Selection.Texture));
}

// Goes by the options on offer, not by the selected texture, so the row can show while TextureText
// is empty.
EVisibility STeskuCreate::TextureRowVisibility() const
{
	return TextureOptions.IsEmpty() ? EVisibility::Collapsed : EVisibility::Visible;
}

// Sums up the settings in one line: model and polygon count are given in every case, texture and
// waiting only when they apply, so no empty part leaves a stray comma.
FText STeskuCreate::MintSectionHeader() const
{
	FTeskuGenerateService& Generate = FTeskuGenerateService::Get();
	const FTeskuGen3dSelection Selection = Generate.Selection(FString(), 0, FString());
	FString Summary = Selection.Model.DisplayName + TEXT(", ") + FTeskuGen3dCatalogue::FormatCount(Selection.PolygonCount);
	if (!Selection.Texture.IsEmpty()) { Summary += TEXT(", ") + FTeskuGen3dCatalogue::TextureLabel(Selection.Texture); }
	if (Generate.GetState().bWaitForMint) { Summary += TEXT(", waits for the finished asset"); }
	return FText::Format(LOCTEXT("MintSection", "Mint settings: {0}"), FText::FromString(Summary));
}

// Create, its queue, status and result.

FText STeskuCreate::CreatePriceText() const
{
	const int64 Cost = CreateRunCost();
	return Cost < 0 ? LOCTEXT("CostUnknown", "Price shows once prices are loaded")
					: FText::Format(LOCTEXT("CostFmt", "About {0} credits (3D + PBR)"), FText::AsNumber(Cost));
}

FText STeskuCreate::QueueButtonTip() const
{
	const int64 Cost = CreateRunCost();
	return FText::Format(LOCTEXT("QueueTipFmt",
		"While a Create is running, add another: it keeps this image and these options and starts when the one before it finishes (create_3d_asset queue=true). About {0} credits when it runs."),
		Cost < 0 ? LOCTEXT("QueueCostUnknown", "?") : FText::AsNumber(Cost));
}

// The first source with something to say wins: the page's own Message, the service's status, the
// missing save target, then a ready text for the current route. The service's status therefore
// shows only while Message is empty.
FText STeskuCreate::CreateStatusText() const
{
	if (!Message.IsEmpty()) { return FText::FromString(Message); }
	const FString Status = FTeskuGenerateService::Get().GetCreateStatus();
	if (!Status.IsEmpty()) { return FText::FromString(Status); }
	if (!HasSaveTarget()) { return LOCTEXT("NoProject", "Choose a project under Save to (or make a new one) to start."); }
	if (NeedsImageFirst()) { return LOCTEXT("ReadyPrompt", "Ready: Make image, then 3D makes an image of the prompt, then a sim-ready asset from it."); }
	return LOCTEXT("ReadyCreate", "Ready: Create 3D asset turns the image into a sim-ready asset.");
}

FSlateColor STeskuCreate::CreateStatusColor() const
{
	const FTeskuGenerateService& Generate = FTeskuGenerateService::Get();
	if (Generate.IsCreateRunning() || Generate.IsCreateWaitingForImage()) { return Tesku::Private::CreateRules::StyleColor(TEXT("Tesku.Colors.Accent")); }
	// The colour follows the source that CreateStatusText shows: bMessageIsError belongs to
	// Message, and IsCreateFailed counts only when Message is empty. Otherwise an old failure
	// could colour a harmless message.
	if (Message.IsEmpty() ? Generate.IsCreateFailed() : bMessageIsError) { return Tesku::Private::CreateRules::StyleColor(TEXT("Tesku.Colors.Danger")); }
	return FSlateColor::UseSubduedForeground();
}

EVisibility STeskuCreate::CancelVisibility() const
{
	return FTeskuGenerateService::Get().IsRunning(nullptr) ? EVisibility::Visible : EVisibility::Collapsed;
}

// Reads count and hold under the Create key alone, so other queued work isn't included. A held
// queue needs the user to act, hence its separate text; QueueVisibility hides the line at zero.
FText STeskuCreate::QueueText() const
{
	const FTeskuRunQueue& Queue = FTeskuRunQueue::Get();
	const FText Waiting = FText::AsNumber(Queue.CountFor(FTeskuGenerateService::BusyKey()));
	return Queue.IsHeld(FTeskuGenerateService::BusyKey())
		? FText::Format(LOCTEXT("QueueHeld", "{0} Create(s) waiting, held because a run was cancelled. Resume or remove them in the Jobs tab."), Waiting)
		: FText::Format(LOCTEXT("QueueWaiting", "{0} Create(s) waiting their turn (see the Jobs tab)."), Waiting);
}

EVisibility STeskuCreate::QueueVisibility() const
{
	return FTeskuRunQueue::Get().CountFor(FTeskuGenerateService::BusyKey()) > 0 ? EVisibility::Visible : EVisibility::Collapsed;
}

FText STeskuCreate::ResultText() const
{
	return FText::Format(LOCTEXT("ResultFmt", "Last created: {0}\n{1}"), FText::FromString(ResultName), FText::FromString(ResultAssetId));
}

// Tests the id, not the name, so a result without a name is still shown.
EVisibility STeskuCreate::ResultVisibility() const
{
	return ResultAssetId.IsEmpty() ? EVisibility::Collapsed : EVisibility::Visible;
}

FText STeskuCreate::MintWatchText() const
{
	// The count is passed as a number, not through AsNumber, because the plural modifier picks its
	// form from a numeric argument: 1 gives "1 early copy ... mints it", 3 gives "3 early copies
	// ... mints them".
	return FText::Format(LOCTEXT("MintWatchFmt", "{0} early {0}|plural(one=copy,other=copies) will be re-imported in place once Tesku mints {0}|plural(one=it,other=them)."),
		FTeskuMintWatcher::Get().GetWatches().Num());
}

EVisibility STeskuCreate::MintWatchVisibility() const
{
	return FTeskuMintWatcher::Get().GetWatches().IsEmpty() ? EVisibility::Collapsed : EVisibility::Visible;
}

#undef LOCTEXT_NAMESPACE
