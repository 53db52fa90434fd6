/*
 * Makes, opens and saves maps and packages for the editor. The functions that make or open a map
 * finish building or loading the world first, hand it to GEditor as the editor world and only then
 * broadcast OnMapOpened, so listeners find it in place. Path arguments are first reduced to long
 * package names by ToPackageName. Worlds are saved through SaveMap, which ends in
 * SavePackageToFile; packages without a world go to SavePackageToFile directly. Packages replaced
 * or reopened are parked under "/Temp/", which IsSavable rejects, so they stay out of the dirty
 * lists.
 */
#include "EditorLoadingAndSavingUtils.h"

#include "Editor.h"
#include "EditorDelegates.h"
#include "EditorLog.h"
#include "Engine/Level.h"
#include "Engine/World.h"
#include "GameFramework/WorldSettings.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"
#include "UObject/UObjectIterator.h"
#include "WorldPartition/WorldPartition.h"
#include "Testing/EditorMapsTesting.h"

IMPLEMENT_CLASS(UEditorLoadingAndSavingUtils)

namespace Tesku::Private::LoadingAndSaving
{
	// A flag and not a counter, shared by both new-map functions: setting it twice still fails one
	// call, and whichever function runs first uses it up.
	bool bFailNextNewMap = false;

	/** True once after FailNextNewMap. */
	bool TakeNewMapFailure(const TCHAR* Function)
	{
		if (!bFailNextNewMap) { return false; }
		bFailNextNewMap = false;
		UE_LOG(LogEditor, Error, TEXT("%s: the new map could not be made."), Function);
		return true;
	}
	// Looks only at objects directly inside the package, not nested ones, and returns null when no
	// valid world is there.
	UWorld* FindWorldIn(UPackage* Package)
	{
		TArray<UObject*> Objects;
		GetObjectsWithOuter(Package, Objects, false);
		for (UObject* Object : Objects)
		{
			if (UWorld* World = Cast<UWorld>(Object); World && IsValid(World)) { return World; }
		}
		return nullptr;
	}

	/** The asset the package is saved for: its world, else its first public standalone object. */
	UObject* MainAssetOf(UPackage* Package)
	{
		if (UWorld* World = FindWorldIn(Package)) { return World; }
		TArray<UObject*> Objects;
		GetObjectsWithOuter(Package, Objects, false);
		for (UObject* Object : Objects)
		{
			if (IsValid(Object) && Object->IsAsset()) { return Object; }
		}
		return nullptr;
	}

	// The "/Temp/" test also covers names such as "/Temp/Reopened_0" and "/Temp/Replaced_0", given
	// below to packages that were moved out of the way.
	bool IsSavable(const UPackage* Package)
	{
		const FString Name = Package->GetName();
		return IsValid(Package) && Package != GetTransientPackage() && !Package->HasAnyFlags(RF_Transient) && !Name.StartsWith(TEXT("/Temp/"))
			&& !FPackageName::IsReadOnlyPath(Name);
	}

	/** Writes the package to its file; on failure it stays dirty (its changes are not on disk). */
	bool SavePackageToFile(UPackage* Package)
	{
		const FString Name = Package->GetName();
		UObject* Asset = MainAssetOf(Package);
		// The map flag alone picks the extension, so SaveMap has to set PKG_ContainsMap on a new
		// package before it comes here.
		const FString Extension = Package->ContainsMap() ? FPackageName::GetMapPackageExtension() : FPackageName::GetAssetPackageExtension();
		FString Filename;
		bool bSaved = false;
		if (!IsSavable(Package)) { UE_LOG(LogEditor, Error, TEXT("The package %s cannot be saved: it is not on a writable content root."), *Name); }
		else if (!FPackageName::TryConvertLongPackageNameToFilename(Name, Filename, Extension)) { UE_LOG(LogEditor, Error, TEXT("The package %s has no file."), *Name); }
		else
		{
			FSavePackageArgs Args;
			bSaved = UPackage::SavePackage(Package, Asset, *Filename, Args);
			if (!bSaved) { UE_LOG(LogEditor, Error, TEXT("The package %s could not be written to %s."), *Name, *Filename); }
		}
		// A package handed in clean, as SavePackages allows when bOnlyDirty is false, also turns
		// dirty when its write fails.
		if (!bSaved) { Package->SetDirtyFlag(true); }
		return bSaved;
	}

