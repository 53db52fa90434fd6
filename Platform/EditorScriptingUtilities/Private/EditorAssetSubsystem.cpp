/*
 * Lets editor scripts find, load, save, tag, duplicate, rename and delete assets and content
 * folders. Text paths first pass through ToObjectPath or ToFolder, which bring them to one form or
 * log an error and refuse them. Most path versions then load the asset and hand it to the version
 * that takes a loaded object. Lookups and listings are answered by the asset registry, while
 * changes go through package saving, ObjectTools or IAssetTools. Failure is reported as false,
 * null or an empty result.
 */
#include "EditorAssetSubsystem.h"
#include "Testing/EditorAssetSubsystemTesting.h"

#include "AssetRegistry/AssetRegistryModule.h"
#include "HAL/FileManager.h"
#include "IAssetTools.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "ObjectTools.h"
#include "UObject/MetaData.h"
#include "UObject/PackageSaveInfo.h"
#include "UObject/Package.h"
#include "UObject/PackageSummary.h"
#include "UObject/PropertyTable.h"
#include "UObject/UObjectGlobals.h"

DEFINE_LOG_CATEGORY_STATIC(LogEditorScripting, Log, All);

IMPLEMENT_CLASS(UEditorAssetSubsystem)

namespace
{
	/** "/Game/A/B", "/Game/A/B.B" or "Class'/Game/A/B.B'" as the asset's object path; false (logged) when it is none. */
	bool ToObjectPath(const FString& AnyPath, FString& OutObjectPath)
	{
		FString Path = AnyPath.TrimStartAndEnd();
		int32 Quote = INDEX_NONE;
		// Keeps what lies between the first quote and the last. "Class'/Game/A/B.B'" has 18
		// characters with the first quote at 5, so Mid(6, 11) gives "/Game/A/B.B". The test
		// against Len() - 1 leaves a text whose only quote is its last character as it is, to be
		// judged by the validity check below.
		if (Path.EndsWith(TEXT("'")) && Path.FindChar(TEXT('\''), Quote) && Quote < Path.Len() - 1) { Path = Path.Mid(Quote + 1, Path.Len() - Quote - 2); }
		// Without a dot the text is taken as a package name, and "/Game/A/B" becomes
		// "/Game/A/B.B".
		if (!Path.Contains(TEXT("."))) { Path = FPackageName::GetObjectPathForPackageName(Path); }
		FText Reason;
		if (!FPackageName::IsValidObjectPath(Path, &Reason))
		{
			UE_LOG(LogEditorScripting, Error, TEXT("'%s' is no asset path: %s"), *AnyPath, *Reason.ToString());
			return false;
		}
		OutObjectPath = Path;
		return true;
	}

	/** A folder path without its trailing slash; false (logged) when it is none. */
	bool ToFolder(const FString& AnyPath, FString& OutFolder)
	{
		FString Folder = AnyPath.TrimStartAndEnd();
		// "/Game/A//" becomes "/Game/A". Stopping at one character keeps a lone "/" from becoming
		// empty.
		while (Folder.Len() > 1 && Folder.EndsWith(TEXT("/"))) { Folder.LeftChopInline(1); }
		if (!FPackageName::IsValidPath(Folder))
		{
			UE_LOG(LogEditorScripting, Error, TEXT("'%s' is no content folder."), *AnyPath);
			return false;
		}
		OutFolder = Folder;
		return true;
	}

	/** The folder on disk of a content folder, or empty for in-memory roots. */
	FString DiskFolder(const FString& Folder)
	{
		FString Filename;
		// The conversion works on package names, so a made-up asset "X" is added and GetPath then
		// strips its file name again. Callers read the empty result as "nothing on disk to
		// handle".
		return FPackageName::TryConvertLongPackageNameToFilename(Folder + TEXT("/X"), Filename) ? FPaths::GetPath(Filename) : FString();
	}

	bool Save(UObject* Asset, bool bOnlyIfIsDirty)
	{
		UPackage* Package = Asset ? Asset->GetPackage() : nullptr;
		if (!Package) { return false; }
		// A clean package counts as saved, so callers get true although nothing is written.
		if (bOnlyIfIsDirty && !Package->IsDirty()) { return true; }
		FSavePackageArgs Args;
		return UPackage::SavePackage(Package, Asset, nullptr, Args);
	}

