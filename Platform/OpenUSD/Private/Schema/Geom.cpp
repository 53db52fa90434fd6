/*
 * Answers geometry queries on a stage: units and up axis, inherited purpose and visibility,
 * transforms, bounds, subsets and primvars. For a transform, the prim's ordered op list is read,
 * each op becomes a matrix, their product is the local transform, and the transform cache chains
 * these from the root down. The bounds code walks a subtree, finds an extent per prim, places it
 * through its own transform cache and unions the results in the space the caller chose. The
 * transform cache is keyed by prim path alone, so its entries belong to the time they were
 * computed for.
 */
#include "pxr/base/vt/types.h"
#include "pxr/usd/usd/primRange.h"
#include "pxr/usd/usd/stage.h"
#include "pxr/usd/usdGeom/bboxCache.h"
#include "pxr/usd/usdGeom/mesh.h"
#include "pxr/usd/usdGeom/metrics.h"
#include "pxr/usd/usdGeom/primvarsAPI.h"
#include "pxr/usd/usdGeom/subset.h"
#include "pxr/usd/usdGeom/tokens.h"
#include "pxr/usd/usdGeom/xformCache.h"
#include "pxr/usd/usdGeom/xformable.h"

#include <algorithm>
#include <cmath>

PXR_NAMESPACE_OPEN_SCOPE

const UsdGeomTokens_Type* UsdGeom_GetTokens()
{
	// Built on the first call, so code that runs during static initialization can already use the
	// tokens.
	static const UsdGeomTokens_Type Tokens;
	return &Tokens;
}

TfToken UsdGeomGetStageUpAxis(const UsdStageWeakPtr& Stage)
{
	TfToken Axis;
	// An authored axis other than Y or Z is treated like a missing one and falls back to Y.
	if (Stage && Stage->GetMetadata(UsdGeomTokens->upAxis, &Axis) && (Axis == UsdGeomTokens->y || Axis == UsdGeomTokens->z))
	{
		return Axis;
	}
	return UsdGeomTokens->y;
}

double UsdGeomGetStageMetersPerUnit(const UsdStageWeakPtr& Stage)
{
	// Read as a VtValue because the number may be stored as double, float or int. Another type, or
	// no value, ends in the centimeter fallback, which is 0.01.
	VtValue Value;
	if (Stage && Stage->GetMetadata(UsdGeomTokens->metersPerUnit, &Value))
	{
		if (Value.IsHolding<double>())
		{
			return Value.UncheckedGet<double>();
		}
		if (Value.IsHolding<float>())
		{
			return Value.UncheckedGet<float>();
		}
		if (Value.IsHolding<int>())
		{
			return Value.UncheckedGet<int>();
		}
	}
	return UsdGeomLinearUnits::centimeters;
}

bool UsdGeomStageHasAuthoredMetersPerUnit(const UsdStageWeakPtr& Stage)
{
	// Lets a caller tell an authored value from the fallback that UsdGeomGetStageMetersPerUnit
	// returns.
	return Stage && Stage->HasAuthoredMetadata(UsdGeomTokens->metersPerUnit);
}

TfToken UsdGeomImageable::ComputePurpose() const
{
	// The nearest authored purpose wins, starting with the prim itself: if /A says render and /A/B
	// says nothing, /A/B is render. Prims that are not imageable are passed over without ending
	// the walk.
	for (UsdPrim Current = Prim; Current && !Current.IsPseudoRoot(); Current = Current.GetParent())
	{
		if (!Current.IsA<UsdGeomImageable>())
		{
			continue;
		}
		UsdAttribute Purpose = Current.GetAttribute(UsdGeomTokens->purpose);
		TfToken Value;
		if (Purpose.HasAuthoredValue() && Purpose.Get(&Value))
		{
			return Value;
		}
	}
	return UsdGeomTokens->default_;
}

TfToken UsdGeomImageable::ComputeVisibility(UsdTimeCode Time) const
{
	// One invisible prim anywhere up to the root hides everything below it, so a descendant cannot
	// make itself visible again.
	for (UsdPrim Current = Prim; Current && !Current.IsPseudoRoot(); Current = Current.GetParent())
	{
		TfToken Value;
		if (Current.IsA<UsdGeomImageable>() && Current.GetAttribute(UsdGeomTokens->visibility).Get(&Value) &&
			Value == UsdGeomTokens->invisible)
		{
			return UsdGeomTokens->invisible;
		}
	}
	return UsdGeomTokens->inherited;
}

