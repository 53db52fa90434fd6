// Test seams of the asset registry: its query counter, its "still loading" phase and a fresh
// start-up scan.
#pragma once

#include "CoreMinimal.h"

namespace UE::Testing
{
	/** Queries answered so far (GetAssets*, GetAssetByObjectPath, GetDependencies, GetReferencers). */
	ASSETREGISTRY_API int32 GetAssetRegistryQueryCount();
	ASSETREGISTRY_API void ResetAssetRegistryQueryCount();
	/** Puts the registry back in its start-up scan: IsLoadingAssets answers true until FinishAssetRegistryLoading. */
	ASSETREGISTRY_API void BeginAssetRegistryLoading();
	/** Scans every mount, ends the loading phase and raises OnFilesLoaded. */
	ASSETREGISTRY_API void FinishAssetRegistryLoading();
	/** Forgets everything and scans again, as a new process starts (the loading phase ends at once). */
	ASSETREGISTRY_API void ResetAssetRegistry();
	/** The longest a scan holds the game thread between passes of the loop (0 for the default). */
	ASSETREGISTRY_API void SetAssetRegistryScanStepSeconds(double Seconds);
}
