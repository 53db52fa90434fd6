// The Content Browser filters, gathered as a browser gathers them: which exist for the project's
// assets, and which items pass, from the items' tag attributes alone.
#include "SearchTestSupport.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "ContentBrowserItem.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Search/TeskuContentBrowserFilters.h"
#include "Search/TeskuLocalLibrary.h"
#include "Search/TeskuSearchIndex.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "Testing/ContentBrowserFilterTesting.h"
#include "UI/Kit/TeskuStyle.h"

namespace
{
	// Builds an item from a single tag attribute with no asset behind it, so a filter can judge it
	// by that attribute alone. The path is a placeholder.
	FContentBrowserItem TagItem(const TCHAR* Tag, const FContentBrowserItemDataAttributeValue& Value)
	{
		return FContentBrowserItem(FName(TEXT("/All/Game/Item")), {{FName(Tag), Value}});
	}
}

// Supplies a fully tagged stool and turns assets into browser items, on top of the search fixture
// that creates and saves the meshes.
class FContentBrowserFiltersTest : public FSearchTest
{
protected:
	/** The stool of the filters: furniture, wood, floor, 45 cm, minted, colliders only, no looks. */
	static UStaticMesh* FilterStool()
	{
		// The longest side, 45 cm, is the size that counts, which puts the stool in the medium
		// band.
		UStaticMesh* Mesh = NewMesh(TEXT("/Game/Tesku/Stool/SM_Stool"), FLooksShape::Box(FVector3f(45, 30, 30)));
		UTeskuAssetUserData* Record = AddRecord(Mesh);
		Record->AssetId = TEXT("stool-1");
		Record->Category = SearchTest::Term(TEXT("Furniture"));
		Record->Materials = {SearchTest::Material(SearchTest::Term(TEXT("wood")), SearchTest::Term(TEXT("oak")), SearchTest::Term(TEXT("")))};
		Record->Placements = {SearchTest::Term(TEXT("floor"))};
		Record->bMinted = true;
		Record->SimReadyLevel = ETeskuSimReadyLevel::CollidersOnly;
		// The filters read tags and not the record, so the tags are written once the record is
		// complete and before the mesh is saved. EXPECT is used because gtest's ASSERT macros
		// can't be used in a function that returns a value.
		EXPECT_TRUE(FTeskuSearchIndex::WriteTags(Mesh));
		EXPECT_TRUE(Save(Mesh));
		return Mesh;
	}

	// The item is built from the asset registry's data, as the browser's own items are, so it
	// shows the tags the registry knows for the asset.
	static FContentBrowserItem ItemOf(const UObject* Asset)
	{
		return FContentBrowserItem(IAssetRegistry::GetChecked().GetAssetByObjectPath(FSoftObjectPath(Asset)));
	}
};

TEST_F(FContentBrowserFiltersTest, TheStoolPassesItsOwnFiltersOnly)
{
	// The stool has to exist before the filters are gathered: category filters come from the
	// project's tagged assets, so "Tesku_Category_furniture" would otherwise be missing.
	const FContentBrowserItem Stool = ItemOf(FilterStool());
	const UE::Testing::FTestContentBrowserFilters Browser;
	const std::pair<const TCHAR*, bool> Cases[] = {
		{TEXT("Tesku_Material_wood"), true}, {TEXT("Tesku_Category_furniture"), true}, {TEXT("Tesku_Placement_floor"), true},
		{TEXT("Tesku_Size_medium"), true}, {TEXT("Tesku_Minted"), true}, {TEXT("Tesku_Material_glass"), false}, {TEXT("Tesku_Size_small"), false},
		{TEXT("Tesku_SimReady"), false}, {TEXT("Tesku_HasLooks"), false}, {TEXT("Tesku_NeedsReview"), false}, {TEXT("Tesku_Placement_wall"), false},
	};
	for (const auto& [Name, bPasses] : Cases)
	{
		// Checked first, so that an expected "does not pass" can't be met merely because no filter
		// has that name.
		ASSERT_TRUE(Browser.Find(Name).IsValid()) << Utf8(Name);
		EXPECT_EQ(Browser.Passes(Name, Stool), bPasses) << Utf8(Name);
	}

	// An item the system did not import carries none of the tags.
	const FContentBrowserItem Crate = ItemOf(NewMesh(TEXT("/Game/Props/SM_Crate"), FLooksShape::Stool()));
	// This includes the size filters: the crate's mesh has a size, but without a size tag it
	// belongs to no band.
	for (const TSharedRef<FFrontendFilter>& Filter : Browser.GetFilters()) { EXPECT_FALSE(Filter->PassesFilter(Crate)) << Utf8(Filter->GetName()); }
}

