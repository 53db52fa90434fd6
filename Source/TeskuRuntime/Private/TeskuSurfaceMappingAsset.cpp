/*
 * Registers the surface mapping asset and finds the rule that fits a material. FindRule tries
 * class and substrate together, then hands over to FindClassRuleIndex for a rule on the class
 * alone. Within each step the first match in Rules wins, so the order of the array settles
 * duplicates.
 */
#include "TeskuSurfaceMappingAsset.h"

#include "PhysicalMaterials/PhysicalMaterial.h"
#include "TeskuPropertyFlags.h"
#include "UObject/PropertyTable.h"

IMPLEMENT_STRUCT(FTeskuSurfaceRule, TEXT("/Script/TeskuRuntime"),
	TeskuField(Struct, TEXT("MaterialClass"), &ThisStruct::MaterialClass)
		.Meta(TEXT("ToolTip"), TEXT("Tesku material class token or value (wood, metal, fabric...). Compared without case."));
	TeskuField(Struct, TEXT("Substrate"), &ThisStruct::Substrate)
		.Meta(TEXT("ToolTip"), TEXT("Optional substrate (oak, steel...). Empty = any substrate of the material class."));
	TeskuField(Struct, TEXT("SurfaceType"), &ThisStruct::SurfaceType)
		.Meta(TEXT("ToolTip"), TEXT("The surface type the per-asset physical material gets."));
	TeskuField(Struct, TEXT("PhysicalMaterialOverride"), &ThisStruct::PhysicalMaterialOverride)
		.Meta(TEXT("ToolTip"), TEXT("A shared project physical material to assign instead of creating PM_<Asset>. Optional."));
)

IMPLEMENT_CLASS(UTeskuSurfaceMappingAsset,
	Class.Meta(TEXT("DisplayName"), TEXT("Tesku Surface Mapping"));
	Class.Meta(TEXT("ToolTip"), TEXT("Maps Tesku material classes to this project's surface types. Lookup order: (material class, substrate), then (material class), then DefaultSurfaceType."));
	TeskuField(Class, TEXT("Rules"), &ThisClass::Rules);
	TeskuField(Class, TEXT("DefaultSurfaceType"), &ThisClass::DefaultSurfaceType).Meta(TEXT("ToolTip"), TEXT("Used when no rule matches."));
)

namespace Tesku::Private::SurfaceMapping
{
	/** The rule's name against trimmed text, without case; a None name or empty text never matches. */
	bool NameMatches(FName Name, const FString& Text)
	{
		// A None name turns into the text "None", so without this check an unset field would match
		// a material called "none".
		if (Name.IsNone()) { return false; }
		const FString Trimmed = Text.TrimStartAndEnd();
		return !Trimmed.IsEmpty() && Name.ToString().Equals(Trimmed, ESearchCase::IgnoreCase);
	}
}

// With rules wood/oak and wood without a substrate, "wood" and "oak" give the first, "wood" and
// "pine" the second. Null means that no rule fits; DefaultSurfaceType is not applied here. The
// pointer leads into Rules and is good only until that array changes.
const FTeskuSurfaceRule* UTeskuSurfaceMappingAsset::FindRule(const FString& MaterialClass, const FString& Substrate) const
{
	using namespace Tesku::Private::SurfaceMapping;
	if (MaterialClass.IsEmpty()) { return nullptr; }
	if (!Substrate.IsEmpty())
	{
		if (const FTeskuSurfaceRule* Found = Rules.FindByPredicate([&](const FTeskuSurfaceRule& Rule)
			{ return NameMatches(Rule.MaterialClass, MaterialClass) && NameMatches(Rule.Substrate, Substrate); }))
		{
			return Found;
		}
	}
	const int32 ClassRule = FindClassRuleIndex(MaterialClass);
	return ClassRule == INDEX_NONE ? nullptr : &Rules[ClassRule];
}

// Only rules without a substrate count, so a rule for wood/oak is never used for wood in general.
// INDEX_NONE when there is none.
int32 UTeskuSurfaceMappingAsset::FindClassRuleIndex(const FString& MaterialClass) const
{
	return Rules.IndexOfByPredicate([&MaterialClass](const FTeskuSurfaceRule& Rule)
		{ return Rule.Substrate.IsNone() && Tesku::Private::SurfaceMapping::NameMatches(Rule.MaterialClass, MaterialClass); });
}
