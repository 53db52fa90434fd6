// Whether the editor holds a saved level with changes that opening another level would throw away.
#pragma once

#include "CoreMinimal.h"

namespace TeskuRecipeContent
{
	/** The package name of the first loaded map package with unsaved changes; empty when there is none. */
	FString FindUnsavedLevel();
}
