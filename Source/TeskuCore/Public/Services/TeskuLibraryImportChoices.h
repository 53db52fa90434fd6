// FTeskuLibraryImportChoices: what the caller of a library import chose beyond the assets.
#pragma once

#include "CoreMinimal.h"

struct TESKUCORE_API FTeskuLibraryImportChoices
{
	/** Asset id to the object path of an imported asset this asset is imported over ("update_targets"). */
	TMap<FString, FString> UpdateTargets;
	/** Import the package's parts as separate meshes ("keep_parts"). */
	bool bKeepParts = false;
	/** Set the placed actor on the ground ("set_ground"). */
	bool bSetGround = false;
	/** Align the placed actor to the surface below it ("align_to_surface"). */
	bool bAlignToSurface = false;
	/** Name of a placeholder actor the first imported asset replaces ("placeholder"). */
	FString Placeholder;
};
