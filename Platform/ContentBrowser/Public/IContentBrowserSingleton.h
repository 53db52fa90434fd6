// IContentBrowserSingleton: the Content Browser's state that tools read and change: its asset
// selection, and a sync that shows assets (recorded, nothing is drawn).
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
	/** Shows the assets in a Content Browser (a locked one only when allowed), bringing it to the
	 *  front when asked; the assets become its selection. */
	virtual void SyncBrowserToAssets(const TArray<FAssetData>& AssetDataList, bool bAllowLockedBrowsers = false, bool bFocusContentBrowser = true) = 0;
};