TEST_F(FContentBrowserFiltersTest, TheListIsFixedTokensAndTheProjectsInOrder)
{
	// Taken before the lamp is made, so these are the fixed filters: 4 for state, 15 materials, 6
	// placements and 3 sizes, 28 in all. Materials and placements are alphabetical, while sizes go
	// from small to large.
	const TArray<FString> Empty = UTeskuContentBrowserFilters::FilterNames();
	EXPECT_EQ(Utf8(FString::Join(Empty, TEXT(" "))),
		"Tesku_SimReady Tesku_Minted Tesku_NeedsReview Tesku_HasLooks Tesku_Material_cardboard Tesku_Material_ceramic Tesku_Material_concrete "
		"Tesku_Material_fabric Tesku_Material_foodstuff Tesku_Material_glass Tesku_Material_leather Tesku_Material_metal Tesku_Material_organic "
		"Tesku_Material_paper Tesku_Material_plastic Tesku_Material_rubber Tesku_Material_stone Tesku_Material_textile Tesku_Material_wood "
		"Tesku_Placement_ceiling Tesku_Placement_floor Tesku_Placement_outdoor Tesku_Placement_shelf Tesku_Placement_tabletop Tesku_Placement_wall "
		"Tesku_Size_small Tesku_Size_medium Tesku_Size_large")
		<< "without tagged assets: no category filter";

	UStaticMesh* Lamp = NewMesh(TEXT("/Game/Tesku/Lamp/SM_Lamp"), FLooksShape::Lamp());
	UTeskuAssetUserData* Record = AddRecord(Lamp);
	Record->AssetId = TEXT("lamp-1");
	Record->Category = SearchTest::Term(TEXT("Lighting"));
	// The material is given as the token "metal_brass" without a label, so the display name "Metal
	// brass" has to be made from the token.
	Record->Materials = {SearchTest::Material(SearchTest::Term(TEXT(""), TEXT("metal_brass")), SearchTest::Term(TEXT("")), SearchTest::Term(TEXT("")))};
	ASSERT_TRUE(FTeskuSearchIndex::WriteTags(Lamp));
	// A placement stored by hand in another case than the fixed list's.
	UEditorAssetSubsystem::Get()->SetMetadataTag(Lamp, TEXT("TeskuPlacements"), TEXT("Floor,desk_top"));
	// The library heard of the new tags: the next browser gets the lamp's tokens.

	const TArray<FTeskuTagFilterSpec> Specs = UTeskuContentBrowserFilters::FilterSpecs();
	// A set of FString hashes and compares without regard to case, so "Floor" and "floor" would
	// count as the same name here.
	TSet<FString> Seen;
	for (const FTeskuTagFilterSpec& Spec : Specs)
	{
		bool bAgain = false;
		Seen.Add(Spec.Name, &bAgain);
		EXPECT_FALSE(bAgain) << Utf8(Spec.Name) << ": names are distinct, also across case";
	}
	// The pointers found here point into Specs, so that array must stay alive and unchanged while
	// they are used.
	const FTeskuTagFilterSpec* Brass = Specs.FindByPredicate([](const FTeskuTagFilterSpec& Spec) { return Spec.Name == TEXT("Tesku_Material_metal_brass"); });
	ASSERT_NE(Brass, nullptr);
	EXPECT_EQ(Utf8(Brass->DisplayName.ToString()), "Metal brass");
	EXPECT_EQ(Utf8(Brass->ToolTip.ToString()), "Tesku assets with a Metal brass part");
	EXPECT_EQ(Utf8(Brass->Category->Title.ToString()), "Tesku Material");
	const FTeskuTagFilterSpec* Category = Specs.FindByPredicate([](const FTeskuTagFilterSpec& Spec) { return Spec.Name.StartsWith(TEXT("Tesku_Category_")); });
	ASSERT_NE(Category, nullptr);
	EXPECT_EQ(Utf8(Category->Name), "Tesku_Category_lighting");
	EXPECT_EQ(Utf8(Category->ToolTip.ToString()), "Tesku category: Lighting");
	// "desk_top" is not one of the fixed placements; it is in the list because the lamp's tag
	// names it.
	EXPECT_TRUE(Seen.Contains(TEXT("Tesku_Placement_desk_top")));
	const FTeskuTagFilterSpec* Floor = Specs.FindByPredicate([](const FTeskuTagFilterSpec& Spec) { return Spec.Name.Equals(TEXT("Tesku_Placement_floor"), ESearchCase::IgnoreCase); });
	ASSERT_NE(Floor, nullptr);
	// Compared as std::string, which respects case. An FString comparison would accept
	// "Tesku_Placement_Floor" too and prove nothing.
	EXPECT_EQ(Utf8(Floor->Name), "Tesku_Placement_floor") << "the fixed list's form, met first";
	EXPECT_EQ(Utf8(Floor->ToolTip.ToString()), "Normally found: Floor");
	// Tokens added by the project go in with their own group, so the sizes still close the list.
	EXPECT_EQ(Utf8(Specs.Last().DisplayName.ToString()), "Large (over 1.5 m)");
	EXPECT_EQ(Utf8(Specs[0].Category->Tooltip.ToString()), "Tesku assets by their sim-ready state and review status");
}

