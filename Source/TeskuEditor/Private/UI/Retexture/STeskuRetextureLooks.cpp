// The "New look" page's working half: the retexture state it last read, the looks as tiles that
// switch the look, the buttons' commands, hold to compare, the read-only lines and the drop target.
#include "UI/Retexture/STeskuRetexture.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuScope.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Engine/StaticMesh.h"
#include "Components/StaticMeshComponent.h"
#include "History/TeskuHistory.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Materials/MaterialInterface.h"
#include "Misc/Paths.h"
#include "Services/TeskuRunQueue.h"
#include "Styling/AppStyle.h"
#include "TeskuAssetUserData.h"
#include "TeskuJsonRead.h"
#include "TeskuLog.h"
#include "Texture/TeskuTextureJobs.h"
#include "Texture/TeskuTextureState.h"
#include "UI/Kit/STeskuThumbnail.h"
#include "UI/Kit/TeskuImagePicker.h"
#include "UI/Kit/TeskuUiNotify.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Input/SButton.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/Layout/SWrapBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SOverlay.h"
#include "Widgets/Text/STextBlock.h"

// Turns each button press into a named command and the command's effect back into what the page
// shows. A click goes through RunCommand, which ends any preview, executes, then calls Refresh;
// Refresh replaces State, and RebuildLooks redraws the tiles only if their signature changed. The
// text getters read State, the shared retexture options, the job manager and the run queue each
// time they are asked, so they need no push. HeldMaterials is the other shared state: while it is
// not empty, the level shows a preview that must be put back before a command runs or the tiles
// are replaced.
#define LOCTEXT_NAMESPACE "STeskuRetexture"

namespace Tesku::Private::RetextureLooks
{
	// Passed to every command call in this file, so the state read, the buttons and the tab switch
	// share one limit.
	const double CommandTimeoutSeconds = 120.0;
	const float TileSize = 64.0f;

	// Returns the live options by reference, not a copy: OnDrop writes through it, and the status
	// and hint lines read the same object.
	FTeskuRetextureOptions& Options() { return FTeskuTextureState::Get().Retexture; }

	/** Typed reads: a field of another type reads as missing. */
	FString Str(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key) { return TeskuJsonRead::String(Object, Key); }

	// Null when the field is missing, so callers test the pointer: no "target" stops SetLook, no
	// "assembly" sends TargetText to its plain mesh line.
	TSharedPtr<FJsonObject> Obj(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key) { return TeskuJsonRead::ObjectField(Object, Key); }

	// Null when the field is missing, so callers check before iterating. The array is not copied;
	// use the pointer only while the object it was read from is unchanged, not across a Refresh.
	const TArray<TSharedPtr<FJsonValue>>* Arr(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key) { return TeskuJsonRead::ArrayField(Object, Key); }

	// Only "actor", in any letter case, counts. A missing or different applies_to means the look
	// goes on the asset.
	bool IsActorTarget(const TSharedPtr<FJsonObject>& State)
	{
		return Str(State, TEXT("applies_to")).Equals(TEXT("actor"), ESearchCase::IgnoreCase);
	}

	// The one key that ties the page to its work: the job filter, the busy test and the queue
	// count all use it, so they speak of the same runs.
	FName BusyKey() { return FName(TeskuTexture::RetextureBusyKey()); }

	/** The active jobs under the retexture key, in the manager's order. */
	TArray<TSharedRef<FTeskuJob>> RetextureJobs()
	{
		TArray<TSharedRef<FTeskuJob>> Jobs = FTeskuJobManager::Get().List(true);
		// RemoveAll keeps the remaining jobs in order, which StatusText relies on when it shows
		// Jobs[0].
		Jobs.RemoveAll([](const TSharedRef<FTeskuJob>& Job) { return Job->BusyKey != BusyKey(); });
		return Jobs;
	}
}

// Uses the registry directly instead of RunCommand, which itself ends in Refresh and would
// recurse. A failed read raises no notification here.
void STeskuRetexture::Refresh()
{
	const FTeskuCommandResult Answer = FTeskuCommandRegistry::Get().Call(FName(TEXT("retexture_state")), MakeShared<FJsonObject>(), ETeskuScope::Local,
		Tesku::Private::RetextureLooks::CommandTimeoutSeconds);
	// A failed read drops the old state instead of keeping it, so the page does not go on showing
	// a target that may no longer hold. RebuildLooks then finds no looks and clears the tiles.
	State = Answer.HasValue() ? Answer.GetValue() : nullptr;
	RebuildLooks();
}

