/*
 * Finds, groups and describes sets of static mesh actors that hang together by attachment.
 * CollectParts turns one actor into a root and its visible parts, and the state, sharing,
 * preparation and upload functions work on that value. GroupAsAsset goes the other way and builds
 * such a hierarchy from loose actors. What preparation did is kept outside the level, in a record
 * loaded by root actor, and is compared with what the components show now. Parts are held by weak
 * pointers, so each function checks again that they are alive.
 */
#include "Texture/TeskuAssemblies.h"

#include "Components/SceneComponent.h"
#include "Commands/TeskuControlTools.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/StaticMesh.h"
#include "Engine/Texture.h"
#include "Engine/World.h"
#include "Export/TeskuGlbExporter.h"
#include "GameFramework/Actor.h"
#include "Materials/MaterialInterface.h"
#include "MeshDescription.h"
#include "Templates/Casts.h"
#include "Texture/TeskuBaselineMaterials.h"
#include "Texture/TeskuLookNames.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuSavedJson.h"
#include "Texture/TeskuTextureState.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::Assemblies
{
	/** Depth first below the actor, each actor before its own children, each once; the start actor is not listed. */
	void WalkBelow(const AActor* Actor, TArray<AActor*>& Out)
	{
		TArray<AActor*> Children;
		// Asks for direct children only, after clearing the array; the recursion below supplies
		// the depth-first order.
		Actor->GetAttachedActors(Children, true, false);
		for (AActor* Child : Children)
		{
			// Besides dropping duplicates, the Contains test ends the recursion when attachments
			// form a loop.
			if (!Child || Out.Contains(Child)) { continue; }
			Out.Add(Child);
			WalkBelow(Child, Out);
		}
	}

}

const TCHAR* TeskuAssembly::NotAnAssemblyAdvice()
{
	return TEXT("Select the empty or parent mesh an agent-built asset hangs from (other selected meshes join it). A single mesh needs no preparing: Retexture it directly.");
}

// Takes the actor itself as root when a mesh hangs anywhere below it, and otherwise climbs to its
// top-most ancestor. With an empty E holding meshes A and B, passing E or A gives root E and parts
// A and B. If a mesh C hangs from A, passing A gives root A with parts A and C only.
TOptional<FTeskuAssembly> TeskuAssembly::CollectParts(AActor* Actor)
{
	using namespace Tesku::Private::Assemblies;
	if (!Actor) { return {}; }
	TArray<AActor*> Below;
	WalkBelow(Actor, Below);
	AActor* Root = Actor;
	const bool bHasMeshBelow = Below.ContainsByPredicate([](AActor* Child) { return TeskuTexture::FindMeshComponent(Child) != nullptr; });
	if (!bHasMeshBelow)
	{
		// No mesh below and no parent above means a lone actor, which is not an asset even if it
		// shows a mesh itself.
		if (!Actor->GetAttachParentActor()) { return {}; }
		// Each step up is checked against the walk so far: a broken attachment loop cannot hang the editor.
		TArray<AActor*> Seen{Actor};
		while (AActor* Parent = Root->GetAttachParentActor())
		{
			if (Seen.Contains(Parent)) { break; }
			Seen.Add(Parent);
			Root = Parent;
		}
	}
	// The root goes first in the list, so a root that shows a mesh is a part as well.
	TArray<AActor*> Candidates{Root};
	WalkBelow(Root, Candidates);
	FTeskuAssembly Assembly;
	Assembly.Root = Root;
	for (AActor* Candidate : Candidates)
	{
		UStaticMeshComponent* Component = TeskuTexture::FindMeshComponent(Candidate);
		// Hidden actors are dropped here and not during the walk, so visible meshes attached below
		// a hidden actor still count.
		if (!Component || Candidate->IsHiddenEd()) { continue; }
		Assembly.Parts.Add({Candidate, Component, Component->GetStaticMesh()});
	}
	// With every mesh hidden there is nothing to work on, so the caller gets unset and not an
	// asset without parts.
	if (Assembly.Parts.IsEmpty()) { return {}; }
	return Assembly;
}

FString TeskuAssembly::DisplayName(const FTeskuAssembly& Assembly)
{
	const AActor* Root = Assembly.Root.Get();
	return Root ? Root->GetActorLabel() : FString();
}

