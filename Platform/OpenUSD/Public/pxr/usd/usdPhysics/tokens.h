/*
 * Provides the physics tokens, through the UsdPhysicsTokens macro, and the stage's mass unit. The
 * tokens after the first are the values of the mesh collision approximation.
 */
#pragma once

#include "pxr/base/tf/token.h"

#include <memory>

PXR_NAMESPACE_OPEN_SCOPE

struct UsdPhysicsTokens_Type
{
	const TfToken kilogramsPerUnit{"kilogramsPerUnit"};
	const TfToken none{"none"};
	const TfToken convexHull{"convexHull"};
	const TfToken convexDecomposition{"convexDecomposition"};
	const TfToken meshSimplification{"meshSimplification"};
	const TfToken boundingCube{"boundingCube"};
	const TfToken boundingSphere{"boundingSphere"};
	const TfToken sdf{"sdf"};
};

USD_API const UsdPhysicsTokens_Type* UsdPhysics_GetTokens();

/** The stage's kilograms per unit, 1 when not authored. */
class UsdStage;
/* The forward declaration is enough for a shared_ptr reference and keeps stage.h out of this
   header. */
USD_API double UsdPhysicsGetStageKilogramsPerUnit(const std::shared_ptr<UsdStage>& Stage);
USD_API bool UsdPhysicsStageHasAuthoredKilogramsPerUnit(const std::shared_ptr<UsdStage>& Stage);

/* Factors to kilograms: 500 units at grams give 500 * 0.001 = 0.5. */
struct UsdPhysicsMassUnits
{
	static constexpr double kilograms = 1.0;
	static constexpr double grams = 0.001;
};

PXR_NAMESPACE_CLOSE_SCOPE

#define UsdPhysicsTokens ::pxr::UsdPhysics_GetTokens()
