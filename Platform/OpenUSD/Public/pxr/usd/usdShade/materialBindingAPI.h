#pragma once

#include "pxr/usd/usd/schemaBase.h"
#include "pxr/usd/usdShade/material.h"
#include "pxr/usd/usdShade/tokens.h"

PXR_NAMESPACE_OPEN_SCOPE

/**
 * Material bindings: relationships "material:binding" (all purposes) and
 * "material:binding:<purpose>" on a prim or its ancestors. Collection bindings are not read.
 */
class UsdShadeMaterialBindingAPI : public UsdAPISchemaBase
{
public:
	using UsdAPISchemaBase::UsdAPISchemaBase;
	USD_API_SCHEMA(UsdShadeMaterialBindingAPI, "MaterialBindingAPI")

	/** A direct binding relationship and the material it names. */
	class DirectBinding
	{
	public:
		DirectBinding() = default;
		USD_API explicit DirectBinding(const UsdRelationship& InRelationship);
		USD_API UsdShadeMaterial GetMaterial() const;
		const SdfPath& GetMaterialPath() const { return MaterialPath; }
		const UsdRelationship& GetBindingRel() const { return Relationship; }
		const TfToken& GetMaterialPurpose() const { return Purpose; }

	private:
		UsdRelationship Relationship;
		SdfPath MaterialPath;
		TfToken Purpose;
	};

	USD_API UsdRelationship GetDirectBindingRel(const TfToken& MaterialPurpose = UsdShadeTokens->allPurpose) const;
	USD_API DirectBinding GetDirectBinding(const TfToken& MaterialPurpose = UsdShadeTokens->allPurpose) const;
	/**
	 * The material that applies to the prim for a purpose: the nearest binding on the prim or
	 * above, unless an ancestor's binding is "strongerThanDescendants" (then the highest such one);
	 * a specific purpose falls back to the all-purpose binding.
	 */
	USD_API UsdShadeMaterial ComputeBoundMaterial(const TfToken& MaterialPurpose = UsdShadeTokens->allPurpose,
		UsdRelationship* OutBindingRel = nullptr, bool bSupportLegacyBindings = true) const;
	USD_API static TfToken GetMaterialBindingStrength(const UsdRelationship& BindingRel);
	static UsdShadeMaterialBindingAPI Apply(const UsdPrim& Prim) { return UsdShadeMaterialBindingAPI(Prim); }
};

PXR_NAMESPACE_CLOSE_SCOPE
