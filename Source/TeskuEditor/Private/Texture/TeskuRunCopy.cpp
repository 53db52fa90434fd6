/*
 * Gives a retexture its own duplicate of the target actor and settles what becomes of it when the
 * job ends. MakeRunCopy points the request at the duplicate, so steps that read the request's
 * target afterwards work on the copy. DiscardRunCopy uses the request's CopyActor and
 * OriginalActor to reverse that. OnRetextureJobEnded keeps the copy after a success and discards
 * it otherwise, then publishes the new status.
 */
#include "Texture/TeskuRunCopy.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/Actor.h"
#include "Jobs/TeskuJob.h"
#include "ScopedTransaction.h"
#include "Subsystems/EditorActorSubsystem.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuRetextureRequest.h"
#include "Texture/TeskuTextureState.h"

namespace Tesku::Private::RunCopy
{
	int32 CountTagged(UWorld* World, FName Tag)
	{
		int32 Count = 0;
		if (!World) { return 0; }
		for (TActorIterator<AActor> It(World); It; ++It)
		{
			if (IsValid(*It) && It->ActorHasTag(Tag)) { ++Count; }
		}
		return Count;
	}
}

TValueOrError<void, FTeskuError> TeskuTexture::MakeRunCopy(FTeskuRetextureRequest& Request)
{
	AActor* Actor = Request.Target.Actor.Get();
	UEditorActorSubsystem* Actors = GEditor ? GEditor->GetEditorSubsystem<UEditorActorSubsystem>() : nullptr;
	if (!IsValid(Actor) || !Actors)
	{
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("%s is no longer in the level, so no copy could be made of it."), *Request.ObjectName),
			TEXT("target_gone")));
	}
	const FString Label = Actor->GetActorLabel();
	// Built from the actor's name and not its label, so relabelling the actor does not lose count
	// of its earlier copies.
	const FName Tag(*(FString(TEXT("TeskuVariantOf:")) + Actor->GetName()));
	const int32 Earlier = Tesku::Private::RunCopy::CountTagged(Actor->GetWorld(), Tag);
	const FBox Bounds = Actor->GetComponentsBoundingBox(true, false);
	const double Width = Bounds.IsValid ? 2.0 * Bounds.GetExtent().X : 0.0;
	// For an actor 100 units wide, the first copy lands 125 units along X and the next 250 while
	// the first still exists. The minimum width of 1 keeps a step of 1.25 units when there are no
	// valid bounds.
	const FVector Offset((Earlier + 1) * FMath::Max(Width, 1.0) * 1.25, 0.0, 0.0);

	const FScopedTransaction Transaction(FText::FromString(FString::Printf(TEXT("Tesku: Copy of %s for a retexture"), *Label)));
	AActor* Copy = Actors->DuplicateActor(Actor, Actor->GetWorld(), Offset);
	const FTeskuError Failed = FTeskuError::Service(FString::Printf(TEXT("Could not make a copy of %s."), *Label), TEXT("copy_failed"));
	if (!Copy) { return MakeError(Failed); }
	if (!FindMeshComponent(Copy))
	{
		// The request is still untouched here, so a failed copy leaves it pointing at the actor it
		// had.
		Actors->DestroyActor(Copy);
		return MakeError(Failed);
	}
	Copy->Modify();
	Copy->SetActorLabel(Request.Name.IsEmpty() ? Label + TEXT(" retexture") : Request.Name);
	Copy->Tags.AddUnique(Tag);
	Request.OriginalActor = Actor;
	Request.Original = Label;
	Request.CopyActor = Copy;
	Request.Target = FTeskuMeshTarget::FromActor(Copy);
	Request.ObjectName = Copy->GetActorLabel();
	return MakeValue();
}

void TeskuTexture::DiscardRunCopy(FTeskuRetextureRequest& Request)
{
	AActor* Copy = Request.CopyActor.Get();
	// A request that never had a copy has neither actor set and keeps its target unchanged, so
	// this can be called for any ended run.
	if (!Copy && !Request.OriginalActor.IsValid()) { return; }
	if (IsValid(Copy))
	{
		if (UEditorActorSubsystem* Actors = GEditor ? GEditor->GetEditorSubsystem<UEditorActorSubsystem>() : nullptr) { Actors->DestroyActor(Copy); }
	}
	Request.CopyActor.Reset();
	if (AActor* Original = Request.OriginalActor.Get())
	{
		Request.Target = FTeskuMeshTarget::FromActor(Original);
		Request.ObjectName = Original->GetActorLabel();
	}
}

void TeskuTexture::OnRetextureJobEnded(const TSharedRef<FTeskuRetextureRequest>& Request, const FTeskuJob& Job)
{
	const ETeskuJobStatus Status = Job.GetStatus();
	if (Status == ETeskuJobStatus::Succeeded)
	{
		if (AActor* Copy = Request->CopyActor.Get(); IsValid(Copy) && GEditor)
		{
			GEditor->SelectNone(false, true);
			GEditor->SelectActor(Copy, true, true, true);
		}
	}
	else
	{
		DiscardRunCopy(*Request);
	}
	FTeskuTextureState& State = FTeskuTextureState::Get();
	// The status is stored before the broadcast, so listeners that read it see this run's outcome.
	// Any end other than success or cancellation reads "Failed."
	State.Retexture.LastStatus = Status == ETeskuJobStatus::Succeeded ? Job.GetMessage()
		: Status == ETeskuJobStatus::Cancelled ? FString(TEXT("Cancelled.")) : FString(TEXT("Failed."));
	State.OnChanged.Broadcast();
	// The run spent credits (or may have): the account's balance is read again.
	RefreshCredits();
}
