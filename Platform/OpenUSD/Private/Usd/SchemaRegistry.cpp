/*
 * Holds the built-in schema tables and answers questions on them: whether one prim type derives
 * from another, which properties a prim type or an applied API schema brings, and how model kinds
 * relate. A child-to-parent map gives the type hierarchy and a second table what each type adds
 * itself; the two are joined into one flattened list per type on first use. API schemas sit in a
 * table of their own without inheritance. The tables are function-local statics, so they are ready
 * whenever first asked for, and pointers into them stay valid because nothing changes them
 * afterwards.
 */
#include "pxr/base/gf/quat.h"
#include "pxr/base/gf/vec.h"
#include "pxr/base/vt/types.h"
#include "pxr/usd/kind/registry.h"
#include "pxr/usd/usd/tokens.h"

#include "Usd/StageCore.h"

#include <limits>
#include <unordered_map>

PXR_NAMESPACE_OPEN_SCOPE

namespace
{
	// Each prim type with the type it derives from.
	const std::unordered_map<std::string, std::string>& TypeParents()
	{
		// An empty parent ends a chain. Each parent named here is also a key, so a walk from a
		// listed type reaches Typed, the single root; new entries must keep this up.
		static const std::unordered_map<std::string, std::string> Parents = {
			{"Typed", ""}, {"Imageable", "Typed"}, {"Xformable", "Imageable"}, {"Scope", "Imageable"},
			{"Xform", "Xformable"}, {"Boundable", "Xformable"}, {"Gprim", "Boundable"}, {"PointBased", "Gprim"},
			{"Mesh", "PointBased"}, {"Points", "PointBased"}, {"Curves", "PointBased"}, {"BasisCurves", "Curves"},
			{"NurbsCurves", "Curves"}, {"NurbsPatch", "PointBased"}, {"TetMesh", "PointBased"}, {"Cube", "Gprim"}, {"Sphere", "Gprim"},
			{"Cylinder", "Gprim"}, {"Cylinder_1", "Gprim"}, {"Capsule", "Gprim"}, {"Capsule_1", "Gprim"}, {"Cone", "Gprim"},
			{"Plane", "Gprim"}, {"Camera", "Xformable"}, {"PointInstancer", "Boundable"}, {"GeomSubset", "Typed"},
			{"NodeGraph", "Typed"}, {"Material", "NodeGraph"}, {"Shader", "Typed"},
			{"PhysicsScene", "Typed"}, {"PhysicsJoint", "Imageable"}, {"PhysicsFixedJoint", "PhysicsJoint"},
			{"PhysicsRevoluteJoint", "PhysicsJoint"}, {"PhysicsPrismaticJoint", "PhysicsJoint"},
			{"PhysicsSphericalJoint", "PhysicsJoint"}, {"PhysicsDistanceJoint", "PhysicsJoint"},
			{"PhysicsCollisionGroup", "Typed"}, {"SkelRoot", "Boundable"}, {"Skeleton", "Boundable"},
			{"BlendShape", "Typed"}, {"SkelAnimation", "Typed"},
			{"DistantLight", "Xformable"}, {"DomeLight", "Xformable"}, {"SphereLight", "Boundable"},
			{"RectLight", "Boundable"}, {"DiskLight", "Boundable"}, {"CylinderLight", "Boundable"},
		};
		return Parents;
	}

	// Type keeps the struct's default, an attribute. An empty Fallback means the schema supplies
	// no value, which differs from a fallback that holds an empty array.
	Usd_BuiltinProperty Attr(const char* Name, const char* TypeName, VtValue Fallback = VtValue(), bool bUniform = false)
	{
		Usd_BuiltinProperty Property;
		Property.Name = TfToken(Name);
		Property.TypeName = TfToken(TypeName);
		Property.Fallback = std::move(Fallback);
		Property.Variability = bUniform ? SdfVariabilityUniform : SdfVariabilityVarying;
		return Property;
	}

	// TypeName and Fallback stay empty, since a relationship holds targets instead of a typed
	// value.
	Usd_BuiltinProperty Rel(const char* Name)
	{
		Usd_BuiltinProperty Property;
		Property.Name = TfToken(Name);
		Property.Type = SdfSpecTypeRelationship;
		return Property;
	}

