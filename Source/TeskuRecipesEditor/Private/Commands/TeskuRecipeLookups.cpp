/*
 * Turns the text of a command's parameters into editor objects, and finds or makes the components
 * and fracture assets that the recipes put on them. A path is checked by IsContentPath, completed
 * by ToObjectPath and then loaded quietly, so a missing asset reaches the caller as an error it
 * can report, not as a log line. Most functions only read; EnsureGeometryCollection may create an
 * asset, and FindOrAddComponent may change an actor. Both first look for what already exists, so
 * repeating a command reuses it.
 */
#include "Commands/TeskuRecipeLookups.h"

#include "AssetRegistry/AssetRegistryModule.h"
#include "Commands/TeskuParams.h"
#include "Components/ActorComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/HitResult.h"
#include "Engine/StaticMesh.h"
#include "EngineUtils.h"
#include "Fracture/TeskuFracture.h"
#include "GeometryCollection/GeometryCollectionObject.h"
#include "Import/TeskuImportPipeline.h"
#include "Misc/PackageName.h"
#include "TeskuAssetUserData.h"
#include "TeskuBreakableComponent.h"
#include "TeskuImpactLibrary.h"
#include "TeskuImpactProfile.h"
#include "Templates/Casts.h"
#include "UObject/UObjectGlobals.h"

namespace TeskuRecipes
{
	namespace
	{
		constexpr int32 MaxContentPathLength = 250;

		/** The object of the class at the path, without a warning or a log line when there is none. */
		template <class T>
		T* LoadQuietly(const FString& ObjectPath)
		{
			// Null stands both for nothing at the path and for an object of another class, so
			// callers need one test only.
			return Cast<T>(StaticLoadObject(T::StaticClass(), nullptr, *ObjectPath, nullptr, LOAD_NoWarn | LOAD_Quiet));
		}
	}

	UWorld* GetEditorWorld()
	{
		// GEditor is null when the process runs without an editor engine.
		UEditorEngine* const Editor = GEditor;
		return Editor ? Editor->GetEditorWorldContext().World() : nullptr;
	}

	// The walk goes through the whole level, even after a label has matched, because a second
	// match makes the target ambiguous. Labels win over names: if one actor is labelled Crate and
	// another has the object name Crate, the first is returned. Two actors labelled Crate give
	// null even if a third bears that object name.
	AActor* FindLevelActor(UWorld* World, const FString& Target, FString& OutMessage)
	{
		TArray<AActor*> LabelMatches;
		AActor* NameMatch = nullptr;
		if (World)
		{
			for (TActorIterator<AActor> It(World); It; ++It)
			{
				AActor* const Actor = *It;
				if (Actor->GetActorLabel().Equals(Target, ESearchCase::IgnoreCase))
				{
					LabelMatches.Add(Actor);
				}
				else if (Actor->GetName().Equals(Target, ESearchCase::IgnoreCase) || Actor->GetPathName().Equals(Target, ESearchCase::IgnoreCase))
				{
					NameMatch = Actor;
				}
			}
		}
		if (LabelMatches.Num() > 1)
		{
			OutMessage = FString::Printf(TEXT("%d actors are labelled '%s'; name one by its path."), LabelMatches.Num(), *Target);
			return nullptr;
		}
		if (LabelMatches.Num() == 1)
		{
			return LabelMatches[0];
		}
		if (!NameMatch)
		{
			OutMessage = FString::Printf(TEXT("No actor '%s' in the level."), *Target);
		}
		return NameMatch;
	}

	// No profile is a success holding null, which callers must tell apart from an error: null
	// leaves the choice to ResolveProfile, while a path that was given but cannot be loaded stops
	// the command.
	TValueOrError<UTeskuImpactProfile*, FTeskuError> ReadProfileParam(const TSharedPtr<FJsonObject>& Params)
	{
		const FString Text = FTeskuParams::Str(Params, TEXT("profile"), FString());
		if (Text.IsEmpty())
		{
			return MakeValue(nullptr);
		}
		if (!IsContentPath(Text))
		{
			return MakeError(FTeskuError::InvalidParams(
				FString::Printf(TEXT("profile must be a content path such as /Game/Recipes/DA_MyImpacts, got '%s'."), *Text)));
		}
		UTeskuImpactProfile* const Profile = LoadQuietly<UTeskuImpactProfile>(ToObjectPath(Text));
		if (!Profile)
		{
			return MakeError(NotFoundError(FString::Printf(TEXT("No Tesku impact profile at %s."), *Text)));
		}
		return MakeValue(Profile);
	}

	// Tests the text only; whether anything exists there shows when it is loaded. "/Game/A/SM_B"
	// passes, "/Game/../SM_B" and "C:\SM_B" do not.
	bool IsContentPath(const FString& Text)
	{
		return Text.StartsWith(TEXT("/")) && Text.Len() <= MaxContentPathLength && !Text.Contains(TEXT(":")) && !Text.Contains(TEXT("\\"))
			&& !Text.Contains(TEXT(".."));
	}

	FString ToObjectPath(const FString& Path)
	{
		if (Path.Contains(TEXT(".")))
		{
			return Path;
		}
		// For "/Game/A/SM_B" the last slash is at 7, so RightChop(8) gives "SM_B". Without a slash
		// LastSlash stays at -1, and RightChop(0) repeats the whole text.
		int32 LastSlash = INDEX_NONE;
		Path.FindLastChar(TEXT('/'), LastSlash);
		return Path + TEXT(".") + Path.RightChop(LastSlash + 1);
	}

