// The Auto PBR estimate: credits of PBR maps for a number of meshes, from the public prices.
#pragma once

#include "CoreMinimal.h"

namespace TeskuTexture
{
	/** Meshes the service texture together in one batch run. */
	inline constexpr int32 PbrBatchSize = 4;

	/** Credits of Auto PBR over that many meshes (a negative count is none); -1 while the public
	 *  prices or their "mesh_to_pbr" are unknown. A condition image makes every mesh a run of its own. */
	TESKUEDITOR_API int32 MeshPbrCost(int32 MeshCount, bool bWithConditionImage);
}