	/** "/Game/Maps/A", "/Game/Maps/A.A" or a .umap file of a content folder, as a package name; empty when it is none. */
	FString ToPackageName(const FString& PathOrFile)
	{
		FString Name = PathOrFile.TrimStartAndEnd();
		// The map extension is enough without a file on disk, so SaveMap can be given a .umap that
		// does not exist yet.
		if (Name.EndsWith(FPackageName::GetMapPackageExtension()) || FPaths::FileExists(Name))
		{
			FString FromFile;
			return FPackageName::TryConvertFilenameToLongPackageName(Name, FromFile) ? FromFile : FString();
		}
		// "/Game/Maps/A.A" is cut to "/Game/Maps/A". The true below admits read-only roots, so a
		// map there can still be loaded; IsWritableMapName refuses them for saving.
		if (Name.Contains(TEXT("."))) { Name = FPackageName::ObjectPathToPackageName(Name); }
		return FPackageName::IsValidLongPackageName(Name, true) ? Name : FString();
	}

	/** A package of the name that is not this world's is set aside, so nothing keeps pointing into the old map. */
	void SetAsideOtherPackage(const FString& Name, UWorld* World)
	{
		UPackage* Existing = FindPackage(nullptr, *Name);
		if (!Existing || Existing == World->GetPackage()) { return; }
		TArray<UObject*> Inside;
		GetObjectsWithOuter(Existing, Inside, true);
		for (UObject* Object : Inside)
		{
			// The standalone flag and the root set both keep an object alive through garbage
			// collection, so both are dropped before it is marked.
			Object->ClearFlags(RF_Standalone | RF_Public);
			Object->RemoveFromRoot();
			Object->MarkAsGarbage();
		}
		// The counter gives each displaced package its own name. The rename frees the old name, as
		// CreatePackage would otherwise hand back the existing package instead of a new one.
		static int32 Replaced = 0;
		Existing->Rename(*FString::Printf(TEXT("/Temp/Replaced_%d"), Replaced++), nullptr, REN_DoNotDirty);
		Existing->MarkAsGarbage();
	}

	/** Map names are file and object names too: none of the characters the engine refuses in package names. */
	bool IsWritableMapName(const FString& Name)
	{
		static const FString Refused = TEXT("\\:*?\"<>|' ,.&!~\n\r\t@#");
		for (const TCHAR Char : Name)
		{
			int32 Unused = INDEX_NONE;
			if (Refused.FindChar(Char, Unused)) { return false; }
		}
		// ToPackageName returns an empty string for a path it cannot use, and that is refused
		// here.
		return !Name.IsEmpty() && !FPackageName::IsReadOnlyPath(Name) && FPackageName::IsValidLongPackageName(Name, false);
	}

	// True also means there was nothing to save: not asked, no world, a clean map, or a map
	// IsSavable rejects, such as one under "/Temp/".
	bool SaveCurrentIfAsked(bool bSaveExistingMap)
	{
		if (!bSaveExistingMap || !GEditor) { return true; }
		UWorld* Current = GEditor->GetEditorWorldContext().World();
		if (!Current || !Current->GetPackage()->IsDirty() || !IsSavable(Current->GetPackage())) { return true; }
		return UEditorLoadingAndSavingUtils::SaveMap(Current, Current->GetPackage()->GetName());
	}

	// The functions that make or load a map call this only for its log line, once GEditor is known
	// to be null. With an editor present the result can still be null, and then nothing is logged.
	UWorld* EditorOnly(const TCHAR* Function)
	{
		if (GEditor) { return GEditor->GetEditorWorldContext().World(); }
		UE_LOG(LogEditor, Error, TEXT("%s: there is no editor (this run is a commandlet or has no editor world)."), Function);
		return nullptr;
	}
}

