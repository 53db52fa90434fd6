// The tools of the "library" group that are in this build, registered by RegisterLibrary.
#pragma once

#include "CoreMinimal.h"

namespace TeskuLibraryTools
{
	/** list_tesku_assets. */
	void RegisterImportedAssets();
}
