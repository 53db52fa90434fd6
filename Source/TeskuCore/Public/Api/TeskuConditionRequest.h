// FTeskuConditionRequest: the condition image a command asks for, from its
// "condition_image_path" and "condition_image_asset_id" parameters.
#pragma once

#include "CoreMinimal.h"

struct FTeskuConditionRequest
{
	/** A local image file; set but blank means no image for this call. */
	TOptional<FString> Path;
	/** An image asset already on the service; wins over any path. */
	TOptional<FString> AssetId;
};
