/*
 * Guards and package steps that the import, target and delete code share. The two Can checks turn
 * down read-only roots before they come to the on-disk link check, and on refusal they fill
 * OutError and change nothing. Emptiness decides both whether a name is free and whether a package
 * may be removed, so IsPackageEmpty ties placing to deleting. RemoveEmptiedPackage doesn't test
 * for it; the caller must have found the package empty first.
 */
#include "AssetToolsHelpers.h"

#include "AssetRegistry/AssetRegistryModule.h"
#include "Misc/PackageName.h"
#include "UObject/MetaData.h"
#include "UObject/Package.h"
#include "UObject/PackageSummary.h"
#include "UObject/UObjectGlobals.h"
#include "UObject/UObjectHash.h"

DEFINE_LOG_CATEGORY(LogAssetTools);

namespace UE::AssetTools::Private
{
	bool IsInsideItsMountOnDisk(const FString& PackageName, FString& OutError)
	{
		// A link inside a content folder may lead its package files anywhere, out of the project.
		const FString Folder = FPackageName::GetLongPackagePath(PackageName);
		// In-memory paths have no folder on disk to resolve, so they pass without the link check.
		if (FPackageName::IsInMemoryPath(Folder) || UE::CoreUObject::IsFolderOnDiskInsideItsMount(Folder)) { return true; }
		OutError = FString::Printf(TEXT("%s is in a folder that a link leads out of its content folder; nothing there is made or changed."), *PackageName);
		return false;
	}

	bool CanPlaceAssetAt(const FString& PackageName, FString& OutError)
	{
		FText Reason;
		if (FPackageName::IsReadOnlyPath(PackageName))
		{
			OutError = FString::Printf(TEXT("%s is on a read-only root; nothing can be made there."), *PackageName);
			return false;
		}
		if (!FPackageName::IsValidLongPackageName(PackageName, false, &Reason))
		{
			OutError = Reason.ToString();
			return false;
		}
		const UPackage* Existing = FindPackage(nullptr, *PackageName);
		// A package found in memory decides alone; the disk is asked only when none is found. So a
		// package just emptied by a delete, garbage or holding only metadata, counts as free at
		// once.
		if ((Existing && IsValid(Existing) && !IsPackageEmpty(Existing)) || (!Existing && FPackageName::DoesPackageExist(PackageName)))
		{
			OutError = FString::Printf(TEXT("An asset already exists at %s."), *PackageName);
			return false;
		}
		return IsInsideItsMountOnDisk(PackageName, OutError);
	}

	bool CanChangeAsset(const UObject* Asset, FString& OutError)
	{
		const UPackage* Package = Asset ? Asset->GetPackage() : nullptr;
		if (!Package)
		{
			OutError = TEXT("The object is no asset of a package.");
			return false;
		}
		if (FPackageName::IsReadOnlyPath(Package->GetName()))
		{
			OutError = FString::Printf(TEXT("%s is on a read-only root and cannot be changed."), *Asset->GetPathName());
			return false;
		}
		return IsInsideItsMountOnDisk(Package->GetName(), OutError);
	}

	bool SavePackageToItsFile(UPackage* Package)
	{
		FSavePackageArgs Args;
		return Package && UPackage::SavePackage(Package, Package->FindAssetInPackage(), nullptr, Args);
	}

	TArray<UPackage*> LoadReferencingPackages(const FString& PackageName)
	{
		TArray<FName> Referencers;
		FAssetRegistryModule::GetRegistry().GetReferencers(FName(*PackageName), Referencers);
		TArray<UPackage*> Loaded;
		for (const FName& Referencer : Referencers)
		{
			if (Referencer.ToString() == PackageName) { continue; }
			if (UPackage* Package = LoadPackage(nullptr, *Referencer.ToString(), LOAD_NoWarn)) { Loaded.AddUnique(Package); }
		}
		return Loaded;
	}

	bool IsPackageEmpty(const UPackage* Package)
	{
		TArray<UObject*> Inners;
		// Only direct inners are listed, and garbage is left out, so assets that Delete has just
		// marked stop counting even before garbage collection frees them.
		GetObjectsWithOuter(Package, Inners, false, RF_MirroredGarbage);
		return !Inners.ContainsByPredicate([](const UObject* Inner) { return !Inner->IsA<UMetaData>(); });
	}

	void RemoveEmptiedPackage(UPackage* Package)
	{
		FString Error;
		if (!UE::CoreUObject::DeletePackageFile(Package->GetName(), &Error)) { UE_LOG(LogAssetTools, Error, TEXT("%s"), *Error); }
		// Cleared so the dead package isn't left marked as having unsaved changes.
		Package->SetDirtyFlag(false);
		Package->MarkAsGarbage();
		FAssetRegistryModule::PackageDeleted(Package);
	}
}
