#pragma once

#include "pxr/usd/sdf/path.h"
#include "pxr/usd/usd/property.h"

PXR_NAMESPACE_OPEN_SCOPE

/** Named targets of a prim (paths of prims or properties), such as "material:binding". */
class UsdRelationship : public UsdProperty
{
public:
	UsdRelationship() = default;
	USD_API UsdRelationship(std::shared_ptr<Usd_StageCore> InCore, const SdfPath& InPrimPath, const TfToken& InName);

	/** The composed targets, in the stage's namespace. */
	USD_API bool GetTargets(SdfPathVector* OutTargets) const;
	/** The targets, where a target that is itself a relationship is replaced by its targets. */
	USD_API bool GetForwardedTargets(SdfPathVector* OutTargets) const;
	USD_API bool HasAuthoredTargets() const;
};

using UsdRelationshipVector = std::vector<UsdRelationship>;

PXR_NAMESPACE_CLOSE_SCOPE