GfMatrix4d UsdGeomImageable::ComputeLocalToWorldTransform(UsdTimeCode Time) const
{
	// This cache lives for one call and its ancestor work is then lost. Code that needs transforms
	// for many prims should keep a UsdGeomXformCache of its own.
	UsdGeomXformCache Cache(Time);
	return Cache.GetLocalToWorldTransform(Prim);
}

namespace
{
	const char* const InvertPrefix = "!invert!";
	const char* const ResetXformStack = "!resetXformStack!";

	// Axis must be 0, 1 or 2 for X, Y or Z, since it indexes the direction vector directly.
	GfMatrix4d AxisRotation(int Axis, double Degrees)
	{
		GfVec3d Direction(0.0);
		Direction[size_t(Axis)] = 1.0;
		return GfMatrix4d().SetRotate(GfRotation(Direction, Degrees));
	}

	// Widens the accepted vector precisions to double. On false, Out is left as it was, and
	// GetOpTransform relies on that to keep its identity matrix.
	bool ReadVector3(const VtValue& Value, GfVec3d* Out)
	{
		if (Value.IsHolding<GfVec3d>()) { *Out = Value.UncheckedGet<GfVec3d>(); return true; }
		if (Value.IsHolding<GfVec3f>()) { *Out = GfVec3d(Value.UncheckedGet<GfVec3f>()); return true; }
		if (Value.IsHolding<GfVec3h>()) { *Out = GfVec3d(Value.UncheckedGet<GfVec3h>()); return true; }
		return false;
	}

	bool ReadScalar(const VtValue& Value, double* Out)
	{
		if (Value.IsHolding<double>()) { *Out = Value.UncheckedGet<double>(); return true; }
		if (Value.IsHolding<float>()) { *Out = Value.UncheckedGet<float>(); return true; }
		if (Value.IsHolding<GfHalf>()) { *Out = float(Value.UncheckedGet<GfHalf>()); return true; }
		return false;
	}
}

UsdGeomXformOp::UsdGeomXformOp(const UsdAttribute& InAttribute, bool bInInverse) : Attribute(InAttribute), bInverse(bInInverse)
{
	const std::string Name = Attribute.GetName().GetString();
	if (Name.rfind("xformOp:", 0) != 0)
	{
		return;
	}
	// The type is the text between the prefix, which is 8 characters long, and the next colon, if
	// there is one. In "xformOp:rotateXYZ:pivot" that colon is at 17, so substr(8, 9) gives
	// "rotateXYZ" and the suffix is ignored.
	const size_t TypeEnd = Name.find(':', 8);
	OpType = GetOpTypeEnum(TfToken(Name.substr(8, TypeEnd == std::string::npos ? std::string::npos : TypeEnd - 8)));
}

UsdGeomXformOp::Type UsdGeomXformOp::GetOpTypeEnum(const TfToken& Token)
{
	static const std::pair<const char*, Type> Types[] = {{"translate", TypeTranslate}, {"scale", TypeScale},
		{"rotateX", TypeRotateX}, {"rotateY", TypeRotateY}, {"rotateZ", TypeRotateZ}, {"rotateXYZ", TypeRotateXYZ},
		{"rotateXZY", TypeRotateXZY}, {"rotateYXZ", TypeRotateYXZ}, {"rotateYZX", TypeRotateYZX}, {"rotateZXY", TypeRotateZXY},
		{"rotateZYX", TypeRotateZYX}, {"orient", TypeOrient}, {"transform", TypeTransform}};
	// The match is exact and case-sensitive; unknown names give TypeInvalid, which GetOpTransform
	// turns into identity.
	for (const auto& [Name, OpType] : Types)
	{
		if (Token == Name)
		{
			return OpType;
		}
	}
	return TypeInvalid;
}

bool UsdGeomXformOp::IsXformOp(const TfToken& AttributeName)
{
	const std::string& Name = AttributeName.GetString();
	if (Name.rfind("xformOp:", 0) != 0)
	{
		return false;
	}
	// Uses the same parsing as the constructor, so the two must change together or they will
	// disagree on what an op is.
	const size_t TypeEnd = Name.find(':', 8);
	return GetOpTypeEnum(TfToken(Name.substr(8, TypeEnd == std::string::npos ? std::string::npos : TypeEnd - 8))) != TypeInvalid;
}