	/** Splits "/Game/A/B.B" or "/Game/A/B" into the folder and the asset name. */
	bool SplitDestination(const FString& DestinationAssetPath, FString& OutFolder, FString& OutName)
	{
		FString ObjectPath;
		if (!ToObjectPath(DestinationAssetPath, ObjectPath)) { return false; }
		const FString PackageName = FPackageName::ObjectPathToPackageName(ObjectPath);
		OutFolder = FPackageName::GetLongPackagePath(PackageName);
		OutName = FPackageName::GetLongPackageAssetName(PackageName);
		// "/Game/A/B.C" is refused, because object C differs from package name B. The outputs are
		// already filled by then, so use them only when the answer is true.
		if (FPackageName::ObjectPathToObjectName(ObjectPath) != OutName)
		{
			UE_LOG(LogEditorScripting, Error, TEXT("'%s' names an asset unlike its package; an asset is named as its package."), *DestinationAssetPath);
			return false;
		}
		return true;
	}
}

UEditorAssetSubsystem* UEditorAssetSubsystem::Get()
{
	// The lambda runs once, on the first call. Rooting the object keeps garbage collection from
	// destroying it while this static pointer still refers to it.
	static UEditorAssetSubsystem* Subsystem = []() {
		UEditorAssetSubsystem* Made = NewObject<UEditorAssetSubsystem>(GetTransientPackage(), FName(TEXT("EditorAssetSubsystem")));
		Made->AddToRoot();
		return Made;
	}();
	return Subsystem;
}

bool UEditorAssetSubsystem::DoesAssetExist(const FString& AssetPath) const
{
	FString ObjectPath;
	if (!ToObjectPath(AssetPath, ObjectPath)) { return false; }
	// Asks the registry only, so the asset is not loaded.
	return FAssetRegistryModule::GetRegistry().GetAssetByObjectPath(FSoftObjectPath(ObjectPath)).IsValid();
}

bool UEditorAssetSubsystem::DoesAssetsExist(const TArray<FString>& AssetPaths) const
{
	// Stops at the first missing asset; an empty list answers true.
	for (const FString& Path : AssetPaths)
	{
		if (!DoesAssetExist(Path)) { return false; }
	}
	return true;
}

FAssetData UEditorAssetSubsystem::FindAssetData(const FString& AssetPath) const
{
	FString ObjectPath;
	return ToObjectPath(AssetPath, ObjectPath) ? FAssetRegistryModule::GetRegistry().GetAssetByObjectPath(FSoftObjectPath(ObjectPath)) : FAssetData();
}

UObject* UEditorAssetSubsystem::LoadAsset(const FString& AssetPath)
{
	FString ObjectPath;
	if (!ToObjectPath(AssetPath, ObjectPath)) { return nullptr; }
	// LOAD_NoWarn quiets the loader, since a failure is logged just below with the path as the
	// caller wrote it.
	UObject* Asset = StaticLoadObject(nullptr, nullptr, *ObjectPath, nullptr, LOAD_NoWarn);
	if (!Asset) { UE_LOG(LogEditorScripting, Error, TEXT("No asset at %s."), *AssetPath); }
	return Asset;
}

bool UEditorAssetSubsystem::SaveAsset(const FString& AssetToSave, bool bOnlyIfIsDirty)
{
	FString ObjectPath;
	if (!ToObjectPath(AssetToSave, ObjectPath)) { return false; }
	UObject* Asset = StaticFindObject(nullptr, nullptr, *ObjectPath);
	// With bOnlyIfIsDirty, an asset the registry knows succeeds without being loaded. Otherwise it
	// is loaded and saved, and a failed load reaches Save as null, which answers false.
	if (!Asset)
	{
		// An asset that is not loaded has no changes to save.
		return bOnlyIfIsDirty && DoesAssetExist(ObjectPath) ? true : Save(LoadAsset(ObjectPath), bOnlyIfIsDirty);
	}
	return Save(Asset, bOnlyIfIsDirty);
}

bool UEditorAssetSubsystem::SaveLoadedAsset(UObject* AssetToSave, bool bOnlyIfIsDirty)
{
	return Save(AssetToSave, bOnlyIfIsDirty);
}

