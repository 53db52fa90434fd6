// The Library panel's chip facts of a library asset and the chip rule, as tables.
#include <gtest/gtest.h>
#include "Api/TeskuAssetModel.h"
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuTestHelpers.h"
#include "UI/Kit/TeskuLibraryWidgets.h"
#include "UI/Library/STeskuLibrary.h"

namespace
{
	std::string DescribeFacts(const FTeskuChipFacts& Facts)
	{
		return Utf8(FString::Printf(TEXT("cat=%s mat=%s band=%s w=%g d=%g h=%g"), *Facts.Category, *FString::Join(Facts.Materials, TEXT(",")),
			*Facts.Size, Facts.Dimensions.X, Facts.Dimensions.Y, Facts.Dimensions.Z));
	}

	FTeskuAssetModel ChipAsset(const TCHAR* Category, const char* EnrichmentJson)
	{
		FTeskuAssetModel Asset;
		Asset.Category = Category;
		if (EnrichmentJson)
		{
			TSharedPtr<FJsonObject> Object;
			EXPECT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(UTF8_TO_TCHAR(EnrichmentJson))), Object)) << EnrichmentJson;
			Asset.Enrichment = Object;
		}
		return Asset;
	}
}

TEST(ChipFacts, ComeFromTheCategoryAndTheEnrichment)
{
	struct FCase
	{
		const TCHAR* Category;
		const char* Enrichment;
		const char* Expected;
	};
	const FCase Cases[] = {
		{TEXT(""), nullptr, "cat= mat= band= w=0 d=0 h=0"},
		{TEXT("Desk Lamp"), nullptr, "cat=desk_lamp mat= band= w=0 d=0 h=0"},
		{TEXT("Chair"), R"({"category": {"value": "Table", "token": "table"}})", "cat=chair mat= band= w=0 d=0 h=0"},
		{TEXT(""), R"({"category": {"value": "Side Table"}})", "cat=side_table mat= band= w=0 d=0 h=0"},
		{TEXT(""), R"({"category": "Lighting", "materials": [{"material_class": {"value": "Metal", "token": "metal"}}, {"material_class": "METAL"},
			{"substrate": "oak"}, {"material_class": "Glass"}]})", "cat=lighting mat=metal,glass band= w=0 d=0 h=0"},
		{TEXT(""), R"({"dimensions": {"width_meters": 0.2, "depth_meters": 0.3, "height_meters": 1.0}})", "cat= mat= band=medium w=0.2 d=0.3 h=1"},
		{TEXT(""), R"({"dimensions": {"width_meters": 0.299}})", "cat= mat= band=small w=0.299 d=0 h=0"},
		{TEXT(""), R"({"dimensions": {"height_meters": 1.5}})", "cat= mat= band=medium w=0 d=0 h=1.5"},
		{TEXT(""), R"({"dimensions": {"depth_meters": 1.501}})", "cat= mat= band=large w=0 d=1.501 h=0"},
		{TEXT(""), R"({"dimensions": {"width_meters": 0}})", "cat= mat= band= w=0 d=0 h=0"},
		{TEXT("Kitchen Table"), R"({})", "cat=kitchen_table mat= band= w=0 d=0 h=0"},
		{TEXT(""), R"({"materials": [{"material_class": "leather", "finish": "matte"}, {"material_class": "wood"}]})", "cat= mat=leather,wood band= w=0 d=0 h=0"},
		{TEXT(""), R"({"materials": [{"material_class": "Wood"}, {"material_class": "wood"}]})", "cat= mat=wood band= w=0 d=0 h=0"},
		// Words that stand for no value add nothing; a category left empty that way stays empty.
		{TEXT(""), R"({"category": "unknown", "materials": [{"material_class": "none"}, {"material_class": {"value": "Unknown"}}, {"material_class": null}]})",
			"cat= mat= band= w=0 d=0 h=0"},
		// Fields of the wrong type are ignored, never read leniently.
		{TEXT(""), R"({"materials": {"material_class": "wood"}, "dimensions": {"width_meters": "2", "depth_meters": true, "height_meters": [1]}})",
			"cat= mat= band= w=0 d=0 h=0"},
		{TEXT(""), R"({"materials": ["wood", 3, {"finish": "matte"}], "dimensions": [1, 2, 3]})", "cat= mat= band= w=0 d=0 h=0"},
		{TEXT(""), R"({"dimensions": {"width_meters": 0.9, "depth_meters": 0.85, "height_meters": 0.8}})", "cat= mat= band=medium w=0.9 d=0.85 h=0.8"},
		{TEXT(""), R"({"dimensions": {"width_meters": 1.5, "depth_meters": 0.4, "height_meters": 1.2}})", "cat= mat= band=medium w=1.5 d=0.4 h=1.2"},
		{TEXT(""), R"({"dimensions": {"width_meters": 0.4, "depth_meters": 1.51, "height_meters": 1.2}})", "cat= mat= band=large w=0.4 d=1.51 h=1.2"},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(DescribeFacts(TeskuLibraryWidgets::ChipFactsOf(ChipAsset(Case.Category, Case.Enrichment))), Case.Expected)
			<< (Case.Enrichment ? Case.Enrichment : "no enrichment");
	}
}

