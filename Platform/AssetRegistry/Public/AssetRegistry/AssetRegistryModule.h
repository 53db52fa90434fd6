// FAssetRegistryModule: the module that owns the asset registry.
#pragma once

#include "AssetRegistry/IAssetRegistry.h"
#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

// The static forwarders let callers report asset changes without holding the module. They go
// through IAssetRegistry::GetChecked, which dereferences Get() untested; Get() builds the registry
// on demand, so a report may come before StartupModule has run.
class ASSETREGISTRY_API FAssetRegistryModule : public IModuleInterface
{
public:
	void StartupModule() override;

	IAssetRegistry& Get() const { return GetRegistry(); }
	static IAssetRegistry& GetRegistry() { return IAssetRegistry::GetChecked(); }

	static void AssetCreated(UObject* NewAsset) { GetRegistry().AssetCreated(NewAsset); }
	static void AssetDeleted(UObject* DeletedAsset) { GetRegistry().AssetDeleted(DeletedAsset); }
	static void AssetRenamed(const UObject* RenamedAsset, const FString& OldObjectPath) { GetRegistry().AssetRenamed(RenamedAsset, OldObjectPath); }
	static void PackageDeleted(UPackage* DeletedPackage) { GetRegistry().PackageDeleted(DeletedPackage); }
};
