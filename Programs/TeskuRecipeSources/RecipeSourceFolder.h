// The whole recipe source folder: per material class its recordings, decals and manifest row,
// the shared slide, roll, break and debris sets, the effects and the splash.
#pragma once

#include "CoreMinimal.h"

namespace RecipeSources
{
	/** Writes sounds/, decals/ and manifest.json into Folder (made when missing); false when a file cannot be written. */
	bool WriteSourceFolder(const FString& Folder);
}
