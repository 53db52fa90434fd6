// save_assets, delete_assets and import_file, and the actors of the level that show an asset.
#include "Commands/TeskuAssetToolOps.h"

#include "AssetRegistry/AssetData.h"
#include "AssetRegistry/IAssetRegistry.h"
#include "AutomatedAssetImportData.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuControlTools.h"
#include "Commands/TeskuParams.h"
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Editor.h"
#include "EditorAssetSubsystem.h"
#include "Engine/World.h"
#include "EngineUtils.h"
#include "GameFramework/Actor.h"
#include "HAL/PlatformProcess.h"
#include "IAssetTools.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::AssetChangeTools
{
	// Editor subsystems belong to GEditor, so it is tested before the subsystem is asked for. The
	// handlers turn a null result into NoEditor() before they touch any asset.
	UEditorAssetSubsystem* GetEditorAssetSubsystem()
	{
		return GEditor ? UEditorAssetSubsystem::Get() : nullptr;
	}

	FTeskuCommandResult NoEditor()
	{
		return MakeError(TeskuCommands::MakeError(TEXT("No editor."), TEXT("no_editor")));
	}

	FTeskuCommandResult NoAssetAt(const FString& Path)
	{
		return MakeError(TeskuCommands::MakeNotFound(FString::Printf(TEXT("No asset at %s."), *Path)));
	}

	/** An absolute path as it is; a relative one from the project's folder when the file is there
	 *  (where an agent driving the project means it), else from the program's when it is there, else
	 *  the project's path, to be reported missing. */
	FString ResolveImportFile(const FString& Path)
	{
		if (!FPaths::IsRelative(Path)) { return FPaths::ConvertRelativePathToFull(Path); }
		// Both candidates are made absolute against an explicit base, so the answer does not
		// depend on the process's working directory.
		const FString InProject = FPaths::ConvertRelativePathToFull(FPaths::ProjectDir(), Path);
		if (FPaths::FileExists(InProject)) { return InProject; }
		const FString InProgram = FPaths::ConvertRelativePathToFull(FPlatformProcess::BaseDir(), Path);
		// The returned path may not exist, so the caller has to test it again. Falling back to the
		// project's path makes the error name the place where the file was most likely meant to
		// be.
		return FPaths::FileExists(InProgram) ? InProgram : InProject;
	}

	/** Why nothing can be imported into the folder: no content root holds it, or its root is read-only. */
	TOptional<FTeskuError> CheckImportDestination(const FString& Destination)
	{
		// Cuts the path down to its root: "/Game/Imported" loses its first character, giving
		// "Game/Imported", and is cut at the next slash to "Game". A bare "/Game" has no further
		// slash and stays "Game". The first character is dropped unseen, so the path must start
		// with a slash.
		FString Root = Destination.RightChop(1);
		int32 Slash = INDEX_NONE;
		if (Root.FindChar(TEXT('/'), Slash)) { Root.LeftInline(Slash); }
		// Mount points are registered with a slash at both ends, so the name is wrapped again, as
		// in "/Game/".
		if (!FPackageName::MountPointExists(TEXT("/") + Root + TEXT("/")))
		{
			TArray<FString> Roots;
			// The false leaves read-only roots out, so the message suggests only roots that can be
			// written to.
			FPackageName::QueryRootContentPaths(Roots, false);
			return TeskuCommands::MakeInvalidParams(FString::Printf(TEXT("%s is under no mounted content root; import under one of %s, such as /Game/Imported."),
				*Destination, *FString::Join(Roots, TEXT(", "))));
		}
		if (FPackageName::IsReadOnlyPath(Destination))
		{
			return TeskuCommands::MakeError(FString::Printf(TEXT("%s is read-only content; import into a folder of the project, such as /Game/Imported."),
				*Destination), TEXT("read_only"));
		}
		return {};
	}

	// Strips the object name: "/Game/A/Chair.Chair" becomes "/Game/A/Chair", and a path without a
	// dot is returned unchanged. The registry records references between packages, so DeleteAssets
	// needs this form both for its lookups and for its set.
	FString PackageOf(const FString& Path)
	{
		int32 Dot = INDEX_NONE;
		return Path.FindChar(TEXT('.'), Dot) ? Path.Left(Dot) : Path;
	}

	// The answer shared by saving and deleting. The "failed" key is written even when its list is
	// empty, so a caller can read it without testing for it.
	TSharedPtr<FJsonObject> TwoLists(const TCHAR* FirstKey, const TArray<FString>& First, const TArray<FString>& Failed)
	{
		TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetField(FirstKey, TeskuCommands::StringsToJson(First));
		Result->SetField(TEXT("failed"), TeskuCommands::StringsToJson(Failed));
		return Result;
	}
}

