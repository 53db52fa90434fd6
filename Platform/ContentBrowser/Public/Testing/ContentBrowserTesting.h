// Test seams of the Content Browser: what the user has selected in it.
#pragma once

#include "AssetRegistry/AssetData.h"
#include "CoreMinimal.h"

namespace UE::Testing
{
	/** Replaces the Content Browser's selected assets (and clears its selected folders). */
	CONTENTBROWSER_API void SetContentBrowserSelection(const TArray<FAssetData>& Assets);
	CONTENTBROWSER_API void SetContentBrowserSelectedFolders(const TArray<FString>& Folders);
}