// The forced failure is taken before the current map is saved, so it changes nothing. If no world
// can be created, SetEditorWorld is not reached and the open map stays.
UWorld* UEditorLoadingAndSavingUtils::NewBlankMap(bool bSaveExistingMap)
{
	using namespace Tesku::Private::LoadingAndSaving;
	if (!GEditor) { EditorOnly(TEXT("NewBlankMap")); return nullptr; }
	if (TakeNewMapFailure(TEXT("NewBlankMap"))) { return nullptr; }
	SaveCurrentIfAsked(bSaveExistingMap);
	UWorld* World = UWorld::CreateWorld(EWorldType::Editor, true);
	if (!World) { return nullptr; }
	// A new map has nothing to save until something changes in it.
	World->GetPackage()->SetDirtyFlag(false);
	GEditor->SetEditorWorld(World);
	FEditorDelegates::OnMapOpened.Broadcast(World->GetPackage()->GetName(), false);
	return World;
}

UWorld* UEditorLoadingAndSavingUtils::NewMapFromTemplate(const FString& PathToTemplateLevel, bool bSaveExistingMap)
{
	using namespace Tesku::Private::LoadingAndSaving;
	if (!GEditor) { EditorOnly(TEXT("NewMapFromTemplate")); return nullptr; }
	if (TakeNewMapFailure(TEXT("NewMapFromTemplate"))) { return nullptr; }
	const FString TemplateName = ToPackageName(PathToTemplateLevel);
	UPackage* TemplatePackage = TemplateName.IsEmpty() ? nullptr : LoadPackage(nullptr, *TemplateName, LOAD_None);
	UWorld* Template = TemplatePackage ? FindWorldIn(TemplatePackage) : nullptr;
	if (!Template || !Template->PersistentLevel)
	{
		UE_LOG(LogEditor, Error, TEXT("NewMapFromTemplate: %s is not a map."), *PathToTemplateLevel);
		return nullptr;
	}
	// The current map is saved only after the template has proved to hold a world, so a bad path
	// leaves it untouched.
	SaveCurrentIfAsked(bSaveExistingMap);
	UWorld* World = UWorld::CreateWorld(EWorldType::Editor, true);
	if (!World) { return nullptr; }
	ULevel* Level = World->PersistentLevel;
	for (AActor* Actor : Template->PersistentLevel->Actors)
	{
		// The new world already has its own world settings, and a copy would put a second one in
		// the level. Slots in the actor array can also be null.
		if (!IsValid(Actor) || Actor->IsA(AWorldSettings::StaticClass())) { continue; }
		AActor* Copy = DuplicateObject<AActor>(Actor, Level, Actor->GetFName());
		if (!Copy) { continue; }
		Copy->SetFlags(RF_Transactional);
		// Duplicating sets the outer but does not list the actor in the level, and code that walks
		// Actors would miss it.
		Level->Actors.Add(Copy);
	}
	// A level made from the open-world template is partitioned as the template is.
	if (const UWorldPartition* Partition = Template->GetWorldPartition())
	{
		DuplicateObject<UWorldPartition>(Partition, World, Partition->GetFName());
		const AWorldSettings* From = Template->GetWorldSettings(false, false);
		if (AWorldSettings* To = World->GetWorldSettings(false, false); To && From) { To->bEnableWorldPartition = From->bEnableWorldPartition; }
	}
	World->GetPackage()->SetDirtyFlag(false);
	GEditor->SetEditorWorld(World);
	// The true tells listeners that the map came from a template; NewBlankMap and LoadMap pass
	// false.
	FEditorDelegates::OnMapOpened.Broadcast(World->GetPackage()->GetName(), true);
	return World;
}

