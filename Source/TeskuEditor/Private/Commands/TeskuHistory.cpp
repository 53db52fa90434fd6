// The history's entries are not in this build yet; it only follows the job manager so start-up
// and shut-down bind and unbind it in their order.
#include "Commands/TeskuHistory.h"

#include "Jobs/TeskuJobManager.h"

FTeskuHistory& FTeskuHistory::Get()
{
	static FTeskuHistory History;
	return History;
}

void FTeskuHistory::Bind()
{
	if (Subscription.IsValid()) { return; }
	Subscription = FTeskuJobManager::Get().OnChanged.AddLambda([] {});
}

void FTeskuHistory::Shutdown()
{
	if (!Subscription.IsValid()) { return; }
	FTeskuJobManager::Get().OnChanged.Remove(Subscription);
	Subscription.Reset();
}
