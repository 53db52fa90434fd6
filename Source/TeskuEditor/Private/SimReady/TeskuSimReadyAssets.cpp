/*
 * Looks for the asset before making one, so a repeated call with the same folder, name and class
 * gets the object that is already there. Only the path that makes an object marks its package
 * dirty and sets the out flag. Saving is left to the caller.
 */
#include "SimReady/TeskuSimReadyAssets.h"

#include "AssetRegistry/AssetRegistryModule.h"
#include "Import/TeskuAssetPackages.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

TValueOrError<UObject*, FTeskuError> TeskuSimReadyAssets::FindOrMake(const FString& Folder, const FString& Name, UClass* Class, bool& bOutCreated)
{
	// Cleared first, so the found and the failed returns both report that nothing was made.
	bOutCreated = false;
	if (UObject* Existing = FTeskuAssetPackages::FindExistingAsset(Folder, Name, Class)) { return MakeValue(Existing); }
	TValueOrError<UPackage*, FTeskuError> Package = FTeskuAssetPackages::PrepareAssetPackage(Folder, Name, Class);
	if (Package.HasError()) { return MakeError(Package.StealError()); }
	UObject* Asset = NewObject<UObject>(Package.GetValue(), Class, FName(*Name), RF_Public | RF_Standalone | RF_Transactional);
	if (!Asset) { return MakeError(FTeskuError::Internal(FString::Printf(TEXT("%s could not be made."), *FTeskuAssetPackages::JoinPackagePath(Folder, Name)))); }
	Asset->MarkPackageDirty();
	FAssetRegistryModule::AssetCreated(Asset);
	bOutCreated = true;
	return MakeValue(Asset);
}
