// FTeskuPendingRun: what the history notes when a recorded run starts, kept until it ends.
#pragma once

#include "CoreMinimal.h"
#include "History/TeskuMaterialSnapshot.h"

struct FTeskuPendingRun
{
	FString Prompt;
	/** The source image of a 3D run; may be empty. */
	FString ImagePath;
	/** The target meshes' materials before the run. */
	TArray<FTeskuMaterialSnapshot> Snapshots;
};
