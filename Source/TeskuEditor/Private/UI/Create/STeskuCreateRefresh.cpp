// The parts of the Create page that are rebuilt on the services' change events: the option combos,
// the last result and the candidate tiles; and the reused prompt every open page takes.
#include "UI/Create/STeskuCreate.h"

#include "Api/TeskuGen3dCatalogue.h"
#include "Dom/JsonObject.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Paths.h"
#include "Services/TeskuGenerateService.h"
#include "Settings/TeskuProjectUserState.h"
#include "Styling/AppStyle.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Input/SComboBox.h"
#include "Widgets/Input/SMultiLineEditableTextBox.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SWrapBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SOverlay.h"

// Brings the page into line with the services after a change event. Refresh refills the four
// service-driven combos through SyncOptions, looks up the last finished asset among the jobs and
// then calls RebuildCandidates, which replaces the tiles if their keys differ from the stored
// CandidateSignature. While the combos are refilled, bSyncingOptions is set. HandleReusePrompt
// works apart from this and changes the prompt and the image count.
#define LOCTEXT_NAMESPACE "STeskuCreate"

namespace Tesku::Private::CreateRefresh
{
	/** A candidate's key: a change of its image, its file or whether it is held rebuilds the tiles. */
	FString CandidateKey(const FTeskuImageCandidate& Candidate, bool bHeld)
	{
		// A held candidate "a1" with the file "C:/x.png" gives "a1|1|C:/x.png". Choosing another
		// one turns the 1 into a 0, which is what makes the frame move to the new tile.
		return FString::Printf(TEXT("%s|%d|%s"), *Candidate.ImageAssetId, bHeld ? 1 : 0, *Candidate.ImagePath);
	}

	// Compares position by position, so the same candidates in another order count as a change.
	// They must, because each tile has its index built into its click handler and its tags.
	bool SameKeys(const TArray<FString>& A, const TArray<FString>& B)
	{
		if (A.Num() != B.Num()) { return false; }
		for (int32 Index = 0; Index < A.Num(); ++Index)
		{
			if (!A[Index].Equals(B[Index], ESearchCase::IgnoreCase)) { return false; }
		}
		return true;
	}

	/** The newest succeeded Create with an asset id: its id and name. */
	void FindLastResult(FString& OutAssetId, FString& OutName)
	{
		// Walks from the end of the list and stops at the first job that fits. Jobs without a
		// usable pbr_asset_id are passed over. If none fits, the outputs are left untouched, so
		// the caller clears them first.
		const TArray<TSharedRef<FTeskuJob>> Jobs = FTeskuJobManager::Get().List(false);
		for (int32 Index = Jobs.Num() - 1; Index >= 0; --Index)
		{
			const FTeskuJob& Job = *Jobs[Index];
			if (Job.GetStatus() != ETeskuJobStatus::Succeeded || !Job.Kind.Equals(TEXT("create_3d_asset"), ESearchCase::IgnoreCase)) { continue; }
			const TSharedPtr<FJsonObject> Result = Job.GetResult();
			FString AssetId;
			if (!Result.IsValid() || !Result->TryGetStringField(TEXT("pbr_asset_id"), AssetId) || AssetId.IsEmpty()) { continue; }
			FString AssetPath;
			Result->TryGetStringField(TEXT("asset_path"), AssetPath);
			OutAssetId = AssetId;
			// The name is the last part of the path without its extension, so "/Game/Props/Barrel"
			// gives "Barrel".
			OutName = AssetPath.IsEmpty() ? FString(FTeskuGenerateService::DefaultAssetName()) : FPaths::GetBaseFilename(AssetPath);
			return;
		}
	}
}

// Replaces the entries and restores the selection by value. The combo identifies entries by
// pointer, and each call makes new ones, so the old selected pointer is never in the new list even
// when its value is. Values are compared without regard to case, and the first match wins.
void STeskuCreate::SyncOptions(TArray<FOptionPtr>& Options, const TSharedPtr<FOptionCombo>& Combo, const TArray<TPair<FString, FString>>& Entries,
	const FString& Selected)
{
	Options.Reset();
	FOptionPtr Match;
	for (const TPair<FString, FString>& Entry : Entries)
	{
		const FOptionPtr Option = MakeShared<FOption>(FOption{Entry.Key, Entry.Value});
		if (!Match.IsValid() && Option->Value.Equals(Selected, ESearchCase::IgnoreCase)) { Match = Option; }
		Options.Add(Option);
	}
	// The options are filled even without a combo; what follows needs the widget.
	if (!Combo.IsValid()) { return; }
	Combo->RefreshOptions();
	if (Match.IsValid()) { Combo->SetSelectedItem(Match); }
	// The old entry is gone, so a selection left in place would point at nothing listed.
	else if (Combo->GetSelectedItem().IsValid()) { Combo->ClearSelection(); }
}

