// FTeskuCreateRequest: everything one Create run needs, fixed when the run is asked for, so a run
// that waits in the queue starts with the image and options of that moment.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuConditionPick.h"
#include "Api/TeskuGen3dSelection.h"
#include "Api/TeskuGraphRef.h"
#include "Api/TeskuStudioProject.h"

struct FTeskuCreateRequest
{
	/** The save-to project the run saves into. */
	FTeskuStudioProject Project;
	/** The graph that holds the chosen image. */
	FTeskuGraphRef Graph;
	/** The node that holds the image. */
	FString SourceNodeId;
	FString ImageAssetId;
	/** The image's label, or the default asset name. */
	FString Label;
	/** The graph row of the nodes the run adds. */
	int32 Row = 0;
	FTeskuGen3dSelection Selection;
	bool bWaitForMint = false;
	bool bSpawn = true;
	/** The asset's name; empty: the label. */
	FString Name;
	/** The content folder; empty: the import's default. */
	FString Folder;
	FTeskuConditionPick Condition;
};
