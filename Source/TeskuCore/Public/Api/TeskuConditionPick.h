// FTeskuConditionPick: the condition image a call uses, at most one of an asset id or a path.
#pragma once

#include "CoreMinimal.h"

struct FTeskuConditionPick
{
	/** A service asset id, sent unchanged. */
	FString AssetId;
	/** The absolute path of a checked local image, to upload. */
	FString Path;

	/** False: the run carries no condition image. */
	bool IsSet() const { return !AssetId.IsEmpty() || !Path.IsEmpty(); }
};
