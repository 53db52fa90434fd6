// ETeskuListingDemand: how much of the whole-library listing the library browser wants read.
#pragma once

#include "CoreMinimal.h"

enum class ETeskuListingDemand : uint8
{
	/** No browser said anything: read until the listing holds 120 rows. */
	FirstRows = 0,
	/** The browser shows All: keep 96 rows beyond the furthest row shown. */
	KeepAhead = 1,
	/** The browser shows something else: read no more. */
	NoMore = 2,
};
