/*
 * Spawns imported meshes as editor actors and then, as the options ask, tilts them, rests them on
 * the ground and selects them. The placing methods take their options from the import context,
 * call a spawn method for actors or root and geometry pairs, and write labels, paths and the
 * ground offset into the context's result. Tilting comes before grounding, because a turn changes
 * which point is lowest. Both measure the joined bounds of the actors and what is attached to
 * them, then trace down from the centre. The transactions opened inside a placing nest in its
 * outer one, so one undo takes back the whole placing.
 */
#include "TeskuImportPlacing.h"

#include "CollisionQueryParams.h"
#include "Components/SceneComponent.h"
#include "Components/StaticMeshComponent.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/HitResult.h"
#include "Engine/Level.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "Misc/App.h"
#include "ScopedTransaction.h"
#include "Templates/Casts.h"
#include "TeskuBlueprintLibrary.h"
#include "TeskuImportContext.h"

namespace Tesku::Private::TeskuImportPlacing
{
	// How far below the top of the bounds the ground is looked for: 1,000,000 cm is 10 km.
	constexpr double TraceDepthCm = 1000000.0;
	// Serves twice: an actor whose half-extents are all this small counts as having no size, and a
	// ground move smaller than this is not made.
	constexpr double TinyCm = 0.0001;

	UWorld* EditorWorld() { return GEditor ? GEditor->GetEditorWorldContext().World() : nullptr; }

	FActorSpawnParameters SpawnParameters()
	{
		FActorSpawnParameters Params;
		// Without this, an actor overlapping something already in the level could be shifted or
		// not spawned at all.
		Params.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
		// Undo and redo record only objects that carry this flag.
		Params.ObjectFlags = RF_Transactional;
		return Params;
	}

	EComponentMobility::Type MobilityOf(bool bMovable) { return bMovable ? EComponentMobility::Movable : EComponentMobility::Static; }

	void PrepareMeshActor(AStaticMeshActor* Actor, UStaticMesh* Mesh, bool bMovable, const FString& Folder)
	{
		// Comes before the changes, so the transaction holds the state to go back to.
		Actor->Modify();
		UStaticMeshComponent* Component = Actor->GetStaticMeshComponent();
		Component->SetMobility(MobilityOf(bMovable));
		Component->SetStaticMesh(Mesh);
		UTeskuBlueprintLibrary::ApplyTeskuBodySettings(Component);
		if (!Folder.IsEmpty()) { Actor->SetFolderPath(FName(*Folder)); }
		Actor->PostEditChange();
		(void)Actor->MarkPackageDirty();
	}

	// Gives a plain actor the scene component it lacks. A bare AActor has no root component and so
	// nowhere to keep a transform, which is why the transform is set here again although the spawn
	// call was given it too.
	void PrepareGroupRoot(AActor* Root, const FTransform& Transform, const FString& Label, bool bMovable, const FString& Folder)
	{
		USceneComponent* Scene = NewObject<USceneComponent>(Root, FName(TEXT("DefaultSceneRoot")), RF_Transactional);
		Scene->SetMobility(MobilityOf(bMovable));
		Root->SetRootComponent(Scene);
		// Listing the component as an instance component makes it show in the editor's details and
		// be saved with the actor.
		Root->AddInstanceComponent(Scene);
		Scene->RegisterComponent();
		Root->SetActorTransform(Transform);
		Root->SetActorLabel(Label);
		if (!Folder.IsEmpty()) { Root->SetFolderPath(FName(*Folder)); }
		Root->PostEditChange();
		(void)Root->MarkPackageDirty();
	}

	AStaticMeshActor* SpawnMeshActor(UWorld* World, const FTransform& Transform)
	{
		return Cast<AStaticMeshActor>(World->SpawnActor(AStaticMeshActor::StaticClass(), &Transform, SpawnParameters()));
	}

	/** The actors and everything attached to them, each once. */
	TArray<AActor*> WithAttached(const TArray<AActor*>& Actors)
	{
		TArray<AActor*> All;
		for (AActor* Actor : Actors)
		{
			if (!Actor) { continue; }
			All.AddUnique(Actor);
			TArray<AActor*> Attached;
			Actor->GetAttachedActors(Attached, true, true);
			for (AActor* Child : Attached) { All.AddUnique(Child); }
		}
		return All;
	}

