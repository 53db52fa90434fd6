// Test seam of the editor asset subsystem: duplications that fail.
#pragma once

#include "CoreMinimal.h"

namespace UE::Testing
{
	/** After Successes more duplications, DuplicateAsset and DuplicateLoadedAsset make nothing and answer null; -1 turns it off. */
	EDITORSCRIPTINGUTILITIES_API void FailAssetDuplicationsAfter(int32 Successes);
}