TfToken UsdGeomXformOp::GetOpName() const
{
	// Puts the inversion marker back, giving the spelling that GetOrderedXformOps parses from the
	// order list.
	return bInverse ? TfToken(InvertPrefix + Attribute.GetName().GetString()) : Attribute.GetName();
}

UsdGeomXformOp::Precision UsdGeomXformOp::GetPrecision() const
{
	const std::string Type = Attribute.GetTypeName().GetAsToken().GetString();
	if (!Type.empty() && (Type.back() == 'f' || Type == "float"))
	{
		return PrecisionFloat;
	}
	if (!Type.empty() && (Type.back() == 'h' || Type == "half"))
	{
		return PrecisionHalf;
	}
	return PrecisionDouble;
}

GfMatrix4d UsdGeomXformOp::GetOpTransform(UsdTimeCode Time) const
{
	VtValue Value;
	// An op without a readable value acts as identity.
	return Attribute.Get(&Value, Time) ? GetOpTransform(OpType, Value, bInverse) : GfMatrix4d();
}

GfMatrix4d UsdGeomXformOp::GetOpTransform(Type OpType, const VtValue& Value, bool bInverse)
{
	// Starts as identity and stays so when the value's type does not fit the op, so a mismatch has
	// no effect on the product.
	GfMatrix4d Matrix;
	GfVec3d Vector;
	double Scalar = 0.0;
	switch (OpType)
	{
	case TypeTranslate:
		if (ReadVector3(Value, &Vector)) Matrix.SetTranslate(Vector);
		break;
	case TypeScale:
		if (ReadVector3(Value, &Vector)) Matrix.SetScale(Vector);
		break;
	case TypeRotateX:
	case TypeRotateY:
	case TypeRotateZ:
		// Depends on the X, Y and Z enumerators being consecutive, so that the difference is the
		// axis index.
		if (ReadScalar(Value, &Scalar)) Matrix = AxisRotation(int(OpType - TypeRotateX), Scalar);
		break;
	case TypeRotateXYZ:
	case TypeRotateXZY:
	case TypeRotateYXZ:
	case TypeRotateYZX:
	case TypeRotateZXY:
	case TypeRotateZYX:
		if (ReadVector3(Value, &Vector))
		{
			// The named order is the order the rotations apply in: rotateXYZ turns about X first.
			static const int Orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
			// The six enumerators must be consecutive and in the same sequence as the rows of
			// Orders.
			const int* Order = Orders[OpType - TypeRotateXYZ];
			// The angles are stored by axis, not by turn order. For rotateZXY with (10, 20, 30),
			// the row {2, 0, 1} turns 30 degrees about Z, then 10 about X, then 20 about Y; the
			// leftmost factor acts first on a row vector.
			Matrix = AxisRotation(Order[0], Vector[size_t(Order[0])]) * AxisRotation(Order[1], Vector[size_t(Order[1])]) *
				AxisRotation(Order[2], Vector[size_t(Order[2])]);
		}
		break;
	case TypeOrient:
		if (Value.IsHolding<GfQuatd>()) Matrix.SetRotate(Value.UncheckedGet<GfQuatd>());
		else if (Value.IsHolding<GfQuatf>()) Matrix.SetRotate(GfQuatd(Value.UncheckedGet<GfQuatf>()));
		else if (Value.IsHolding<GfQuath>()) Matrix.SetRotate(GfQuatd(Value.UncheckedGet<GfQuath>()));
		break;
	case TypeTransform:
		if (Value.IsHolding<GfMatrix4d>()) Matrix = Value.UncheckedGet<GfMatrix4d>();
		break;
	case TypeInvalid:
		break;
	}
	// Inversion comes last, so it covers the whole op, including all three turns of a combined
	// rotation.
	return bInverse ? Matrix.GetInverse() : Matrix;
}