UWorld* UEditorLoadingAndSavingUtils::LoadMap(const FString& Filename)
{
	using namespace Tesku::Private::LoadingAndSaving;
	if (!GEditor) { EditorOnly(TEXT("LoadMap")); return nullptr; }
	const FString Name = ToPackageName(Filename);
	// Tested before a loaded copy is moved, so a name with no package behind it leaves the open
	// map alone.
	if (Name.IsEmpty() || !FPackageName::DoesPackageExist(Name))
	{
		UE_LOG(LogEditor, Error, TEXT("LoadMap: %s is not a map of this project."), *Filename);
		return nullptr;
	}
	// A map opens from its file, as the engine's does: a loaded copy (the open map itself, with its
	// unsaved changes) is moved aside first and comes back only when the file cannot be read.
	UPackage* LoadedCopy = FindPackage(nullptr, *Name);
	// Only a package that is a map by its flag or its contents is moved. Clearing the pointer
	// keeps any other package from being renamed or marked as garbage below.
	if (LoadedCopy && !LoadedCopy->ContainsMap() && !FindWorldIn(LoadedCopy)) { LoadedCopy = nullptr; }
	static int32 SetAside = 0;
	// LoadPackage returns a package already in memory under the name, so "/Game/Maps/A" must
	// become, say, "/Temp/Reopened_0" for the file to be read.
	if (LoadedCopy) { LoadedCopy->Rename(*FString::Printf(TEXT("/Temp/Reopened_%d"), SetAside++), nullptr, REN_DoNotDirty); }
	UPackage* Package = LoadPackage(nullptr, *Name, LOAD_None);
	UWorld* World = Package ? FindWorldIn(Package) : nullptr;
	if (!World)
	{
		UE_LOG(LogEditor, Error, TEXT("LoadMap: %s holds no map."), *Filename);
		if (LoadedCopy) { LoadedCopy->Rename(*Name, nullptr, REN_DoNotDirty); }
		return nullptr;
	}
	GEditor->SetEditorWorld(World);
	// The old copy may be the world that was open, so it is marked only after the editor has
	// switched to the new one.
	if (LoadedCopy) { LoadedCopy->MarkAsGarbage(); }
	FEditorDelegates::OnMapOpened.Broadcast(Name, false);
	return World;
}

// An invalid world or unwritable path returns before PreSaveWorld. After that broadcast, both ways
// out send PostSaveWorld with the result, so listeners can rely on the pair.
bool UEditorLoadingAndSavingUtils::SaveMap(UWorld* World, const FString& AssetPath)
{
	using namespace Tesku::Private::LoadingAndSaving;
	if (!World || !IsValid(World)) { return false; }
	const FString Name = ToPackageName(AssetPath);
	if (!IsWritableMapName(Name))
	{
		UE_LOG(LogEditor, Error, TEXT("SaveMap: %s is not a writable package path."), *AssetPath);
		World->GetPackage()->SetDirtyFlag(true);
		return false;
	}
	FEditorDelegates::PreSaveWorld.Broadcast(0, World);
	UPackage* const OldPackage = World->GetPackage();
	// The move below changes both package and object name, so both are kept to put the world back
	// if the write fails.
	const FName OldName = World->GetFName();
	if (OldPackage->GetName() != Name)
	{
		// Saving under another name moves the world into that package, replacing what it held.
		SetAsideOtherPackage(Name, World);
		UPackage* Target = CreatePackage(*Name);
		// For "/Game/Maps/B" the short name is "B", so the world becomes "/Game/Maps/B.B", named
		// after its package.
		if (!Target || !World->Rename(*FPackageName::GetShortName(Name), Target, REN_None))
		{
			UE_LOG(LogEditor, Error, TEXT("SaveMap: the world cannot move to %s."), *Name);
			World->GetPackage()->SetDirtyFlag(true);
			FEditorDelegates::PostSaveWorld.Broadcast(0, World, false);
			return false;
		}
		Target->SetPackageFlags(PKG_ContainsMap);
	}
	const bool bSaved = SavePackageToFile(World->GetPackage());
	if (!bSaved && World->GetPackage() != OldPackage)
	{
		// Nothing was written: the world stays the map it was, with its changes unsaved.
		UPackage* Failed = World->GetPackage();
		World->Rename(*OldName.ToString(), OldPackage, REN_None);
		Failed->ClearPackageFlags(PKG_ContainsMap);
		OldPackage->SetDirtyFlag(true);
	}
	FEditorDelegates::PostSaveWorld.Broadcast(0, World, bSaved);
	return bSaved;
}

