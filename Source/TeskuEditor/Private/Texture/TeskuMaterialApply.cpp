/*
 * Turns downloaded map bytes into one material instance in the Tesku content folder and puts it on
 * actors, a mesh asset or both. ResolveMaterialTargets works out the targets first, so a bad name
 * or path is refused before a material exists. MakeMaterialAndApply then builds through
 * BuildMaterialFromMaps, tags the instance with its asset id and assigns it inside one
 * transaction. ChooseMaterialName reads that tag later to tell an asset's own folder from one
 * taken by another material.
 */
#include "Texture/TeskuMaterialApply.h"

#include "Commands/TeskuControlTools.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Export/TeskuGlbExporter.h"
#include "GameFramework/Actor.h"
#include "Import/TeskuMaterialBuilder.h"
#include "Import/TeskuParentKind.h"
#include "Materials/MaterialInstanceConstant.h"
#include "ScopedTransaction.h"
#include "Texture/TeskuBaselineMaterials.h"
#include "Texture/TeskuLookNames.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuSavedJson.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::MaterialApply
{
	/** The last free candidate tried: "<name> 999". */
	constexpr int32 MaxNameTries = 999;

	FTeskuError Refused(const FString& Message, const TCHAR* Code) { return FTeskuError::Service(Message, Code); }

	/** The folder holds no material, or this asset's own. */
	bool FolderIsFreeFor(UEditorAssetSubsystem& Assets, const FString& Folder, const FString& AssetId)
	{
		// Stays false for a missing material as well as for a folder of textures only, so leftover
		// maps alone do not block a name.
		bool bAnyMaterial = false;
		for (const FString& Path : Assets.ListAssets(Folder, false, false))
		{
			// The asset has to be loaded: both its class and its tag are read from the object.
			UMaterialInterface* Material = Cast<UMaterialInterface>(Assets.LoadAsset(Path));
			if (!Material) { continue; }
			bAnyMaterial = true;
			// One material with the id is enough, even beside materials of other assets; making
			// the same asset again therefore reuses its folder instead of taking the next number.
			if (Assets.GetMetadataTag(Material, TeskuTexture::MaterialAssetIdTag()).Equals(AssetId, ESearchCase::IgnoreCase)) { return true; }
		}
		return !bAnyMaterial;
	}
}

// The tag is stored with the materials, so changing this text makes ChooseMaterialName treat the
// ones already made as foreign and number past them.
FName TeskuTexture::MaterialAssetIdTag() { return FName(TEXT("TeskuMaterialAssetId")); }

