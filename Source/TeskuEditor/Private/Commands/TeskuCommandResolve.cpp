// Finding actors by a reference text and resolving the targets of a command, with the editor's
// selection (level, then Content Browser) as the default.
#include "Commands/TeskuCommandHelpers.h"

#include "AssetRegistry/ARFilter.h"
#include "AssetRegistry/AssetData.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "ContentBrowserModule.h"
#include "Editor.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/Actor.h"
#include "Import/TeskuImportPipeline.h"
#include "Modules/ModuleManager.h"
#include "Selection.h"

namespace Tesku::Private::CommandResolve
{
	const FName ContentBrowserModuleName(TEXT("ContentBrowser"));

	bool SameText(const FString& A, const FString& B)
	{
		return A.Equals(B, ESearchCase::IgnoreCase);
	}

	// This error and ObjectNotFound serve ResolveTargets. FListedActorIndex answers an ambiguous
	// reference with the code "ambiguous" instead and lists the paths, so a caller that tests
	// codes must know which way it resolved.
	FTeskuError AmbiguousTarget(int32 Count, const TCHAR* What, const FString& Text)
	{
		return TeskuCommands::MakeError(FString::Printf(TEXT("%d %s match \"%s\"; name it by path instead."), Count, What, *Text), TEXT("ambiguous_target"));
	}

	FTeskuError ObjectNotFound(const TCHAR* What, const FString& Text)
	{
		return TeskuCommands::MakeError(FString::Printf(TEXT("No %s named %s."), What, *Text), TEXT("object_not_found"));
	}

	FTeskuCommandTarget ActorTarget(AActor* Actor)
	{
		FTeskuCommandTarget Target;
		Target.Actor = Actor;
		Target.Mesh = TeskuCommands::FindActorStaticMesh(Actor);
		return Target;
	}

	void AddTarget(TArray<FTeskuCommandTarget>& Targets, const FTeskuCommandTarget& Target)
	{
		// Targets are equal only when mesh and actor both match. A mesh named by path and an actor
		// showing that mesh therefore stay two targets, while the same actor named twice is one.
		if (!Targets.Contains(Target)) { Targets.Add(Target); }
	}

	/** The listed actors of a world by label and by object name (keys without case), made once for
	 *  all the references of a call; their paths, costly to build, only once a reference matches neither. */
	class FListedActorIndex
	{
	public:
		// The index holds raw actor pointers and a reference to the world, and does not notice
		// later changes. It must not outlive the call that made it, nor be used after actors are
		// added, renamed or deleted.
		explicit FListedActorIndex(UWorld& InWorld)
			: World(InWorld)
		{
			for (TActorIterator<AActor> It(&World); It; ++It)
			{
				AActor* Actor = *It;
				if (!TeskuCommands::IsListedActor(Actor)) { continue; }
				// Labels need not be unique in a level, so each key holds a list and Resolve
				// decides what several entries mean.
				ByLabel.FindOrAdd(Actor->GetActorLabel()).Add(Actor);
				ByName.FindOrAdd(Actor->GetName()).Add(Actor);
			}
		}

		TValueOrError<AActor*, FTeskuError> Resolve(const FString& Reference)
		{
			if (Reference.IsEmpty()) { return ::MakeError(TeskuCommands::MakeInvalidParams(TEXT("An actor reference is empty."))); }
			// A label match ends the search even when it is ambiguous: with two actors labelled
			// "Cube", a third whose object name is "Cube" is never considered.
			const TArray<AActor*>* Found = ByLabel.Find(Reference);
			if (!Found) { Found = ByName.Find(Reference); }
			if (!Found)
			{
				if (!bPathsIndexed)
				{
					// Same order as the other lists, so an ambiguous answer names the actors alike.
					for (TActorIterator<AActor> It(&World); It; ++It)
					{
						if (TeskuCommands::IsListedActor(*It)) { ByPath.FindOrAdd(It->GetPathName()).Add(*It); }
					}
					// The flag is separate from the map, so the walk over the level happens at
					// most once per index, even if it yields no entry.
					bPathsIndexed = true;
				}
				Found = ByPath.Find(Reference);
			}
			if (!Found) { return ::MakeError(TeskuCommands::MakeNotFound(FString::Printf(TEXT("No actor named '%s' in the open level."), *Reference))); }
			if (Found->Num() == 1) { return MakeValue((*Found)[0]); }
			// An ambiguous reference is never settled by picking one. The answer lists the paths,
			// any of which can be sent as the next reference.
			TArray<FString> Paths;
			for (const AActor* Actor : *Found) { Paths.Add(Actor->GetPathName()); }
			return ::MakeError(TeskuCommands::MakeError(FString::Printf(TEXT("'%s' matches %d actors; use one of their paths: %s"), *Reference, Found->Num(),
				*FString::Join(Paths, TEXT(", "))), TEXT("ambiguous")));
		}

