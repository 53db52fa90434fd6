/*
 * Builds the Content Browser filters that pick out assets by their Tesku tags. FilterSpecs is the
 * one source: both the list of names and the filters added to the browser are made from it, so a
 * new filter belongs there. Status and size filters are fixed, material and placement filters join
 * a fixed list with tokens found in the local library, and category filters come from the library
 * alone. The specs are rebuilt on every call, so they show the library as it is then; filters
 * already added do not follow later changes.
 */
#include "Search/TeskuContentBrowserFilters.h"

#include "Search/TeskuLocalLibrary.h"

#define LOCTEXT_NAMESPACE "TeskuContentBrowserFilters"

IMPLEMENT_CLASS(UTeskuContentBrowserFilters)

namespace Tesku::Private::TeskuContentBrowserFilters
{
	/** The fixed tokens, then every local asset's, each once (without case), sorted without case. */
	TArray<FString> GatherTokens(const TArray<const TCHAR*>& Fixed, TFunctionRef<void(const FTeskuLocalAsset&, TArray<FString>&)> ValuesOf)
	{
		TArray<FString> Tokens;
		// The first spelling seen is the one kept. Fixed tokens go in first, so an asset's "Metal"
		// adds nothing beside the fixed "metal".
		auto Add = [&Tokens](const FString& Token) {
			if (!Tokens.ContainsByPredicate([&Token](const FString& Known) { return Known.Equals(Token, ESearchCase::IgnoreCase); })) { Tokens.Add(Token); }
		};
		for (const TCHAR* Token : Fixed) { Add(Token); }
		TArray<FString> Values;
		for (const FTeskuLocalAsset& Asset : FTeskuLocalLibrary::Get().Assets())
		{
			// One buffer serves all assets; without the reset, each asset would bring along the
			// values of those before it.
			Values.Reset();
			ValuesOf(Asset, Values);
			for (const FString& Value : Values) { Add(Value); }
		}
		// An asset without a category hands in an empty string, which would otherwise become a
		// filter with no name of its own.
		Tokens.RemoveAll([](const FString& Token) { return Token.IsEmpty(); });
		// The order in which the fixed tokens are written does not last: "cardboard" ends up
		// before "metal".
		Tokens.StableSort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
		return Tokens;
	}

	FTeskuTagFilterSpec Spec(const TSharedPtr<FFrontendFilterCategory>& Category, const FString& Name, const FText& DisplayName, const FText& ToolTip,
		const TCHAR* Tag, const FString& Value, ETeskuTagFilterMode Mode)
	{
		// Inside this body the local variable hides the function of the same name.
		FTeskuTagFilterSpec Spec;
		Spec.Category = Category;
		Spec.Name = Name;
		Spec.DisplayName = DisplayName;
		Spec.ToolTip = ToolTip;
		Spec.Tag = FName(Tag);
		Spec.Value = Value;
		Spec.Mode = Mode;
		return Spec;
	}

	// Makes one filter per token. The raw token goes into the filter's name and the value to
	// match, while the display form is only for the label and the tooltip: "cast_iron" under the
	// material prefix is named "Tesku_Material_cast_iron" and shown as "Cast iron".
	void AddTokenSpecs(TArray<FTeskuTagFilterSpec>& Specs, const TSharedPtr<FFrontendFilterCategory>& Category, const TCHAR* Prefix, const FText& ToolTipPattern,
		const TCHAR* Tag, ETeskuTagFilterMode Mode, const TArray<FString>& Tokens)
	{
		for (const FString& Token : Tokens)
		{
			const FText Display = FText::FromString(UTeskuContentBrowserFilters::DisplayForm(Token));
			Specs.Add(Spec(Category, FString(Prefix) + Token, Display, FText::Format(ToolTipPattern, Display), Tag, Token, Mode));
		}
	}
}

FString UTeskuContentBrowserFilters::DisplayForm(const FString& Token)
{
	FString Display = Token.Replace(TEXT("_"), TEXT(" "));
	// Only a plain a to z is raised, by its distance from 'a': 'c' is 2 past 'a', which gives 'C'.
	// Digits, capitals and accented letters stay as they are, and the length test keeps an empty
	// token from being indexed.
	if (Display.Len() > 0 && Display[0] >= TEXT('a') && Display[0] <= TEXT('z')) { Display[0] = TCHAR(Display[0] - TEXT('a') + TEXT('A')); }
	return Display;
}

