// FTeskuRecentEntry: one asset of the recent list or of the favourites.
#pragma once

#include "CoreMinimal.h"
#include "Misc/DateTime.h"

struct TESKUCORE_API FTeskuRecentEntry
{
	/** The library asset id; never empty in a stored list. */
	FString AssetId;
	/** The asset's display name when the entry was made; may be empty. */
	FString Name;
	/** The project the asset was used from; empty for none or a view. */
	FString ProjectId;
	/** When the asset was used or starred (UTC); zero for unset. */
	FDateTime UsedAt;
};
