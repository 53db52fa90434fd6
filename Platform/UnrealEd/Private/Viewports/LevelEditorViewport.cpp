/*
 * Connects a level viewport to the editor's worlds and turns drops into actors. A drop becomes a
 * ray through the pixel, the ray becomes a location, and the actor subsystem spawns there.
 * Spawning and selecting share one undo step, and listeners are told after it has closed.
 */
#include "LevelEditorViewport.h"

#include "Editor.h"
#include "EditorDelegates.h"
#include "EditorLog.h"
#include "Engine/World.h"
#include "Math/RotationMatrix.h"
#include "ScopedTransaction.h"
#include "Subsystems/EditorActorSubsystem.h"

FLevelEditorViewportClient* GCurrentLevelEditingViewportClient = nullptr;

FLevelEditorViewportClient::FLevelEditorViewportClient() = default;

FLevelEditorViewportClient::~FLevelEditorViewportClient()
{
	// Keeps the global from pointing at a deleted client.
	if (GCurrentLevelEditingViewportClient == this) { GCurrentLevelEditingViewportClient = nullptr; }
}

UWorld* FLevelEditorViewportClient::GetWorld() const
{
	if (!GEditor) { return nullptr; }
	// Play and simulate run in the level viewport, so it shows the play world while they last.
	if (GEditor->PlayWorld && IsValid(GEditor->PlayWorld)) { return GEditor->PlayWorld; }
	return GEditor->GetEditorWorldContext().World();
}

// Uses the pixel's centre, hence the 0.5. Both axes are divided by half the width, since the field
// of view is horizontal and pixels are square; Y is flipped because pixel rows count downwards. In
// an 800 by 600 view, pixel (0, 0) gives X = -0.99875 and Y = 0.74875.
void FLevelEditorViewportClient::DeprojectScreenToWorld(int32 PixelX, int32 PixelY, FVector& OutOrigin, FVector& OutDirection) const
{
	const FIntPoint Size = Viewport ? Viewport->GetSizeXY() : FIntPoint(1, 1);
	FVector Forward, Right, Up;
	FRotationMatrix(GetViewRotation()).GetUnitAxes(Forward, Right, Up);
	const double HalfW = FMath::Max(Size.X, 1) * 0.5;
	const double HalfH = FMath::Max(Size.Y, 1) * 0.5;
	const double X = (PixelX + 0.5 - HalfW) / HalfW;
	const double Y = (HalfH - (PixelY + 0.5)) / HalfW;
	if (IsPerspective())
	{
		const double TanHalf = FMath::Tan(FMath::DegreesToRadians(FMath::Clamp((double)ViewFOV, 1.0, 170.0) * 0.5));
		OutOrigin = GetViewLocation();
		OutDirection = (Forward + Right * (X * TanHalf) + Up * (Y * TanHalf)).GetSafeNormal();
	}
	else
	{
		// Orthographic rays are parallel, so the pixel moves the origin and not the direction.
		const double HalfWidth = GetViewTransform().GetOrthoZoom() * 0.5;
		OutOrigin = GetViewLocation() + Right * (X * HalfWidth) + Up * (Y * HalfWidth);
		OutDirection = Forward;
	}
}

bool FLevelEditorViewportClient::DropObjectsAtCoordinates(int32 MouseX, int32 MouseY, const TArray<UObject*>& DroppedObjects, TArray<AActor*>& OutNewActors,
	bool bOnlyDropOnTarget, bool, bool bSelectActors, UActorFactory*)
{
	OutNewActors.Reset();
	// Taken from the editor and not from GetWorld, which returns the play world during play; drops
	// go to the edited level.
	UWorld* World = GEditor ? GEditor->GetEditorWorldContext().World() : nullptr;
	UEditorActorSubsystem* Actors = GEditor ? GEditor->GetEditorSubsystem<UEditorActorSubsystem>() : nullptr;
	if (!World || !Actors || DroppedObjects.IsEmpty()) { return false; }

	FVector Origin, Direction;
	DeprojectScreenToWorld(MouseX, MouseY, Origin, Direction);
	FHitResult Hit;
	FVector Location;
	const double TraceLength = 1000000.0;
	// A hit wins. Without one, bOnlyDropOnTarget gives up; otherwise a ray going down from above
	// the ground ends at Z = 0: from height 400 with direction Z -0.5 it travels 800 units. The
	// -0.0001 limit avoids dividing by almost zero.
	if (World->LineTraceSingleByChannel(Hit, Origin, Origin + Direction * TraceLength, ECC_Visibility))
	{
		Location = Hit.ImpactPoint;
	}
	else if (bOnlyDropOnTarget)
	{
		return false;
	}
	else if (Direction.Z < -0.0001 && Origin.Z > 0.0)
	{
		// Nothing under the cursor: on the ground plane where the ray meets it.
		Location = Origin + Direction * (-Origin.Z / Direction.Z);
	}
	else
	{
		// The ray does not reach the ground from above, so the actors go 500 units along it.
		Location = Origin + Direction * 500.0;
	}

	{
		// The block ends this transaction before the broadcast below. The transactions opened by
		// the spawns nest inside it.
		FScopedTransaction Transaction(FText::FromString(TEXT("Create Actors")));
		for (UObject* Object : DroppedObjects)
		{
			if (!Object) { continue; }
			if (AActor* Actor = Actors->SpawnActorFromObject(Object, Location)) { OutNewActors.Add(Actor); }
			else { UE_LOG(LogEditor, Warning, TEXT("%s cannot be placed in the level."), *Object->GetPathName()); }
		}
		if (bSelectActors && !OutNewActors.IsEmpty())
		{
			// Clears and selects without notifying, then reports the finished selection once.
			GEditor->SelectNone(false, true, false);
			for (AActor* Actor : OutNewActors) { GEditor->SelectActor(Actor, true, false); }
			GEditor->NoteSelectionChange();
		}
		// Leaves no empty step in the undo history when nothing could be placed.
		if (OutNewActors.IsEmpty()) { Transaction.Cancel(); }
	}
	if (OutNewActors.IsEmpty()) { return false; }
	// Objects that could not be placed have no entry in OutNewActors, so listeners must not pair
	// the two arrays by index.
	FEditorDelegates::OnNewActorsDropped.Broadcast(DroppedObjects, OutNewActors);
	Invalidate();
	return true;
}
