// The registrars of the viewport group's commands: aiming and display of the level viewports, and cameras.
#pragma once

#include "CoreMinimal.h"

namespace TeskuViewportTools
{
	/** frame, look_at, set_view_mode and set_viewport, in that order, in "unreal.viewport". */
	TESKUEDITOR_API void RegisterAimingTools();
	/** create_camera, in "unreal.viewport". */
	TESKUEDITOR_API void RegisterCameraTools();
}
