// FTeskuUsdPhysicsMaterial: one physics material prim of a package.
#pragma once

#include "CoreMinimal.h"

/** One physics material prim, in the stage's units. */
struct TESKUEDITOR_API FTeskuUsdPhysicsMaterial
{
	FTeskuUsdPhysicsMaterial();
	FTeskuUsdPhysicsMaterial(const FTeskuUsdPhysicsMaterial& Other);
	FTeskuUsdPhysicsMaterial(FTeskuUsdPhysicsMaterial&& Other);
	FTeskuUsdPhysicsMaterial& operator=(const FTeskuUsdPhysicsMaterial& Other);
	FTeskuUsdPhysicsMaterial& operator=(FTeskuUsdPhysicsMaterial&& Other);
	~FTeskuUsdPhysicsMaterial();

	FString PrimPath;
	float Density = 0.0f;
	float StaticFriction = 0.0f;
	float DynamicFriction = 0.0f;
	float Restitution = 0.0f;
	/** Collider prims bound to this material. */
	TArray<FString> BoundColliderPaths;
};