// Matches by object identity, so the asset must be loaded before the call. Without a world or an
// object the list is empty, which callers read as no uses.
TArray<FString> TeskuCommands::FindActorsShowingAsset(const UObject* Object)
{
	TArray<FString> Labels;
	UWorld* World = GetEditorWorld();
	if (!World || !Object) { return Labels; }
	for (TActorIterator<AActor> It(World); It; ++It)
	{
		AActor* Actor = *It;
		if (!IsListedActor(Actor)) { continue; }
		TArray<UStaticMeshComponent*> Components;
		Actor->GetComponents(Components);
		// The object may be a mesh or a material, so each static mesh component is tested for
		// both: first its mesh, then the material in each slot.
		const bool bShows = Components.ContainsByPredicate([Object](const UStaticMeshComponent* Component)
		{
			if (Component->GetStaticMesh() == Object) { return true; }
			for (int32 Index = 0; Index < Component->GetNumMaterials(); ++Index)
			{
				if (Component->GetMaterial(Index) == Object) { return true; }
			}
			return false;
		});
		// Labels are not unique in a level, so two actors that share one appear as a single entry.
		if (bShows) { Labels.AddUnique(Actor->GetActorLabel()); }
	}
	return Labels;
}

FTeskuCommandResult TeskuAssetTools::SaveAssets(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::AssetChangeTools;
	UEditorAssetSubsystem* Subsystem = GetEditorAssetSubsystem();
	if (!Subsystem) { return NoEditor(); }
	const TArray<FString> Paths = FTeskuParams::Strings(Params, TEXT("asset_paths"));
	const bool bAllTesku = FTeskuParams::Bool(Params, TEXT("all_tesku"), false);
	// The schema requires neither parameter, so the rule that one of them must be given is
	// enforced here.
	if (Paths.IsEmpty() && !bAllTesku) { return MakeError(TeskuCommands::MakeInvalidParams(TEXT("Give asset_paths or all_tesku."))); }

	// Every path is checked before any is saved, so a mistyped one saves nothing.
	for (const FString& Path : Paths)
	{
		if (!Subsystem->DoesAssetExist(Path)) { return NoAssetAt(Path); }
	}
	TArray<FString> Saved;
	TArray<FString> Failed;
	// The false saves a named asset even when it has no unsaved changes. The conditional picks the
	// list that receives the path, so one failure does not stop the rest.
	for (const FString& Path : Paths) { (Subsystem->SaveAsset(Path, false) ? Saved : Failed).Add(Path); }

	if (bAllTesku)
	{
		const FString Root = TeskuCommands::GetTeskuContentRoot();
		if (Subsystem->DoesDirectoryExist(Root))
		{
			TArray<FAssetData> Records;
			// The search covers subfolders (true) and is not limited to assets already on disk
			// (false), so newly made assets that were never saved are found too.
			IAssetRegistry::GetChecked().GetAssetsByPath(FName(*Root), Records, true, false);
			for (const FAssetData& Record : Records)
			{
				// FindPackage only looks in memory and loads nothing. A package that is not loaded
				// cannot have unsaved changes, so skipping it is right, and a large folder stays
				// cheap to scan. Assets saved by the loop above are no longer dirty and are not
				// listed twice.
				const UPackage* Package = FindPackage(nullptr, *Record.PackageName.ToString());
				if (!Package || !Package->IsDirty()) { continue; }
				const FString ObjectPath = Record.GetObjectPathString();
				(Subsystem->SaveAsset(ObjectPath, true) ? Saved : Failed).Add(ObjectPath);
			}
		}
	}
	// An error is returned only when something failed and nothing was saved. With three paths of
	// which one fails, the answer is a value with two saved and one failed. With all_tesku and
	// nothing dirty, it is a value with two empty lists.
	if (!Failed.IsEmpty() && Saved.IsEmpty())
	{
		return MakeError(TeskuCommands::MakeError(FString::Printf(TEXT("Could not save: %s"), *FString::Join(Failed, TEXT(", "))), TEXT("save_failed")));
	}
	return MakeValue(TwoLists(TEXT("saved"), Saved, Failed));
}