TValueOrError<FTeskuMaterialTargets, FTeskuError> TeskuTexture::ResolveMaterialTargets(const TOptional<TArray<FString>>& ObjectNames, const FString& AssetPath,
	const FString& Slot, bool bApply)
{
	using namespace Tesku::Private::MaterialApply;
	FTeskuMaterialTargets Targets;
	Targets.Slot = Slot;
	// Only the material is wanted: names and paths are not looked at.
	if (!bApply) { return MakeValue(MoveTemp(Targets)); }
	// A path and object names may come together; both kinds of target are then filled. The
	// selection is used only when neither was given.
	if (!AssetPath.IsEmpty())
	{
		UStaticMesh* Mesh = Cast<UStaticMesh>(StaticLoadObject(UStaticMesh::StaticClass(), nullptr, *AssetPath, nullptr, LOAD_NoWarn | LOAD_Quiet));
		if (!Mesh) { return MakeError(Refused(FString::Printf(TEXT("No Static Mesh at %s."), *AssetPath), TEXT("not_found"))); }
		// Refused here, before the mesh becomes a target, because MakeMaterialAndApply modifies
		// the mesh and marks its package dirty without asking again.
		if (TOptional<FTeskuError> ReadOnly = ReadOnlyMeshError(Mesh)) { return MakeError(ReadOnly.GetValue()); }
		Targets.Mesh = Mesh;
		Targets.Names.Add(Mesh->GetName());
	}
	// A list that is set but empty gives no actors and does not fall back to the selection.
	if (ObjectNames.IsSet())
	{
		// Bad names are collected over the whole list, so one error can quote them together. A
		// single bad name refuses the command, and no actor gets the material.
		TArray<FString> Missing;
		TArray<FString> NoMesh;
		for (const FString& Name : ObjectNames.GetValue())
		{
			AActor* Actor = FindActorByName(Name);
			if (!Actor) { Missing.Add(Name); continue; }
			if (!FindMeshComponent(Actor)) { NoMesh.Add(Name); continue; }
			Targets.Actors.Add(Actor);
			Targets.Names.Add(Actor->GetActorLabel());
		}
		// Unknown names come first: they are usually typos, and fixing them may settle the rest.
		if (!Missing.IsEmpty()) { return MakeError(Refused(FString::Printf(TEXT("No object named %s."), *QuotedNames(Missing)), TEXT("not_found"))); }
		if (!NoMesh.IsEmpty())
		{
			return MakeError(Refused(FString::Printf(
				TEXT("%s has no Static Mesh to put a material on. Name Static Mesh actors, or pass apply=false to only make the material."), *QuotedNames(NoMesh)),
				TEXT("not_a_mesh")));
		}
	}
	else if (AssetPath.IsEmpty())
	{
		// Unlike named actors, selected ones without a mesh are passed over silently. The targets
		// may end up empty, which still makes the material and applies it to nothing.
		for (AActor* Actor : SelectedActors())
		{
			if (!FindMeshComponent(Actor)) { continue; }
			Targets.Actors.Add(Actor);
			Targets.Names.Add(Actor->GetActorLabel());
		}
	}
	return MakeValue(MoveTemp(Targets));
}

FString TeskuTexture::MaterialFolder(const FString& Name)
{
	return FString::Printf(TEXT("%s/Materials/%s"), *TeskuCommands::GetTeskuContentRoot(), *CleanLookName(Name));
}

FString TeskuTexture::ChooseMaterialName(const FString& BaseName, const FString& AssetId)
{
	using namespace Tesku::Private::MaterialApply;
	UEditorAssetSubsystem* Assets = GEditor ? UEditorAssetSubsystem::Get() : nullptr;
	// Without an asset id no folder can be recognised as this asset's own, so the name is used as
	// it is.
	if (!Assets || AssetId.IsEmpty()) { return BaseName; }
	for (int32 Try = 1; Try <= MaxNameTries; ++Try)
	{
		// "Brick" is tried first, then "Brick 2", whose folder ends in "Brick_2" after cleaning,
		// and so on up to "Brick 999".
		const FString Candidate = Try == 1 ? BaseName : FString::Printf(TEXT("%s %d"), *BaseName, Try);
		const FString Folder = MaterialFolder(Candidate);
		if (!Assets->DoesDirectoryExist(Folder) || FolderIsFreeFor(*Assets, Folder, AssetId)) { return Candidate; }
	}
	// With every candidate taken the plain name is returned, so callers get a usable name rather
	// than an error.
	return BaseName;
}