void STeskuRetexture::RunCommand(const FString& Name, const TSharedPtr<FJsonObject>& Args)
{
	// The preview never outlives a command: the command must see the look, not the preview.
	EndHoldOriginal();
	const FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(FName(*Name), Args, ETeskuScope::Local, Tesku::Private::RetextureLooks::CommandTimeoutSeconds);
	if (!Envelope.Ok())
	{
		// The text comes from error.message in the envelope's body; the same string goes to the
		// notification and, after the command's name, to the log.
		const FString Message = Tesku::Private::RetextureLooks::Str(Tesku::Private::RetextureLooks::Obj(Envelope.Body, TEXT("error")), TEXT("message"));
		TeskuUi::Notify(FText::FromString(Message), ETeskuNotifyKind::Failure);
		UE_LOG(LogTesku, Warning, TEXT("%s: %s"), *Name, *Message);
	}
	// Runs after a failure too, since a command may have changed something before it failed. This
	// can replace the tiles, including the one whose click led here.
	Refresh();
}

FReply STeskuRetexture::OnRunClicked()
{
	// No arguments: the run takes its prompt, reference and other settings from the shared options
	// the page's inputs edit.
	RunCommand(TEXT("retexture"), MakeShared<FJsonObject>());
	return FReply::Handled();
}

FReply STeskuRetexture::OnAddToQueueClicked()
{
	const TSharedRef<FJsonObject> Args = MakeShared<FJsonObject>();
	// The same command as Run; this flag is the only difference between the two buttons.
	Args->SetBoolField(TEXT("queue"), true);
	RunCommand(TEXT("retexture"), Args);
	return FReply::Handled();
}

FReply STeskuRetexture::OnResetLookClicked()
{
	RunCommand(TEXT("reset_look"), MakeShared<FJsonObject>());
	return FReply::Handled();
}

FReply STeskuRetexture::OnPrepareClicked()
{
	RunCommand(TEXT("prepare_assembly"), MakeShared<FJsonObject>());
	return FReply::Handled();
}

FReply STeskuRetexture::OnGroupClicked()
{
	RunCommand(TEXT("group_as_asset"), MakeShared<FJsonObject>());
	return FReply::Handled();
}

// Sends one cancel_job per active retexture job. RetextureJobs hands back its own array of shared
// references, so the loop stays valid even if a cancel changes the manager's list while it runs.
FReply STeskuRetexture::OnCancelClicked()
{
	// Jobs already asked to stop are asked again: a second request is harmless.
	for (const TSharedRef<FTeskuJob>& Job : Tesku::Private::RetextureLooks::RetextureJobs())
	{
		const TSharedRef<FJsonObject> Args = MakeShared<FJsonObject>();
		Args->SetStringField(TEXT("job_id"), Job->Id);
		RunCommand(TEXT("cancel_job"), Args);
	}
	return FReply::Handled();
}

FReply STeskuRetexture::OnUseAsCreateReferenceClicked()
{
	// A path of spaces counts as no reference, and the click then does nothing: no upload and no
	// tab switch.
	const FString Path = Tesku::Private::RetextureLooks::Options().ReferencePath.TrimStartAndEnd();
	if (Path.IsEmpty()) { return FReply::Handled(); }
	const TSharedRef<FJsonObject> Upload = MakeShared<FJsonObject>();
	// Makes the path absolute, so the command does not depend on how a relative path would be
	// resolved.
	Upload->SetStringField(TEXT("filepath"), FPaths::ConvertRelativePathToFull(Path));
	Upload->SetBoolField(TEXT("replace"), true);
	RunCommand(TEXT("upload_image"), Upload);
	const TSharedRef<FJsonObject> Open = MakeShared<FJsonObject>();
	Open->SetStringField(TEXT("tab"), TEXT("Create"));
	// Executed directly, not through RunCommand: switching tabs changes nothing this page shows,
	// so its result is not read and no second refresh follows.
	FTeskuCommandRegistry::Get().Execute(FName(TEXT("open_tesku_tab")), Open, ETeskuScope::Local, Tesku::Private::RetextureLooks::CommandTimeoutSeconds);
	return FReply::Handled();
}