FTeskuCommandResult TeskuAssetTools::DeleteAssets(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::AssetChangeTools;
	UEditorAssetSubsystem* Subsystem = GetEditorAssetSubsystem();
	if (!Subsystem) { return NoEditor(); }
	const TArray<FString> Paths = FTeskuParams::Strings(Params, TEXT("asset_paths"));
	// The packages of the whole request, gathered before any use is looked up, so that the check
	// below can tell uses within the request from uses outside it.
	TSet<FString> Deleting;
	for (const FString& Path : Paths)
	{
		if (!Subsystem->DoesAssetExist(Path)) { return NoAssetAt(Path); }
		Deleting.Add(PackageOf(Path));
	}

	// All blocking uses are collected before answering, so one refusal lists them all and nothing
	// has been deleted by then. With force the whole check is skipped, including the loading of
	// the assets.
	if (!FTeskuParams::Bool(Params, TEXT("force"), false))
	{
		// The open level is named by the actors that show the asset, not as a package.
		const UWorld* World = TeskuCommands::GetEditorWorld();
		const FString LevelPackage = World ? World->GetOutermost()->GetName() : FString();
		TArray<FString> Uses;
		for (const FString& Path : Paths)
		{
			TArray<FName> Referencers;
			IAssetRegistry::GetChecked().GetReferencers(FName(*PackageOf(Path)), Referencers);
			for (const FName& Referencer : Referencers)
			{
				// A user that is being deleted as well does not block. When a mesh and its
				// material are deleted together, the mesh's reference to the material is ignored;
				// when only the material is deleted, the mesh is reported.
				if (!Deleting.Contains(Referencer.ToString()) && Referencer.ToString() != LevelPackage) { Uses.Add(FString::Printf(TEXT("%s is used by %s"), *Path, *Referencer.ToString())); }
			}
			// Loaded because FindActorsShowingAsset compares pointers. The flags keep a failed
			// load out of the log, and a null result simply yields no actors.
			const UObject* Asset = StaticLoadObject(UObject::StaticClass(), nullptr, *TeskuCommands::ToObjectPath(Path), nullptr, LOAD_NoWarn | LOAD_Quiet);
			for (const FString& Label : TeskuCommands::FindActorsShowingAsset(Asset))
			{
				Uses.Add(FString::Printf(TEXT("%s is shown by actor %s"), *Path, *Label));
			}
		}
		if (!Uses.IsEmpty())
		{
			return MakeError(TeskuCommands::MakeError(FString::Printf(TEXT("Not deleted: %s. Remove those uses first, or pass force (local only)."),
				*FString::Join(Uses, TEXT("; "))), TEXT("referenced")));
		}
	}

	TArray<FString> Deleted;
	TArray<FString> Failed;
	// Deletes one asset at a time in the order given, so a failure leaves the others to be tried.
	// An empty request also ends in the error below, as nothing was deleted.
	for (const FString& Path : Paths) { (Subsystem->DeleteAsset(Path) ? Deleted : Failed).Add(Path); }
	if (Deleted.IsEmpty()) { return MakeError(TeskuCommands::MakeError(TEXT("Nothing was deleted."), TEXT("delete_failed"))); }
	return MakeValue(TwoLists(TEXT("deleted"), Deleted, Failed));
}

FTeskuCommandResult TeskuAssetTools::ImportFile(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::AssetChangeTools;
	const FString File = ResolveImportFile(FTeskuParams::Str(Params, TEXT("path"), FString()));
	// ResolveImportFile can return a path that does not exist, and this is where that is caught.
	if (!FPaths::FileExists(File)) { return MakeError(TeskuCommands::MakeNotFound(FString::Printf(TEXT("No file at %s."), *File))); }
	FString Destination = FTeskuParams::Str(Params, TEXT("destination"), TEXT("/Game/Imported"));
	// Accepts "/Game/Imported/" as well as "/Game/Imported"; the checks and messages below work on
	// the form without the slash.
	Destination.RemoveFromEnd(TEXT("/"));
	if (!TeskuCommands::IsSafeContentPath(Destination))
	{
		return MakeError(TeskuCommands::MakeInvalidParams(FString::Printf(TEXT("%s is not a content folder like /Game/Imported."), *Destination)));
	}
	// Tested before the importer runs, so a bad folder gets an error that names a usable one
	// instead of the importer's general failure.
	if (TOptional<FTeskuError> Unwritable = CheckImportDestination(Destination)) { return MakeError(MoveTemp(*Unwritable)); }

	// Only carries the settings of this one import, so it lives in the transient package and is
	// never saved with the project.
	UAutomatedAssetImportData* Record = NewObject<UAutomatedAssetImportData>(GetTransientPackage());
	Record->Filenames.Add(File);
	Record->DestinationPath = Destination;
	// An asset of the same name is overwritten without asking, while read-only files are skipped
	// rather than imported over.
	Record->bReplaceExisting = true;
	Record->bSkipReadOnly = true;
	TArray<FString> Imported;
	for (const UObject* Object : IAssetTools::Get().ImportAssetsAutomated(Record))
	{
		// The importer's array may hold null entries, which are passed over. One file can also
		// yield several assets, so the answer is a list.
		if (Object) { Imported.Add(Object->GetPathName()); }
	}
	if (Imported.IsEmpty())
	{
		return MakeError(TeskuCommands::MakeError(FString::Printf(TEXT("%s imported nothing (unsupported format, or the importer failed; see the log)."),
			*FPaths::GetCleanFilename(File)), TEXT("import_failed")));
	}
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetField(TEXT("asset_paths"), TeskuCommands::StringsToJson(Imported));
	return MakeValue(Result);
}