std::vector<UsdGeomXformOp> UsdGeomXformable::GetOrderedXformOps(bool* OutResetsXformStack) const
{
	std::vector<UsdGeomXformOp> Ops;
	bool bResets = false;
	VtTokenArray Order;
	if (Prim.IsValid() && GetXformOpOrderAttr().Get(&Order))
	{
		for (const TfToken& Entry : Order)
		{
			const std::string& Text = Entry.GetString();
			if (Text == ResetXformStack)
			{
				// A reset drops the ops listed before it as well as the parent transform, so just
				// the entries after the last reset count.
				bResets = true;
				Ops.clear();
				continue;
			}
			const bool bInverse = Text.rfind(InvertPrefix, 0) == 0;
			// The marker is part of the order entry and not of the attribute name:
			// "!invert!xformOp:translate:pivot" reads "xformOp:translate:pivot". One attribute can
			// thus appear twice, once plain and once inverted, as pivots do.
			const UsdAttribute Attribute = Prim.GetAttribute(TfToken(bInverse ? Text.substr(std::strlen(InvertPrefix)) : Text));
			UsdGeomXformOp Op(Attribute, bInverse);
			// Entries that do not give a usable op are dropped silently and do not fail the whole
			// list.
			if (Op)
			{
				Ops.push_back(Op);
			}
		}
	}
	if (OutResetsXformStack)
	{
		*OutResetsXformStack = bResets;
	}
	return Ops;
}

bool UsdGeomXformable::GetResetXformStack() const
{
	bool bResets = false;
	// Builds the full op list just to get the flag; callers that also need the ops should make a
	// single GetOrderedXformOps call.
	GetOrderedXformOps(&bResets);
	return bResets;
}

bool UsdGeomXformable::GetLocalTransformation(GfMatrix4d* OutTransform, const std::vector<UsdGeomXformOp>& Ops, UsdTimeCode Time)
{
	GfMatrix4d Result;
	bool bAllRead = true;
	for (const UsdGeomXformOp& Op : Ops)
	{
		VtValue Value;
		// An unreadable op is skipped, yet the remaining ops are still combined. False therefore
		// means a partial result, not an unset one.
		if (!Op.Get(&Value, Time))
		{
			bAllRead = false;
			continue;
		}
		// Later ops in the order apply first to a point, so each op multiplies from the left.
		Result = UsdGeomXformOp::GetOpTransform(Op.GetOpType(), Value, Op.IsInverseOp()) * Result;
	}
	*OutTransform = Result;
	return bAllRead;
}

bool UsdGeomXformable::GetLocalTransformation(GfMatrix4d* OutTransform, bool* OutResetsXformStack, UsdTimeCode Time) const
{
	// On this path OutResetsXformStack is not written, so callers should initialize their flag.
	if (!*this)
	{
		*OutTransform = GfMatrix4d();
		return false;
	}
	return GetLocalTransformation(OutTransform, GetOrderedXformOps(OutResetsXformStack), Time);
}

GfMatrix4d UsdGeomXformCache::GetLocalTransformation(const UsdPrim& Prim, bool* OutResetsXformStack)
{
	GfMatrix4d Local;
	bool bResets = false;
	const UsdGeomXformable Xformable(Prim);
	// A prim that is not xformable contributes identity and no reset, so transforms pass through
	// it to its children.
	if (Xformable)
	{
		Xformable.GetLocalTransformation(&Local, &bResets, Time);
	}
	if (OutResetsXformStack)
	{
		*OutResetsXformStack = bResets;
	}
	return Local;
}

GfMatrix4d UsdGeomXformCache::GetLocalToWorldTransform(const UsdPrim& Prim)
{
	if (!Prim || Prim.IsPseudoRoot())
	{
		return GfMatrix4d();
	}
	// A hit is returned without reading the prim again.
	const auto Found = Cache.find(Prim.GetPath());
	if (Found != Cache.end())
	{
		return Found->second;
	}
	// Walk up to the nearest cached ancestor without recursion.
	std::vector<UsdPrim> Chain;
	GfMatrix4d Above;
	// Collects the uncached prims from the requested one upward. Reaching the root without a hit
	// leaves Above as identity.
	for (UsdPrim Current = Prim; Current && !Current.IsPseudoRoot(); Current = Current.GetParent())
	{
		const auto Cached = Cache.find(Current.GetPath());
		if (Cached != Cache.end())
		{
			Above = Cached->second;
			break;
		}
		Chain.push_back(Current);
	}
	// Runs from the topmost uncached prim down, because each world transform needs its parent's.
	// Every step is stored, so siblings queried later stop their walk at the shared parent.
	for (auto It = Chain.rbegin(); It != Chain.rend(); ++It)
	{
		bool bResets = false;
		const GfMatrix4d Local = GetLocalTransformation(*It, &bResets);
		// If /A moves by 5 on X and /A/B by 2, /A/B ends at 7. With a reset on /A/B the ancestors
		// are ignored and it ends at 2.
		Above = bResets ? Local : Local * Above;
		Cache[It->GetPath()] = Above;
	}
	return Above;
}

