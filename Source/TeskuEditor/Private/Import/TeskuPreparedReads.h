// The reads FTeskuImportPipeline::PrepareRead keeps for the import that follows.
#pragma once

#include "CoreMinimal.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Misc/Optional.h"

namespace TeskuPreparedReads
{
	/** The prepared read of the file, taken out; none when there is none or the file changed since. */
	TOptional<FTeskuUsdAssetInfo> Take(const FString& Path);
}
