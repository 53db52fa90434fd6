// UsdToUnreal: USD values, paths and tokens as engine types. The conversions that take a stage's
// FUsdStageInfo move into engine space: centimetres, Z up, left-handed. A Z-up stage's (x, y, z)
// becomes (x, -y, z) and a Y-up stage's (x, z, y), scaled by the stage's centimetres per unit;
// matrices change basis the same way. Both mirror, so a face's corners that ran anticlockwise
// seen from its front run clockwise after the change, as the engine winds its faces.
#pragma once

#include "CoreMinimal.h"
#include "USDStageInfo.h"
#include "pxr/base/gf/matrix4d.h"
#include "pxr/base/gf/vec.h"
#include "pxr/base/tf/token.h"
#include "pxr/usd/sdf/path.h"

#include <string>

namespace UsdToUnreal
{
	USDUTILITIES_API FString ConvertString(const std::string& InString);
	USDUTILITIES_API FString ConvertString(const char* InString);
	USDUTILITIES_API FString ConvertToken(const pxr::TfToken& Token);
	/** The path as USD writes it ("/World/Mesh"); empty for the empty path. */
	USDUTILITIES_API FString ConvertPath(const pxr::SdfPath& Path);

	/** The components unchanged: no axis or unit change. */
	USDUTILITIES_API FVector ConvertVector(const pxr::GfVec3d& InValue);
	USDUTILITIES_API FVector ConvertVector(const pxr::GfVec3f& InValue);
	/** A point or offset of the stage in engine space. */
	USDUTILITIES_API FVector ConvertVector(const FUsdStageInfo& StageInfo, const pxr::GfVec3d& InValue);
	USDUTILITIES_API FVector ConvertVector(const FUsdStageInfo& StageInfo, const pxr::GfVec3f& InValue);
	/** A direction of the stage (a normal) in engine space: axes changed, not scaled. */
	USDUTILITIES_API FVector ConvertDirection(const FUsdStageInfo& StageInfo, const pxr::GfVec3d& InValue);

	/** A USD transform (row vectors) in engine space, the basis change applied on both sides. */
	USDUTILITIES_API FMatrix ConvertMatrixToMatrix(const FUsdStageInfo& StageInfo, const pxr::GfMatrix4d& InMatrix);
	/** The same as an engine transform (a mirroring matrix gives a negative X scale). */
	USDUTILITIES_API FTransform ConvertMatrix(const FUsdStageInfo& StageInfo, const pxr::GfMatrix4d& InMatrix);
}