void STeskuRetexture::SetLook(const FString& LookName)
{
	using namespace Tesku::Private::RetextureLooks;
	// The target is the one from the last Refresh, not a fresh look at the selection. Without one
	// there is nothing to address, so no command is sent.
	const TSharedPtr<FJsonObject> Target = Obj(State, TEXT("target"));
	if (!Target.IsValid()) { return; }
	const FString ActorPath = Str(Target, TEXT("actor_path"));
	const TSharedRef<FJsonObject> Args = MakeShared<FJsonObject>();
	Args->SetStringField(TEXT("look"), LookName);
	// Needs both the actor scope and a path. An actor target with an empty actor_path falls back
	// to the asset.
	if (IsActorTarget(State) && !ActorPath.IsEmpty()) { Args->SetArrayField(TEXT("actors"), {MakeShared<FJsonValueString>(ActorPath)}); }
	else { Args->SetStringField(TEXT("asset_path"), Str(Target, TEXT("asset_path"))); }
	RunCommand(TEXT("set_look"), Args);
}

void STeskuRetexture::RebuildLooks()
{
	using namespace Tesku::Private::RetextureLooks;
	// Refresh can come before the box has been made; LooksSignature is then left alone, so a later
	// call still builds the tiles.
	if (!LooksBox.IsValid()) { return; }
	TArray<TPair<FString, FString>> Looks;
	if (const TArray<TSharedPtr<FJsonValue>>* Items = Arr(State, TEXT("look_items")))
	{
		for (const TSharedPtr<FJsonValue>& Item : *Items)
		{
			if (!Item.IsValid() || Item->Type != EJson::Object) { continue; }
			Looks.Emplace(Str(Item->AsObject(), TEXT("pbr_asset_id")), Str(Item->AsObject(), TEXT("name")));
		}
	}
	// Holds what the tiles are built from: the original's id, then "id|name" per look. Original
	// "o1" with look "a1" named "Rust" gives ["o1", "a1|Rust"]. The active look is left out
	// because the tiles' borders read it live.
	TArray<FString> Signature = {Str(State, TEXT("original_asset_id"))};
	for (const TPair<FString, FString>& Look : Looks) { Signature.Add(Look.Key + TEXT("|") + Look.Value); }
	// FString equality ignores case: looks renamed only in case keep their tiles.
	if (Signature == LooksSignature) { return; }

	// The preview goes before its button does, or its release could never come.
	EndHoldOriginal();
	LooksSignature = MoveTemp(Signature);
	LooksBox->ClearChildren();
	// With no looks there is nothing to compare, so the Original tile and the hold button are left
	// out too.
	if (Looks.IsEmpty()) { return; }
	// The signature was moved into LooksSignature above, so its first entry is now the original's
	// asset id; it may be empty.
	LooksBox->AddSlot()[MakeLookTile(LooksSignature[0], FString(), true)];
	for (const TPair<FString, FString>& Look : Looks) { LooksBox->AddSlot()[MakeLookTile(Look.Key, Look.Value, false)]; }
	LooksBox->AddSlot().VAlign(VAlign_Center)
	[
		TeskuUi::Tag(SNew(SButton)
			.ToolTipText(LOCTEXT("HoldTip", "Hold to see the original look on the target; let go to see the look it has now"))
			.OnPressed(this, &STeskuRetexture::BeginHoldOriginal)
			.OnReleased(this, &STeskuRetexture::EndHoldOriginal)
			[
				SNew(STextBlock).Font(FAppStyle::GetFontStyle(TEXT("SmallFont"))).Text(LOCTEXT("Hold", "Hold to compare"))
			], TEXT("Retexture.HoldOriginal"))
	];
}