	// Built-in properties each type declares itself (without those it inherits).
	const std::unordered_map<std::string, std::vector<Usd_BuiltinProperty>>& OwnBuiltins()
	{
		static const std::unordered_map<std::string, std::vector<Usd_BuiltinProperty>> Table = [] {
			std::unordered_map<std::string, std::vector<Usd_BuiltinProperty>> Out;
			Out["Imageable"] = {Attr("visibility", "token", VtValue(TfToken("inherited"))),
				Attr("purpose", "token", VtValue(TfToken("default")), true), Rel("proxyPrim")};
			Out["Xformable"] = {Attr("xformOpOrder", "token[]", VtValue(), true)};
			Out["Boundable"] = {Attr("extent", "float3[]")};
			Out["Gprim"] = {Attr("doubleSided", "bool", VtValue(false), true),
				Attr("orientation", "token", VtValue(TfToken("rightHanded")), true), Attr("primvars:displayColor", "color3f[]"),
				Attr("primvars:displayOpacity", "float[]")};
			Out["PointBased"] = {Attr("points", "point3f[]"), Attr("normals", "normal3f[]"), Attr("velocities", "vector3f[]")};
			Out["Mesh"] = {Attr("faceVertexIndices", "int[]"), Attr("faceVertexCounts", "int[]"),
				Attr("subdivisionScheme", "token", VtValue(TfToken("catmullClark")), true),
				Attr("interpolateBoundary", "token", VtValue(TfToken("edgeAndCorner"))),
				Attr("faceVaryingLinearInterpolation", "token", VtValue(TfToken("cornersPlus1"))),
				Attr("holeIndices", "int[]", VtValue(VtIntArray()))};
			Out["Cube"] = {Attr("size", "double", VtValue(2.0))};
			Out["Sphere"] = {Attr("radius", "double", VtValue(1.0))};
			Out["Cylinder"] = {Attr("height", "double", VtValue(2.0)), Attr("radius", "double", VtValue(1.0)),
				Attr("axis", "token", VtValue(TfToken("Z")), true)};
			// Cylinder has to be filled in before this copy. Adding the Cone key may rehash the
			// map, but references to its elements survive a rehash, so the source stays readable.
			Out["Cone"] = Out["Cylinder"];
			Out["Capsule"] = {Attr("height", "double", VtValue(1.0)), Attr("radius", "double", VtValue(0.5)),
				Attr("axis", "token", VtValue(TfToken("Z")), true)};
			Out["GeomSubset"] = {Attr("elementType", "token", VtValue(TfToken("face")), true), Attr("indices", "int[]", VtValue(VtIntArray())),
				Attr("familyName", "token", VtValue(TfToken("")), true)};
			Out["Shader"] = {Attr("info:id", "token", VtValue(), true),
				Attr("info:implementationSource", "token", VtValue(TfToken("id")), true)};
			Out["Material"] = {Attr("outputs:surface", "token"), Attr("outputs:displacement", "token"), Attr("outputs:volume", "token")};
			return Out;
		}();
		return Table;
	}

	// Keyed by API schema name. Two schemas may declare the same property, as the rigid body and
	// collision entries do with physics:simulationOwner, so joining the lists of one prim can give
	// a name twice.
	const std::unordered_map<std::string, std::vector<Usd_BuiltinProperty>>& ApiBuiltins()
	{
		static const std::unordered_map<std::string, std::vector<Usd_BuiltinProperty>> Table = [] {
			// No real position has infinite components, so this centre of mass can be told apart
			// from one authored at the origin. The all-zero principalAxes works alike, because a
			// quaternion of length zero is no rotation.
			const float NegInf = -std::numeric_limits<float>::infinity();
			std::unordered_map<std::string, std::vector<Usd_BuiltinProperty>> Out;
			Out["PhysicsRigidBodyAPI"] = {Attr("physics:rigidBodyEnabled", "bool", VtValue(true)),
				Attr("physics:kinematicEnabled", "bool", VtValue(false)), Attr("physics:startsAsleep", "bool", VtValue(false), true),
				Attr("physics:velocity", "vector3f", VtValue(GfVec3f(0.0f))), Attr("physics:angularVelocity", "vector3f", VtValue(GfVec3f(0.0f))),
				Rel("physics:simulationOwner")};
			Out["PhysicsMassAPI"] = {Attr("physics:mass", "float", VtValue(0.0f)), Attr("physics:density", "float", VtValue(0.0f)),
				Attr("physics:centerOfMass", "point3f", VtValue(GfVec3f(NegInf))),
				Attr("physics:diagonalInertia", "float3", VtValue(GfVec3f(0.0f))),
				Attr("physics:principalAxes", "quatf", VtValue(GfQuatf(0.0f, 0.0f, 0.0f, 0.0f)))};
			Out["PhysicsCollisionAPI"] = {Attr("physics:collisionEnabled", "bool", VtValue(true)), Rel("physics:simulationOwner")};
			Out["PhysicsMeshCollisionAPI"] = {Attr("physics:approximation", "token", VtValue(TfToken("none")), true)};
			Out["PhysicsMaterialAPI"] = {Attr("physics:dynamicFriction", "float", VtValue(0.0f)),
				Attr("physics:staticFriction", "float", VtValue(0.0f)), Attr("physics:restitution", "float", VtValue(0.0f)),
				Attr("physics:density", "float", VtValue(0.0f))};
			return Out;
		}();
		return Table;
	}
}

