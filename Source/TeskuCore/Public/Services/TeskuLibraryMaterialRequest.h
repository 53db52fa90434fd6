// FTeskuLibraryMaterialRequest: what the editor's material hook is given for one library asset
// that has texture maps and no package.
#pragma once

#include "CoreMinimal.h"

struct TESKUCORE_API FTeskuLibraryMaterialRequest
{
	FString AssetId;
	/** The asset's display name. */
	FString Name;
	/** Texture pass name ("albedo", "normal", ...) to the bytes of that map. */
	TMap<FString, TArray<uint8>> Maps;
};