TSharedRef<SWidget> STeskuRetexture::MakeLookTile(const FString& AssetId, const FString& Name, bool bOriginal)
{
	using namespace Tesku::Private::RetextureLooks;
	const FString LookName = bOriginal ? FString(TEXT("Original")) : Name;
	// The tile's lambdas live in widgets the page owns. A weak pointer avoids a reference cycle
	// that would keep the page alive.
	const TWeakPtr<STeskuRetexture> Weak = SharedThis(this);
	TSharedRef<SWidget> Picture = SNullWidget::NullWidget;
	// An original without an asset id has no thumbnail to ask for, so the word stands in for the
	// picture at the same size.
	if (bOriginal && AssetId.IsEmpty())
	{
		Picture = SNew(SBox).WidthOverride(TileSize).HeightOverride(TileSize).HAlign(HAlign_Center).VAlign(VAlign_Center)
			[
				SNew(STextBlock).Font(FAppStyle::GetFontStyle(TEXT("SmallFont"))).Text(LOCTEXT("Original", "Original"))
			];
	}
	else
	{
		Picture = SNew(STeskuThumbnail).AssetId(AssetId).Size(TileSize).bRequestIfMissing(true)
			.RetryId(TEXT("Retexture.RetryThumbnail.") + (bOriginal ? FString(TEXT("Original")) : AssetId));
	}
	return SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight().HAlign(HAlign_Center)
		[
			SNew(SBorder)
			.BorderImage(FAppStyle::GetBrush(TEXT("WhiteBrush")))
			.Padding(FMargin(2.0f))
			.BorderBackgroundColor_Lambda([Weak, LookName]()
			{
				// Evaluated when Slate reads the colour, so switching looks moves the highlight
				// without rebuilding tiles. The match is by name, ignoring case; a missing state
				// or a non-string active_look highlights nothing.
				const TSharedPtr<STeskuRetexture> Self = Weak.Pin();
				const TSharedPtr<FJsonValue> Active = Self.IsValid() && Self->State.IsValid() ? Self->State->TryGetField(TEXT("active_look")) : nullptr;
				const bool bActive = Active.IsValid() && Active->Type == EJson::String && Active->AsString().Equals(LookName, ESearchCase::IgnoreCase);
				return bActive ? FAppStyle::GetSlateColor(TEXT("SelectionColor")) : FSlateColor(FLinearColor::Transparent);
			})
			[
				SNew(SOverlay)
				+ SOverlay::Slot()[Picture]
				+ SOverlay::Slot()
				[
					TeskuUi::Tag(SNew(SButton)
						.ButtonStyle(&FAppStyle::Get().GetWidgetStyle<FButtonStyle>(TEXT("HoverHintOnly")))
						.ToolTipText(bOriginal ? LOCTEXT("ShowOriginal", "Show the mesh's own look, from before any Tesku look (set_look Original)")
											   : FText::Format(LOCTEXT("ShowLook", "Show {0} on the target (set_look)"), FText::FromString(Name)))
						.OnClicked_Lambda([Weak, LookName]()
						{
							// The pinned pointer keeps the page alive until SetLook returns,
							// through the command and the refresh it starts.
							if (const TSharedPtr<STeskuRetexture> Self = Weak.Pin()) { Self->SetLook(LookName); }
							return FReply::Handled();
						}), TEXT("Retexture.Look.") + (bOriginal ? FString(TEXT("Original")) : AssetId))
				]
			]
		]
		+ SVerticalBox::Slot().AutoHeight().Padding(FMargin(0.0f, 2.0f, 0.0f, 0.0f))
		[
			// Clipped to the tile's width: a long name never widens the tile.
			SNew(SBox).WidthOverride(TileSize).Clipping(EWidgetClipping::ClipToBounds)
			[
				SNew(STextBlock)
				.Font(FAppStyle::GetFontStyle(TEXT("SmallFont")))
				.Text(bOriginal ? LOCTEXT("OriginalLabel", "Original") : FText::FromString(Name))
			]
		];
}

void STeskuRetexture::BeginHoldOriginal()
{
	using namespace Tesku::Private::RetextureLooks;
	// Ends an earlier preview first. Otherwise the snapshot below would record the previewed
	// materials as the ones to put back, and the real look would be lost.
	EndHoldOriginal();
	const TSharedPtr<FJsonObject> Target = Obj(State, TEXT("target"));
	if (!Target.IsValid()) { return; }
	const FString ActorPath = Str(Target, TEXT("actor_path"));
	// Same choice of actor or asset as SetLook, so the preview covers what a look switch would
	// address.
	TArray<FTeskuMaterialSnapshot> Entries = IsActorTarget(State) && !ActorPath.IsEmpty()
		? FTeskuHistory::CollectMeshComponents({ActorPath}, FString())
		: FTeskuHistory::CollectMeshComponents({}, Str(Target, TEXT("asset_path")));
	for (FTeskuMaterialSnapshot& Entry : Entries)
	{
		const UStaticMeshComponent* Component = Entry.Component.Get();
		UStaticMesh* Mesh = Component ? Component->GetStaticMesh() : nullptr;
		const UTeskuAssetUserData* Record = Mesh ? Mesh->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
		// A mesh without a record has no known originals; its entry keeps the materials it was
		// collected with.
		if (!Record) { continue; }
		// Stops at the shorter list. With 3 collected materials and 2 recorded originals, slots 0
		// and 1 are swapped and slot 2 stays as it is.
		for (int32 Slot = 0; Slot < Entry.Materials.Num() && Slot < Record->OriginalMaterials.Num(); ++Slot)
		{
			const TSoftObjectPtr<UMaterialInterface>& Original = Record->OriginalMaterials[Slot];
			UMaterialInterface* Material = Original.Get();
			// Loads only when a path is recorded but the material is not in memory; this blocks
			// until done. An unset or unloadable original leaves the slot's current material.
			if (!Material && !Original.IsNull()) { Material = Original.LoadSynchronous(); }
			if (Material) { Entry.Materials[Slot] = Material; }
		}
	}
	// Applies the edited entries and keeps what the call returns, the replaced materials, which
	// EndHoldOriginal later feeds to the same call.
	HeldMaterials = FTeskuHistory::SnapshotMaterials(Entries);
	if (!HeldMaterials.IsEmpty() && GEditor) { GEditor->RedrawLevelEditingViewports(); }
}