GfMatrix4d UsdGeomXformCache::GetParentToWorldTransform(const UsdPrim& Prim)
{
	// For a top-level prim the parent is the pseudo-root, which gives identity.
	return Prim ? GetLocalToWorldTransform(Prim.GetParent()) : GfMatrix4d();
}

UsdGeomBBoxCache::UsdGeomBBoxCache(UsdTimeCode InTime, const TfTokenVector& InIncludedPurposes, bool bInUseExtentsHint,
	bool bInIgnoreVisibility)
	: Time(InTime), IncludedPurposes(InIncludedPurposes), bIgnoreVisibility(bInIgnoreVisibility), Xforms(InTime)
{
}

namespace
{
	// Finds a box in the prim's own space, trying a stored extent, then the points, then the
	// shape's dimensions. False means the prim adds nothing to the bound.
	bool ComputeExtent(const UsdPrim& Prim, GfRange3d* Out)
	{
		VtVec3fArray Extent;
		// An extent must be exactly two points, minimum and maximum; another count falls through
		// to the computed forms.
		if (Prim.GetAttribute(UsdGeomTokens->extent).Get(&Extent) && Extent.size() == 2)
		{
			*Out = GfRange3d(GfVec3d(Extent[0]), GfVec3d(Extent[1]));
			return true;
		}
		GfRange3d Range;
		if (Prim.IsA<UsdGeomPointBased>())
		{
			VtVec3fArray Points;
			if (!Prim.GetAttribute(UsdGeomTokens->points).Get(&Points))
			{
				return false;
			}
			for (const GfVec3f& Point : Points)
			{
				Range.UnionWith(GfVec3d(Point));
			}
			*Out = Range;
			// A readable but empty point array counts as having no extent.
			return !Range.IsEmpty();
		}
		const TfToken Type = Prim.GetTypeName();
		const auto Number = [&Prim](const char* Name, double Default)
		{
			double Value = Default;
			Prim.GetAttribute(TfToken(Name)).Get(&Value);
			return Value;
		};
		GfVec3d Half(0.0);
		if (Type == "Cube")
		{
			// Size is the full edge length, so the default 2 gives a half extent of 1. The
			// absolute value keeps the minimum below the maximum for negative sizes.
			Half = GfVec3d(std::fabs(Number("size", 2.0)) * 0.5);
		}
		else if (Type == "Sphere")
		{
			Half = GfVec3d(std::fabs(Number("radius", 1.0)));
		}
		else if (Type == "Cylinder" || Type == "Cone" || Type == "Capsule")
		{
			const bool bCapsule = Type == "Capsule";
			const double Radius = std::fabs(Number("radius", bCapsule ? 0.5 : 1.0));
			// A capsule's height leaves out its two round caps, so the radius is added: the
			// defaults 1 and 0.5 give 0.5 + 0.5 = 1 on each side.
			const double Height = std::fabs(Number("height", bCapsule ? 1.0 : 2.0)) * 0.5 + (bCapsule ? Radius : 0.0);
			TfToken Axis("Z");
			Prim.GetAttribute(TfToken("axis")).Get(&Axis);
			Half = GfVec3d(Radius);
			// The radius fills all three components first; this replaces the one along the shape's
			// axis, with Z used for a value other than X or Y.
			Half[Axis == "X" ? 0 : (Axis == "Y" ? 1 : 2)] = Height;
		}
		else
		{
			return false;
		}
		*Out = GfRange3d(GfVec3d(0.0) - Half, Half);
		return true;
	}
}

