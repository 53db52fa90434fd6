// FTeskuBlockoutReplacement: one asked-for replacement of a blockout by an asset.
#pragma once

#include "CoreMinimal.h"
#include "UObject/WeakObjectPtrTemplates.h"

class AActor;

struct TESKUEDITOR_API FTeskuBlockoutReplacement
{
	TWeakObjectPtr<AActor> Actor;
	/** Service asset id; may be empty. */
	FString AssetId;
	/** Content path of a Static Mesh in the project; may be empty; wins over AssetId. */
	FString AssetPath;
};
