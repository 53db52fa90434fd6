// For tests: open and close the editor's level viewports (the editor opens one perspective
// viewport of 1280 x 720 when it starts).
#pragma once

#include "CoreMinimal.h"
#include "Engine/EngineBaseTypes.h"

class FLevelEditorViewportClient;

class UNREALED_API FLevelViewportTesting
{
public:
	/** A new level viewport (client and viewport) of the type and size, last in the editor's list. */
	static FLevelEditorViewportClient* OpenLevelViewport(ELevelViewportType Type = LVT_Perspective, FIntPoint Size = FIntPoint(1280, 720));
	static void CloseLevelViewport(FLevelEditorViewportClient* Client);
	static void CloseAllLevelViewports();
};
