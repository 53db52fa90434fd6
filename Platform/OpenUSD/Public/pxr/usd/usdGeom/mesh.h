/*
 * Gives typed views of geometry prims as a chain of classes, each level adding attribute getters
 * to those it inherits. A getter looks its attribute up by name on the wrapped prim and reads no
 * value. A view converts to true when its prim is valid and IsA accepts the type name of the
 * view's class.
 */
#pragma once

#include "pxr/usd/usdGeom/xformable.h"

PXR_NAMESPACE_OPEN_SCOPE

/** A prim with an extent. */
class UsdGeomBoundable : public UsdGeomXformable
{
public:
	using UsdGeomXformable::UsdGeomXformable;
	USD_TYPED_SCHEMA(UsdGeomBoundable, "Boundable")
	UsdAttribute GetExtentAttr() const { return Attr("extent"); }
};

/** A drawable geometric primitive. */
class UsdGeomGprim : public UsdGeomBoundable
{
public:
	using UsdGeomBoundable::UsdGeomBoundable;
	USD_TYPED_SCHEMA(UsdGeomGprim, "Gprim")
	UsdAttribute GetDoubleSidedAttr() const { return Attr("doubleSided"); }
	UsdAttribute GetOrientationAttr() const { return Attr("orientation"); }
	UsdAttribute GetDisplayColorAttr() const { return Attr("primvars:displayColor"); }
};

/** Geometry given by points. */
class UsdGeomPointBased : public UsdGeomGprim
{
public:
	using UsdGeomGprim::UsdGeomGprim;
	USD_TYPED_SCHEMA(UsdGeomPointBased, "PointBased")
	UsdAttribute GetPointsAttr() const { return Attr("points"); }
	UsdAttribute GetNormalsAttr() const { return Attr("normals"); }
	UsdAttribute GetVelocitiesAttr() const { return Attr("velocities"); }
};

/** A polygon mesh. */
class UsdGeomMesh : public UsdGeomPointBased
{
public:
	using UsdGeomPointBased::UsdGeomPointBased;
	/* Each level names its own type; without this line a UsdGeomMesh would inherit the PointBased
	   test and accept prims that are not meshes. */
	USD_TYPED_SCHEMA(UsdGeomMesh, "Mesh")
	UsdAttribute GetFaceVertexIndicesAttr() const { return Attr("faceVertexIndices"); }
	/* Splits the index array into faces: counts 4, 3 take the first four indices, then the next
	   three. */
	UsdAttribute GetFaceVertexCountsAttr() const { return Attr("faceVertexCounts"); }
	UsdAttribute GetSubdivisionSchemeAttr() const { return Attr("subdivisionScheme"); }
	UsdAttribute GetHoleIndicesAttr() const { return Attr("holeIndices"); }
};

PXR_NAMESPACE_CLOSE_SCOPE
