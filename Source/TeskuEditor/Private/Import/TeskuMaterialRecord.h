// FTeskuMaterialRecord: what the plug-in itself set on a material instance it built (parent,
// texture parameters, scalars, colours), kept on the instance so a later build can tell the
// plug-in's own earlier values from hand edits.
#pragma once

#include "CoreMinimal.h"

struct FTeskuMaterialRecord
{
	/** True when the record was read from an instance. */
	bool bFound = false;
	/** Object path of the parent the plug-in set. */
	FString Parent;
	/** Texture parameters the plug-in set, in the order it set them. */
	TArray<FString> Textures;
	/** Parameter name to the plug-in's own value; names compare without case. */
	TMap<FString, float> Scalars;
	TMap<FString, FLinearColor> Vectors;
};