	private:
		UWorld& World;
		TMap<FString, TArray<AActor*>> ByLabel;
		TMap<FString, TArray<AActor*>> ByName;
		TMap<FString, TArray<AActor*>> ByPath;
		bool bPathsIndexed = false;
	};
}

TArray<AActor*> TeskuCommands::FindActorsByReference(UWorld* World, const FString& Reference, bool bLabelsOnly)
{
	using Tesku::Private::CommandResolve::SameText;
	TArray<AActor*> Found;
	// Without a world nothing is found, so ResolveTargets reports such a reference as
	// object_not_found and needs no check of its own.
	if (!World) { return Found; }
	TArray<AActor*> Actors;
	for (TActorIterator<AActor> It(World); It; ++It)
	{
		// Only validity is tested here, not IsListedActor as in FListedActorIndex, so the two
		// searches can differ in what they find.
		if (IsValid(*It)) { Actors.Add(*It); }
	}
	const int32 Passes = bLabelsOnly ? 1 : 3;
	// Passes 0, 1 and 2 compare label, object name and path. The loop stops after the first pass
	// with a match, so a label hides an equal object name, and several matches of one pass are all
	// returned.
	for (int32 Pass = 0; Pass < Passes && Found.IsEmpty(); ++Pass)
	{
		for (AActor* Actor : Actors)
		{
			const FString Property = Pass == 0 ? Actor->GetActorLabel() : Pass == 1 ? Actor->GetName() : Actor->GetPathName();
			if (SameText(Property, Reference)) { Found.Add(Actor); }
		}
	}
	return Found;
}

TArray<FAssetData> TeskuCommands::FindStaticMeshesByName(const FString& Name)
{
	using Tesku::Private::CommandResolve::SameText;
	FARFilter Filter;
	// Class and path are matched on registry data. The meshes themselves are loaded only when a
	// caller asks a match for its asset.
	Filter.ClassPaths.Add(FTopLevelAssetPath(UStaticMesh::StaticClass()));
	Filter.PackagePaths.Add(FName(TEXT("/Game")));
	Filter.bRecursivePaths = true;
	TArray<FAssetData> Assets;
	IAssetRegistry::GetChecked().GetAssets(Filter, Assets, true);
	const FString Prefixed = TEXT("SM_") + FTeskuImportPipeline::SanitizeAssetName(Name);
	TArray<FAssetData> Matches;
	for (const FAssetData& Asset : Assets)
	{
		const FString AssetName = Asset.AssetName.ToString();
		// If sanitising leaves "Chair" as it is, both "Chair" and "SM_Chair" match. When both
		// exist, or one name occurs in two folders, ResolveTargets calls the name ambiguous.
		if (SameText(AssetName, Name) || SameText(AssetName, Prefixed)) { Matches.Add(Asset); }
	}
	return Matches;
}

TArray<FTeskuCommandTarget> TeskuCommands::GetSelectedTargets()
{
	using namespace Tesku::Private::CommandResolve;
	TArray<FTeskuCommandTarget> Targets;
	if (GEditor)
	{
		const USelection* Selection = GEditor->GetSelectedActors();
		for (int32 Index = 0; Index < Selection->Num(); ++Index)
		{
			if (AActor* Actor = Cast<AActor>(Selection->GetSelectedObject(Index))) { Targets.Add(ActorTarget(Actor)); }
		}
	}
	// A single selected actor is enough to leave the Content Browser's selection out. The module
	// is not loaded for this, and GetModuleChecked below requires that it already is.
	if (!Targets.IsEmpty() || !FModuleManager::Get().IsModuleLoaded(ContentBrowserModuleName)) { return Targets; }

	TArray<FAssetData> Selected;
	FModuleManager::GetModuleChecked<FContentBrowserModule>(ContentBrowserModuleName).Get().GetSelectedAssets(Selected);
	const FTopLevelAssetPath MeshClass(UStaticMesh::StaticClass());
	for (const FAssetData& Asset : Selected)
	{
		// The class is compared before GetAsset, which may load the asset, so a selected texture
		// or level is passed over without loading it.
		if (Asset.AssetClassPath != MeshClass) { continue; }
		if (UStaticMesh* Mesh = Cast<UStaticMesh>(Asset.GetAsset()))
		{
			FTeskuCommandTarget Target;
			Target.Mesh = Mesh;
			Targets.Add(Target);
		}
	}
	return Targets;
}

