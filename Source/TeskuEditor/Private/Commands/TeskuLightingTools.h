// The registrars of the lighting group's commands.
#pragma once

#include "CoreMinimal.h"

namespace TeskuLightingTools
{
	/** lighting_preset, in "unreal.lighting". */
	TESKUEDITOR_API void RegisterLightingPreset();
	/** play and stop, in "unreal.lighting". */
	TESKUEDITOR_API void RegisterPlayTools();
}