TSharedRef<FJsonObject> TeskuAssembly::StateJson(const FTeskuAssembly& Assembly)
{
	using namespace Tesku::Private::Assemblies;
	TArray<FString> Names;
	TSet<const UStaticMesh*> Meshes;
	TSet<const UMaterialInterface*> Materials;
	int64 Faces = 0;
	int32 WithoutUvs = 0;
	for (const FTeskuAssemblyPart& Part : Assembly.Parts)
	{
		// The cap limits only the names; "parts" below still gives the full count.
		if (const AActor* Actor = Part.Actor.Get(); Actor && Names.Num() < MaxPartNames) { Names.Add(Actor->GetActorLabel()); }
		if (const UStaticMesh* Mesh = Part.Mesh.Get())
		{
			Meshes.Add(Mesh);
			if (const FMeshDescription* Description = Mesh->GetMeshDescription(0))
			{
				// Polygons and missing UVs are added up per part, while Meshes holds each mesh
				// once: three copies of a 12-polygon mesh give 36 faces and one unique mesh. A
				// mesh without a description for LOD 0 adds to neither sum.
				Faces += Description->Polygons().Num();
				WithoutUvs += FTeskuGlbExporter::HasUsableUvs(*Description, 0) ? 0 : 1;
			}
		}
		if (const UStaticMeshComponent* Component = Part.AsTarget().LiveComponent())
		{
			for (int32 Slot = 0; Slot < Component->GetNumMaterials(); ++Slot)
			{
				// Collected over the slots of all live parts as a set, so a material used by ten
				// parts counts once, and empty slots are not counted.
				if (const UMaterialInterface* Material = Component->GetMaterial(Slot)) { Materials.Add(Material); }
			}
		}
	}
	const FString Label = DisplayName(Assembly);
	TSharedRef<FJsonObject> State = MakeShared<FJsonObject>();
	State->SetStringField(TEXT("name"), Label);
	State->SetStringField(TEXT("root"), Label);
	State->SetNumberField(TEXT("parts"), Assembly.Parts.Num());
	State->SetArrayField(TEXT("part_names"), TeskuTexture::JsonStringArray(Names));
	State->SetNumberField(TEXT("unique_meshes"), Meshes.Num());
	State->SetNumberField(TEXT("faces"), double(Faces));
	State->SetNumberField(TEXT("materials"), Materials.Num());
	State->SetNumberField(TEXT("parts_without_uvs"), WithoutUvs);
	State->SetBoolField(TEXT("prepared"), IsPrepared(Assembly));
	const TSharedPtr<FJsonObject> Record = Load(Assembly.Root);
	const TSharedPtr<FJsonObject>* Stats = nullptr;
	if (Record && Record->TryGetObjectField(TEXT("stats"), Stats) && Stats && Stats->IsValid())
	{
		State->SetObjectField(TEXT("last_prep"), *Stats);
	}
	else
	{
		// The field is written as null when there is no record or it has no stats, so readers can
		// rely on it being present.
		State->SetField(TEXT("last_prep"), MakeShared<FJsonValueNull>());
	}
	return State;
}