	// Joins the world boxes of the actors. The result stays invalid when none has a size, so
	// callers must test IsValid before using its corners.
	FBox CombinedBounds(const TArray<AActor*>& All)
	{
		FBox Bounds(ForceInit);
		for (AActor* Actor : All)
		{
			FVector Origin, Extent;
			Actor->GetActorBounds(false, Origin, Extent, false);
			// A group root holds just a scene component and has no size; its origin would
			// otherwise stretch the box to a point where there is no geometry.
			if (FMath::Abs(Extent.X) <= TinyCm && FMath::Abs(Extent.Y) <= TinyCm && FMath::Abs(Extent.Z) <= TinyCm) { continue; }
			Bounds += FBox(Origin - Extent, Origin + Extent);
		}
		return Bounds;
	}

	// Traces one vertical line through the centre of the bounds, so only the surface under the
	// middle counts, not what lies under the edges. The actors themselves are ignored, or the line
	// would hit their own geometry first.
	bool TraceDown(const TArray<AActor*>& All, const FBox& Bounds, const TCHAR* Tag, FHitResult& OutHit)
	{
		UWorld* World = All.Num() > 0 ? All[0]->GetWorld() : nullptr;
		if (!World) { return false; }
		const FVector Centre = Bounds.GetCenter();
		FCollisionQueryParams Params(FName(Tag), true);
		Params.AddIgnoredActors(All);
		// Starting 1 cm above the top rather than at the bottom lets actors that are partly sunk
		// into a surface still find it.
		return World->LineTraceSingleByChannel(OutHit, FVector(Centre.X, Centre.Y, Bounds.Max.Z + 1.0), FVector(Centre.X, Centre.Y, Bounds.Max.Z - TraceDepthCm),
			ECC_Visibility, Params);
	}
}

// Skips a null for both lists at once, so a label and a path added here at the same step belong to
// the same actor.
void FTeskuImportPlacing::RecordPlacedActors(FTeskuImportResult& Result, const TArray<AActor*>& Actors)
{
	for (AActor* Actor : Actors)
	{
		if (!Actor) { continue; }
		Result.Actors.Add(Actor->GetActorLabel(true));
		Result.ActorPaths.Add(Actor->GetPathName());
	}
}

void FTeskuImportPlacing::PlaceSingleMesh(UStaticMesh* Mesh, FTeskuImportContext& Context)
{
	if (!Context.PlaceOpts.bSpawn || !Mesh) { return; }
	const FScopedTransaction Transaction(FText::Format(NSLOCTEXT("TeskuImport", "PlaceTransaction", "Tesku: Place {0}"), FText::FromString(Context.DisplayNameText)));
	const TArray<AActor*> Actors = SpawnCopies(Mesh, Context.PlaceOpts, Context.DisplayNameText, Context.Info.bRigidBody, Context.Result.Warnings);
	RecordPlacedActors(Context.Result, Actors);
	if (Context.PlaceOpts.bSetOnGround)
	{
		// Copies are handled one at a time, so on uneven terrain each gets the tilt and height of
		// the ground under itself.
		for (AActor* Actor : Actors)
		{
			// The tilt has to come first: turning an actor that already rests would lift it off
			// the ground or push it in.
			if (Context.PlaceOpts.bAlignToSurface) { AlignToSurface({Actor}); }
			// SetOnGround returns centimetres and the result holds metres, so a move of -250 is
			// stored as -2.5.
			Context.Result.GroundOffsetM = SetOnGround({Actor}) * 0.01;
		}
	}
	if (Context.PlaceOpts.bSelectAndFocus) { SelectAndFocus(Actors); }
}