bool UEditorLoadingAndSavingUtils::SaveCurrentLevel()
{
	using namespace Tesku::Private::LoadingAndSaving;
	UWorld* World = EditorOnly(TEXT("SaveCurrentLevel"));
	if (!World) { return false; }
	if (!IsSavable(World->GetPackage()))
	{
		UE_LOG(LogEditor, Error, TEXT("SaveCurrentLevel: the map %s has never been saved; give it a name with SaveMap."), *World->GetPackage()->GetName());
		return false;
	}
	return SaveMap(World, World->GetPackage()->GetName());
}

// Null packages, and clean ones when bOnlyDirty is set, are skipped without counting as failures,
// and an empty array gives true. The &= still evaluates its right side after a failure, so the
// remaining packages are tried.
bool UEditorLoadingAndSavingUtils::SavePackages(const TArray<UPackage*>& PackagesToSave, bool bOnlyDirty)
{
	using namespace Tesku::Private::LoadingAndSaving;
	bool bAll = true;
	for (UPackage* Package : PackagesToSave)
	{
		if (!Package || (bOnlyDirty && !Package->IsDirty())) { continue; }
		// Worlds go through SaveMap so that the save delegates fire; a package flagged as a map
		// but holding no world is written plainly.
		if (UWorld* World = Package->ContainsMap() ? FindWorldIn(Package) : nullptr) { bAll &= SaveMap(World, Package->GetName()); }
		else { bAll &= SavePackageToFile(Package); }
	}
	return bAll;
}

void UEditorLoadingAndSavingUtils::GetDirtyMapPackages(TArray<UPackage*>& OutDirtyPackages)
{
	using namespace Tesku::Private::LoadingAndSaving;
	OutDirtyPackages.Reset();
	for (TObjectIterator<UPackage> It; It; ++It)
	{
		UPackage* Package = *It;
		if (Package->IsDirty() && Package->ContainsMap() && IsSavable(Package)) { OutDirtyPackages.Add(Package); }
	}
}

// Differs from GetDirtyMapPackages only in the map flag, so a dirty, savable package lands in
// exactly one of the two lists.
void UEditorLoadingAndSavingUtils::GetDirtyContentPackages(TArray<UPackage*>& OutDirtyPackages)
{
	using namespace Tesku::Private::LoadingAndSaving;
	OutDirtyPackages.Reset();
	for (TObjectIterator<UPackage> It; It; ++It)
	{
		UPackage* Package = *It;
		if (Package->IsDirty() && !Package->ContainsMap() && IsSavable(Package)) { OutDirtyPackages.Add(Package); }
	}
}

// Both lists are gathered before the first write, so a package first dirtied by these saves waits
// for the next call. A kind not asked for leaves its list empty, which counts as saved.
bool UEditorLoadingAndSavingUtils::SaveDirtyPackages(const bool bSaveMapPackages, const bool bSaveContentPackages)
{
	TArray<UPackage*> Maps;
	TArray<UPackage*> Content;
	if (bSaveMapPackages) { GetDirtyMapPackages(Maps); }
	if (bSaveContentPackages) { GetDirtyContentPackages(Content); }
	bool bAll = SavePackages(Content, true);
	bAll &= SavePackages(Maps, true);
	return bAll;
}

// Calls made without an editor do not use this up, because GEditor is checked before the flag is
// taken.
void UE::Testing::FailNextNewMap()
{
	Tesku::Private::LoadingAndSaving::bFailNextNewMap = true;
}
