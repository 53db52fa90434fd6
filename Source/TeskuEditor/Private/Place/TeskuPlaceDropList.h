// FTeskuPlaceDropList: library assets dropped into the level that wait for their placeholder
// actor or their download.
#pragma once

#include "CoreMinimal.h"
#include "UObject/WeakObjectPtrTemplates.h"

class AActor;

class TESKUEDITOR_API FTeskuPlaceDropList
{
public:
	/** Takes the dropped placeholders that wait for their asset; other actors are ignored. */
	void StartPlaceDrop(const TArray<AActor*>& DroppedActors);
	/** Removes the drop ticker and forgets the waiting drops. */
	void Reset();

	/** The actors of the last drop handed over. */
	const TArray<TWeakObjectPtr<AActor>>& GetLastDrop() const { return LastDrop; }
	int32 GetDropCount() const { return DropCount; }

private:
	TArray<TWeakObjectPtr<AActor>> LastDrop;
	int32 DropCount = 0;
};

/** The one list of pending drops. */
extern TESKUEDITOR_API FTeskuPlaceDropList PendingPlaceDrops;
