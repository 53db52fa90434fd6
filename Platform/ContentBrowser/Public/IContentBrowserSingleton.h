// IContentBrowserSingleton: the Content Browser's state that tools read, here its asset selection.
#pragma once

#include "AssetRegistry/AssetData.h"
#include "CoreMinimal.h"

class CONTENTBROWSER_API IContentBrowserSingleton
{
public:
	virtual ~IContentBrowserSingleton() = default;

	/** The assets selected in the active Content Browser, in selection order. */
	virtual void GetSelectedAssets(TArray<FAssetData>& SelectedAssets) = 0;
	/** The folders selected in it ("/Game/Props"). */
	virtual void GetSelectedFolders(TArray<FString>& SelectedFolders) = 0;
};
