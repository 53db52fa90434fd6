// FTeskuDropAsset: what a library drop places: the asset's id, name, picture and size.
#pragma once

#include "CoreMinimal.h"

struct TESKUEDITOR_API FTeskuDropAsset
{
	FString AssetId;
	/** The library's display name; the id when the library has none. */
	FString DisplayName;
	/** The cached thumbnail file; empty when there is none on disk. */
	FString ThumbnailPath;
	/** Real size in cm (X width, Y depth, Z height), when the listing gives one. */
	TOptional<FVector> Size;
};
