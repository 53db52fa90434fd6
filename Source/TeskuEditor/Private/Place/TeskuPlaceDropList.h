// FTeskuPlaceDropList: the library drops of this editor: the assets of the tile drag under way,
// and the placeholders that wait for their download and import, followed by a core ticker until
// their import ends. Game thread only.
#pragma once

#include "Containers/Ticker.h"
#include "CoreMinimal.h"
#include "Place/TeskuDropAsset.h"
#include "Place/TeskuWaitingDrop.h"

class AActor;
class ATeskuPlaceholder;
class FJsonObject;
class FTeskuJob;

class TESKUEDITOR_API FTeskuPlaceDropList
{
public:
	/** Seconds between two looks at the waiting drops. */
	static constexpr float TickSeconds = 0.25f;

	/** In the order they were made. */
	TArray<FTeskuWaitingDrop> Waiting;
	/** Dragged assets still waiting for a dropped placeholder, in drag order. */
	TArray<FTeskuDropAsset> Dragged;
	FTSTicker::FDelegateHandle TickerHandle;

	/** Replaces the dragged assets (an empty array when a drag ends). */
	void SetDraggedAssets(TArray<FTeskuDropAsset>&& Assets);
	/** The live placeholders of Waiting, in order. */
	TArray<ATeskuPlaceholder*> WaitingPlaceholders() const;
	/** The editor dropped actors into the level: each empty placeholder takes the next dragged asset. */
	void OnActorsDropped(const TArray<AActor*>& Actors);
	/** Brings every placeholder's status up to date; removes the drops that ended. */
	void Update();
	/** The ticker: Update, and keep ticking while drops wait. */
	bool Tick(float DeltaTime);
	/** Removes the ticker and forgets every drop and dragged asset; placeholders stay in the level. */
	void Reset();
	/** The first waiting drop of the placeholder; null when none. */
	FTeskuWaitingDrop* FindDrop(const AActor* Placeholder);
	/** The ticker runs. */
	bool IsTicking() const { return TickerHandle.IsValid(); }
};

/** The one drop list of the process. */
TESKUEDITOR_API FTeskuPlaceDropList& PendingPlaceDrops();
