// save_level, open_level and new_level: the open level saved, replaced or started anew, behind the
// guard that refuses to drop unsaved changes unless asked.
#include "Commands/TeskuActorToolOps.h"

#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "EditorLoadingAndSavingUtils.h"
#include "Engine/World.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::LevelTools
{
	// Saves, opens and creates levels through the editor's loading and saving utilities, and
	// answers with the package name of the resulting level. OpenLevel and NewLevel share one
	// course: refuse when the open level is dirty and discard_unsaved is not given, clear its
	// dirty flag, make the change, and put the flag back if no world comes. SaveLevel needs no
	// such guard, but it checks the target path before it writes. These two paths are the engine's
	// own template maps for NewLevel.
	const TCHAR* const BasicTemplate = TEXT("/Engine/Maps/Templates/Template_Default");
	const TCHAR* const OpenWorldTemplate = TEXT("/Engine/Maps/Templates/OpenWorld");

	FString LevelName(const UWorld* World)
	{
		// The name is the long package name, such as /Game/Maps/MyLevel, which SaveLevel can
		// compare directly with asset_path.
		return World->GetOutermost()->GetName();
	}

	bool IsUntitled(const UWorld* World)
	{
		// The editor keeps a level that was never saved in a package under /Temp/, so the prefix
		// alone tells it apart.
		return LevelName(World).StartsWith(TEXT("/Temp/"), ESearchCase::IgnoreCase);
	}

	FTeskuCommandResult UnsavedChanges()
	{
		return MakeError(TeskuCommands::MakeError(TEXT("The open level has unsaved changes: save_level first, or pass discard_unsaved."), TEXT("unsaved_changes")));
	}

	/** The open level's package while a level change runs: its dirty flag is cleared for the change and put back when no new world comes. */
	class FDirtyGuard
	{
	public:
		// The constructor only remembers the flag; nothing changes until Clear is called. A null
		// world makes Clear and Restore do nothing.
		explicit FDirtyGuard(UWorld* World) : Package(World ? World->GetOutermost() : nullptr), bWasDirty(Package && Package->IsDirty()) {}
		void Clear() { if (Package) { Package->SetDirtyFlag(false); } }
		void Restore() { if (Package && IsValid(Package)) { Package->SetDirtyFlag(bWasDirty); } }

	private:
		// Must stay declared before bWasDirty: members are initialised in the order of
		// declaration, and bWasDirty reads Package.
		UPackage* Package;
		bool bWasDirty;
	};
}

FTeskuCommandResult TeskuActorTools::SaveLevel(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::LevelTools;
	UWorld* World = TeskuCommands::GetEditorWorld();
	if (!World) { return MakeError(TeskuCommands::MakeError(TEXT("No editor world."), TEXT("no_world"))); }

	FString AssetPath = FTeskuParams::Str(Params, TEXT("asset_path"), FString());
	const FString OwnName = LevelName(World);
	if (AssetPath.IsEmpty())
	{
		// Without asset_path the level is saved where it is, which an untitled level cannot be, as
		// its /Temp/ name is no lasting place.
		if (IsUntitled(World)) { return MakeError(TeskuCommands::MakeInvalidParams(TEXT("This level has never been saved; give asset_path, e.g. /Game/Maps/MyLevel."))); }
		AssetPath = OwnName;
	}
	// Levels are saved only into the project's content: never onto the plug-in's or the engine's.
	const bool bUnderGame = AssetPath.StartsWith(TEXT("/Game/"), ESearchCase::IgnoreCase);
	// The level's own name passes through these checks too, so a level opened from the engine or a
	// plug-in is refused even when asset_path is left out. An object path such as
	// /Game/Maps/MyLevel.MyLevel also fails, because a package name may not hold a dot.
	if (!TeskuCommands::IsSafeContentPath(AssetPath) || !bUnderGame || !FPackageName::IsValidLongPackageName(AssetPath, false))
	{
		return MakeError(TeskuCommands::MakeInvalidParams(FString::Printf(TEXT("%s is not a content path like /Game/Maps/MyLevel."), *AssetPath)));
	}
	// Saving onto another package would replace it: an asset or another level is never overwritten.
	if (!AssetPath.Equals(OwnName, ESearchCase::IgnoreCase) && (FindPackage(nullptr, *AssetPath) || FPackageName::DoesPackageExist(AssetPath)))
	{
		// The level's own path is exempt, or a plain save would always end here. The test looks in
		// memory as well as on disk, so a new asset that has not been saved yet is protected too.
		return MakeError(TeskuCommands::MakeError(FString::Printf(TEXT("%s already exists."), *AssetPath), TEXT("exists")));
	}
	if (!UEditorLoadingAndSavingUtils::SaveMap(World, AssetPath))
	{
		return MakeError(TeskuCommands::MakeError(FString::Printf(TEXT("The level could not be saved to %s."), *AssetPath), TEXT("save_failed")));
	}
	// The name is read back from the editor's world after the save, with the requested path as the
	// fallback when there is none.
	const UWorld* After = TeskuCommands::GetEditorWorld();
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetStringField(TEXT("level"), After ? LevelName(After) : AssetPath);
	Result->SetBoolField(TEXT("saved"), true);
	return MakeValue(Result);
}