TValueOrError<AActor*, FTeskuError> TeskuCommands::ResolveActor(const FString& Reference)
{
	TValueOrError<TArray<AActor*>, FTeskuError> Resolved = ResolveActors({Reference});
	if (Resolved.HasError()) { return ::MakeError(MoveTemp(Resolved.GetError())); }
	// Element 0 exists: one reference ends either in an error, as an empty text does, or in
	// exactly one actor.
	return MakeValue(Resolved.GetValue()[0]);
}

TValueOrError<TArray<AActor*>, FTeskuError> TeskuCommands::ResolveActors(const TArray<FString>& References)
{
	// Asked before the world, so an empty list succeeds with no actors even where no world is
	// open.
	if (References.IsEmpty()) { return MakeValue(TArray<AActor*>()); }
	UWorld* World = GetEditorWorld();
	if (!World) { return ::MakeError(TeskuCommands::MakeError(TEXT("No editor world."), TEXT("no_world"))); }
	Tesku::Private::CommandResolve::FListedActorIndex Index(*World);
	TArray<AActor*> Actors;
	for (const FString& Reference : References)
	{
		TValueOrError<AActor*, FTeskuError> Resolved = Index.Resolve(Reference);
		if (Resolved.HasError()) { return ::MakeError(MoveTemp(Resolved.GetError())); }
		// A label and a path that lead to the same actor add it once, at the place of the first.
		Actors.AddUnique(Resolved.GetValue());
	}
	return MakeValue(MoveTemp(Actors));
}

TValueOrError<TArray<FTeskuCommandTarget>, FTeskuError> TeskuCommands::ResolveTargets(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::CommandResolve;
	const TArray<FString> AssetPaths = ReadNameList(Params, TEXT("asset_path"), TEXT("asset_paths"));
	const TArray<FString> ActorReferences = ReadNameList(Params, TEXT("actor"), TEXT("actors"));
	const TArray<FString> ObjectNames = ReadNameList(Params, TEXT("object_name"), TEXT("object_names"));
	UWorld* World = GetEditorWorld();

	// ReadNameList drops empty texts, so a call with only "actor": "" also works on the selection.
	// The selection may be empty, and that is a value, not an error: the caller has to handle
	// having no targets.
	if (AssetPaths.IsEmpty() && ActorReferences.IsEmpty() && ObjectNames.IsEmpty()) { return MakeValue(GetSelectedTargets()); }

	TArray<FTeskuCommandTarget> Targets;
	for (const FString& Path : AssetPaths)
	{
		UStaticMesh* Mesh = LoadStaticMeshByPath(Path);
		if (!Mesh) { return ::MakeError(MakeNotFound(FString::Printf(TEXT("No Static Mesh at %s."), *Path))); }
		FTeskuCommandTarget Target;
		Target.Mesh = Mesh;
		AddTarget(Targets, Target);
	}
	for (const FString& Reference : ActorReferences)
	{
		// Each reference walks the level anew, by label, then object name, then path. Any failure
		// returns at once, and the targets gathered so far are dropped.
		const TArray<AActor*> Found = FindActorsByReference(World, Reference, false);
		if (Found.IsEmpty()) { return ::MakeError(ObjectNotFound(TEXT("actor"), Reference)); }
		if (Found.Num() > 1) { return ::MakeError(AmbiguousTarget(Found.Num(), TEXT("actors"), Reference)); }
		AddTarget(Targets, ActorTarget(Found[0]));
	}
	for (const FString& Name : ObjectNames)
	{
		// An object name is compared with labels only, and an actor found this way wins over a
		// Static Mesh of the same name. The asset search below runs only when no label matches.
		const TArray<AActor*> Found = FindActorsByReference(World, Name, true);
		if (Found.Num() > 1) { return ::MakeError(AmbiguousTarget(Found.Num(), TEXT("actors"), Name)); }
		if (Found.Num() == 1)
		{
			AddTarget(Targets, ActorTarget(Found[0]));
			continue;
		}
		const TArray<FAssetData> Meshes = FindStaticMeshesByName(Name);
		if (Meshes.Num() > 1) { return ::MakeError(AmbiguousTarget(Meshes.Num(), TEXT("Static Meshes"), Name)); }
		// A match whose asset can't be loaded gives null and is reported like a name without any
		// match.
		UStaticMesh* Mesh = Meshes.Num() == 1 ? Cast<UStaticMesh>(Meshes[0].GetAsset()) : nullptr;
		if (!Mesh) { return ::MakeError(ObjectNotFound(TEXT("object"), Name)); }
		FTeskuCommandTarget Target;
		Target.Mesh = Mesh;
		AddTarget(Targets, Target);
	}
	return MakeValue(MoveTemp(Targets));
}