// Walks up the parent chain until a name matches. Asking whether Mesh is Xformable compares Mesh,
// PointBased, Gprim and Boundable, then matches on the fifth pass. A prim without a type is
// nothing, not even Typed.
bool Usd_TypeIsA(const TfToken& TypeName, const TfToken& SchemaTypeName)
{
	if (TypeName.IsEmpty())
	{
		return false;
	}
	const auto& Parents = TypeParents();
	std::string Current = TypeName.GetString();
	// The longest chain in the table, from BasisCurves to Typed, has 8 names, so the limit of 32
	// only matters if an edit makes the table loop back on itself.
	for (int Guard = 0; Guard < 32 && !Current.empty(); ++Guard)
	{
		// Comparing before the lookup lets a type missing from the table still match its own name.
		if (Current == SchemaTypeName.GetString())
		{
			return true;
		}
		const auto Found = Parents.find(Current);
		if (Found == Parents.end())
		{
			// A type this reader does not know is still a typed prim.
			return SchemaTypeName == "Typed";
		}
		Current = Found->second;
	}
	return false;
}

// Gives null for a type missing from the table, but an empty list for a known type whose chain
// declares nothing, such as PhysicsScene.
const std::vector<Usd_BuiltinProperty>* Usd_BuiltinsOfType(const TfToken& TypeName)
{
	// Built once, on the first call, from both tables. Later calls only search it, which is why
	// callers may keep the returned pointers.
	static std::unordered_map<std::string, std::vector<Usd_BuiltinProperty>> Flattened = [] {
		std::unordered_map<std::string, std::vector<Usd_BuiltinProperty>> Out;
		for (const auto& [Type, Parent] : TypeParents())
		{
			std::vector<Usd_BuiltinProperty> All;
			std::string Current = Type;
			for (int Guard = 0; Guard < 32 && !Current.empty(); ++Guard)
			{
				const auto Own = OwnBuiltins().find(Current);
				if (Own != OwnBuiltins().end())
				{
					// The type's own properties come first and those of the root last, with no
					// check for repeated names. Sphere gets radius, then four from Gprim, one each
					// from Boundable and Xformable and three from Imageable: 10 in all.
					All.insert(All.end(), Own->second.begin(), Own->second.end());
				}
				const auto Up = TypeParents().find(Current);
				Current = Up == TypeParents().end() ? std::string() : Up->second;
			}
			Out[Type] = std::move(All);
		}
		return Out;
	}();
	const auto Found = Flattened.find(TypeName.GetString());
	return Found == Flattened.end() ? nullptr : &Found->second;
}

// Only the named schema's own properties are returned; null means the table has no entry for it,
// which says nothing about whether the name is a real schema.
const std::vector<Usd_BuiltinProperty>* Usd_BuiltinsOfApi(const TfToken& SchemaName)
{
	const auto Found = ApiBuiltins().find(SchemaName.GetString());
	return Found == ApiBuiltins().end() ? nullptr : &Found->second;
}

// Each call returns the same object, built on the first one, so the pointer can be kept.
const UsdTokens_Type* Usd_GetTokens()
{
	static const UsdTokens_Type Tokens;
	return &Tokens;
}

const KindTokens_Type* Kind_GetTokens()
{
	static const KindTokens_Type Tokens;
	return &Tokens;
}

// The set of kinds is fixed here; a kind added to this test also needs its place in IsA.
bool KindRegistry::HasKind(const TfToken& Kind)
{
	return Kind == KindTokens->model || Kind == KindTokens->component || Kind == KindTokens->group ||
		Kind == KindTokens->assembly || Kind == KindTokens->subcomponent;
}

// Spells the kind hierarchy out as cases: assembly is a group, and group and component are models.
// Equal tokens match first, so even a kind that HasKind rejects is itself.
bool KindRegistry::IsA(const TfToken& Kind, const TfToken& BaseKind)
{
	if (Kind == BaseKind)
	{
		return true;
	}
	// Both ancestors are listed because there is no walk upwards: leaving out model would make an
	// assembly a group but no model.
	if (Kind == KindTokens->assembly)
	{
		return BaseKind == KindTokens->group || BaseKind == KindTokens->model;
	}
	if (Kind == KindTokens->group || Kind == KindTokens->component)
	{
		return BaseKind == KindTokens->model;
	}
	// Reached by model, subcomponent and unknown kinds, which have no base other than themselves.
	return false;
}

PXR_NAMESPACE_CLOSE_SCOPE