void STeskuRetexture::EndHoldOriginal()
{
	// Makes extra calls harmless: the button's release, RunCommand, RebuildLooks and
	// BeginHoldOriginal can each call this without knowing whether a preview is on.
	if (HeldMaterials.IsEmpty()) { return; }
	FTeskuHistory::SnapshotMaterials(HeldMaterials);
	// Emptied only after the materials are back, since this array is what keeps them from being
	// garbage collected and what IsHoldingOriginal tests.
	HeldMaterials.Empty();
	if (GEditor) { GEditor->RedrawLevelEditingViewports(); }
}

void STeskuRetexture::AddReferencedObjects(FReferenceCollector& Collector)
{
	for (FTeskuMaterialSnapshot& Entry : HeldMaterials) { Collector.AddReferencedObjects(Entry.Materials); }
}

FText STeskuRetexture::TargetText() const
{
	using namespace Tesku::Private::RetextureLooks;
	if (!State.IsValid()) { return LOCTEXT("NoState", "Target: -"); }
	const FString Active = Str(State, TEXT("active_object"));
	if (Active.IsEmpty()) { return LOCTEXT("NoTarget", "Target: select a Static Mesh actor or asset."); }
	// An assembly takes precedence over the plain mesh line, so its text shows neither the look's
	// scope nor the sharing count.
	if (const TSharedPtr<FJsonObject> Assembly = Obj(State, TEXT("assembly")))
	{
		double Parts = 0.0;
		const TSharedPtr<FJsonValue> PartsValue = Assembly->TryGetField(TEXT("parts"));
		// A missing, non-numeric or non-finite count stays 0.
		if (PartsValue.IsValid() && PartsValue->Type == EJson::Number && FMath::IsFinite(PartsValue->AsNumber())) { Parts = PartsValue->AsNumber(); }
		const TSharedPtr<FJsonValue> Prepared = Assembly->TryGetField(TEXT("prepared"));
		const bool bPrepared = Prepared.IsValid() && Prepared->Type == EJson::Boolean && Prepared->AsBool();
		return FText::Format(LOCTEXT("TargetAssembly", "Target: {0} (agent-built asset, {1} parts{2})"), FText::FromString(Str(Assembly, TEXT("name"))),
			FText::AsNumber((int64)FMath::Clamp(FMath::TruncToDouble(Parts), (double)MIN_int32, (double)MAX_int32)),
			bPrepared ? LOCTEXT("Prepared", ", prepared") : FText::GetEmpty());
	}
	const TArray<TSharedPtr<FJsonValue>>* Shared = Arr(State, TEXT("shared_with"));
	const FText Sharing = Shared && !Shared->IsEmpty() ? FText::Format(LOCTEXT("SharedFmt", "; {0} other actor(s) share it"), FText::AsNumber(Shared->Num())) : FText::GetEmpty();
	return FText::Format(LOCTEXT("TargetMesh", "Target: {0} (look goes on the {1}{2})"), FText::FromString(Active),
		FText::FromString(IsActorTarget(State) ? TEXT("actor") : TEXT("asset")), Sharing);
}

