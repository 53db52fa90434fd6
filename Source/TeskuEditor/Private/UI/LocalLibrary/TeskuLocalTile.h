// FTeskuLocalTile: one tile of the local library view, a copy of one imported asset as the last
// query gave it. Every refresh makes new tiles, so a tile's identity never outlives a refresh.
#pragma once

#include "CoreMinimal.h"
#include "Search/TeskuLocalAsset.h"

struct FTeskuLocalTile
{
	FTeskuLocalAsset Asset;
};
