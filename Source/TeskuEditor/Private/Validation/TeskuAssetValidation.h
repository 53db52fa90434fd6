// FTeskuAssetValidation: what an imported mesh has lost or arrived without (collision, a physical
// material, UVs, a size the service agrees with), as coded issues.
#pragma once

#include "CoreMinimal.h"
#include "Validation/TeskuAssetIssue.h"

class UStaticMesh;

class TESKUEDITOR_API FTeskuAssetValidation
{
public:
	/** The texture side above which a warning is given. */
	static constexpr int32 MaxTextureSide = 4096;

	/** The issues of the mesh in check order; none for a null mesh or one without the asset record. */
	static TArray<FTeskuAssetIssue> CheckMesh(const UStaticMesh* Mesh);
};
