// The studio rig's backdrop: a seamless wall-and-floor Static Mesh with a floor physical material,
// built in the project on first use and loaded ever after. Game thread only.
#pragma once

#include "CoreMinimal.h"

class UPhysicalMaterial;
class UStaticMesh;

namespace TeskuStudio
{
	/** /Game/Tesku/Studio/SM_Tesku_Cyclorama, loaded or built; null when it can be neither. */
	TESKUEDITOR_API UStaticMesh* GetCycloramaMesh();
	/** /Game/Tesku/Studio/PM_Tesku_StudioFloor, loaded or created. */
	TESKUEDITOR_API UPhysicalMaterial* GetStudioFloorMaterial();
}
