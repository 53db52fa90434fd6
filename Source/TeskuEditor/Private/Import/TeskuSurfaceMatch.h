// FTeskuSurfaceMatch: the surface type, and the optional shared physical material, the project's
// surface mapping gives an asset's material class and substrate.
#pragma once

#include "CoreMinimal.h"

class UPhysicalMaterial;

struct FTeskuSurfaceMatch
{
	/** An engine EPhysicalSurface; 0 (default) without a mapping. */
	uint8 SurfaceType = 0;
	/** The matched rule's shared physical material, loaded; null when it names none. */
	UPhysicalMaterial* PhysicalMaterial = nullptr;
	/** "none", "default", "material_class+substrate" or "material_class". */
	FString MatchedBy = TEXT("none");
	FString MaterialClass;
	FString Substrate;
	/** Object path of the mapping asset used; empty when none. */
	FString MappingPath;
};
