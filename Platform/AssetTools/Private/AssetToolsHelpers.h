// Steps the asset tools and the object tools share: where a new asset may go, saving a package,
// and loading the packages that refer to one.
#pragma once

#include "CoreMinimal.h"

class UAutomatedAssetImportData;
class UObject;
class UPackage;

DECLARE_LOG_CATEGORY_EXTERN(LogAssetTools, Log, All);

namespace UE::AssetTools::Private
{
	/** True when the package's folder on disk, its links resolved, lies inside its mount's folder (or the package lives in memory); else the reason. */
	bool IsInsideItsMountOnDisk(const FString& PackageName, FString& OutError);
	/** True when a new asset may be made at the package name (valid, writable, nothing there in memory or on disk, not behind a link out of its mount); else the reason. */
	bool CanPlaceAssetAt(const FString& PackageName, FString& OutError);
	/** True when the asset's package may change (not on a read-only root, not behind a link out of its mount); else the reason. */
	bool CanChangeAsset(const UObject* Asset, FString& OutError);
	/** Saves the package to its own file (dirty or not); false, logged, when it cannot. */
	bool SavePackageToItsFile(UPackage* Package);
	/** The packages the registry names as referring to the package, loaded; the referrer itself is left out. */
	TArray<UPackage*> LoadReferencingPackages(const FString& PackageName);
	/** True when the package holds no object but metadata and garbage. */
	bool IsPackageEmpty(const UPackage* Package);
	/** Removes an emptied package: its file (or in-memory copy) goes, and the registry hears of it. */
	void RemoveEmptiedPackage(UPackage* Package);
	/** The automated import of IAssetTools. */
	TArray<UObject*> ImportAssetsAutomated(const UAutomatedAssetImportData* ImportData);
}
