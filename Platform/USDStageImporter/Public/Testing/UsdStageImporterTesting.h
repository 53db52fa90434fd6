// Test switches of the stage importer.
#pragma once

#include "CoreMinimal.h"

namespace UE::Testing
{
	/** While on, meshes imported without materials get no material slots (as some importers make them). */
	USDSTAGEIMPORTER_API void SetUsdImportSlotsOnlyWithMaterials(bool bOn);
	/** How many times ImportFromFile ran since the process started. */
	USDSTAGEIMPORTER_API int32 UsdImportRunCount();
}