bool UEditorAssetSubsystem::SaveLoadedAssets(const TArray<UObject*>& AssetsToSave, bool bOnlyIfIsDirty)
{
	// Turns false for a null entry or one without a package; the remaining assets are still saved.
	bool bAll = true;
	TArray<FPackageSaveInfo> ToSave;
	TSet<UPackage*> Listed;
	for (UObject* Asset : AssetsToSave)
	{
		UPackage* Package = Asset ? Asset->GetPackage() : nullptr;
		if (!Package)
		{
			bAll = false;
			continue;
		}
		// A package listed again is saved again only when every save is asked for: once saved it is clean.
		bool bListed = false;
		// bListed comes back true when the package was already in the set. Two assets of one dirty
		// package give one save with bOnlyIfIsDirty and two without it.
		Listed.Add(Package, &bListed);
		if (bOnlyIfIsDirty && (bListed || !Package->IsDirty())) { continue; }
		FPackageSaveInfo& Info = ToSave.AddDefaulted_GetRef();
		Info.Package = Package;
		Info.Asset = Asset;
	}
	// The large files of the packages are written side by side.
	TArray<FSavePackageResultStruct> Results;
	FSavePackageArgs Args;
	// The save stands left of && so that it runs even when bAll is already false.
	return UE::CoreUObject::SavePackagesConcurrently(ToSave, Args, Results) == ESavePackageResult::Success && bAll;
}

bool UEditorAssetSubsystem::SaveDirectory(const FString& DirectoryPath, bool bOnlyIfIsDirty, bool bRecursive)
{
	bool bAll = true;
	for (const FString& Path : ListAssets(DirectoryPath, bRecursive, false))
	{
		// Only assets already in memory are saved; the others are passed over without loading,
		// whatever bOnlyIfIsDirty says. The &= does not short-circuit, so one failed save does not
		// stop the rest.
		if (UObject* Asset = StaticFindObject(nullptr, nullptr, *Path)) { bAll &= Save(Asset, bOnlyIfIsDirty); }
	}
	return bAll;
}

TArray<FString> UEditorAssetSubsystem::ListAssets(const FString& DirectoryPath, bool bRecursive, bool bIncludeFolder) const
{
	TArray<FString> Result;
	FString Folder;
	if (!ToFolder(DirectoryPath, Folder)) { return Result; }
	TArray<FAssetData> Assets;
	FAssetRegistryModule::GetRegistry().GetAssetsByPath(FName(*Folder), Assets, bRecursive);
	for (const FAssetData& Asset : Assets) { Result.Add(Asset.GetObjectPathString()); }
	if (bIncludeFolder)
	{
		TArray<FString> SubPaths;
		FAssetRegistryModule::GetRegistry().GetSubPaths(Folder, SubPaths, bRecursive);
		// The trailing slash is what tells a folder from an asset in the mixed list.
		for (const FString& Sub : SubPaths) { Result.Add(Sub + TEXT("/")); }
	}
	// Sorted after both kinds are added, so folders and assets are interleaved by name.
	Result.Sort();
	return Result;
}

TArray<FString> UEditorAssetSubsystem::ListAssetByTagValue(FName TagName, const FString& TagValue)
{
	TMultiMap<FName, FString> Wanted;
	Wanted.Add(TagName, TagValue);
	TArray<FAssetData> Assets;
	FAssetRegistryModule::GetRegistry().GetAssetsByTagValues(Wanted, Assets);
	TArray<FString> Result;
	for (const FAssetData& Asset : Assets) { Result.Add(Asset.GetObjectPathString()); }
	return Result;
}

FString UEditorAssetSubsystem::GetMetadataTag(UObject* Object, FName Tag) const
{
	UPackage* Package = Object ? Object->GetPackage() : nullptr;
	// A package may have no metadata, in which case the tag reads as empty, just like a null
	// object.
	const UMetaData* MetaData = Package ? Package->FindMetaData() : nullptr;
	return MetaData ? MetaData->GetValue(Object, Tag) : FString();
}

void UEditorAssetSubsystem::SetMetadataTag(UObject* Object, FName Tag, const FString& Value)
{
	UPackage* Package = Object ? Object->GetPackage() : nullptr;
	// Tags are kept in the package's metadata, so an object without a package has nowhere to store
	// one. Marking the package dirty afterwards matters because saves with bOnlyIfIsDirty skip
	// clean packages.
	if (!Package) { return; }
	Object->Modify();
	Package->GetMetaData()->SetValue(Object, Tag, Value);
	(void)Object->MarkPackageDirty();
}

void UEditorAssetSubsystem::RemoveMetadataTag(UObject* Object, FName Tag)
{
	UPackage* Package = Object ? Object->GetPackage() : nullptr;
	// Leaves a package without metadata clean. One that has metadata is marked dirty even if the
	// tag was not set.
	if (!Package || !Package->FindMetaData()) { return; }
	Object->Modify();
	Package->GetMetaData()->RemoveValue(Object, Tag);
	(void)Object->MarkPackageDirty();
}

