// FTeskuUsdCollider: one collider prim of a package.
#pragma once

#include "CoreMinimal.h"
#include "TeskuTypes.h"

/** One collider prim, as the package reader finds it. */
struct TESKUEDITOR_API FTeskuUsdCollider
{
	FTeskuUsdCollider();
	FTeskuUsdCollider(const FTeskuUsdCollider& Other);
	FTeskuUsdCollider(FTeskuUsdCollider&& Other);
	FTeskuUsdCollider& operator=(const FTeskuUsdCollider& Other);
	FTeskuUsdCollider& operator=(FTeskuUsdCollider&& Other);
	~FTeskuUsdCollider();

	FString PrimPath;
	ETeskuColliderApproximation Approximation = ETeskuColliderApproximation::Unknown;
	bool bEnabled = true;
	/** The prim has the guide purpose. */
	bool bGuide = false;
};
