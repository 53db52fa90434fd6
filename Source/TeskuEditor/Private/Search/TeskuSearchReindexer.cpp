// Nothing is re-indexed in this build yet: only the schedule is kept, so start-up and shut-down
// can say where it stands.
#include "Search/TeskuSearchReindexer.h"

FTeskuSearchReindexer& FTeskuSearchReindexer::Get()
{
	static FTeskuSearchReindexer Reindexer;
	return Reindexer;
}

void FTeskuSearchReindexer::ScheduleAtStartup()
{
	bScheduled = true;
}

void FTeskuSearchReindexer::Shutdown()
{
	bScheduled = false;
}
