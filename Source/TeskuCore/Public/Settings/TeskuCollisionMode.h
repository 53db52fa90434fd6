// ETeskuCollisionMode: how simple collision is built for imported meshes.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"
#include "TeskuCollisionMode.generated.h"

UENUM(BlueprintType)
enum class ETeskuCollisionMode : uint8
{
	/** The collider the asset's USD physics data authors; a convex hull when there is none. */
	UsdThenConvex = 0 UMETA(DisplayName = "USD physics, then convex hull"),
	/** One convex hull per mesh, whatever the USD data says. */
	Convex = 1 UMETA(DisplayName = "Convex hull"),
	/** No simple collision. */
	None = 2 UMETA(DisplayName = "None"),
};
DECLARE_ENUM(ETeskuCollisionMode, TESKUCORE_API)
