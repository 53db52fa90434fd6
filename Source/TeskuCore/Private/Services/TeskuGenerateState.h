// FTeskuGenerateState: the Create state the settings table reads and writes. Only the fields the
// core commands use so far; the generate service replaces this with the whole persisted record.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuGraphRef.h"

struct FTeskuGenerateState
{
	FString Prompt;
	FString ProjectId;
	FString GraphId;
	/** Create runs wait for the finished (minted) package. */
	bool bWaitForMint = false;
	/** The chosen 3D model id; empty for the catalogue's default. */
	FString Model;
	/** The chosen polygon count; 0 when none was chosen. */
	int32 PolygonCount = 0;
	/** The chosen texture option; empty for the model's own. */
	FString Texture;

	FTeskuGraphRef StoredGraph() const { return FTeskuGraphRef(ProjectId, GraphId); }
};
