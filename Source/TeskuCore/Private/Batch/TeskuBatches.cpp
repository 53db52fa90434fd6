#include "Batch/TeskuBatches.h"

#include "Batch/TeskuBatchEngine.h"
#include "Misc/ScopeLock.h"

FTeskuBatches& FTeskuBatches::Get()
{
	static FTeskuBatches Instance;
	return Instance;
}

TSharedPtr<FTeskuBatchEngine> FTeskuBatches::Current() const
{
	FScopeLock Guard(&Lock);
	return Engine;
}

void FTeskuBatches::SetCurrent(const TSharedPtr<FTeskuBatchEngine>& InEngine)
{
	FScopeLock Guard(&Lock);
	Engine = InEngine;
}
