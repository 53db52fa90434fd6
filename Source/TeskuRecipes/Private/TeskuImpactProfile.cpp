/*
 * Matches a hit material to one row of an impact profile. FindRowIndex does the search and names
 * the rule that matched, FindEffect turns the index into a row or Default, and FindEffectFor wraps
 * that for callers who want a copy. The class registration exposes the rows and the default for
 * editing.
 */
#include "TeskuImpactProfile.h"

#include "TeskuRecipesFields.h"

IMPLEMENT_CLASS(UTeskuImpactProfile,
	Class.Meta(TEXT("DisplayName"), TEXT("Tesku Impact Profile"));
	Class.Meta(TEXT("ToolTip"), TEXT("The impact template to duplicate and edit: rows of decals, Niagara systems, sounds and physics per Tesku material class. "
		"Lookup order for a hit: substrate token, then material class token, then physical surface type, then Default. The plug-in's "
		"DA_TeskuImpactProfile_Default (under /Tesku/Recipes) covers metal, wood, glass, stone/concrete, ceramic, plastic, fabric/leather, rubber, "
		"paper/cardboard and organic; the project default is set in Project Settings > Plugins > Tesku Recipes."));
	TeskuRecipesField(Class, TEXT("Rows"), &ThisClass::Rows).Meta(TEXT("TitleProperty"), TEXT("Name"));
	TeskuRecipesField(Class, TEXT("Default"), &ThisClass::Default).Meta(TEXT("ToolTip"), TEXT("Played when no row matches."));
)

namespace Tesku::Private::ImpactProfile
{
	/** A row lists a token when one of its names equals it without case; an empty token never matches. */
	bool ListsToken(const FTeskuImpactEffect& Row, const FString& Token)
	{
		if (Token.IsEmpty()) { return false; }
		return Row.MaterialClasses.ContainsByPredicate([&Token](const FName& Name) { return Name.ToString().Equals(Token, ESearchCase::IgnoreCase); });
	}
}

// Three full passes, one per rule, rather than one pass testing all three: a substrate match in
// row 5 must win over a class match in row 0, which a single pass would return first.
int32 UTeskuImpactProfile::FindRowIndex(const FString& MaterialClass, const FString& Substrate, EPhysicalSurface SurfaceType, FString& OutMatchedBy) const
{
	using namespace Tesku::Private::ImpactProfile;
	// A substrate row anywhere beats a class row, which beats a surface row; earlier rows win within a pass.
	for (int32 Index = 0; Index < Rows.Num(); ++Index)
	{
		if (ListsToken(Rows[Index], Substrate))
		{
			OutMatchedBy = TEXT("substrate");
			return Index;
		}
	}
	for (int32 Index = 0; Index < Rows.Num(); ++Index)
	{
		if (ListsToken(Rows[Index], MaterialClass))
		{
			OutMatchedBy = TEXT("material_class");
			return Index;
		}
	}
	// The default surface type means that no type was set, so it is not allowed to match a row.
	if (SurfaceType != SurfaceType_Default)
	{
		for (int32 Index = 0; Index < Rows.Num(); ++Index)
		{
			if (Rows[Index].SurfaceTypes.Contains(TEnumAsByte<EPhysicalSurface>(SurfaceType)))
			{
				OutMatchedBy = TEXT("surface");
				return Index;
			}
		}
	}
	OutMatchedBy = TEXT("default");
	return INDEX_NONE;
}

// Always yields a row, as INDEX_NONE fails the index check and selects Default. The reference
// points into the profile, so do not hold it across changes to Rows.
const FTeskuImpactEffect& UTeskuImpactProfile::FindEffect(const FTeskuHitMaterial& Material, FString* OutMatchedBy) const
{
	FString MatchedBy;
	const int32 Index = FindRowIndex(Material.MaterialClass, Material.Substrate, Material.SurfaceType, MatchedBy);
	if (OutMatchedBy) { *OutMatchedBy = MatchedBy; }
	return Rows.IsValidIndex(Index) ? Rows[Index] : Default;
}

FTeskuImpactEffect UTeskuImpactProfile::FindEffectFor(const FTeskuHitMaterial& Material, FString& MatchedBy) const
{
	return FindEffect(Material, &MatchedBy);
}
