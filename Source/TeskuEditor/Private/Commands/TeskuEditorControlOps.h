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

	/** <renders folder>/<Name>.png, or invalid_params "name must be a plain file name." for a name
	 *  holding "/", "\\", ".." or ":" or a joined path that leaves the folder. */
	TESKUEDITOR_API TValueOrError<FString, FTeskuError> RenderFilePath(const FString& Name);

	/** Nearest-neighbour reduction so the longer side is at most Limit; never enlarges. */
	TESKUEDITOR_API void DownscaleToLongestSide(TArray<FColor>& Pixels, int32& Width, int32& Height, int32 Limit);
}
