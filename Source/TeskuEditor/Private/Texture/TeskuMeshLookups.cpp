/*
 * Finds the actors, components and Static Mesh assets that texture commands refer to, by name, by
 * path or by selection. ResolveMeshTarget ties the lookups together: it takes the first naming
 * parameter that is filled and turns it into one FTeskuMeshTarget or an error. No result is kept
 * between calls, so each answer reflects the level, the asset registry and the selection at that
 * moment. The plain lookups report a miss as null or an empty array; only the resolver makes
 * errors.
 */
#include "Texture/TeskuMeshLookups.h"

#include "AssetRegistry/ARFilter.h"
#include "AssetRegistry/AssetData.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "Components/StaticMeshComponent.h"
#include "ContentBrowserModule.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "Misc/PackageName.h"
#include "EngineUtils.h"
#include "GameFramework/Actor.h"
#include "Interfaces/Interface_AssetUserData.h"
#include "Modules/ModuleManager.h"
#include "Selection.h"
#include "TeskuAssetUserData.h"
#include "Templates/Casts.h"

namespace Tesku::Private::MeshLookups
{
	const TCHAR* const NothingSelectedMessage = TEXT("Select a mesh object to retexture.");

	FTeskuError NotFound(const FString& Message)
	{
		return FTeskuError::Service(Message, TEXT("not_found"));
	}

	// A target with neither mesh nor component. Callers recognise it by Mesh being unset and can
	// still name the actor.
	FTeskuMeshTarget ActorOnly(AActor* Actor)
	{
		FTeskuMeshTarget Target;
		Target.Actor = Actor;
		return Target;
	}
}

UWorld* TeskuTexture::EditorWorld()
{
	return GEditor ? GEditor->GetEditorWorldContext().World() : nullptr;
}

UStaticMeshComponent* TeskuTexture::FindMeshComponent(AActor* Actor)
{
	if (!Actor) { return nullptr; }
	for (UActorComponent* Component : Actor->GetComponents())
	{
		UStaticMeshComponent* MeshComponent = Cast<UStaticMeshComponent>(Component);
		// A component with no mesh assigned is passed over, so a usable one after it is still
		// found.
		if (MeshComponent && MeshComponent->GetStaticMesh()) { return MeshComponent; }
	}
	return nullptr;
}

AActor* TeskuTexture::FindActorByName(const FString& Name)
{
	UWorld* World = EditorWorld();
	if (Name.IsEmpty() || !World) { return nullptr; }
	// A match by object name is only remembered, because a later actor may carry the name as its
	// label. For "Rock", an actor labelled Rock wins over an earlier one that is merely called
	// Rock internally.
	AActor* ByObjectName = nullptr;
	for (TActorIterator<AActor> It(World); It; ++It)
	{
		AActor* Actor = *It;
		if (!IsValid(Actor)) { continue; }
		// Label and path are both tried on each actor, so an earlier path wins over a later label.
		if (Actor->GetActorLabel().Equals(Name, ESearchCase::IgnoreCase) || Actor->GetPathName().Equals(Name, ESearchCase::IgnoreCase)) { return Actor; }
		if (!ByObjectName && Actor->GetName().Equals(Name, ESearchCase::IgnoreCase)) { ByObjectName = Actor; }
	}
	return ByObjectName;
}

UStaticMesh* TeskuTexture::FindStaticMeshByName(const FString& Name)
{
	if (Name.IsEmpty()) { return nullptr; }
	if (Name.StartsWith(TEXT("/")))
	{
		// A content path names the package; its asset carries the package's short name.
		const bool bPackageOnly = !Name.Contains(TEXT("."));
		// A path without a dot is completed first: "/Game/Props/Rock" is loaded as
		// "/Game/Props/Rock.Rock". A path with a dot is used as given.
		return LoadObject<UStaticMesh>(nullptr, bPackageOnly ? *(Name + TEXT(".") + FPackageName::GetShortName(Name)) : *Name);
	}
	FARFilter Filter;
	Filter.ClassPaths.Add(FTopLevelAssetPath(UStaticMesh::StaticClass()));
	Filter.PackagePaths.Add(FName(TEXT("/Game")));
	Filter.bRecursivePaths = true;
	TArray<FAssetData> Assets;
	IAssetRegistry::GetChecked().GetAssets(Filter, Assets);
	// The candidates form the outer loop, so an exact match anywhere beats a prefixed one: "Rock"
	// is tried on every asset before "SM_Rock" is tried on the first.
	for (const FString& Candidate : {Name, TEXT("SM_") + Name})
	{
		for (const FAssetData& Asset : Assets)
		{
			// The first match decides, even when it does not load as a mesh.
			if (Asset.AssetName.ToString().Equals(Candidate, ESearchCase::IgnoreCase)) { return Cast<UStaticMesh>(Asset.GetAsset()); }
		}
	}
	return nullptr;
}

// Judges each actor by the one component FindMeshComponent picks, so this agrees with the mesh
// that FTeskuMeshTarget::FromActor would give for it.
TArray<AActor*> TeskuTexture::ActorsShowingMesh(const UStaticMesh* Mesh)
{
	TArray<AActor*> Actors;
	UWorld* World = EditorWorld();
	if (!Mesh || !World) { return Actors; }
	for (TActorIterator<AActor> It(World); It; ++It)
	{
		const UStaticMeshComponent* Component = FindMeshComponent(*It);
		if (Component && Component->GetStaticMesh() == Mesh) { Actors.Add(*It); }
	}
	return Actors;
}