FText STeskuRetexture::NotesText() const
{
	using namespace Tesku::Private::RetextureLooks;
	if (!State.IsValid()) { return FText::GetEmpty(); }
	TArray<FString> Lines;
	const FString Blocker = Str(State, TEXT("blocker"));
	// The blocker goes first, above the notes, with one entry per line.
	if (!Blocker.IsEmpty()) { Lines.Add(Blocker); }
	if (const TArray<TSharedPtr<FJsonValue>>* Notes = Arr(State, TEXT("notes")))
	{
		for (const TSharedPtr<FJsonValue>& Note : *Notes)
		{
			if (Note.IsValid() && Note->Type == EJson::String) { Lines.Add(Note->AsString()); }
		}
	}
	return FText::FromString(FString::Join(Lines, TEXT("\n")));
}

FText STeskuRetexture::StatusText() const
{
	using namespace Tesku::Private::RetextureLooks;
	// Busy alone is not enough: the key can be busy with no active job listed, and the last status
	// is shown then. With target "Crate" and message "Baking" the line reads "Crate: Baking".
	if (FTeskuJobManager::Get().IsBusy(BusyKey()))
	{
		const TArray<TSharedRef<FTeskuJob>> Jobs = RetextureJobs();
		if (!Jobs.IsEmpty())
		{
			// A run with no target label reads as its message alone, not ": message".
			const FString& Target = Options().LastTarget;
			return FText::FromString(Target.IsEmpty() ? Jobs[0]->GetMessage() : FString::Printf(TEXT("%s: %s"), *Target, *Jobs[0]->GetMessage()));
		}
	}
	return FText::FromString(Options().LastStatus);
}

EVisibility STeskuRetexture::QueueVisibility() const
{
	// Collapsed, not hidden, so an empty queue takes no room in the layout.
	return FTeskuRunQueue::Get().CountFor(Tesku::Private::RetextureLooks::BusyKey()) > 0 ? EVisibility::Visible : EVisibility::Collapsed;
}

FText STeskuRetexture::QueueText() const
{
	const FName Key = Tesku::Private::RetextureLooks::BusyKey();
	const FTeskuRunQueue& Queue = FTeskuRunQueue::Get();
	const FText Count = FText::AsNumber(Queue.CountFor(Key));
	return Queue.IsHeld(Key)
		? FText::Format(LOCTEXT("QueueHeld", "{0} Retexture(s) waiting, held because a run was cancelled. Resume or remove them in the Jobs tab."), Count)
		: FText::Format(LOCTEXT("QueueWaiting", "{0} Retexture(s) waiting their turn (see the Jobs tab)."), Count);
}

FText STeskuRetexture::LastQualityText() const
{
	return FText::FromString(Tesku::Private::RetextureLooks::Options().LastQuality);
}

FText STeskuRetexture::ReferenceHintText() const
{
	const FTeskuRetextureOptions& Retexture = Tesku::Private::RetextureLooks::Options();
	if (Retexture.ReferencePath.TrimStartAndEnd().IsEmpty()) { return FText::GetEmpty(); }
	// The hint needs some name to show, so an unlabelled image is called "reference" and looked
	// for as "@reference".
	const FString Label = Retexture.ReferenceLabel.IsEmpty() ? FString(TEXT("reference")) : Retexture.ReferenceLabel;
	const FText Shown = FText::FromString(Label);
	// Letter case does not matter: label "Rust" is found in the prompt "@rust on the edges".
	return Retexture.Prompt.Contains(TEXT("@") + Label, ESearchCase::IgnoreCase)
		? FText::Format(LOCTEXT("RefMentioned", "@{0} in the prompt is replaced by the reference image."), Shown)
		: FText::Format(LOCTEXT("RefNotMentioned", "The prompt does not mention @{0}, so the image only guides the look overall."), Shown);
}

FReply STeskuRetexture::OnDragOver(const FGeometry&, const FDragDropEvent& DragDropEvent)
{
	// Uses the same test as OnDrop, so a drag is accepted here only if it carries an image path;
	// others stay unhandled for other widgets.
	return TeskuUi::DroppedImagePath(DragDropEvent).IsEmpty() ? FReply::Unhandled() : FReply::Handled();
}

FReply STeskuRetexture::OnDrop(const FGeometry&, const FDragDropEvent& DragDropEvent)
{
	const FString Path = TeskuUi::DroppedImagePath(DragDropEvent);
	if (Path.IsEmpty()) { return FReply::Unhandled(); }
	// Only the option changes; no command runs and nothing is uploaded. The reference hint follows
	// because it reads the same option.
	Tesku::Private::RetextureLooks::Options().ReferencePath = Path;
	return FReply::Handled();
}

#undef LOCTEXT_NAMESPACE
