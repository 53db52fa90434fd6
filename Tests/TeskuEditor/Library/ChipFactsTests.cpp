// The Library panel's chip facts of a library asset and the chip rule, as tables.
#include <gtest/gtest.h>
#include "Api/TeskuAssetModel.h"
#include "CoreMinimal.h"
#include "Dom/JsonObject.h"
#include "Serialization/JsonSerializer.h"
#include "TeskuTestHelpers.h"
#include "UI/STeskuLibrary.h"
#include "UI/TeskuLibraryWidgets.h"

namespace
{
	std::string DescribeFacts(const FTeskuChipFacts& Facts)
	{
		return Utf8(FString::Printf(TEXT("cat=%s mat=%s band=%s w=%g d=%g h=%g"), *Facts.Category, *FString::Join(Facts.MaterialClasses, TEXT(",")),
			*Facts.SizeBand, Facts.Width, Facts.Depth, Facts.Height));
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
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(DescribeFacts(TeskuLibraryWidgets::ChipFactsOf(ChipAsset(Case.Category, Case.Enrichment))), Case.Expected)
			<< (Case.Enrichment ? Case.Enrichment : "no enrichment");
	}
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
