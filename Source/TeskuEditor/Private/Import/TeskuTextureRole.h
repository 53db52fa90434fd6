// ETeskuTextureRole: what a texture the plug-in makes is for, which decides its settings.
#pragma once

#include "CoreMinimal.h"

enum class ETeskuTextureRole : uint8
{
	/** Base colour, guide and atlas images: sRGB. */
	Color = 0,
	/** Tangent-space normal map: linear, normal-map compression, green flipped. */
	Normal = 1,
	/** Packed occlusion, roughness, metallic and specular level: linear masks. */
	Orm = 2,
	/** One-channel metallic mask. */
	Metallic = 3,
	/** One-channel roughness mask; height maps too. */
	Roughness = 4,
	/** Anything else: linear, default compression. */
	Data = 5,
};