TEST(ChipFacts, ValueLabelsReadAsWords)
{
	const TPair<const TCHAR*, const char*> Cases[] = {
		{TEXT("sim_ready"), "Sim ready"}, {TEXT("not_yet"), "Not yet"}, {TEXT("metal"), "Metal"}, {TEXT("stainless_steel"), "Stainless steel"},
		{TEXT("Oak"), "Oak"}, {TEXT("_x"), " x"}, {TEXT("3d_print"), "3d print"}, {TEXT(""), ""},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(Utf8(TeskuLibraryWidgets::ChipValueLabel(Case.Key).ToString()), Case.Value) << Utf8(Case.Key); }
}

TEST(ChipFacts, ChipsCombineAnyWithinAFacetAndAllAcross)
{
	TMap<FString, TArray<FString>> Lamp;
	Lamp.Add(TEXT("category"), TArray<FString>{TEXT("lighting")});
	Lamp.Add(TEXT("material"), TArray<FString>{TEXT("metal"), TEXT("glass")});
	Lamp.Add(TEXT("sim_ready"), TArray<FString>{TEXT("sim_ready")});
	using FChip = TPair<const TCHAR*, TArray<const TCHAR*>>;
	auto MakeChip = [](const TCHAR* Facet, TArray<const TCHAR*> Values) { return FChip(Facet, MoveTemp(Values)); };
	struct FCase
	{
		const char* What;
		TArray<FChip> Chips;
		const TCHAR* Skip;
		bool bPasses;
	};
	const FCase Cases[] = {
		{"no chip on", {}, TEXT(""), true},
		{"empty chip sets", {MakeChip(TEXT("size"), {})}, TEXT(""), true},
		{"either material", {MakeChip(TEXT("material"), {TEXT("GLASS")})}, TEXT(""), true},
		{"two values of one facet", {MakeChip(TEXT("category"), {TEXT("furniture"), TEXT("lighting")})}, TEXT(""), true},
		{"a value it lacks", {MakeChip(TEXT("material"), {TEXT("wood")})}, TEXT(""), false},
		{"no size known", {MakeChip(TEXT("size"), {TEXT("small")}), MakeChip(TEXT("material"), {TEXT("metal")})}, TEXT(""), false},
		{"no size known, size skipped", {MakeChip(TEXT("size"), {TEXT("small")}), MakeChip(TEXT("material"), {TEXT("metal")})}, TEXT("SIZE"), true},
		{"facets combine with and", {MakeChip(TEXT("material"), {TEXT("metal")}), MakeChip(TEXT("category"), {TEXT("furniture")})}, TEXT(""), false},
	};
	for (const FCase& Case : Cases)
	{
		TMap<FString, TSet<FString>> Chips;
		for (const FChip& Chip : Case.Chips)
		{
			TSet<FString>& Values = Chips.FindOrAdd(Chip.Key);
			for (const TCHAR* Value : Chip.Value) { Values.Add(Value); }
		}
		EXPECT_EQ(STeskuLibrary::PassesChips(Lamp, Chips, Case.Skip), Case.bPasses) << Case.What;
	}
}

namespace
{
	/** Which of the tiles pass, and every chip row as "key: value=count ...", values in first-seen order. */
	std::string PassAndCount(const TArray<TPair<FString, FTeskuFacetValues>>& Tiles, const FTeskuActiveChips& Chips)
	{
		FString Out;
		TArray<const FTeskuFacetValues*> Values;
		for (const TPair<FString, FTeskuFacetValues>& Tile : Tiles)
		{
			Values.Add(&Tile.Value);
			if (STeskuLibrary::PassesChips(Tile.Value, Chips, FString())) { Out += Tile.Key + TEXT(" "); }
		}
		Out += TEXT("|");
		for (const FTeskuChipFacet& Row : STeskuLibrary::CountChips(Values, Chips, STeskuLibrary::ChipFacetNames()))
		{
			Out += TEXT(" ") + Row.Key + TEXT(":");
			for (const FTeskuChipValue& Value : Row.Values) { Out += FString::Printf(TEXT(" %s=%d"), *Value.Value, Value.Count); }
		}
		return Utf8(Out);
	}
}

