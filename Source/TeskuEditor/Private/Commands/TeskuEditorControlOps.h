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

	/** The longest file name of a render, ".png" included, in UTF-8 bytes: the file system's own limit. */
	inline constexpr int32 MaxRenderFileNameBytes = 255;

	/** The one check of a render's name (viewport_screenshot and render_image alike):
	 *  <renders folder>/<Name>.png, or invalid_params "name must be a plain file name." for an empty
	 *  name, one holding "/", "\\", "..", ":" or a control character, one too long for a file
	 *  name, or a joined path that leaves the folder. */
	TESKUEDITOR_API TValueOrError<FString, FTeskuError> RenderFilePath(const FString& Name);

	/** Nearest-neighbour reduction so the longer side is at most Limit; never enlarges. */
	TESKUEDITOR_API void DownscaleToLongestSide(TArray<FColor>& Pixels, int32& Width, int32& Height, int32 Limit);
}