TEST_F(FContentBrowserFiltersTest, TagTextsAreTestedByMode)
{
	const UE::Testing::FTestContentBrowserFilters Browser;
	struct FCase
	{
		const TCHAR* Filter;
		FContentBrowserItem Item;
		bool bPasses;
	};
	// List tags match by whole entry, with spaces trimmed and case ignored: "metal , glass" has
	// glass, "metal,glassware" does not. Name and text attributes work as well as strings. For
	// sizes, 29.9 is small, 30 is already medium and 150.5 is large and no longer medium.
	const FCase Cases[] = {
		{TEXT("Tesku_Material_metal"), TagItem(TEXT("TeskuMaterials"), FContentBrowserItemDataAttributeValue(TEXT("metal , glass"))), true},
		{TEXT("Tesku_Material_glass"), TagItem(TEXT("TeskuMaterials"), FContentBrowserItemDataAttributeValue(TEXT("metal , glass"))), true},
		{TEXT("Tesku_Material_glass"), TagItem(TEXT("TeskuMaterials"), FContentBrowserItemDataAttributeValue(TEXT("metal,glassware"))), false},
		{TEXT("Tesku_Material_metal"), TagItem(TEXT("TeskuMaterials"), FContentBrowserItemDataAttributeValue(FName(TEXT("METAL")))), true},
		{TEXT("Tesku_Minted"), TagItem(TEXT("TeskuMinted"), FContentBrowserItemDataAttributeValue(FText::FromString(TEXT("True")))), true},
		{TEXT("Tesku_SimReady"), TagItem(TEXT("TeskuSimReady"), FContentBrowserItemDataAttributeValue(TEXT("sim_ready"))), true},
		{TEXT("Tesku_Size_medium"), TagItem(TEXT("TeskuSizeCm"), FContentBrowserItemDataAttributeValue(TEXT("30"))), true},
		{TEXT("Tesku_Size_small"), TagItem(TEXT("TeskuSizeCm"), FContentBrowserItemDataAttributeValue(TEXT("29.9"))), true},
		{TEXT("Tesku_Size_large"), TagItem(TEXT("TeskuSizeCm"), FContentBrowserItemDataAttributeValue(TEXT("150.5"))), true},
		{TEXT("Tesku_Size_medium"), TagItem(TEXT("TeskuSizeCm"), FContentBrowserItemDataAttributeValue(TEXT("150.5"))), false},
		{TEXT("Tesku_HasLooks"), TagItem(TEXT("TeskuLooks"), FContentBrowserItemDataAttributeValue(TEXT("1"))), true},
		{TEXT("Tesku_HasLooks"), TagItem(TEXT("TeskuLooks"), FContentBrowserItemDataAttributeValue(TEXT("0"))), false},
		{TEXT("Tesku_HasLooks"), TagItem(TEXT("TeskuName"), FContentBrowserItemDataAttributeValue(TEXT("no looks tag"))), false},
	};
	for (const FCase& Case : Cases) { EXPECT_EQ(Browser.Passes(Case.Filter, Case.Item), Case.bPasses) << Utf8(Case.Filter); }

	// Text that isn't a number commonly converts to 0, which a bare "under 30" test would call
	// small. A size therefore has to be above zero to belong to any band.
	for (const TCHAR* Size : {TEXT(""), TEXT("big"), TEXT("-40"), TEXT("0")})
	{
		const FContentBrowserItem Item = TagItem(TEXT("TeskuSizeCm"), FContentBrowserItemDataAttributeValue(Size));
		for (const TCHAR* Band : {TEXT("Tesku_Size_small"), TEXT("Tesku_Size_medium"), TEXT("Tesku_Size_large")})
		{
			EXPECT_FALSE(Browser.Passes(Band, Item)) << Utf8(Band) << " with " << Utf8(Size);
		}
	}
}

TEST_F(FContentBrowserFiltersTest, FiltersShowInTheAccentColour)
{
	// This browser is gathered while no style exists, so it has to come before Create; the second
	// one is gathered afterwards and gets the accent.
	const UE::Testing::FTestContentBrowserFilters Headless;
	EXPECT_EQ(Headless.Find(TEXT("Tesku_Minted"))->GetColor(), FLinearColor::White) << "no style set: the style's colour for a missing name";
	FTeskuStyle::Create();
	const UE::Testing::FTestContentBrowserFilters Browser;
	const TSharedPtr<FFrontendFilter> Minted = Browser.Find(TEXT("Tesku_Minted"));
	// The hex value is an sRGB colour while filters return a linear one, so it is converted before
	// the comparison.
	EXPECT_EQ(Minted->GetColor(), FLinearColor::FromSRGBColor(FColor::FromHex(TEXT("b48bff"))));
	EXPECT_EQ(Minted->GetIconName(), NAME_None);
	EXPECT_FALSE(Minted->IsInverseFilter());
	EXPECT_EQ(Utf8(Minted->GetDisplayName().ToString()), "Minted");
	EXPECT_EQ(Utf8(Minted->GetToolTipText().ToString()), "Imported from Tesku's enriched (minted) package");
	EXPECT_EQ(Utf8(Minted->GetCategory()->Title.ToString()), "Tesku");
	// The style is global, so it is taken down again to leave later tests in the same unstyled
	// state this one started from.
	FTeskuStyle::Shutdown();
}
