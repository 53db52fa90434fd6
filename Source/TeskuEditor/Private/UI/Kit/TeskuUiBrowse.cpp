/*
 * Looks up object paths in the asset registry and selects the found assets in the Content Browser.
 */
#include "UI/Kit/TeskuUiBrowse.h"

#include "AssetRegistry/AssetRegistryModule.h"
#include "ContentBrowserModule.h"
#include "Modules/ModuleManager.h"

void TeskuUi::BrowseToAssets(const TArray<FString>& AssetPaths)
{
	IAssetRegistry& Registry = FModuleManager::LoadModuleChecked<FAssetRegistryModule>(TEXT("AssetRegistry")).Get();
	TArray<FAssetData> Found;
	for (const FString& Path : AssetPaths)
	{
		const FAssetData Data = Registry.GetAssetByObjectPath(FSoftObjectPath(Path));
		if (Data.IsValid()) { Found.Add(Data); }
	}
	// Without a match the Content Browser is neither moved nor focused.
	if (Found.IsEmpty()) { return; }
	// Locked browsers are left alone; the one used gets focus.
	FModuleManager::LoadModuleChecked<FContentBrowserModule>(TEXT("ContentBrowser")).Get().SyncBrowserToAssets(Found, false, true);
}
