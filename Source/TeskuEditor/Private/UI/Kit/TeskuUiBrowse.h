// How the plug-in's windows show assets in the editor's Content Browser.
#pragma once

#include "CoreMinimal.h"

namespace TeskuUi
{
	/** Shows the assets of these object paths that still exist in the Content Browser; nothing when none does. */
	TESKUEDITOR_API void BrowseToAssets(const TArray<FString>& AssetPaths);
}
