// The work of one scene image request's job: nodes, uploads, links, the one submission, the wait,
// the image and its file, each step recorded in the request's journal so a later job goes on
// from there.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuGraphRef.h"
#include "Api/TeskuStudioTimings.h"
#include "Settings/TeskuEffectiveSettings.h"
#include "TeskuError.h"

class FJsonObject;
class FTeskuJobContext;

namespace UE::Tesku::SceneImages
{
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> RunSceneImageRequest(FTeskuJobContext& Context, const FTeskuEffectiveSettings& Settings,
		const FString& RequestId, const FTeskuGraphRef& Graph, const FString& ProjectName, const FTeskuStudioTimings& Timings);
}
