// FTeskuPendingCreate: the arguments of a Create run that waits for its image to be made first.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuConditionRequest.h"
#include "Misc/Optional.h"

struct FTeskuPendingCreate
{
	/** Unset: the stored choice. */
	TOptional<bool> WaitForMint;
	FString Model;
	int32 PolygonCount = 0;
	FString Texture;
	bool bSpawn = true;
	FString Name;
	FString Folder;
	FTeskuConditionRequest Condition;
};
