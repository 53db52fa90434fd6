/*
 * Turns an open stage into plain text, so that two stages can be compared as strings. UsdStageDump
 * writes the stage metadata first, then walks the prims and puts the attributes and relationships
 * of each one under it. Metadata and attribute values go through UsdValueText, which calls itself
 * for nested dictionaries and hands plain values and arrays to Print.
 */
#include "UsdStageDump.h"

#include "pxr/base/vt/types.h"
#include "pxr/usd/sdf/assetPath.h"
#include "pxr/usd/sdf/tokens.h"
#include "pxr/usd/usd/primRange.h"

#include <sstream>

PXR_NAMESPACE_USING_DIRECTIVE

namespace
{
	// Tries one type, alone or as an array, and leaves Out untouched when it returns false, so the
	// caller can chain types with || and stop at the first match.
	template <class T>
	bool Print(const VtValue& Value, std::ostringstream& Out)
	{
		if (Value.IsHolding<T>())
		{
			Out << Value.UncheckedGet<T>();
			return true;
		}
		if (Value.IsHolding<VtArray<T>>())
		{
			Out << '[';
			bool bFirst = true;
			for (const T& Item : Value.UncheckedGet<VtArray<T>>())
			{
				Out << (bFirst ? "" : ", ") << Item;
				bFirst = false;
			}
			Out << ']';
			return true;
		}
		return false;
	}
}

std::string UsdValueText(const VtValue& Value)
{
	std::ostringstream Out;
	// Nine significant digits tell any two floats apart; doubles that differ only past the ninth
	// digit print alike.
	Out.precision(9);
	if (Value.IsHolding<VtDictionary>())
	{
		Out << '{';
		for (const auto& [Key, Item] : Value.UncheckedGet<VtDictionary>())
		{
			Out << Key << ": " << UsdValueText(Item) << "; ";
		}
		Out << '}';
		return Out.str();
	}
	if (Value.IsHolding<SdfAssetPath>())
	{
		const SdfAssetPath& Path = Value.UncheckedGet<SdfAssetPath>();
		// Keeps just the file name of the resolved path, so the folder a stage was opened from
		// does not show: /tmp/a/wood.png gives wood.png. Without a slash rfind returns npos, and
		// npos + 1 wraps to 0, which keeps the whole text.
		return "@" + Path.GetAuthoredPath() + "@ -> " + Path.GetResolvedPath().substr(Path.GetResolvedPath().rfind('/') + 1);
	}
	if (Value.IsHolding<bool>())
	{
		return Value.UncheckedGet<bool>() ? "true" : "false";
	}
	if (Print<int>(Value, Out) || Print<unsigned int>(Value, Out) || Print<int64_t>(Value, Out) || Print<uint64_t>(Value, Out) ||
		Print<float>(Value, Out) || Print<double>(Value, Out) || Print<GfHalf>(Value, Out) || Print<std::string>(Value, Out) ||
		Print<TfToken>(Value, Out) || Print<GfVec2f>(Value, Out) || Print<GfVec3f>(Value, Out) || Print<GfVec4f>(Value, Out) ||
		Print<GfVec2d>(Value, Out) || Print<GfVec3d>(Value, Out) || Print<GfVec4d>(Value, Out) || Print<GfVec3h>(Value, Out) ||
		Print<GfVec3i>(Value, Out) || Print<GfMatrix4d>(Value, Out) || Print<GfQuatf>(Value, Out) || Print<GfQuatd>(Value, Out) ||
		Print<SdfAssetPath>(Value, Out) || Print<bool>(Value, Out))
	{
		return Out.str();
	}
	// A type missing from the list above shows its name and not its value, as a GfVec2i does.
	return Value.IsEmpty() ? "<none>" : "<" + Value.GetTypeName() + ">";
}

std::string UsdStageDump(const UsdStageRefPtr& Stage)
{
	std::ostringstream Out;
	for (const TfToken& Key : {TfToken("defaultPrim"), TfToken("upAxis"), TfToken("metersPerUnit"), TfToken("kilogramsPerUnit")})
	{
		VtValue Value;
		if (Stage->GetMetadata(Key, &Value))
		{
			Out << "stage " << Key << " = " << UsdValueText(Value) << "\n";
		}
	}
	// The default traversal would leave out inactive, undefined and abstract prims and would not
	// go below instances.
	for (const UsdPrim& Prim : Stage->Traverse(UsdTraverseInstanceProxies(UsdPrimAllPrimsPredicate)))
	{
		Out << Prim.GetPath() << " type=" << Prim.GetTypeName() << " spec=" << int(Prim.GetSpecifier()) << " flags=" << Prim.Usd_GetFlags()
			<< " proxy=" << Prim.IsInstanceProxy();
		for (const TfToken& Schema : Prim.GetAppliedSchemas())
		{
			Out << " api=" << Schema;
		}
		for (const char* Key : {"kind", "customData", "assetInfo", "documentation"})
		{
			VtValue Value;
			if (Prim.GetMetadata(TfToken(Key), &Value))
			{
				Out << " " << Key << "=" << UsdValueText(Value);
			}
		}
		Out << "\n";
		for (const UsdAttribute& Attribute : Prim.GetAuthoredAttributes())
		{
			VtValue Value;
			// Reads at the default time, so time samples are not printed. With no value there,
			// Value stays empty and UsdValueText prints its text for an empty value.
			Attribute.Get(&Value);
			Out << "  " << Attribute.GetName() << " : " << Attribute.GetTypeName().GetAsToken() << " = " << UsdValueText(Value);
			SdfPathVector Sources;
			Attribute.GetConnections(&Sources);
			for (const SdfPath& Source : Sources)
			{
				Out << " <- " << Source;
			}
			VtValue Interpolation;
			if (Attribute.GetMetadata(TfToken("interpolation"), &Interpolation))
			{
				Out << " interpolation=" << UsdValueText(Interpolation);
			}
			Out << "\n";
		}
		for (const UsdRelationship& Relationship : Prim.GetAuthoredRelationships())
		{
			SdfPathVector Targets;
			Relationship.GetTargets(&Targets);
			Out << "  rel " << Relationship.GetName();
			for (const SdfPath& Target : Targets)
			{
				Out << " -> " << Target;
			}
			Out << "\n";
		}
	}
	return Out.str();
}