TValueOrError<FTeskuBuiltLook, FTeskuError> TeskuTexture::BuildMaterialFromMaps(const FMapBytes& Maps, const FString& Folder, const FString& Name,
	float DisplacementScaleCm)
{
	using namespace Tesku::Private::MaterialApply;
	FMapBytes Slotted;
	// GroupMapsBySlot gets keys of the form "slot/map": a bare "normal" becomes "default/normal",
	// while "body/normal" stays as it is.
	for (const TPair<FString, TArray<uint8>>& Map : Maps) { Slotted.Add(Map.Key.Contains(TEXT("/")) ? Map.Key : FString::Printf(TEXT("default/%s"), *Map.Key), Map.Value); }
	const FGroupedMaps Groups = GroupMapsBySlot(Slotted);
	const FMapBytes* Chosen = Groups.Find(TEXT("default"));
	if (!Chosen && !Groups.IsEmpty()) { Chosen = &Groups.CreateConstIterator()->Value; }
	if (!Chosen) { return MakeError(Refused(TEXT("No maps were returned for this image."), TEXT("no_maps"))); }
	FTeskuBuiltLook Look;
	Look.Name = Name;
	Look.Folder = Folder;
	UMaterialInterface* Parent = FTeskuMaterialBuilder::ResolveParentMaterial(ETeskuParentKind::Base, Look.Notes);
	UMaterialInstanceConstant* Instance = nullptr;
	// Look keeps the name as given; only the asset name part is cleaned.
	if (!BuildPbrMaterial(*Chosen, Folder, CleanLookName(Name), Parent, Look, Instance, DisplacementScaleCm) || !Instance)
	{
		return MakeError(Refused(TEXT("Could not build a material from the maps."), TEXT("apply_failed")));
	}
	Look.SlotMaterials.Add(FName(TEXT("default")), Instance);
	return MakeValue(MoveTemp(Look));
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuTexture::MakeMaterialAndApply(const FMapBytes& Maps, const FString& Name,
	const FTeskuMaterialTargets& Targets, float DisplacementScaleCm, const FString& AssetId)
{
	// Opened before the build and closed on every return, so creation and assignments share one
	// undo step.
	const FScopedTransaction Transaction(FText::FromString(FString::Printf(TEXT("Tesku: Material %s"), *Name)));
	TValueOrError<FTeskuBuiltLook, FTeskuError> Built = BuildMaterialFromMaps(Maps, MaterialFolder(Name), Name, DisplacementScaleCm);
	if (Built.HasError()) { return MakeError(Built.StealError()); }
	FTeskuBuiltLook& Look = Built.GetValue();
	Look.PbrAssetId = AssetId;
	// Not null here: BuildMaterialFromMaps returns an error unless it has an instance to store
	// under "default".
	UMaterialInstanceConstant* Material = Look.SlotMaterials.FindRef(FName(TEXT("default")));
	UEditorAssetSubsystem* Assets = GEditor ? UEditorAssetSubsystem::Get() : nullptr;
	if (Assets && !AssetId.IsEmpty()) { Assets->SetMetadataTag(Material, MaterialAssetIdTag(), AssetId); }

	TArray<FString> Objects;
	for (const TWeakObjectPtr<AActor>& Actor : Targets.Actors)
	{
		// The actors are held weakly and may have been deleted while the maps were generated or
		// downloaded; those are skipped and left out of "objects".
		UStaticMeshComponent* Component = Actor.IsValid() ? FindMeshComponent(Actor.Get()) : nullptr;
		if (!Component) { continue; }
		// Must run before SetMaterial, while the component still shows the materials to remember.
		RememberOriginalMaterials(Component);
		Component->Modify();
		// An actor's component takes the material on all its slots; Targets.Slot narrows the mesh
		// asset only.
		for (int32 Slot = 0; Slot < Component->GetNumMaterials(); ++Slot) { Component->SetMaterial(Slot, Material); }
		Objects.Add(Actor->GetActorLabel());
	}
	if (UStaticMesh* Mesh = Targets.Mesh.Get())
	{
		RememberOriginalMaterials(Mesh);
		Mesh->Modify();
		const TArray<FString> Slots = FTeskuGlbExporter::SlotNames(Mesh);
		for (int32 Slot = 0; Slot < Slots.Num(); ++Slot)
		{
			// An empty slot name means every slot; otherwise the name is compared without regard
			// to case.
			if (Targets.Slot.IsEmpty() || Targets.Slot.Equals(Slots[Slot], ESearchCase::IgnoreCase)) { Mesh->SetMaterial(Slot, Material); }
		}
		Mesh->MarkPackageDirty();
		Objects.Add(Mesh->GetName());
	}

	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetStringField(TEXT("material"), Material->GetName());
	Result->SetStringField(TEXT("material_path"), Material->GetPathName());
	Result->SetArrayField(TEXT("objects"), JsonStringArray(Objects));
	Result->SetBoolField(TEXT("displaced"), Look.bDisplaced);
	return MakeValue(Result);
}
