// FTeskuSearchReindexer: rewrites the search tags of imported meshes whose tags are out of date.
#pragma once

#include "CoreMinimal.h"

class TESKUEDITOR_API FTeskuSearchReindexer
{
public:
	static FTeskuSearchReindexer& Get();

	/** Once the asset registry's scan is done, re-indexes the stale meshes a few per tick. */
	void ScheduleAtStartup();
	/** Stops the re-index and drops its notification. */
	void Shutdown();
	bool IsScheduled() const { return bScheduled; }

private:
	bool bScheduled = false;
};
