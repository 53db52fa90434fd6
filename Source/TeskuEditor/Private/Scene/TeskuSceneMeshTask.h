// FTeskuSceneMeshTask: what one scene_mesh job keeps from its start to its end.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuGen3dSelection.h"
#include "Api/TeskuGraphRef.h"
#include "Api/TeskuStudioProject.h"
#include "Api/TeskuStudioTimings.h"
#include "Settings/TeskuEffectiveSettings.h"

struct FTeskuSceneMeshTask
{
	FTeskuEffectiveSettings Settings;
	FTeskuStudioProject Project;
	FTeskuGraphRef Graph;
	FString Label;
	FString GenerationNodeId;
	FString ImageAssetId;
	int32 Row = 0;
	FTeskuGen3dSelection Selection;
	FTeskuStudioTimings Timings;
};
