// FTeskuLibraryImportChoices: what the caller of a library import chose beyond the assets.
#pragma once

#include "CoreMinimal.h"
#include "Math/Rotator.h"
#include "Math/Vector.h"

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
	/** Where the imports go in the level, in centimetres; unset leaves it to the import. */
	TOptional<FVector> Location;
	/** How they are turned; an auto-placed grid turns with it. */
	FRotator Rotation = FRotator::ZeroRotator;
	/** Name of a placeholder actor the first imported asset replaces ("placeholder"). */
	FString Placeholder;
};
