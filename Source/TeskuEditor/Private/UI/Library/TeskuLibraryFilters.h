// The Library tab's kind filter and sort, one byte each, shown as segmented controls in value order.
#pragma once

#include "CoreMinimal.h"

enum class ETeskuLibraryKindFilter : uint8
{
	All = 0,
	Models = 1,
	Materials = 2,
};

enum class ETeskuLibrarySort : uint8
{
	/** The service's order: newest first in All assets. */
	Newest = 0,
	Name = 1,
};