TArray<FTeskuTagFilterSpec> UTeskuContentBrowserFilters::FilterSpecs()
{
	using namespace Tesku::Private::TeskuContentBrowserFilters;
	using EMode = ETeskuTagFilterMode;
	// The specs of one group share one category object through this pointer. The objects are new
	// on each call, so specs from two calls do not share them.
	const TSharedPtr<FFrontendFilterCategory> Status = MakeShared<FFrontendFilterCategory>(LOCTEXT("Tesku", "Tesku"),
		LOCTEXT("TeskuTip", "Tesku assets by their sim-ready state and review status"));
	const TSharedPtr<FFrontendFilterCategory> Material = MakeShared<FFrontendFilterCategory>(LOCTEXT("TeskuMaterial", "Tesku Material"),
		LOCTEXT("TeskuMaterialTip", "Tesku assets made of a material class (any of their parts)"));
	const TSharedPtr<FFrontendFilterCategory> Category = MakeShared<FFrontendFilterCategory>(LOCTEXT("TeskuCategory", "Tesku Category"),
		LOCTEXT("TeskuCategoryTip", "Tesku assets by category"));
	const TSharedPtr<FFrontendFilterCategory> Placement = MakeShared<FFrontendFilterCategory>(LOCTEXT("TeskuPlacement", "Tesku Placement"),
		LOCTEXT("TeskuPlacementTip", "Where Tesku says the object is normally found"));
	const TSharedPtr<FFrontendFilterCategory> Size = MakeShared<FFrontendFilterCategory>(LOCTEXT("TeskuSize", "Tesku Size"),
		LOCTEXT("TeskuSizeTip", "Tesku assets by their longest side at real-world scale"));

	TArray<FTeskuTagFilterSpec> Specs;
	Specs.Add(Spec(Status, TEXT("Tesku_SimReady"), LOCTEXT("SimReady", "Sim-ready"), LOCTEXT("SimReadyTip", "Minted with rigid body and colliders"),
		TEXT("TeskuSimReady"), TEXT("sim_ready"), EMode::Equals));
	Specs.Add(Spec(Status, TEXT("Tesku_Minted"), LOCTEXT("Minted", "Minted"), LOCTEXT("MintedTip", "Imported from Tesku's enriched (minted) package"),
		TEXT("TeskuMinted"), TEXT("true"), EMode::Equals));
	Specs.Add(Spec(Status, TEXT("Tesku_NeedsReview"), LOCTEXT("NeedsReview", "Needs review"), LOCTEXT("NeedsReviewTip", "Tesku flagged its data for review"),
		TEXT("TeskuNeedsReview"), TEXT("true"), EMode::Equals));
	// The one status filter that does not use Equals: it asks for a positive number in the tag, so
	// it is given no text to match.
	Specs.Add(Spec(Status, TEXT("Tesku_HasLooks"), LOCTEXT("HasLooks", "Has looks"), LOCTEXT("HasLooksTip", "Meshes with retextured looks to switch between"),
		TEXT("TeskuLooks"), FString(), EMode::PositiveNumber));

	// The fixed materials are offered even when no local asset has them; the library can only add
	// to them.
	const TArray<FString> Materials = GatherTokens({TEXT("metal"), TEXT("wood"), TEXT("glass"), TEXT("ceramic"), TEXT("stone"), TEXT("concrete"), TEXT("plastic"),
		TEXT("rubber"), TEXT("leather"), TEXT("fabric"), TEXT("textile"), TEXT("paper"), TEXT("cardboard"), TEXT("organic"), TEXT("foodstuff")},
		[](const FTeskuLocalAsset& Asset, TArray<FString>& Out) { Out.Append(Asset.Materials); });
	// Materials and placements use ListContains because one asset can have several of each; the
	// single category below uses Equals.
	AddTokenSpecs(Specs, Material, TEXT("Tesku_Material_"), LOCTEXT("MaterialTip", "Tesku assets with a {0} part"), TEXT("TeskuMaterials"), EMode::ListContains,
		Materials);
	// There is no fixed list here, so an empty library gives no category filters at all.
	const TArray<FString> Categories = GatherTokens({}, [](const FTeskuLocalAsset& Asset, TArray<FString>& Out) { Out.Add(Asset.Category); });
	AddTokenSpecs(Specs, Category, TEXT("Tesku_Category_"), LOCTEXT("CategoryTip", "Tesku category: {0}"), TEXT("TeskuCategory"), EMode::Equals, Categories);
	const TArray<FString> Placements = GatherTokens({TEXT("floor"), TEXT("tabletop"), TEXT("wall"), TEXT("ceiling"), TEXT("shelf"), TEXT("outdoor")},
		[](const FTeskuLocalAsset& Asset, TArray<FString>& Out) { Out.Append(Asset.Placements); });
	AddTokenSpecs(Specs, Placement, TEXT("Tesku_Placement_"), LOCTEXT("PlacementTip", "Normally found: {0}"), TEXT("TeskuPlacements"), EMode::ListContains,
		Placements);

	// Only the band's name is passed on. The lengths in these labels and tooltips are plain text,
	// so editing them does not move the limits that InSizeBand applies, and the two have to be
	// kept in step.
	Specs.Add(Spec(Size, TEXT("Tesku_Size_small"), LOCTEXT("Small", "Small (under 30 cm)"), LOCTEXT("SmallTip", "Longest side under 30 cm"), TEXT("TeskuSizeCm"),
		TEXT("small"), EMode::InSizeBand));
	Specs.Add(Spec(Size, TEXT("Tesku_Size_medium"), LOCTEXT("Medium", "Medium (30 cm to 1.5 m)"), LOCTEXT("MediumTip", "Longest side 30 cm to 1.5 m"),
		TEXT("TeskuSizeCm"), TEXT("medium"), EMode::InSizeBand));
	Specs.Add(Spec(Size, TEXT("Tesku_Size_large"), LOCTEXT("Large", "Large (over 1.5 m)"), LOCTEXT("LargeTip", "Longest side over 1.5 m"), TEXT("TeskuSizeCm"),
		TEXT("large"), EMode::InSizeBand));
	return Specs;
}

// Gives the names in the order of the specs. Each call gathers the library's tokens again, so the
// result can differ between calls.
TArray<FString> UTeskuContentBrowserFilters::FilterNames()
{
	TArray<FString> Names;
	for (const FTeskuTagFilterSpec& Spec : FilterSpecs()) { Names.Add(Spec.Name); }
	return Names;
}

void UTeskuContentBrowserFilters::AddFrontEndFilterExtensions(TSharedPtr<FFrontendFilterCategory> DefaultCategory,
	TArray<TSharedRef<FFrontendFilter>>& InOutFilterList) const
{
	// Filters are appended, leaving those already in the list in place. The array returned by
	// FilterSpecs stays alive for the whole loop.
	for (const FTeskuTagFilterSpec& Spec : FilterSpecs()) { InOutFilterList.Add(MakeShared<FTeskuTagFilter>(Spec)); }
}

#undef LOCTEXT_NAMESPACE
