// Test seam of textures: the surface size of a texture that has no source pixels, as a texture
// cooked without its source or a render target reports one.
#pragma once

#include "CoreMinimal.h"

class UTexture;

namespace UE::Testing
{
	/** The texture reports this surface size while it has no valid source; a negative width forgets it. */
	ENGINE_API void SetTextureSurfaceSize(const UTexture* Texture, float Width, float Height);
}