	// On failure OutMeshes keeps the meshes found before the bad entry, so a caller should not use
	// it after an error.
	TValueOrError<void, FTeskuError> ResolveMeshList(const TArray<FString>& Entries, TArray<UStaticMesh*>& OutMeshes)
	{
		for (const FString& Entry : Entries)
		{
			FString Path = Entry;
			// The leading slash decides: with it the entry is a path, without it a service asset
			// id to be looked up among the imports.
			if (!Entry.StartsWith(TEXT("/")))
			{
				Path = FTeskuImportPipeline::FindImportedAsset(Entry);
				if (Path.IsEmpty())
				{
					return MakeError(NotFoundError(FString::Printf(TEXT("Tesku asset %s is not imported; run import_assets first."), *Entry)));
				}
			}
			else if (!IsContentPath(Entry))
			{
				return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("'%s' is not a content path."), *Entry)));
			}
			UStaticMesh* const Mesh = LoadQuietly<UStaticMesh>(ToObjectPath(Path));
			if (!Mesh)
			{
				return MakeError(NotFoundError(FString::Printf(TEXT("No Static Mesh at %s."), *Path)));
			}
			// A path and an asset id can name the same mesh; it is kept once, at its first place.
			OutMeshes.AddUnique(Mesh);
		}
		return MakeValue();
	}

	TArray<UStaticMesh*> FindImportedMeshes()
	{
		FARFilter Filter;
		Filter.ClassPaths.Add(FTopLevelAssetPath(UStaticMesh::StaticClass()));
		Filter.PackagePaths.Add(FName(TEXT("/Game")));
		Filter.bRecursivePaths = true;
		TArray<FAssetData> Assets;
		IAssetRegistry::GetChecked().GetAssets(Filter, Assets);

		TArray<UStaticMesh*> Meshes;
		for (const FAssetData& Asset : Assets)
		{
			// The tag is read from the registry's data without loading the asset, so only meshes
			// that carry an id are loaded below.
			if (Asset.GetTagValueRef(FName(TEXT("TeskuAssetId"))).IsEmpty())
			{
				continue;
			}
			if (UStaticMesh* const Mesh = Cast<UStaticMesh>(Asset.GetAsset()))
			{
				Meshes.Add(Mesh);
			}
		}
		return Meshes;
	}

	// Only the first recorded material speaks for the mesh; one recorded as glass and then steel
	// counts as glass.
	FString MeshClassToken(const UStaticMesh* Mesh)
	{
		// The record is looked up through the engine's non-const interface; nothing is changed.
		const UTeskuAssetUserData* const Record = Mesh ? const_cast<UStaticMesh*>(Mesh)->GetAssetUserData<UTeskuAssetUserData>() : nullptr;
		if (!Record || Record->Materials.IsEmpty())
		{
			return FString();
		}
		return UTeskuImpactLibrary::ClassToken(Record->Materials[0]);
	}

	// The hit comes from no trace. Filling in the component alone leaves the choice of material to
	// ResolveHitMaterial, so no second set of rules is needed here.
	FTeskuHitMaterial HitMaterialOf(UPrimitiveComponent* Component)
	{
		FHitResult Hit;
		Hit.Component = Component;
		return UTeskuImpactLibrary::ResolveHitMaterial(Hit);
	}

	FString ActorLabelOf(const AActor* Actor)
	{
		return Actor ? Actor->GetActorLabel() : FString();
	}

	// Pieces and Seed matter only for a new cut: a saved collection of 12 pieces is returned
	// unchanged when 30 are asked for, unless bRebuild is set. A new one goes into the folder of
	// the path where the next call will look for it.
	UGeometryCollection* EnsureGeometryCollection(UStaticMesh* Mesh, int32 Pieces, int32 Seed, bool bRebuild, FString& OutMessage)
	{
		const FString Path = TeskuFracture::GeometryCollectionPathFor(Mesh);
		if (!bRebuild && !Path.IsEmpty())
		{
			if (UGeometryCollection* const Existing = LoadQuietly<UGeometryCollection>(ToObjectPath(Path)))
			{
				return Existing;
			}
		}
		return TeskuFracture::MakeGeometryCollection(Mesh, Pieces, Seed, FPackageName::GetLongPackagePath(Path), OutMessage);
	}

	UActorComponent* FindOrAddComponent(AActor* Actor, UClass* ComponentClass, bool& bOutCreated)
	{
		bOutCreated = false;
		if (!Actor || !ComponentClass)
		{
			return nullptr;
		}
		// A component of a derived class counts as present too, so an actor with its own subclass
		// gets no second one.
		if (UActorComponent* const Existing = Actor->FindComponentByClass(ComponentClass))
		{
			return Existing;
		}
		// Modify must come before the component list changes, or an undo could not restore it.
		// RF_Transactional brings the new component itself into the transaction,
		// AddInstanceComponent makes it part of the actor that is saved and shown in the editor,
		// and RegisterComponent makes it live in the world.
		Actor->Modify();
		UActorComponent* const Component = NewObject<UActorComponent>(Actor, ComponentClass, NAME_None, RF_Transactional);
		Actor->AddInstanceComponent(Component);
		Component->RegisterComponent();
		bOutCreated = true;
		return Component;
	}

	UTeskuBreakableComponent* FindOrAddBreakable(AActor* Actor, bool& bOutCreated)
	{
		return Cast<UTeskuBreakableComponent>(FindOrAddComponent(Actor, UTeskuBreakableComponent::StaticClass(), bOutCreated));
	}

	FTeskuError NotFoundError(const FString& Message)
	{
		return FTeskuError::Service(Message, TEXT("not_found"));
	}

	TArray<TSharedPtr<FJsonValue>> ToJsonStrings(const TArray<FString>& Texts)
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		Values.Reserve(Texts.Num());
		for (const FString& Text : Texts)
		{
			Values.Add(MakeShared<FJsonValueString>(Text));
		}
		return Values;
	}
}
