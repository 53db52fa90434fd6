/*
 * Puts an imported mesh where a placeholder actor stands. The path is looked up anew at placement
 * time, so a placeholder deleted meanwhile yields bPlaceholderGone and nothing is spawned. One
 * that stands in for a blockout hands over to ReplaceWithImport and is then discarded; for any
 * other actor a static mesh actor is spawned at its present place and the placeholder is left
 * standing. The actors gathered in the outcome become the editor's selection.
 */
#include "Place/TeskuPlaceImport.h"

#include "Commands/TeskuCommandHelpers.h"
#include "Components/StaticMeshComponent.h"
#include "Editor.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Import/TeskuImportPlacing.h"
#include "Import/TeskuImportResult.h"
#include "Place/TeskuBlockouts.h"
#include "Place/TeskuPlaceDrops.h"
#include "Place/TeskuPlaceholder.h"
#include "ScopedTransaction.h"
#include "TeskuBlueprintLibrary.h"

AActor* TeskuPlace::FindPlaceholderActor(const FString& PlaceholderPath)
{
	if (PlaceholderPath.IsEmpty()) { return nullptr; }
	AActor* Actor = FindObject<AActor>(nullptr, *PlaceholderPath);
	// FindObject can still return a destroyed actor until garbage collection has run, so being
	// found is not enough.
	if (!Actor || !IsValid(Actor) || Actor->IsPendingKillPending() || !Actor->GetWorld()) { return nullptr; }
	return Actor;
}

TeskuPlace::FPlaceImportOutcome TeskuPlace::PlaceAtPlaceholder(const FString& PlaceholderPath, const FTeskuImportResult& Result, bool bSetGround)
{
	FPlaceImportOutcome Outcome;
	AActor* Actor = FindPlaceholderActor(PlaceholderPath);
	if (!Actor)
	{
		// Deleted while it waited: "do not place it".
		Outcome.bPlaceholderGone = true;
		return Outcome;
	}
	ATeskuPlaceholder* Placeholder = Cast<ATeskuPlaceholder>(Actor);
	if (Placeholder && Placeholder->bHasBlockout)
	{
		Outcome.bReplacedBlockout = true;
		FString Error;
		const FString NewPath = FTeskuBlockouts::ReplaceWithImport(Placeholder, Result, Error);
		if (NewPath.IsEmpty())
		{
			Outcome.Warning = FString::Printf(TEXT("It is in the project but could not take the blockout's place: %s"), *Error);
		}
		else if (AActor* NewActor = FindObject<AActor>(nullptr, *NewPath))
		{
			Outcome.Actors.Add(NewActor);
		}
		// Runs after a failed replacement too: when the placeholder goes, its Destroyed shows a
		// blockout that still exists, so the level does not keep a hidden one.
		DiscardPlaceholder(Placeholder);
	}
	else
	{
		// With an empty path or a mesh that does not load, nothing is spawned and the outcome has
		// no actors.
		UStaticMesh* Mesh = Result.AssetPath.IsEmpty() ? nullptr : TeskuCommands::LoadStaticMeshByPath(Result.AssetPath);
		UWorld* World = Actor->GetWorld();
		if (Mesh && World)
		{
			const FScopedTransaction Transaction(FText::FromString(FString::Printf(TEXT("Tesku: Place %s"), *FTeskuBlockouts::MeshLabel(Mesh))));
			FActorSpawnParameters Parameters;
			Parameters.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
			// Where the placeholder stands now: the user may have moved it while it waited.
			const FTransform Transform(Actor->GetActorRotation(), Actor->GetActorLocation());
			if (AStaticMeshActor* Placed = World->SpawnActor<AStaticMeshActor>(AStaticMeshActor::StaticClass(), Transform, Parameters))
			{
				Placed->GetStaticMeshComponent()->SetStaticMesh(Mesh);
				UTeskuBlueprintLibrary::ApplyTeskuBodySettings(Placed->GetStaticMeshComponent());
				Placed->SetActorLabel(FTeskuBlockouts::MeshLabel(Mesh));
				if (bSetGround) { FTeskuImportPlacing::SetOnGround({Placed}); }
				Outcome.Actors.Add(Placed);
			}
		}
	}
	if (GEditor && !Outcome.Actors.IsEmpty())
	{
		// The false arguments hold back notifications, so listeners hear of one change once the
		// whole selection is set.
		GEditor->SelectNone(false, true);
		for (AActor* Placed : Outcome.Actors) { GEditor->SelectActor(Placed, true, false); }
		GEditor->NoteSelectionChange();
	}
	return Outcome;
}
