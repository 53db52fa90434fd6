#pragma once

#include "pxr/usd/sdf/types.h"
#include "pxr/usd/usd/attribute.h"
#include "pxr/usd/usd/object.h"
#include "pxr/usd/usd/primFlags.h"
#include "pxr/usd/usd/relationship.h"

#include <vector>

PXR_NAMESPACE_OPEN_SCOPE

class UsdPrim;
class UsdPrimRange;
using UsdPrimSiblingRange = std::vector<UsdPrim>;

/** A composed prim of a stage. */
class UsdPrim : public UsdObject
{
public:
	UsdPrim() = default;
	using UsdObject::UsdObject;

	USD_API TfToken GetName() const;
	USD_API TfToken GetTypeName() const;
	USD_API SdfSpecifier GetSpecifier() const;
	USD_API bool IsPseudoRoot() const;
	USD_API bool IsActive() const;
	bool IsLoaded() const { return IsValid(); }
	USD_API bool IsDefined() const;
	USD_API bool IsAbstract() const;
	USD_API bool HasDefiningSpecifier() const;
	USD_API bool IsModel() const;
	USD_API bool IsGroup() const;
	USD_API bool IsComponent() const;
	/** Instanceable and composed from arcs: its children are instance proxies. */
	USD_API bool IsInstance() const;
	USD_API bool IsInstanceProxy() const;
	USD_API uint32_t Usd_GetFlags() const;

	USD_API UsdPrim GetParent() const;
	USD_API UsdPrim GetChild(const TfToken& Name) const;
	/** Children that pass the default predicate. */
	USD_API UsdPrimSiblingRange GetChildren() const;
	USD_API UsdPrimSiblingRange GetAllChildren() const;
	USD_API UsdPrimSiblingRange GetFilteredChildren(const Usd_PrimFlagsPredicate& Predicate) const;
	USD_API TfTokenVector GetChildrenNames() const;
	USD_API UsdPrimRange GetDescendants() const;
	USD_API UsdPrimRange GetAllDescendants() const;
	USD_API UsdPrimRange GetFilteredDescendants(const Usd_PrimFlagsPredicate& Predicate) const;

	/** Properties sorted by name, the schema's built-in ones included. */
	USD_API std::vector<UsdProperty> GetProperties() const;
	USD_API TfTokenVector GetPropertyNames() const;
	USD_API TfTokenVector GetAuthoredPropertyNames() const;
	USD_API UsdProperty GetProperty(const TfToken& Name) const;
	USD_API std::vector<UsdAttribute> GetAttributes() const;
	USD_API std::vector<UsdAttribute> GetAuthoredAttributes() const;
	/** The attribute; an invalid one when the prim has no attribute of that name. */
	USD_API UsdAttribute GetAttribute(const TfToken& Name) const;
	USD_API bool HasAttribute(const TfToken& Name) const;
	USD_API std::vector<UsdRelationship> GetRelationships() const;
	USD_API std::vector<UsdRelationship> GetAuthoredRelationships() const;
	USD_API UsdRelationship GetRelationship(const TfToken& Name) const;
	USD_API bool HasRelationship(const TfToken& Name) const;

	/** Applied API schema names ("PhysicsRigidBodyAPI", "MaterialBindingAPI"), as composed. */
	USD_API TfTokenVector GetAppliedSchemas() const;
	USD_API bool HasAPI(const TfToken& SchemaName) const;
	template <class T>
	bool HasAPI() const
	{
		return HasAPI(T::GetSchemaName());
	}
	/** True when the prim's type is the schema type or derives from it. */
	USD_API bool IsA(const TfToken& SchemaTypeName) const;
	template <class T>
	bool IsA() const
	{
		return IsA(T::GetSchemaTypeName());
	}
	USD_API bool HasAuthoredReferences() const;
	USD_API bool HasAuthoredPayloads() const;
	/** The variant selections in force on this prim (set name to variant name). */
	USD_API std::map<std::string, std::string> GetVariantSelections() const;
};

PXR_NAMESPACE_CLOSE_SCOPE
