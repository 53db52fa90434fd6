// The estimates of paid texture runs from the public prices: PBR maps for a number of meshes, and
// a material made from one image.
#pragma once

#include "CoreMinimal.h"

namespace TeskuTexture
{
	/** Meshes the service texture together in one batch run. */
	inline constexpr int32 PbrBatchSize = 4;

	/** Credits of Auto PBR over that many meshes (a negative count is none); -1 while the public
	 *  prices or their "mesh_to_pbr" are unknown. A condition image makes every mesh a run of its own. */
	TESKUEDITOR_API int32 MeshPbrCost(int32 MeshCount, bool bWithConditionImage);
	/** Credits of an image material: the image PBR run and the extras asked for (a 2k normal above
	 *  1024 x 1024 sent pixels, tiling, displacement); -1 while "image_to_pbr" is unknown. */
	TESKUEDITOR_API int32 ImageMaterialCost(const FString& TilingMode, bool bDisplacement, int64 PixelCount);
}
