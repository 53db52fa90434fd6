// FTeskuGen3dSelection: the 3D generation options chosen for one Create run, with notes on what
// had to change from the request.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuGen3dModel.h"

class FJsonObject;

struct TESKUCORE_API FTeskuGen3dSelection
{
	/** A copy of the chosen model. */
	FTeskuGen3dModel Model;
	int32 PolygonCount = 0;
	/** The chosen texture option; empty when the model has none. */
	FString Texture;
	/** Sentences for the user on what was changed from the request, in order. */
	TArray<FString> Notes;

	/** The body of the 3D node's options request. */
	TSharedPtr<FJsonObject> OptionsBody() const;
	/** The selection as state replies show it (notes left out). */
	TSharedPtr<FJsonObject> StateJson() const;
};
