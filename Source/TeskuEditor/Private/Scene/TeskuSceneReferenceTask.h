// FTeskuSceneReferenceTask: what one scene_reference job keeps from its start to its end.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuGraphRef.h"
#include "Api/TeskuStudioProject.h"
#include "Api/TeskuStudioTimings.h"
#include "Dom/JsonObject.h"
#include "Settings/TeskuEffectiveSettings.h"

struct FTeskuSceneReferenceTask
{
	FTeskuEffectiveSettings Settings;
	FTeskuStudioProject Project;
	FTeskuGraphRef Graph;
	FString Label;
	/** The framed square for "square", else the crop itself. */
	FString UploadPath;
	FString CropPath;
	/** As checked, before the crop's token is composed in. */
	FString Prompt;
	int32 Row = 0;
	TSharedPtr<FJsonObject> Framing;
	FTeskuStudioTimings Timings;
};
