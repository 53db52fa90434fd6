// No library drop waits for a placeholder in this build yet (there are no placeholders), so a drop
// is only noted.
#include "Place/TeskuPlaceDropList.h"

#include "GameFramework/Actor.h"

void FTeskuPlaceDropList::StartPlaceDrop(const TArray<AActor*>& DroppedActors)
{
	LastDrop.Reset();
	for (AActor* Actor : DroppedActors) { LastDrop.Add(Actor); }
	++DropCount;
}

void FTeskuPlaceDropList::Reset()
{
	LastDrop.Reset();
	DropCount = 0;
}

FTeskuPlaceDropList PendingPlaceDrops;
