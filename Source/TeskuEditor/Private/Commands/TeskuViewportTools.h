// The registrars of the viewport group's commands: aiming and display of the level viewports, cameras and still renders.
#pragma once

#include "CoreMinimal.h"

namespace TeskuViewportTools
{
	/** frame, look_at, set_view_mode and set_viewport, in that order, in "unreal.viewport". */
	TESKUEDITOR_API void RegisterAimingTools();
	/** create_camera, in "unreal.viewport". */
	TESKUEDITOR_API void RegisterCameraTools();
	/** render_image, in "unreal.viewport". */
	TESKUEDITOR_API void RegisterRenderTools();

	/** Nearest-neighbour reduction in place so the long side is at most MaxPx (none when MaxPx <= 0); never enlarges. */
	TESKUEDITOR_API void DownscaleNearest(TArray<FColor>& Pixels, int32& Width, int32& Height, int32 MaxPx);
}