FTeskuCommandResult TeskuActorTools::OpenLevel(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::LevelTools;
	UWorld* World = TeskuCommands::GetEditorWorld();
	const bool bDiscard = FTeskuParams::Bool(Params, TEXT("discard_unsaved"), false);
	// Checked before the path is read, so a dirty level gives unsaved_changes even when the path
	// is wrong as well.
	if (World && World->GetOutermost()->IsDirty() && !bDiscard) { return UnsavedChanges(); }

	const FString Path = FTeskuParams::Str(Params, TEXT("path"), FString());
	FString File;
	// Two forms are taken: a content path, and a file on disk. The .umap test is needed because an
	// absolute file path can also start with "/", as /home/me/A.umap does.
	if (Path.StartsWith(TEXT("/")) && !Path.EndsWith(TEXT(".umap"), ESearchCase::IgnoreCase))
	{
		int32 Dot = INDEX_NONE;
		// Cuts an object path down to its package: /Game/Maps/A.A becomes /Game/Maps/A. The
		// look-up below then fills File with the name on disk that LoadMap is given.
		const FString PackageName = Path.FindChar(TEXT('.'), Dot) ? Path.Left(Dot) : Path;
		if (!FPackageName::DoesPackageExist(PackageName, &File))
		{
			return MakeError(TeskuCommands::MakeNotFound(FString::Printf(TEXT("No level at %s."), *Path)));
		}
	}
	else
	{
		if (!FPaths::FileExists(Path)) { return MakeError(TeskuCommands::MakeNotFound(FString::Printf(TEXT("No file at %s."), *Path))); }
		File = Path;
	}

	// Made only after the path has been resolved, so a path that is not found leaves the dirty
	// flag untouched.
	FDirtyGuard Guard(World);
	Guard.Clear();
	UWorld* Opened = UEditorLoadingAndSavingUtils::LoadMap(File);
	if (!Opened)
	{
		// The old level is still the one open, so its unsaved changes must count again; otherwise
		// a later call could drop them without a warning.
		Guard.Restore();
		return MakeError(TeskuCommands::MakeError(FString::Printf(TEXT("%s could not be opened."), *Path), TEXT("open_failed")));
	}
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetStringField(TEXT("level"), LevelName(Opened));
	return MakeValue(Result);
}

FTeskuCommandResult TeskuActorTools::NewLevel(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::LevelTools;
	UWorld* World = TeskuCommands::GetEditorWorld();
	if (World && World->GetOutermost()->IsDirty() && !FTeskuParams::Bool(Params, TEXT("discard_unsaved"), false)) { return UnsavedChanges(); }
	FDirtyGuard Guard(World);
	Guard.Clear();

	const FString Template = FTeskuParams::Str(Params, TEXT("template"), TEXT("basic"));
	UWorld* Created = nullptr;
	// The false argument, here and for the templates, tells the editor not to save the existing
	// map: by now it is either unchanged or given up by the caller. A word other than empty or
	// open_world falls through to the basic template, and the answer repeats the word as it was
	// given.
	if (Template.Equals(TEXT("empty"), ESearchCase::IgnoreCase)) { Created = UEditorLoadingAndSavingUtils::NewBlankMap(false); }
	else if (Template.Equals(TEXT("open_world"), ESearchCase::IgnoreCase)) { Created = UEditorLoadingAndSavingUtils::NewMapFromTemplate(OpenWorldTemplate, false); }
	else { Created = UEditorLoadingAndSavingUtils::NewMapFromTemplate(BasicTemplate, false); }
	if (!Created)
	{
		Guard.Restore();
		return MakeError(TeskuCommands::MakeError(TEXT("The new level could not be created."), TEXT("new_level_failed")));
	}
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetStringField(TEXT("level"), LevelName(Created));
	Result->SetStringField(TEXT("template"), Template);
	return MakeValue(Result);
}