void FTeskuImportPlacing::PlaceKeptParts(const TArray<FTeskuImportedMesh>& Parts, FTeskuImportContext& Context)
{
	FTeskuImportResult& Result = Context.Result;
	// Set before the early return, so the result says the parts were kept even when nothing is to
	// be spawned.
	Result.bKeptParts = true;
	if (!Context.PlaceOpts.bSpawn || Parts.Num() == 0) { return; }
	const FScopedTransaction Transaction(FText::Format(NSLOCTEXT("TeskuImport", "PlaceTransaction", "Tesku: Place {0}"), FText::FromString(Context.DisplayNameText)));
	const TArray<TPair<AActor*, AActor*>> Pairs = SpawnKeptParts(Context.DisplayNameText, Parts, Context.PlaceOpts, Context.Info.bRigidBody, Result.Warnings);
	// Every pair carries the same root, so the first one is enough. It is recorded once here and
	// the loop adds just the parts.
	AActor* Root = Pairs.Num() > 0 ? Pairs[0].Key : nullptr;
	RecordPlacedActors(Result, {Root});
	for (int32 Index = 0; Index < Pairs.Num(); ++Index)
	{
		RecordPlacedActors(Result, {Pairs[Index].Value});
		if (Result.Entities.IsValidIndex(Index))
		{
			Result.Entities[Index].ActorPath = Root ? Root->GetPathName() : FString();
			Result.Entities[Index].GeometryActorPath = Pairs[Index].Value ? Pairs[Index].Value->GetPathName() : FString();
		}
	}
	if (Context.PlaceOpts.bSetOnGround && Root)
	{
		if (Context.PlaceOpts.bAlignToSurface) { AlignToSurface({Root}); }
		// Moving the root is enough, as the attached parts follow it; the bounds still take them
		// in through WithAttached.
		Result.GroundOffsetM = SetOnGround({Root}) * 0.01;
	}
	if (Context.PlaceOpts.bSelectAndFocus && Root) { SelectAndFocus({Root}); }
}

void FTeskuImportPlacing::PlaceEntities(const TArray<FTeskuImportedMesh>& Entities, FTeskuImportContext& Context)
{
	FTeskuImportResult& Result = Context.Result;
	if (!Context.PlaceOpts.bSpawn || Entities.Num() == 0) { return; }
	const FScopedTransaction Transaction(FText::Format(NSLOCTEXT("TeskuImport", "PlaceTransaction", "Tesku: Place {0}"), FText::FromString(Context.DisplayNameText)));
	const TArray<TPair<AActor*, AActor*>> Pairs = SpawnEntities(Entities, Context.PlaceOpts, Context.Info.bRigidBody, Result.Warnings);
	TArray<AActor*> Roots;
	for (int32 Index = 0; Index < Pairs.Num(); ++Index)
	{
		RecordPlacedActors(Result, {Pairs[Index].Key, Pairs[Index].Value});
		Roots.Add(Pairs[Index].Key);
		if (Result.Entities.IsValidIndex(Index))
		{
			Result.Entities[Index].ActorPath = Pairs[Index].Key ? Pairs[Index].Key->GetPathName() : FString();
			Result.Entities[Index].GeometryActorPath = Pairs[Index].Value ? Pairs[Index].Value->GetPathName() : FString();
		}
	}
	// Entities stand as the package placed them: never tilted, only rested together.
	if (Context.PlaceOpts.bSetOnGround) { Result.GroundOffsetM = SetOnGround(Roots) * 0.01; }
	if (Context.PlaceOpts.bSelectAndFocus) { SelectAndFocus(Roots); }
}

