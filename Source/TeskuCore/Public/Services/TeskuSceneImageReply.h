// FTeskuSceneImageReply: what a scene image request call answers: the request id in force, whether
// the call carried on an earlier request, and its job or (once succeeded) its view.
#pragma once

#include "CoreMinimal.h"

class FJsonObject;
class FTeskuJob;

struct FTeskuSceneImageReply
{
	FString RequestId;
	/** The call did not start a fresh request: it joined a running job, answered a finished one,
	 *  or restarted one whose journal records steps. */
	bool bResumed = false;
	/** The job carrying the request; null when it had already succeeded. */
	TSharedPtr<FTeskuJob> Job;
	/** Only for a request that had already succeeded: its request view. */
	TSharedPtr<FJsonObject> Result;
};
