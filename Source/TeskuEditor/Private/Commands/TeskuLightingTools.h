// The registrars of the lighting group's commands.
#pragma once

#include "CoreMinimal.h"

namespace TeskuLightingTools
{
	/** play and stop, in "unreal.lighting". */
	TESKUEDITOR_API void RegisterPlayTools();
}
