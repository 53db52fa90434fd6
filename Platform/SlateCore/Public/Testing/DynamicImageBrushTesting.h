// For tests: the dynamic brushes alive and the renderer's textures of dynamic brushes, by name.
#pragma once

#include "CoreMinimal.h"

namespace UE::Testing
{
	/** Dynamic image brushes not yet destroyed. */
	SLATECORE_API int32 LiveDynamicImageBrushes();
	/** Whether the renderer holds a texture of that resource name. */
	SLATECORE_API bool HasDynamicImageResource(FName ResourceName);
	/** How many textures of dynamic brushes the renderer holds. */
	SLATECORE_API int32 DynamicImageResourceCount();
}
