// Stand-in: what the asset registry reads of a package without loading it (its assets with their
// classes and tags, and the packages it refers to), the removal of a package's file, and where a
// content folder really lies on disk.
#pragma once

#include "CoreMinimal.h"
#include "UObject/TopLevelAssetPath.h"

class UObject;
class UPackage;

namespace UE::CoreUObject
{
	struct FPackageSummaryAsset
	{
		FName ObjectName;
		FTopLevelAssetPath ClassPath;
		TMap<FName, FString> Tags;
	};

	struct FPackageSummary
	{
		FName PackageName;
		/** The file it was read from; the package name for an in-memory root. */
		FString Filename;
		TArray<FPackageSummaryAsset> Assets;
		TArray<FName> HardDependencies;
		TArray<FName> SoftDependencies;
	};

	/** Reads the summary of the package's file (or in-memory copy); built-in packages are loaded to make theirs. */
	COREUOBJECT_API bool ReadPackageSummary(const FString& PackageName, FPackageSummary& OutSummary, FString* OutError = nullptr);
	/** ReadPackageSummary of a package found as ListedFilename by a directory listing just now: a
	 *  listed ".uasset" the lookup would try first is read without asking the disk whether it is there. */
	COREUOBJECT_API bool ReadListedPackageSummary(const FString& PackageName, const FString& ListedFilename, FPackageSummary& OutSummary, FString* OutError = nullptr);
	/** The summary of a package in memory, from its objects as they are now. */
	COREUOBJECT_API FPackageSummary MakePackageSummary(const UPackage* Package);
	/** An asset's registry tags: its class's (GetAssetRegistryTags) and its package metadata under the published keys. */
	COREUOBJECT_API TMap<FName, FString> GetAssetTags(const UObject* Asset);
	/** Removes the package's file (or in-memory copy). Refused on a read-only root; true when none was there. */
	COREUOBJECT_API bool DeletePackageFile(const FString& PackageName, FString* OutError = nullptr);
	/** True when the folder of a content path ("/Game/Props") lies inside its mount's folder once
	 *  every link on the way is resolved; false for a folder that a link inside the mount leads
	 *  elsewhere, for in-memory roots and for paths under no mount. */
	COREUOBJECT_API bool IsFolderOnDiskInsideItsMount(const FString& FolderPath);
}
