// Test seams of the Content Browser: what the user has selected in it, and the syncs asked of it.
#pragma once

#include "AssetRegistry/AssetData.h"
#include "CoreMinimal.h"

namespace UE::Testing
{
	/** Replaces the Content Browser's selected assets (and clears its selected folders). */
	CONTENTBROWSER_API void SetContentBrowserSelection(const TArray<FAssetData>& Assets);
	CONTENTBROWSER_API void SetContentBrowserSelectedFolders(const TArray<FString>& Folders);

	/** One SyncBrowserToAssets call as it was made. */
	struct FContentBrowserSync
	{
		TArray<FAssetData> Assets;
		bool bAllowLockedBrowsers = false;
		bool bFocusContentBrowser = false;
	};
	/** The syncs since the last reset, oldest first. */
	CONTENTBROWSER_API TArray<FContentBrowserSync> ContentBrowserSyncs();
	CONTENTBROWSER_API void ResetContentBrowserSyncs();
}