// Unions the extents of Start and its descendants in the space that ToSpace leads to from world
// space.
GfRange3d UsdGeomBBoxCache::ComputeRange(const UsdPrim& Start, const GfMatrix4d& ToSpace, const GfMatrix4d& StartToWorld)
{
	GfRange3d Range;
	UsdPrimRange Prims(Start, UsdTraverseInstanceProxies(UsdPrimDefaultPredicate));
	for (auto It = Prims.begin(); It != Prims.end(); ++It)
	{
		const UsdPrim& Prim = *It;
		const UsdGeomImageable Imageable(Prim);
		if (Imageable)
		{
			if (!bIgnoreVisibility && Imageable.ComputeVisibility(Time) == UsdGeomTokens->invisible)
			{
				// Invisibility is inherited, so the whole subtree can be skipped. Ancestors of
				// Start count as well, so a hidden parent gives an empty range.
				It.PruneChildren();
				continue;
			}
			const TfToken Purpose = Imageable.ComputePurpose();
			if (std::find(IncludedPurposes.begin(), IncludedPurposes.end(), Purpose) == IncludedPurposes.end())
			{
				It.PruneChildren();
				continue;
			}
		}
		GfRange3d Extent;
		if (!Prim.IsA<UsdGeomBoundable>() || !ComputeExtent(Prim, &Extent))
		{
			// Children are still visited here, since a grouping prim without an extent can contain
			// geometry.
			continue;
		}
		// Goes from prim space to world space and then to the target space, in that left-to-right
		// order.
		const GfMatrix4d Placement = Xforms.GetLocalToWorldTransform(Prim) * ToSpace;
		Range.UnionWith(GfBBox3d(Extent, Placement).ComputeAlignedRange());
	}
	return Range;
}

GfBBox3d UsdGeomBBoxCache::ComputeWorldBound(const UsdPrim& Prim)
{
	if (!Prim)
	{
		return GfBBox3d();
	}
	// With identity as ToSpace the range stays in world space. A cube of size 2 moved by 5 on X,
	// under a parent moved by 10, spans 14 to 16 on X.
	return GfBBox3d(ComputeRange(Prim, GfMatrix4d(), Xforms.GetLocalToWorldTransform(Prim)));
}

GfBBox3d UsdGeomBBoxCache::ComputeLocalBound(const UsdPrim& Prim)
{
	if (!Prim)
	{
		return GfBBox3d();
	}
	const GfMatrix4d ParentToWorld = Xforms.GetParentToWorldTransform(Prim);
	// Undoing just the parent's transform keeps the prim's own one: the cube moved by 5 under a
	// parent moved by 10 spans 4 to 6.
	return GfBBox3d(ComputeRange(Prim, ParentToWorld.GetInverse(), Xforms.GetLocalToWorldTransform(Prim)));
}

GfBBox3d UsdGeomBBoxCache::ComputeUntransformedBound(const UsdPrim& Prim)
{
	if (!Prim)
	{
		return GfBBox3d();
	}
	const GfMatrix4d LocalToWorld = Xforms.GetLocalToWorldTransform(Prim);
	// Undoing the full transform removes the prim's own placement too, so the same cube spans -1
	// to 1.
	return GfBBox3d(ComputeRange(Prim, LocalToWorld.GetInverse(), LocalToWorld));
}

std::vector<UsdGeomSubset> UsdGeomSubset::GetAllGeomSubsets(const UsdGeomImageable& Geom)
{
	std::vector<UsdGeomSubset> Subsets;
	// Looks at direct children only; subsets nested deeper are not found.
	for (const UsdPrim& Child : Geom.GetPrim().GetChildren())
	{
		if (Child.IsA<UsdGeomSubset>())
		{
			Subsets.emplace_back(Child);
		}
	}
	return Subsets;
}

std::vector<UsdGeomSubset> UsdGeomSubset::GetGeomSubsets(const UsdGeomImageable& Geom, const TfToken& ElementType, const TfToken& FamilyName)
{
	std::vector<UsdGeomSubset> Subsets;
	for (const UsdGeomSubset& Subset : GetAllGeomSubsets(Geom))
	{
		TfToken Element, Family;
		Subset.GetElementTypeAttr().Get(&Element);
		Subset.GetFamilyNameAttr().Get(&Family);
		// An empty argument matches every subset. A subset without a family name matches only when
		// no family is asked for.
		if ((ElementType.IsEmpty() || Element == ElementType) && (FamilyName.IsEmpty() || Family == FamilyName))
		{
			Subsets.push_back(Subset);
		}
	}
	return Subsets;
}

UsdGeomPrimvar::UsdGeomPrimvar(const UsdAttribute& InAttribute) : Attribute(InAttribute) {}

bool UsdGeomPrimvar::IsPrimvar(const UsdAttribute& Attribute)
{
	const std::string Name = Attribute.GetName().GetString();
	// "primvars:st" qualifies, but "primvars:st:indices" does not, as it holds the index list of
	// another primvar.
	return Name.rfind("primvars:", 0) == 0 && !(Name.size() > 8 && Name.compare(Name.size() - 8, 8, ":indices") == 0);
}