TArray<AActor*> FTeskuImportPlacing::SpawnCopies(UStaticMesh* Mesh, const FTeskuImportOptions& Options, const FString& Name, bool bMovable, TArray<FString>& Warnings)
{
	using namespace Tesku::Private::TeskuImportPlacing;
	TArray<AActor*> Actors;
	if (!GEditor) { return Actors; }
	UWorld* World = EditorWorld();
	if (!World)
	{
		Warnings.Add(TEXT("No editor world; nothing spawned."));
		return Actors;
	}
	// Zero or a negative count still places one copy, and 5000 is cut to 1000.
	const int32 Count = FMath::Clamp(Options.Copies, 1, MaxCopies);
	const FBox Box = Mesh ? Mesh->GetBoundingBox() : FBox(ForceInit);
	// The spacing is the mesh's width along its own X axis plus the gap: a mesh 50 cm wide gives
	// 80, so copies stand at 0, 80 and 160. Without a valid box a width of 100 is assumed, giving
	// 130.
	const double Step = (Box.IsValid ? Box.Max.X - Box.Min.X : 100.0) + CopyGapCm;
	const FScopedTransaction Transaction(FText::Format(NSLOCTEXT("TeskuSpawner", "SpawnTransaction", "Tesku: Import {0}"), FText::FromString(Name)));
	// Records the level before its list of actors changes, which lets undo take the spawned actors
	// out again.
	World->GetCurrentLevel()->Modify();
	for (int32 Index = 0; Index < Count; ++Index)
	{
		// The offset is turned with the placement, so the row runs along the mesh's own X axis and
		// the width measured there stays the right spacing. With a yaw of 90 degrees the row runs
		// along world Y.
		const FVector Location = Options.Location + Options.Rotation.RotateVector(FVector(Index * Step, 0.0, 0.0));
		AStaticMeshActor* Actor = SpawnMeshActor(World, FTransform(Options.Rotation, Location));
		if (!Actor)
		{
			Warnings.Add(FString::Printf(TEXT("Could not spawn copy %d."), Index + 1));
			// Position and label come from Index, not from the number spawned: if copy 2 fails,
			// copy 3 keeps its place at twice the step and its label ending in _3.
			continue;
		}
		PrepareMeshActor(Actor, Mesh, bMovable, Options.OutlinerFolder);
		Actor->SetActorLabel(Index == 0 ? Name : FString::Printf(TEXT("%s_%d"), *Name, Index + 1));
		Actors.Add(Actor);
	}
	return Actors;
}

// Spawns one root at the placement and attaches an actor for each part that has a mesh. Each pair
// holds that shared root and the part's actor, or null where the part's actor could not be
// spawned.
TArray<TPair<AActor*, AActor*>> FTeskuImportPlacing::SpawnKeptParts(const FString& Name, const TArray<FTeskuImportedMesh>& Parts, const FTeskuImportOptions& Options,
	bool bMovable, TArray<FString>& Warnings)
{
	using namespace Tesku::Private::TeskuImportPlacing;
	TArray<TPair<AActor*, AActor*>> Pairs;
	if (!GEditor || Parts.Num() == 0) { return Pairs; }
	UWorld* World = EditorWorld();
	if (!World)
	{
		Warnings.Add(TEXT("No editor world; nothing spawned."));
		return Pairs;
	}
	if (Options.Copies > 1) { Warnings.Add(TEXT("copies is ignored for an asset kept as parts; placed once.")); }
	const FScopedTransaction Transaction(FText::Format(NSLOCTEXT("TeskuSpawner", "SpawnPartsTransaction", "Tesku: Import {0}"), FText::FromString(Name)));
	World->GetCurrentLevel()->Modify();
	const FTransform Placement(Options.Rotation.Quaternion(), Options.Location, FVector::OneVector);
	AActor* Root = World->SpawnActor(AActor::StaticClass(), &Placement, SpawnParameters());
	if (!Root)
	{
		Warnings.Add(FString::Printf(TEXT("Could not spawn %s."), *Name));
		return Pairs;
	}
	PrepareGroupRoot(Root, Placement, Name, bMovable, Options.OutlinerFolder);
	for (const FTeskuImportedMesh& Part : Parts)
	{
		if (!Part.Mesh) { continue; }
		// The left transform applies first: a part at (100, 0, 0), placed with a yaw of 90 degrees
		// at (0, 0, 50), ends up at (0, 100, 50).
		const FTransform Transform = Part.Transform * Placement;
		AStaticMeshActor* Actor = SpawnMeshActor(World, Transform);
		if (!Actor)
		{
			Warnings.Add(FString::Printf(TEXT("Could not spawn the part %s."), *Part.Name));
			Pairs.Emplace(Root, nullptr);
			continue;
		}
		PrepareMeshActor(Actor, Part.Mesh, bMovable, Options.OutlinerFolder);
		Actor->SetActorTransform(Transform);
		Actor->SetActorLabel(Part.Name);
		// The actor already stands at its world transform, so attaching must keep that and not
		// read it as relative to the root. Root and part share bMovable because the engine refuses
		// to attach a static component under a movable one.
		Actor->AttachToActor(Root, FAttachmentTransformRules::KeepWorldTransform);
		if (!Options.OutlinerFolder.IsEmpty()) { Actor->SetFolderPath(FName(*Options.OutlinerFolder)); }
		Pairs.Emplace(Root, Actor);
	}
	Root->PostEditChange();
	(void)Root->MarkPackageDirty();
	return Pairs;
}

