// FTeskuCaptureImage: one picture of the level (an actor, a camera view or the viewport) as PNG.
#pragma once

#include "CoreMinimal.h"

struct FTeskuCaptureImage
{
	TArray<uint8> Png;
	/** After any reduction. */
	int32 Width = 0;
	int32 Height = 0;
	/** "actor", "camera" or "viewport". */
	FString Source;
};
