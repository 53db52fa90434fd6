// FMeshNaniteSettings: whether a static mesh is drawn as virtualised geometry, and its fallback.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectMacros.h"

USTRUCT()
struct ENGINE_API FMeshNaniteSettings
{
	GENERATED_BODY()
	DECLARE_STRUCT(FMeshNaniteSettings)

	bool bEnabled = false;
	bool bPreserveArea = false;
	bool bExplicitTangents = false;
	/** Step of the position grid as a power of two in cm; the lowest value picks one by itself. */
	int32 PositionPrecision = -2147483647 - 1;
	float KeepPercentTriangles = 1.0f;
	float TrimRelativeError = 0.0f;
	float FallbackPercentTriangles = 1.0f;
	float FallbackRelativeError = 1.0f;
};