TArray<AActor*> TeskuTexture::SelectedActors()
{
	TArray<AActor*> Actors;
	if (!GEditor) { return Actors; }
	const USelection* Selection = GEditor->GetSelectedActors();
	for (int32 Index = 0; Selection && Index < Selection->Num(); ++Index)
	{
		if (AActor* Actor = Cast<AActor>(Selection->GetSelectedObject(Index))) { Actors.Add(Actor); }
	}
	return Actors;
}

TArray<UStaticMesh*> TeskuTexture::SelectedStaticMeshAssets()
{
	TArray<UStaticMesh*> Meshes;
	const FName ModuleName(TEXT("ContentBrowser"));
	// GetModuleChecked below asserts on a module that is not loaded, so its absence is answered
	// with an empty list first.
	if (!FModuleManager::Get().IsModuleLoaded(ModuleName)) { return Meshes; }
	TArray<FAssetData> Selected;
	FModuleManager::GetModuleChecked<FContentBrowserModule>(ModuleName).Get().GetSelectedAssets(Selected);
	for (const FAssetData& Asset : Selected)
	{
		// The class is tested on the registry data, before GetAsset, so that selected assets of
		// other kinds are not loaded just to be dropped.
		if (!Asset.IsInstanceOf(UStaticMesh::StaticClass())) { continue; }
		if (UStaticMesh* Mesh = Cast<UStaticMesh>(Asset.GetAsset())) { Meshes.Add(Mesh); }
	}
	return Meshes;
}

// Works down from the most exact parameter to the least. Once a parameter is filled it decides the
// outcome: a miss is an error and does not lead on to the selection.
TValueOrError<FTeskuMeshTarget, FTeskuError> TeskuTexture::ResolveMeshTarget(const FString& ObjectName, const FString& AssetPath, const FString& ActorName,
	bool bUseSelection)
{
	using namespace Tesku::Private::MeshLookups;
	if (!AssetPath.IsEmpty())
	{
		// An asset must be given by its path here; a bare name is refused and not searched for
		// under /Game.
		UStaticMesh* Mesh = AssetPath.StartsWith(TEXT("/")) ? FindStaticMeshByName(AssetPath) : nullptr;
		if (!Mesh) { return MakeError(NotFound(FString::Printf(TEXT("No Static Mesh at %s."), *AssetPath))); }
		return MakeValue(FTeskuMeshTarget::FromMesh(Mesh));
	}

	const FString& Name = !ActorName.IsEmpty() ? ActorName : ObjectName;
	if (!Name.IsEmpty())
	{
		if (AActor* Actor = FindActorByName(Name))
		{
			// An actor without a usable mesh still comes back, so the caller can name it.
			FTeskuMeshTarget Target = FTeskuMeshTarget::FromActor(Actor);
			// FromActor leaves all fields unset when it finds no mesh, so the actor is put back by
			// hand.
			Target.Actor = Actor;
			return MakeValue(Target);
		}
		// Only the object name may also mean a mesh asset. An actor name that differs from it can
		// match nothing but an actor.
		if (Name.Equals(ObjectName, ESearchCase::IgnoreCase))
		{
			if (UStaticMesh* Mesh = FindStaticMeshByName(Name)) { return MakeValue(FTeskuMeshTarget::FromMesh(Mesh)); }
		}
		return MakeError(NotFound(FString::Printf(TEXT("There is no object named '%s' in this level."), *Name)));
	}

	if (bUseSelection)
	{
		const TArray<AActor*> Actors = SelectedActors();
		// The first selected actor with a mesh wins, even behind others: with a light and then a
		// chair selected, the chair is the target.
		for (AActor* Actor : Actors)
		{
			const FTeskuMeshTarget Target = FTeskuMeshTarget::FromActor(Actor);
			if (Target.Mesh.IsValid()) { return MakeValue(Target); }
		}
		// Selected actors without a mesh still take precedence over the Content Browser, which is
		// asked only when no actor is selected.
		if (!Actors.IsEmpty()) { return MakeValue(ActorOnly(Actors[0])); }
		const TArray<UStaticMesh*> Meshes = SelectedStaticMeshAssets();
		if (!Meshes.IsEmpty()) { return MakeValue(FTeskuMeshTarget::FromMesh(Meshes[0])); }
	}
	return MakeError(FTeskuError::Service(NothingSelectedMessage, TEXT("nothing_selected")));
}

UTeskuAssetUserData* TeskuTexture::FindOrAddAssetUserData(UObject* Object, bool bCreate)
{
	IInterface_AssetUserData* Holder = Cast<IInterface_AssetUserData>(Object);
	if (!Holder) { return nullptr; }
	if (UTeskuAssetUserData* Existing = Cast<UTeskuAssetUserData>(Holder->GetAssetUserDataOfClass(UTeskuAssetUserData::StaticClass()))) { return Existing; }
	if (!bCreate) { return nullptr; }
	// Modify has to come before the record is added, so that undo goes back to the object without
	// it. RF_Transactional lets later changes to the record itself be undone too.
	Object->Modify();
	UTeskuAssetUserData* Record = NewObject<UTeskuAssetUserData>(Object, NAME_None, RF_Transactional);
	Holder->AddAssetUserData(Record);
	return Record;
}

// The names A and B become 'A', 'B'; an empty list gives an empty string.
FString TeskuTexture::QuotedNames(const TArray<FString>& Names)
{
	TArray<FString> Parts;
	for (const FString& Name : Names) { Parts.Add(FString::Printf(TEXT("'%s'"), *Name)); }
	return FString::Join(Parts, TEXT(", "));
}