TArray<TSharedPtr<FJsonValue>> TeskuAssembly::SharedWith(const FTeskuAssembly& Assembly)
{
	TSet<const AActor*> PartActors;
	TArray<UStaticMesh*> Meshes;
	for (const FTeskuAssemblyPart& Part : Assembly.Parts)
	{
		// Get(true) also returns an actor that is marked for destruction, so it is still
		// recognised as a part and not listed as an outsider. The set is used for pointer
		// comparison only.
		PartActors.Add(Part.Actor.Get(true));
		if (UStaticMesh* Mesh = Part.Mesh.Get()) { Meshes.AddUnique(Mesh); }
	}
	TArray<TSharedPtr<FJsonValue>> Entries;
	for (UStaticMesh* Mesh : Meshes)
	{
		// An outside actor gets one entry per shared mesh it is returned for, so the same label
		// can appear more than once.
		for (AActor* Actor : TeskuTexture::ActorsShowingMesh(Mesh))
		{
			if (PartActors.Contains(Actor)) { continue; }
			TSharedRef<FJsonObject> Entry = MakeShared<FJsonObject>();
			Entry->SetStringField(TEXT("object"), Actor->GetActorLabel());
			Entry->SetStringField(TEXT("shares"), Mesh->GetName());
			Entries.Add(MakeShared<FJsonValueObject>(Entry));
		}
	}
	return Entries;
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuAssembly::GroupAsAsset(const TArray<AActor*>& Actors, const FString& Name)
{
	TArray<AActor*> Kept;
	for (AActor* Actor : Actors)
	{
		// Null, repeated, meshless and hidden actors are dropped before counting, so selecting the
		// same mesh twice is not enough to make a group.
		if (Actor && !Kept.Contains(Actor) && TeskuTexture::FindMeshComponent(Actor) && !Actor->IsHiddenEd()) { Kept.Add(Actor); }
	}
	if (Kept.Num() < 2)
	{
		return MakeError(FTeskuError::Service(TEXT("Select at least two meshes to group into one asset."), TEXT("too_few_meshes")));
	}
	UWorld* World = TeskuTexture::EditorWorld();
	if (!World) { return MakeError(FTeskuError::Service(TEXT("No level is open."), TEXT("no_level"))); }

	// ForceInit starts the box as invalid, so the world origin is not drawn into the bounds.
	// Actors without valid bounds are skipped but are still grouped.
	FBox Joined(ForceInit);
	for (const AActor* Actor : Kept)
	{
		const FBox Box = Actor->GetComponentsBoundingBox(true, false);
		if (Box.IsValid) { Joined += Box; }
	}
	// The root sits at the middle in X and Y and at the lowest Z: bounds from (0, 0, 10) to (200,
	// 100, 50) put it at (100, 50, 10). With no valid bounds at all it goes to the world origin.
	const FVector Point = Joined.IsValid ? FVector(Joined.GetCenter().X, Joined.GetCenter().Y, Joined.Min.Z) : FVector::ZeroVector;
	FString Label = Name.TrimStartAndEnd();
	if (Label.IsEmpty()) { Label = FString::Printf(TEXT("%s Asset"), *Kept[0]->GetActorLabel()); }

	FActorSpawnParameters Params;
	Params.ObjectFlags = RF_Transactional;
	// The spawn point lies among the meshes being grouped, so a collision there must not block or
	// shift the new root.
	Params.SpawnCollisionHandlingOverride = ESpawnActorCollisionHandlingMethod::AlwaysSpawn;
	const FTransform Placement(FQuat::Identity, Point, FVector::OneVector);
	AActor* Root = World->SpawnActor(AActor::StaticClass(), &Placement, Params);
	if (!Root) { return MakeError(FTeskuError::Internal(TEXT("Could not create the asset's root actor."))); }
	// A plain AActor has no root component and so nothing to hold the spawn transform. One is
	// created here, and the position is set again once it is registered.
	USceneComponent* Scene = NewObject<USceneComponent>(Root, FName(TEXT("Root")), RF_Transactional);
	// The engine refuses to attach a static component to a parent that is not static, so a movable
	// root could not take static mesh actors.
	Scene->SetMobility(EComponentMobility::Static);
	Root->SetRootComponent(Scene);
	// Listing it as an instance component makes the editor show it in the actor's component tree
	// and keep it with the actor.
	Root->AddInstanceComponent(Scene);
	Scene->RegisterComponent();
	Scene->SetWorldLocation(Point);
	Root->SetActorLabel(Label);
	// The new root joins the first kept actor's outliner folder, if that actor has one.
	if (!Kept[0]->GetFolderPath().IsNone()) { Root->SetFolderPath(Kept[0]->GetFolderPath()); }

	for (AActor* Actor : Kept)
	{
		// A part already hanging from another kept part keeps its sub-hierarchy.
		if (Kept.Contains(Actor->GetAttachParentActor())) { continue; }
		// Modify must come before the attachment changes, so that an open undo transaction stores
		// the old parent.
		Actor->Modify();
		// Keeping the world transform leaves each mesh where it stands; only its transform
		// relative to the new parent changes.
		Actor->AttachToActor(Root, FAttachmentTransformRules::KeepWorldTransform);
	}
	if (GEditor)
	{
		// The deselection sends no notification; the SelectActor call after it does, so listeners
		// hear of one change and do not see an empty selection in between.
		GEditor->SelectNone(false, true, false);
		GEditor->SelectActor(Root, true, true);
	}
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetStringField(TEXT("root"), Root->GetActorLabel());
	Result->SetStringField(TEXT("actor_path"), Root->GetPathName());
	Result->SetNumberField(TEXT("parts"), Kept.Num());
	return MakeValue(Result);
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuAssembly::HandleGroupAsAsset(FTeskuTextureState& State, const TOptional<TArray<FString>>& ObjectNames,
	const FString& Name)
{
	TArray<AActor*> Actors;
	// An empty name list is treated like a missing one and falls back to the selection.
	if (!ObjectNames.IsSet() || ObjectNames->IsEmpty())
	{
		Actors = TeskuTexture::SelectedActors();
	}
	else
	{
		TArray<FString> Missing;
		for (const FString& ObjectName : *ObjectNames)
		{
			if (AActor* Actor = TeskuTexture::FindActorByName(ObjectName)) { Actors.Add(Actor); }
			else { Missing.Add(FString::Printf(TEXT("'%s'"), *ObjectName)); }
		}
		// All names are looked up before failing, so the message lists every missing one, and
		// nothing is grouped when even one is absent.
		if (!Missing.IsEmpty())
		{
			return MakeError(FTeskuError::Service(FString::Printf(TEXT("There is no object named %s in this level."), *FString::Join(Missing, TEXT(", "))),
				TEXT("not_found")));
		}
	}
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Result = GroupAsAsset(Actors, Name);
	// Listeners are told only after a successful grouping.
	if (Result.HasValue()) { State.OnChanged.Broadcast(); }
	return Result;
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuAssembly::HandleAssemblyState(const FString& ObjectName)
{
	using namespace Tesku::Private::Assemblies;
	AActor* Actor = nullptr;
	if (ObjectName.IsEmpty())
	{
		const TArray<AActor*> Selected = TeskuTexture::SelectedActors();
		// With nothing selected Actor stays null; CollectParts accepts that and the answer becomes
		// the "not an assembly" one, not an error.
		Actor = Selected.IsEmpty() ? nullptr : Selected[0];
	}
	else
	{
		Actor = TeskuTexture::FindActorByName(ObjectName);
		if (!Actor)
		{
			return MakeError(FTeskuError::Service(FString::Printf(TEXT("There is no object named '%s' in this level."), *ObjectName), TEXT("not_found")));
		}
	}
	if (const TOptional<FTeskuAssembly> Assembly = CollectParts(Actor))
	{
		TSharedPtr<FJsonObject> State = StateJson(*Assembly);
		State->SetBoolField(TEXT("is_assembly"), true);
		State->SetArrayField(TEXT("shared_with"), SharedWith(*Assembly));
		// One live part with remembered originals is enough to make this true.
		const bool bHasOriginal = Assembly->Parts.ContainsByPredicate([](const FTeskuAssemblyPart& Part) {
			UStaticMeshComponent* Component = Part.AsTarget().LiveComponent();
			return Component && TeskuTexture::HasOriginalMaterials(Component);
		});
		State->SetBoolField(TEXT("has_original"), bHasOriginal);
		return MakeValue(State);
	}
	// An actor outside any asset is a normal answer with advice; "object" is null when there is no
	// actor to name.
	TSharedPtr<FJsonObject> State = MakeShared<FJsonObject>();
	State->SetBoolField(TEXT("is_assembly"), false);
	State->SetField(TEXT("object"), TeskuTexture::JsonStringOrNull(Actor ? Actor->GetActorLabel() : FString()));
	State->SetStringField(TEXT("advice"), NotAnAssemblyAdvice());
	bool bHasOriginal = false;
	if (UStaticMeshComponent* Component = Actor ? TeskuTexture::FindMeshComponent(Actor) : nullptr)
	{
		// For a single mesh, originals may be remembered for the component or for the mesh asset,
		// so both are asked.
		bHasOriginal = TeskuTexture::HasOriginalMaterials(Component) || TeskuTexture::HasOriginalMaterials(Component->GetStaticMesh());
	}
	State->SetBoolField(TEXT("has_original"), bHasOriginal);
	return MakeValue(State);
}

FTransform TeskuAssembly::RootTransformOf(const FTeskuAssembly& Assembly)
{
	const AActor* Root = Assembly.Root.Get();
	return Root && Root->GetRootComponent() ? Root->GetRootComponent()->GetComponentTransform() : FTransform::Identity;
}

FString TeskuAssembly::RecordKey(const TWeakObjectPtr<AActor>& Root)
{
	const AActor* Actor = Root.Get();
	return Actor ? Actor->GetPathName() : FString();
}

void TeskuAssembly::RecordMaterial(const TWeakObjectPtr<AActor>& Root, UMaterialInterface* Material)
{
	const TSharedPtr<FJsonObject> Record = Load(Root);
	// Only an existing record is updated, and a null material leaves the stored path unchanged.
	if (!Record || !Material) { return; }
	Record->SetStringField(TEXT("material"), Material->GetPathName());
	Save(Root, Record);
}

// Compares the record with the level as it is now, so putting another material on a single part
// makes the whole asset count as not prepared. With four parts, three showing the recorded
// material and one not, the answer is false.
bool TeskuAssembly::IsPrepared(const FTeskuAssembly& Assembly)
{
	using namespace Tesku::Private::Assemblies;
	const TSharedPtr<FJsonObject> Record = Load(Assembly.Root);
	FString Path;
	if (!Record || !Record->TryGetStringField(TEXT("material"), Path) || Path.IsEmpty()) { return false; }
	// Loads the material if it is not in memory yet. The flags keep a deleted or moved one from
	// logging warnings, and it then counts as not prepared.
	const UMaterialInterface* Material = Cast<UMaterialInterface>(StaticLoadObject(UMaterialInterface::StaticClass(), nullptr, *Path, nullptr, LOAD_NoWarn | LOAD_Quiet));
	if (!Material) { return false; }
	for (const FTeskuAssemblyPart& Part : Assembly.Parts)
	{
		const UStaticMeshComponent* Component = Part.AsTarget().LiveComponent();
		// The test is on object identity in slot 0: an instance of the recorded material does not
		// match, and later slots are not looked at.
		if (!Component || Component->GetNumMaterials() < 1 || Component->GetMaterial(0) != Material) { return false; }
	}
	return true;
}

UTexture* TeskuAssembly::AtlasTextureOf(const FTeskuAssembly& Assembly)
{
	const TSharedPtr<FJsonObject> Record = Load(Assembly.Root);
	FString Path;
	if (!Record || !Record->TryGetStringField(TEXT("atlas_texture"), Path) || Path.IsEmpty()) { return nullptr; }
	return Cast<UTexture>(StaticLoadObject(UTexture::StaticClass(), nullptr, *Path, nullptr, LOAD_NoWarn | LOAD_Quiet));
}

FString TeskuAssembly::ContentFolder(const FTeskuAssembly& Assembly)
{
	// Built from the root's label at the time of the call, so relabelling the root can lead later
	// calls to another folder.
	return FString::Printf(TEXT("%s/Assemblies/%s"), *TeskuCommands::GetTeskuContentRoot(), *TeskuTexture::CleanLookName(DisplayName(Assembly)));
}

TArray<FTeskuGlbPart> TeskuAssembly::UploadParts(const FTeskuAssembly& Assembly)
{
	using namespace Tesku::Private::Assemblies;
	TArray<FTeskuGlbPart> Parts;
	const AActor* Root = Assembly.Root.Get();
	// Without a live root there is nothing to place the parts against, so the list is empty.
	if (!Root) { return Parts; }
	const FTransform RootTransform = RootTransformOf(Assembly);
	TSet<const UStaticMesh*> Taken;
	for (const FTeskuAssemblyPart& Part : Assembly.Parts)
	{
		UStaticMesh* Mesh = Part.Mesh.Get();
		const UStaticMeshComponent* Component = Part.AsTarget().LiveComponent();
		// Copies share their mesh's island of the atlas: each mesh goes up once.
		if (!Mesh || !Component || Taken.Contains(Mesh)) { continue; }
		// Marked only after the liveness checks, so a dead first copy does not keep a later live
		// copy from standing in for the mesh.
		Taken.Add(Mesh);
		FTeskuGlbPart Upload(Mesh, Component);
		// Places the part in the root's space: with an unrotated, unscaled root at (100, 0, 0), a
		// part at (150, 0, 0) is uploaded at (50, 0, 0).
		Upload.Transform = Component->GetComponentTransform().GetRelativeTransform(RootTransform);
		// UV channels count from 0, so this is the third set of the mesh, the one that must hold
		// the atlas layout by now.
		Upload.UvChannel = 2;
		Upload.Name = DisplayName(Assembly);
		Parts.Add(MoveTemp(Upload));
	}
	return Parts;
}