TMap<FName, FString> UEditorAssetSubsystem::GetMetadataTagValues(UObject* Object) const
{
	UPackage* Package = Object ? Object->GetPackage() : nullptr;
	const UMetaData* MetaData = Package ? Package->FindMetaData() : nullptr;
	const TMap<FName, FString>* Values = MetaData ? MetaData->GetMapForObject(Object) : nullptr;
	// Returns a copy, so changing the result does not change the stored tags.
	return Values ? *Values : TMap<FName, FString>();
}

bool UEditorAssetSubsystem::DeleteAsset(const FString& AssetPathToDelete)
{
	UObject* Asset = LoadAsset(AssetPathToDelete);
	return Asset && DeleteLoadedAsset(Asset);
}

bool UEditorAssetSubsystem::DeleteLoadedAsset(UObject* AssetToDelete)
{
	// ForceDeleteObjects answers how many objects it deleted, so success is exactly 1. The false
	// argument skips the confirmation prompt.
	return AssetToDelete && ObjectTools::ForceDeleteObjects({AssetToDelete}, false) == 1;
}

bool UEditorAssetSubsystem::DeleteLoadedAssets(const TArray<UObject*>& AssetsToDelete)
{
	// False means that fewer were deleted than asked for; those already deleted are not brought
	// back.
	return ObjectTools::ForceDeleteObjects(AssetsToDelete, false) == AssetsToDelete.Num();
}

// Every refusal comes before the first deletion. After that the order is assets, folder on disk,
// registry path, and a failure at one stage leaves the later ones undone.
bool UEditorAssetSubsystem::DeleteDirectory(const FString& DirectoryPath)
{
	FString Folder;
	if (!ToFolder(DirectoryPath, Folder)) { return false; }
	if (FPackageName::IsReadOnlyPath(Folder))
	{
		UE_LOG(LogEditorScripting, Error, TEXT("Cannot delete %s: it is on a read-only root."), *Folder);
		return false;
	}
	if (!DoesDirectoryExist(Folder)) { return false; }
	// A folder that a link inside the content folder leads elsewhere holds nothing of the project's.
	if (!FPackageName::IsInMemoryPath(Folder) && !UE::CoreUObject::IsFolderOnDiskInsideItsMount(Folder))
	{
		UE_LOG(LogEditorScripting, Error, TEXT("Cannot delete %s: a link leads it out of its content folder."), *Folder);
		return false;
	}
	TArray<UObject*> Assets;
	for (const FString& Path : ListAssets(Folder, true, false))
	{
		// LOAD_NoRedirects yields a redirector itself instead of the asset it points to, which may
		// lie outside this folder and must not be deleted with it. Assets that do not load are
		// left out of the count compared below.
		if (UObject* Asset = StaticLoadObject(nullptr, nullptr, *Path, nullptr, LOAD_NoWarn | LOAD_NoRedirects)) { Assets.Add(Asset); }
	}
	const int32 Deleted = Assets.Num() > 0 ? ObjectTools::ForceDeleteObjects(Assets, false) : 0;
	// If 2 of 3 assets were deleted, the call ends here with the folder on disk and its registry
	// path still in place. An empty folder compares 0 with 0 and goes on.
	if (Deleted != Assets.Num()) { return false; }
	const FString OnDisk = DiskFolder(Folder);
	// The last two arguments accept a folder that is already gone and delete the whole tree below
	// it. In-memory roots have no disk folder and skip this step.
	if (!OnDisk.IsEmpty() && IFileManager::Get().DirectoryExists(*OnDisk) && !IFileManager::Get().DeleteDirectory(*OnDisk, false, true))
	{
		UE_LOG(LogEditorScripting, Error, TEXT("Cannot delete the folder %s."), *OnDisk);
		return false;
	}
	// Done last, so after an earlier failure DoesDirectoryExist can still find the folder and the
	// call can be repeated.
	FAssetRegistryModule::GetRegistry().RemovePath(Folder);
	return true;
}

bool UEditorAssetSubsystem::MakeDirectory(const FString& DirectoryPath)
{
	FString Folder;
	if (!ToFolder(DirectoryPath, Folder)) { return false; }
	if (FPackageName::IsReadOnlyPath(Folder))
	{
		UE_LOG(LogEditorScripting, Error, TEXT("Cannot make %s: it is on a read-only root."), *Folder);
		return false;
	}
	const FString OnDisk = DiskFolder(Folder);
	// An empty OnDisk means an in-memory root: both disk steps are skipped and the folder exists
	// only as a registry path.
	if (!OnDisk.IsEmpty() && !UE::CoreUObject::IsFolderOnDiskInsideItsMount(Folder))
	{
		UE_LOG(LogEditorScripting, Error, TEXT("Cannot make %s: a link leads it out of its content folder."), *Folder);
		return false;
	}
	// The true argument also makes missing parent folders. On failure the registry is not told of
	// the folder.
	if (!OnDisk.IsEmpty() && !IFileManager::Get().MakeDirectory(*OnDisk, true)) { return false; }
	FAssetRegistryModule::GetRegistry().AddPath(Folder);
	return true;
}

