#pragma once

#include "pxr/usd/usd/prim.h"

PXR_NAMESPACE_OPEN_SCOPE

/** A schema's view of a prim. It converts to true only when the prim fits the schema. */
class UsdSchemaBase
{
public:
	UsdSchemaBase(const UsdPrim& InPrim = UsdPrim()) : Prim(InPrim) {}
	virtual ~UsdSchemaBase() = default;

	const UsdPrim& GetPrim() const { return Prim; }
	SdfPath GetPath() const { return Prim.GetPath(); }
	explicit operator bool() const { return Prim.IsValid() && IsCompatible(); }

protected:
	virtual bool IsCompatible() const { return true; }
	UsdAttribute Attr(const char* Name) const { return Prim.GetAttribute(TfToken(Name)); }
	UsdRelationship Rel(const char* Name) const { return Prim.GetRelationship(TfToken(Name)); }

	UsdPrim Prim;
};

/** A schema that is a prim type ("Mesh", "Material"). */
class UsdTyped : public UsdSchemaBase
{
public:
	using UsdSchemaBase::UsdSchemaBase;
	static TfToken GetSchemaTypeName() { return TfToken("Typed"); }

protected:
	bool IsCompatible() const override { return Prim.IsA(TypeName()); }
	virtual TfToken TypeName() const { return GetSchemaTypeName(); }
};

/** A schema applied to prims through their apiSchemas ("PhysicsRigidBodyAPI"). */
class UsdAPISchemaBase : public UsdSchemaBase
{
public:
	using UsdSchemaBase::UsdSchemaBase;

protected:
	bool IsCompatible() const override { return Prim.HasAPI(SchemaName()); }
	virtual TfToken SchemaName() const = 0;
};

// Declares the type name of a typed schema class.
#define USD_TYPED_SCHEMA(Class, Name) \
	static TfToken GetSchemaTypeName() { return TfToken(Name); } \
\
protected: \
	TfToken TypeName() const override { return GetSchemaTypeName(); } \
\
public:

// Declares the name of an applied API schema class.
#define USD_API_SCHEMA(Class, Name) \
	static TfToken GetSchemaName() { return TfToken(Name); } \
	static bool CanApply(const UsdPrim& Prim) { return Prim.IsValid(); } \
\
protected: \
	TfToken SchemaName() const override { return GetSchemaName(); } \
\
public:

PXR_NAMESPACE_CLOSE_SCOPE