// Unlike kept parts, each entity gets a root of its own, so it can be moved separately. Root and
// geometry are spawned at the same world transform, which leaves the geometry with no offset from
// its root.
TArray<TPair<AActor*, AActor*>> FTeskuImportPlacing::SpawnEntities(const TArray<FTeskuImportedMesh>& Entities, const FTeskuImportOptions& Options, bool bMovable,
	TArray<FString>& Warnings)
{
	using namespace Tesku::Private::TeskuImportPlacing;
	TArray<TPair<AActor*, AActor*>> Pairs;
	if (!GEditor || Entities.Num() == 0) { return Pairs; }
	UWorld* World = EditorWorld();
	if (!World)
	{
		Warnings.Add(TEXT("No editor world; nothing spawned."));
		return Pairs;
	}
	if (Options.Copies > 1) { Warnings.Add(TEXT("copies is ignored for multi-entity packages; placed once.")); }
	const FScopedTransaction Transaction(
		FText::Format(NSLOCTEXT("TeskuSpawner", "SpawnEntitiesTransaction", "Tesku: Place {0} entities"), FText::AsNumber((int64)Entities.Num())));
	World->GetCurrentLevel()->Modify();
	const FTransform Placement(Options.Rotation.Quaternion(), Options.Location, FVector::OneVector);
	for (const FTeskuImportedMesh& Entity : Entities)
	{
		if (!Entity.Mesh) { continue; }
		const FTransform Transform = Entity.Transform * Placement;
		AActor* Root = World->SpawnActor(AActor::StaticClass(), &Transform, SpawnParameters());
		if (!Root)
		{
			Warnings.Add(FString::Printf(TEXT("Could not spawn the entity %s."), *Entity.Name));
			continue;
		}
		PrepareGroupRoot(Root, Transform, Entity.Name, bMovable, Options.OutlinerFolder);
		AStaticMeshActor* Actor = SpawnMeshActor(World, Transform);
		if (!Actor)
		{
			Warnings.Add(FString::Printf(TEXT("Could not spawn the geometry of %s."), *Entity.Name));
			Pairs.Emplace(Root, nullptr);
			continue;
		}
		PrepareMeshActor(Actor, Entity.Mesh, bMovable, Options.OutlinerFolder);
		Actor->SetActorLabel(FString::Printf(TEXT("%s_Geometry"), *Entity.Name));
		Actor->AttachToActor(Root, FAttachmentTransformRules::KeepWorldTransform);
		if (!Options.OutlinerFolder.IsEmpty()) { Actor->SetFolderPath(FName(*Options.OutlinerFolder)); }
		Root->PostEditChange();
		(void)Root->MarkPackageDirty();
		Actor->PostEditChange();
		(void)Actor->MarkPackageDirty();
		Pairs.Emplace(Root, Actor);
	}
	return Pairs;
}