bool UEditorAssetSubsystem::DoesDirectoryExist(const FString& DirectoryPath) const
{
	FString Folder;
	// ToFolder must stand on the left, as it fills Folder for the lookup. The answer is the
	// registry's, not the disk's.
	return ToFolder(DirectoryPath, Folder) && FAssetRegistryModule::GetRegistry().PathExists(Folder);
}

bool UEditorAssetSubsystem::DoesDirectoryHaveAssets(const FString& DirectoryPath, bool bRecursive) const
{
	FString Folder;
	return ToFolder(DirectoryPath, Folder) && FAssetRegistryModule::GetRegistry().HasAssets(FName(*Folder), bRecursive);
}

UObject* UEditorAssetSubsystem::DuplicateAsset(const FString& SourceAssetPath, const FString& DestinationAssetPath)
{
	UObject* Source = LoadAsset(SourceAssetPath);
	return Source ? DuplicateLoadedAsset(Source, DestinationAssetPath) : nullptr;
}

namespace Tesku::Private::EditorAssetSubsystem
{
	/** Duplications left before they fail; -1 when they never do. */
	int32 DuplicationsBeforeFailure = -1;

	// Each call that answers false uses up one permitted duplication. After
	// FailAssetDuplicationsAfter(2) the counter goes 2, 1, 0 over two calls; the third and later
	// calls answer true, because zero is not lowered further. A negative value is left alone and
	// turns the failures off.
	bool DuplicationFails()
	{
		if (DuplicationsBeforeFailure < 0) { return false; }
		if (DuplicationsBeforeFailure == 0) { return true; }
		--DuplicationsBeforeFailure;
		return false;
	}
}

void UE::Testing::FailAssetDuplicationsAfter(int32 Successes)
{
	Tesku::Private::EditorAssetSubsystem::DuplicationsBeforeFailure = Successes;
}

UObject* UEditorAssetSubsystem::DuplicateLoadedAsset(UObject* SourceAsset, const FString& DestinationAssetPath)
{
	FString Folder;
	FString Name;
	// The order of the tests affects the counter: a null source does not use up a permitted
	// duplication, but a bad destination path does.
	if (!SourceAsset || Tesku::Private::EditorAssetSubsystem::DuplicationFails() || !SplitDestination(DestinationAssetPath, Folder, Name)) { return nullptr; }
	return IAssetTools::Get().DuplicateAsset(Name, Folder, SourceAsset);
}

bool UEditorAssetSubsystem::RenameAsset(const FString& SourceAssetPath, const FString& DestinationAssetPath)
{
	UObject* Source = LoadAsset(SourceAssetPath);
	return Source && RenameLoadedAsset(Source, DestinationAssetPath);
}

bool UEditorAssetSubsystem::RenameLoadedAsset(UObject* SourceAsset, const FString& DestinationAssetPath)
{
	FString Folder;
	FString Name;
	// The destination follows the same naming rule as a duplicate: "/Game/A/B" and "/Game/A/B.B"
	// both give folder "/Game/A" and name "B".
	if (!SourceAsset || !SplitDestination(DestinationAssetPath, Folder, Name)) { return false; }
	return IAssetTools::Get().RenameAssets({FAssetRenameData(SourceAsset, Folder, Name)});
}

TArray<FString> UEditorAssetSubsystem::FindPackageReferencersForAsset(const FString& AssetPath, bool) const
{
	TArray<FString> Result;
	FString ObjectPath;
	if (!ToObjectPath(AssetPath, ObjectPath)) { return Result; }
	TArray<FName> Referencers;
	// References are looked up between packages, so "/Game/A/B.B" is asked for as "/Game/A/B" and
	// the results are package names, not object paths. The unnamed bool parameter has no effect.
	FAssetRegistryModule::GetRegistry().GetReferencers(FName(*FPackageName::ObjectPathToPackageName(ObjectPath)), Referencers);
	for (const FName& Name : Referencers) { Result.Add(Name.ToString()); }
	return Result;
}
