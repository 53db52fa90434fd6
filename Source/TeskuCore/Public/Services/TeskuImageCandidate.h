// FTeskuImageCandidate: one image of the last image run, as the Create state keeps it.
#pragma once

#include "CoreMinimal.h"

class FJsonObject;

struct TESKUCORE_API FTeskuImageCandidate
{
	/** The graph node that made the image. */
	FString NodeId;
	/** The image on the service; a candidate without one is not kept. */
	FString ImageAssetId;
	/** The downloaded file. */
	FString ImagePath;
	FString Label;
	/** The prompt the image was made from. */
	FString Prompt;
	/** The graph row of its node. */
	int32 Row = 0;

	/** Missing texts are empty, a missing row is 0. */
	static FTeskuImageCandidate FromJson(const TSharedPtr<FJsonObject>& Object);
	/** {"node_id", "image_asset_id", "image_path", "label", "prompt", "row"}. */
	TSharedRef<FJsonObject> ToJson() const;
};