TfToken UsdGeomPrimvar::GetPrimvarName() const
{
	// Skips the 9 characters of "primvars:", so the attribute must be a primvar; substr throws if
	// the name is shorter. Inner namespaces are kept.
	return TfToken(Attribute.GetName().GetString().substr(9));
}

TfToken UsdGeomPrimvar::GetInterpolation() const
{
	TfToken Interpolation;
	return Attribute.GetMetadata(UsdGeomTokens->interpolation, &Interpolation) ? Interpolation : UsdGeomTokens->constant;
}

int UsdGeomPrimvar::GetElementSize() const
{
	int Size = 1;
	return Attribute.GetMetadata(UsdGeomTokens->elementSize, &Size) ? Size : 1;
}

bool UsdGeomPrimvar::IsIndexed() const
{
	// Tests for an authored value, so an index attribute that merely exists does not make the
	// primvar indexed.
	return Attribute.GetPrim().GetAttribute(TfToken(Attribute.GetName().GetString() + ":indices")).HasAuthoredValue();
}

bool UsdGeomPrimvar::GetIndices(VtIntArray* OutIndices, UsdTimeCode Time) const
{
	return Attribute.GetPrim().GetAttribute(TfToken(Attribute.GetName().GetString() + ":indices")).Get(OutIndices, Time);
}

namespace
{
	// Expands indexed values to one element per index: values {a, b, c} with indices {2, 0, 2}
	// become {c, a, c}. Out is written only on success.
	template <class T>
	bool Flatten(const VtValue& Values, const VtIntArray& Indices, VtValue* Out)
	{
		if (!Values.IsHolding<VtArray<T>>())
		{
			return false;
		}
		const VtArray<T>& Source = Values.UncheckedGet<VtArray<T>>();
		std::vector<T> Flat;
		Flat.reserve(Indices.size());
		for (int Index : Indices)
		{
			// One index out of range rejects the whole array rather than yielding a partial one.
			if (Index < 0 || size_t(Index) >= Source.size())
			{
				return false;
			}
			Flat.push_back(Source[size_t(Index)]);
		}
		*Out = VtValue(VtArray<T>(std::move(Flat)));
		return true;
	}
}

bool UsdGeomPrimvar::ComputeFlattened(VtValue* OutValue, UsdTimeCode Time) const
{
	VtValue Values;
	if (!Attribute.Get(&Values, Time))
	{
		return false;
	}
	VtIntArray Indices;
	// Without readable indices the values are passed on as stored, whatever their type.
	if (!IsIndexed() || !GetIndices(&Indices, Time))
	{
		*OutValue = Values;
		return true;
	}
	// Each attempt returns false at once for another element type, so at most one does the
	// expansion. A bad index makes the later attempts fail on type, and the call returns false; so
	// does an indexed array of an unlisted type.
	return Flatten<GfVec2f>(Values, Indices, OutValue) || Flatten<GfVec3f>(Values, Indices, OutValue) ||
		Flatten<GfVec4f>(Values, Indices, OutValue) || Flatten<float>(Values, Indices, OutValue) ||
		Flatten<int>(Values, Indices, OutValue) || Flatten<GfVec2d>(Values, Indices, OutValue) ||
		Flatten<GfVec3d>(Values, Indices, OutValue) || Flatten<double>(Values, Indices, OutValue);
}

UsdGeomPrimvar UsdGeomPrimvarsAPI::GetPrimvar(const TfToken& Name) const
{
	// Accepts both "st" and "primvars:st", so names from GetPrimvarName and full attribute names
	// both work.
	const std::string Full = Name.GetString().rfind("primvars:", 0) == 0 ? Name.GetString() : "primvars:" + Name.GetString();
	return UsdGeomPrimvar(Prim.GetAttribute(TfToken(Full)));
}

bool UsdGeomPrimvarsAPI::HasPrimvar(const TfToken& Name) const
{
	return bool(GetPrimvar(Name));
}

std::vector<UsdGeomPrimvar> UsdGeomPrimvarsAPI::GetPrimvars() const
{
	std::vector<UsdGeomPrimvar> Out;
	for (const UsdAttribute& Attribute : Prim.GetAttributes())
	{
		if (UsdGeomPrimvar::IsPrimvar(Attribute))
		{
			Out.emplace_back(Attribute);
		}
	}
	return Out;
}

PXR_NAMESPACE_CLOSE_SCOPE