void STeskuCreate::Refresh()
{
	using namespace Tesku::Private::CreateRefresh;
	// Selecting or clearing an entry in code raises the combo's selection callback just as a click
	// does, and this flag tells the two apart. The earlier value is restored at the end instead of
	// false, so a nested call cannot clear the flag for the outer one.
	const bool bWasSyncing = bSyncingOptions;
	bSyncingOptions = true;
	FTeskuGenerateService& Generate = FTeskuGenerateService::Get();

	// The user state may be null, in which case the default project's name is made with number 1.
	const UTeskuProjectUserState* UserState = UTeskuProjectUserState::Get();
	TArray<TPair<FString, FString>> Projects;
	Projects.Emplace(FTeskuGenerateService::DefaultProjectChoice(),
		FString::Printf(TEXT("No specific project (%s)"), *FTeskuGenerateService::DefaultProjectName(UserState ? UserState->DefaultProjectNumber : 1)));
	for (const FTeskuStudioProject& Project : Generate.GetProjects()) { Projects.Emplace(Project.ProjectId, Project.Name); }
	// The default choice is the first entry's value, so it matches when no project is set. A
	// target that is not among the loaded projects matches nothing and leaves the combo without a
	// selection.
	SyncOptions(ProjectOptions, ProjectCombo, Projects, Generate.SavesToDefault() ? FString(FTeskuGenerateService::DefaultProjectChoice()) : Generate.SaveTarget().ProjectId);

	// One selection feeds the next three lists, so the polygon counts and textures offered belong
	// to the model shown as selected.
	const FTeskuGen3dSelection Selection = Generate.Selection(FString(), 0, FString());
	TArray<TPair<FString, FString>> Models;
	for (const FTeskuGen3dModel& Model : Generate.GetCatalogue().Models) { Models.Emplace(Model.Id, Model.DisplayName); }
	SyncOptions(ModelOptions, ModelCombo, Models, Selection.Model.Id);

	TArray<TPair<FString, FString>> Counts;
	for (const int32 Count : Selection.Model.PolygonCounts)
	{
		FString Label = FTeskuGen3dCatalogue::FormatCount(Count);
		if (Count == Selection.Model.DefaultPolygonCount) { Label += TEXT(" (default)"); }
		Counts.Emplace(FString::FromInt(Count), Label);
	}
	SyncOptions(PolygonOptions, PolygonCombo, Counts, FString::FromInt(Selection.PolygonCount));

	TArray<TPair<FString, FString>> Textures;
	for (const FString& Texture : Selection.Model.TextureOptions) { Textures.Emplace(Texture, FTeskuGen3dCatalogue::TextureLabel(Texture)); }
	SyncOptions(TextureOptions, TextureCombo, Textures, Selection.Texture);

	bSyncingOptions = bWasSyncing;

	// Cleared first because FindLastResult writes nothing when no job qualifies, and an old result
	// would otherwise stay.
	ResultAssetId.Reset();
	ResultName.Reset();
	FindLastResult(ResultAssetId, ResultName);
	RebuildCandidates();
}

void STeskuCreate::RebuildCandidates()
{
	using namespace Tesku::Private::CreateRefresh;
	if (!CandidatesBox.IsValid()) { return; }
	const FTeskuGenerateState& State = FTeskuGenerateService::Get().GetState();
	auto IsHeld = [&State](const FTeskuImageCandidate& Candidate) { return Candidate.ImageAssetId.Equals(State.ImageAssetId, ESearchCase::IgnoreCase); };
	TArray<FString> Keys;
	for (const FTeskuImageCandidate& Candidate : State.Candidates) { Keys.Add(CandidateKey(Candidate, IsHeld(Candidate))); }
	// Service events also arrive for changes that have nothing to do with the candidates. Leaving
	// the tiles alone then keeps their widgets, and with them a hover or a half-finished click.
	if (SameKeys(Keys, CandidateSignature)) { return; }
	CandidateSignature = MoveTemp(Keys);
	CandidatesBox->ClearChildren();
	for (int32 Index = 0; Index < State.Candidates.Num(); ++Index)
	{
		const FTeskuImageCandidate& Candidate = State.Candidates[Index];
		// A candidate without a prompt of its own gets the state's present prompt, fixed into the
		// tile when it is built.
		CandidatesBox->AddSlot()[MakeCandidateTile(Index, Candidate.ImagePath, Candidate.Label, Candidate.Prompt.IsEmpty() ? State.Prompt : Candidate.Prompt, IsHeld(Candidate))];
	}
}