// Moves the actors by one shared vertical distance, so their heights relative to each other stay.
// Pass parents without their attached children: the children follow the parent and would be moved
// a second time if listed too.
double FTeskuImportPlacing::SetOnGround(const TArray<AActor*>& Actors)
{
	using namespace Tesku::Private::TeskuImportPlacing;
	const TArray<AActor*> All = WithAttached(Actors);
	const FBox Bounds = CombinedBounds(All);
	if (All.Num() == 0 || !All[0]->GetWorld() || !Bounds.IsValid) { return 0.0; }
	FHitResult Hit;
	const double Ground = TraceDown(All, Bounds, TEXT("TeskuSetGround"), Hit) ? Hit.ImpactPoint.Z : 0.0;
	// Negative moves down: a bottom at 120 over a surface at 20 gives -100, and a bottom at -5
	// over a surface at 0 gives 5.
	const double Delta = Ground - Bounds.Min.Z;
	// Returning before the transaction opens keeps a move of nothing out of the undo history.
	if (FMath::Abs(Delta) < TinyCm) { return 0.0; }
	const FScopedTransaction Transaction(NSLOCTEXT("TeskuSpawner", "SetGroundTransaction", "Tesku: Set on ground"));
	for (AActor* Actor : Actors)
	{
		if (!Actor) { continue; }
		Actor->Modify();
		Actor->SetActorLocation(Actor->GetActorLocation() + FVector(0.0, 0.0, Delta), false, nullptr, ETeleportType::None);
	}
	return Delta;
}

// Turns the actors as one rigid group around the bottom centre of their joined bounds. It does not
// set them down afterwards; callers follow it with SetOnGround.
bool FTeskuImportPlacing::AlignToSurface(const TArray<AActor*>& Actors)
{
	using namespace Tesku::Private::TeskuImportPlacing;
	const TArray<AActor*> All = WithAttached(Actors);
	const FBox Bounds = CombinedBounds(All);
	if (All.Num() == 0 || !All[0]->GetWorld() || !Bounds.IsValid) { return false; }
	FHitResult Hit;
	if (!TraceDown(All, Bounds, TEXT("TeskuAlignToSurface"), Hit)) { return false; }
	FVector Normal = FVector(Hit.ImpactNormal);
	const double LengthSquared = Normal.SizeSquared();
	// A normal too short to trust becomes zero; its Z of 0 then reads as a slope of 90 degrees and
	// is turned away below.
	Normal = LengthSquared < 1e-8 ? FVector::ZeroVector : Normal / FMath::Sqrt(LengthSquared);
	// The angle between the normal and straight up: a normal of (0.5, 0, 0.866) gives about 30
	// degrees and is accepted. The clamp keeps rounding just past 1 from making Acos return NaN.
	const double Slope = FMath::RadiansToDegrees(FMath::Acos(FMath::Clamp(Normal.Z, -1.0, 1.0)));
	if (Slope < 1.0 || Slope > 45.0) { return false; }
	// The turn is measured from world up, not from an actor's own up axis, and is added to its
	// present rotation, so it suits actors that still stand upright.
	const FQuat Turn = FQuat::FindBetweenNormals(FVector::UpVector, Normal);
	const FVector Centre = Bounds.GetCenter();
	const FVector Pivot(Centre.X, Centre.Y, Bounds.Min.Z);
	const FScopedTransaction Transaction(NSLOCTEXT("TeskuSpawner", "AlignTransaction", "Tesku: Align to surface"));
	for (AActor* Actor : Actors)
	{
		if (!Actor) { continue; }
		Actor->Modify();
		const FVector Location = Pivot + Turn.RotateVector(Actor->GetActorLocation() - Pivot);
		// With Turn on the left, the present rotation applies first and the tilt second, in world
		// space, so the actor keeps its heading on the slope.
		const FRotator Rotation = (Turn * Actor->GetActorQuat()).Rotator();
		Actor->SetActorLocationAndRotation(Location, Rotation, false, nullptr, ETeleportType::None);
	}
	return true;
}

void FTeskuImportPlacing::SelectAndFocus(const TArray<AActor*>& Actors)
{
	if (!GEditor || Actors.Num() == 0) { return; }
	// The selection calls here are told not to notify; the single NoteSelectionChange after the
	// loop updates the editor once instead of once per actor.
	GEditor->SelectNone(false, true);
	for (AActor* Actor : Actors)
	{
		if (Actor) { GEditor->SelectActor(Actor, true, false); }
	}
	GEditor->NoteSelectionChange();
	// An unattended run has nobody looking: the cameras stay where they are.
	if (!FApp::IsUnattended()) { GEditor->MoveViewportCamerasToActor(Actors, false); }
}