TEST(ChipFacts, AnActiveSetFiltersTheTilesAndCountsWithItsOwnFacetRelaxed)
{
	auto Facts = [](const TCHAR* Category, TArray<FString> Materials, const TCHAR* Size)
	{
		FTeskuChipFacts Made;
		Made.Category = Category;
		Made.Materials = MoveTemp(Materials);
		Made.Size = Size;
		return Made;
	};
	const TArray<TPair<FString, FTeskuFacetValues>> Tiles = {
		{TEXT("lamp"), STeskuLibrary::FacetValuesOf(Facts(TEXT("lighting"), {TEXT("metal"), TEXT("glass")}, TEXT("small")), false, true)},
		{TEXT("sofa"), STeskuLibrary::FacetValuesOf(Facts(TEXT("furniture"), {TEXT("wood"), TEXT("metal")}, TEXT("large")), false, false)},
		{TEXT("stool"), STeskuLibrary::FacetValuesOf(Facts(TEXT("furniture"), {TEXT("wood")}, TEXT("")), false, true)},
		{TEXT("oak"), STeskuLibrary::FacetValuesOf(Facts(TEXT(""), {TEXT("wood")}, TEXT("")), true, true)},
	};
	using FChip = TPair<const TCHAR*, TArray<const TCHAR*>>;
	auto Chip = [](const TCHAR* Facet, TArray<const TCHAR*> Values) { return FChip(Facet, MoveTemp(Values)); };
	struct FCase
	{
		const char* What;
		TArray<FChip> Chips;
		const char* Expected;
	};
	const char* const Everything = "lamp sofa stool oak | category: lighting=1 furniture=2 material: metal=2 glass=1 wood=3 size: small=1 large=1"
								   " sim_ready: sim_ready=2 not_yet=1 material=1";
	const FCase Cases[] = {
		{"no chips: everything passes and counts", {}, Everything},
		{"one of its materials matches", {Chip(TEXT("material"), {TEXT("metal")})},
			"lamp sofa | category: lighting=1 furniture=1 material: metal=2 glass=1 wood=3 size: small=1 large=1 sim_ready: sim_ready=1 not_yet=1"},
		{"any value of a facet, its own counts unchanged", {Chip(TEXT("category"), {TEXT("lighting"), TEXT("FURNITURE")})},
			"lamp sofa stool | category: lighting=1 furniture=2 material: metal=2 glass=1 wood=2 size: small=1 large=1 sim_ready: sim_ready=2 not_yet=1"},
		{"no size fails, but counts under size", {Chip(TEXT("size"), {TEXT("large")})},
			"sofa | category: furniture=1 material: wood=1 metal=1 size: small=1 large=1 sim_ready: not_yet=1"},
		{"facets combine with and", {Chip(TEXT("material"), {TEXT("wood")}), Chip(TEXT("sim_ready"), {TEXT("sim_ready")})},
			"stool | category: furniture=1 material: metal=1 glass=1 wood=1 size: sim_ready: not_yet=1 sim_ready=1 material=1"},
		{"an active value no tile has stays at 0", {Chip(TEXT("category"), {TEXT("kitchen")})},
			"| category: lighting=1 furniture=2 kitchen=0 material: size: sim_ready:"},
		{"a material tile is its own sim-ready value", {Chip(TEXT("sim_ready"), {TEXT("material")})},
			"oak | category: material: wood=1 size: sim_ready: sim_ready=2 not_yet=1 material=1"},
		{"an empty set filters nothing", {Chip(TEXT("size"), {})}, Everything},
	};
	for (const FCase& Case : Cases)
	{
		FTeskuActiveChips Chips;
		for (const FChip& Each : Case.Chips)
		{
			TSet<FString>& Values = Chips.FindOrAdd(Each.Key);
			for (const TCHAR* Value : Each.Value) { Values.Add(Value); }
		}
		EXPECT_EQ(PassAndCount(Tiles, Chips), Case.Expected) << Case.What;
	}
}