// The overlay's order decides who gets a click: the picture is lowest, the choosing button covers
// it, and the two small buttons lie on top so that they are hit first. Their lambdas copy the
// prompt, path and label, because the references point into service state that can change while
// the tile lives.
TSharedRef<SWidget> STeskuCreate::MakeCandidateTile(int32 Index, const FString& ImagePath, const FString& Label, const FString& Prompt, bool bHeld)
{
	// Other tiles get a fully transparent frame instead of none, so the padding stays and the
	// layout does not shift when the held image changes.
	const FSlateColor Frame = bHeld ? FSlateColor(FTeskuStyle::Get().GetColor(TEXT("Tesku.Colors.Accent"))) : FSlateColor(FLinearColor(1.0f, 1.0f, 1.0f, 0.0f));
	return SNew(SBorder)
		.BorderImage(FTeskuStyle::Get().GetBrush(TEXT("Tesku.Tile")))
		.BorderBackgroundColor(Frame)
		.Padding(3.0f)
		[
			SNew(SOverlay)
			+ SOverlay::Slot()[MakeCandidatePicture(ImagePath)]
			+ SOverlay::Slot()
			[
				TeskuUi::Tag(SNew(SButton)
					.ButtonStyle(&FAppStyle::GetWidgetStyle<FButtonStyle>(TEXT("HoverHintOnly")))
					.IsEnabled(this, &STeskuCreate::CanUseCandidate)
					.ToolTipText(bHeld ? LOCTEXT("CandidateHeldTip", "The image Create 3D asset will use (choose_image)")
									   : LOCTEXT("CandidateTip", "Use this image for Create 3D asset (choose_image)"))
					.OnClicked(this, &STeskuCreate::OnCandidateClicked, Index),
					FString::Printf(TEXT("Create.Candidate.%d"), Index))
			]
			+ SOverlay::Slot().HAlign(HAlign_Right).VAlign(VAlign_Bottom).Padding(2.0f)
			[
				SNew(SHorizontalBox)
				+ SHorizontalBox::Slot().AutoWidth().Padding(0.0f, 0.0f, 2.0f, 0.0f)
				[
					TeskuUi::Tag(SNew(SButton)
						.ButtonStyle(&FAppStyle::GetWidgetStyle<FButtonStyle>(TEXT("SimpleButton")))
						.ToolTipText(LOCTEXT("MoreLikeTip", "More like this: put its prompt back with 4 images to make. Press Generate image to make them (Tesku gives a different result each time)."))
						.OnClicked_Lambda([Prompt]()
						{
							// 4 is the highest count the combo offers.
							ReusePrompt(Prompt, 4);
							return FReply::Handled();
						})
						[SNew(SImage).Image(FAppStyle::GetBrush(TEXT("Icons.Duplicate")))],
						FString::Printf(TEXT("Create.MoreLike.%d"), Index))
				]
				+ SHorizontalBox::Slot().AutoWidth()
				[
					TeskuUi::Tag(SNew(SButton)
						.ButtonStyle(&FAppStyle::GetWidgetStyle<FButtonStyle>(TEXT("SimpleButton")))
						.ToolTipText(LOCTEXT("AsReferenceTip", "Use this picture as Retexture's reference image"))
						.OnClicked_Lambda([ImagePath, Label]()
						{
							UseAsRetextureReference(ImagePath, Label);
							return FReply::Handled();
						})
						[SNew(SImage).Image(FAppStyle::GetBrush(TEXT("ClassIcon.Texture2D")))],
						FString::Printf(TEXT("Create.AsReference.%d"), Index))
				]
			]
		];
}

// ImageCount is set directly, so the count holds even without a combo. A count outside 1 to 4
// matches no option and leaves the combo's selection as it was.
void STeskuCreate::HandleReusePrompt(const FString& Prompt, int32 Count)
{
	SetPromptBoxText(Prompt);
	ImageCount = Count;
	if (!CountCombo.IsValid()) { return; }
	for (const FOptionPtr& Option : CountOptions)
	{
		if (FCString::Atoi(*Option->Value) == Count) { CountCombo->SetSelectedItem(Option); }
	}
}

#undef LOCTEXT_NAMESPACE
