// UAssetRegistryHelpers: the registry from Blueprints and Python.
#pragma once

#include "AssetRegistry/IAssetRegistry.h"
#include "CoreMinimal.h"

class ASSETREGISTRY_API UAssetRegistryHelpers
{
public:
	static IAssetRegistry* GetAssetRegistry() { return IAssetRegistry::Get(); }
	static FAssetData CreateAssetData(const UObject* InAsset) { return FAssetData(InAsset); }
};
