// FTeskuPbrQueueItem: one mesh waiting for, or given, PBR maps in the Auto PBR queue. Its texts
// are stored and written unchanged; items are addressed by their place in the queue.
#pragma once

#include "CoreMinimal.h"

struct FTeskuPbrQueueItem
{
	/** The Static Mesh asset's full object path. */
	FString AssetPath;
	/** The level actor showing it; empty when the item names the asset alone. */
	FString ActorPath;
	/** The actor's label, else the mesh's object name. */
	FString Label;
	/** PENDING, UPLOADING, PROCESSING, APPLYING, DONE or ERROR. */
	FString Status;
	/** The last thing that happened to the item, in words. */
	FString Detail;
	/** The content folder of the look made for it; empty until it is DONE. */
	FString OutputDir;
};
