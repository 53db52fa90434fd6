// The handlers of the editor's own agent tools, and the reduction of a screenshot, for the
// registration and for tests.
#pragma once

#include "Commands/TeskuCommand.h"
#include "CoreMinimal.h"

namespace TeskuEditorControl
{
	FTeskuCommandResult ViewportScreenshot(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult ListObjects(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult ExecutePython(const TSharedPtr<FJsonObject>& Params);
	FTeskuCommandResult ExecuteConsoleCommand(const TSharedPtr<FJsonObject>& Params);

	/** Nearest-neighbour reduction so the longer side is at most Limit; never enlarges. */
	TESKUEDITOR_API void DownscaleToLongestSide(TArray<FColor>& Pixels, int32& Width, int32& Height, int32 Limit);
}
