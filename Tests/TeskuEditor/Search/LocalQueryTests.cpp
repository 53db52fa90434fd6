// The local query over lists built in memory: words, facet filters, facet counts with each facet's
// own filter relaxed, ids, the ranked order, the sort keys and the limit.
#include "SearchTestSupport.h"

#include "Search/TeskuLocalLibrary.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Takes the tags by value because it adds one of its own. Version 3 makes each asset count as
	// indexed, so the cases need not repeat it. The asset is made from tags alone, as the library
	// would read it.
	FTeskuLocalAsset LocalAsset(const TCHAR* ObjectName, TMap<FName, FString> Tags)
	{
		Tags.Add(TEXT("TeskuIndexVersion"), TEXT("3"));
		return FTeskuLocalAsset::FromAssetData(SearchTest::Entry(ObjectName, Tags));
	}

	// The only one of the three with a library id, so it stands for matches by that id. Its 45 cm
	// and 3.5 kg are repeated by a copy in the sort test.
	FTeskuLocalAsset Stool()
	{
		return LocalAsset(TEXT("SM_Oak_Stool"), {{TEXT("TeskuAssetId"), TEXT("stool-1")}, {TEXT("TeskuLibraryAssetId"), TEXT("lib-stool")},
			{TEXT("TeskuName"), TEXT("Oak Stool")}, {TEXT("TeskuCategory"), TEXT("furniture")}, {TEXT("TeskuMaterials"), TEXT("wood")},
			{TEXT("TeskuSubstrates"), TEXT("oak")}, {TEXT("TeskuFinishes"), TEXT("oiled")}, {TEXT("TeskuPlacements"), TEXT("floor")},
			{TEXT("TeskuSimReady"), TEXT("sim_ready")}, {TEXT("TeskuSizeCm"), TEXT("45")}, {TEXT("TeskuMassKg"), TEXT("3.5")}, {TEXT("TeskuLooks"), TEXT("0")},
			{TEXT("TeskuSearchText"), TEXT("oak stool furniture milking stool wood oak oiled floor")}});
	}

	// Two materials and two placements show that one asset can add to several counts of a facet.
	// "Worn" is capitalised here and not on the crate, to test that both forms are counted
	// together. Its search text does not mention the floor although the placement does, which the
	// word search below depends on.
	FTeskuLocalAsset Lamp()
	{
		return LocalAsset(TEXT("SM_Brass_Lamp"), {{TEXT("TeskuAssetId"), TEXT("lamp-1")}, {TEXT("TeskuName"), TEXT("Brass Desk Lamp")},
			{TEXT("TeskuCategory"), TEXT("lighting")}, {TEXT("TeskuMaterials"), TEXT("metal,glass")}, {TEXT("TeskuPlacements"), TEXT("tabletop,floor")},
			{TEXT("TeskuSimReady"), TEXT("colliders_only")}, {TEXT("TeskuSizeCm"), TEXT("45")}, {TEXT("TeskuMassKg"), TEXT("1.8")},
			{TEXT("TeskuLooks"), TEXT("2")}, {TEXT("TeskuMinted"), TEXT("true")}, {TEXT("TeskuConditions"), TEXT("Worn")},
			{TEXT("TeskuSearchText"), TEXT("brass desk lamp lighting reading light metal glass polished")}});
	}

	// Has no sim-ready tag, so it is in neither the sim-ready counts nor a filter for visual_only.
	// At 120 cm it is still in the medium band.
	FTeskuLocalAsset Crate()
	{
		return LocalAsset(TEXT("SM_Crate"), {{TEXT("TeskuAssetId"), TEXT("crate-1")}, {TEXT("TeskuName"), TEXT("Crate")},
			{TEXT("TeskuCategory"), TEXT("storage")}, {TEXT("TeskuMaterials"), TEXT("Wood")}, {TEXT("TeskuPlacements"), TEXT("floor")},
			{TEXT("TeskuConditions"), TEXT("worn")}, {TEXT("TeskuSizeCm"), TEXT("120")}, {TEXT("TeskuMassKg"), TEXT("9")},
			{TEXT("TeskuSearchText"), TEXT("crate storage wood worn floor")}});
	}

	// Keeps the order of the result, so each expected text checks the sorting as well as the
	// matching.
	std::string Names(const FTeskuLocalResult& Result)
	{
		TArray<FString> Out;
		for (const FTeskuLocalAsset& Asset : Result.Assets) { Out.Add(Asset.Name); }
		return Utf8(FString::Join(Out, TEXT(", ")));
	}

	// The pairs are not sorted here. The expected texts therefore also pin the order of the
	// values, which is the order in which the counted assets first show them.
	std::string Counts(const TMap<FString, int32>& Facet)
	{
		TArray<FString> Out;
		for (const TPair<FString, int32>& Pair : Facet) { Out.Add(FString::Printf(TEXT("%s=%d"), *Pair.Key, Pair.Value)); }
		return Utf8(FString::Join(Out, TEXT(" ")));
	}
}

TEST(LocalQuery, WordsAndFacetFiltersAsOneTable)
{
	// The list is deliberately not in name order, so the first case also shows that a default
	// query sorts by name.
	const TArray<FTeskuLocalAsset> List = {Stool(), Lamp(), Crate()};
	struct FCase
	{
		const char* What;
		TFunction<void(FTeskuLocalQuery&)> Fill;
		const char* Found;
	};
	// In "stool brass" each word is found, but in different assets, so nothing matches. "ligh"
	// shows that part of a word is enough and that spaces around it are dropped. Ids match on the
	// asset id or the library id, whatever their case. An id set that is present but empty finds
	// nothing, unlike a query that has no id set; a search by meaning without close rows depends
	// on this difference.
	const FCase Cases[] = {
		{"a default query finds all, in name order", [](FTeskuLocalQuery&) {}, "Brass Desk Lamp, Crate, Oak Stool"},
		{"an alias", [](FTeskuLocalQuery& Q) { Q.Text = TEXT("milking stool"); }, "Oak Stool"},
		{"case of the words", [](FTeskuLocalQuery& Q) { Q.Text = TEXT("OILED oak"); }, "Oak Stool"},
		{"every word in one asset", [](FTeskuLocalQuery& Q) { Q.Text = TEXT("stool brass"); }, ""},
		{"inside a longer word", [](FTeskuLocalQuery& Q) { Q.Text = TEXT("  ligh  "); }, "Brass Desk Lamp"},
		{"material metal", [](FTeskuLocalQuery& Q) { Q.Materials = {TEXT("metal")}; }, "Brass Desk Lamp"},
		{"material any of, any case", [](FTeskuLocalQuery& Q) { Q.Materials = {TEXT("GLASS"), TEXT("wood")}; }, "Brass Desk Lamp, Crate, Oak Stool"},
		{"floor and medium", [](FTeskuLocalQuery& Q) { Q.Placements = {TEXT("floor")}; Q.Sizes = {TEXT("medium")}; }, "Brass Desk Lamp, Crate, Oak Stool"},
		{"floor and small", [](FTeskuLocalQuery& Q) { Q.Placements = {TEXT("floor")}; Q.Sizes = {TEXT("small")}; }, ""},
		{"category", [](FTeskuLocalQuery& Q) { Q.Categories = {TEXT("Furniture")}; }, "Oak Stool"},
		{"condition", [](FTeskuLocalQuery& Q) { Q.Conditions = {TEXT("worn")}; }, "Brass Desk Lamp, Crate"},
		{"sim-ready", [](FTeskuLocalQuery& Q) { Q.SimReady = {TEXT("sim_ready"), TEXT("visual_only")}; }, "Oak Stool"},
		{"has looks", [](FTeskuLocalQuery& Q) { Q.bHasLooks = true; }, "Brass Desk Lamp"},
		{"minted", [](FTeskuLocalQuery& Q) { Q.bMinted = true; }, "Brass Desk Lamp"},
		{"ids by asset id", [](FTeskuLocalQuery& Q) { Q.Ids = TSet<FString>{TEXT("CRATE-1")}; }, "Crate"},
		{"ids by library id", [](FTeskuLocalQuery& Q) { Q.Ids = TSet<FString>{TEXT("lib-stool")}; }, "Oak Stool"},
		{"an empty library id is no match", [](FTeskuLocalQuery& Q) { Q.Ids = TSet<FString>{TEXT("")}; }, ""},
		{"an empty id set", [](FTeskuLocalQuery& Q) { Q.Ids = TSet<FString>(); }, ""},
	};
	for (const FCase& Case : Cases)
	{
		FTeskuLocalQuery Query;
		Case.Fill(Query);
		const FTeskuLocalResult Result = FTeskuLocalLibrary::QueryOver(List, Query);
		EXPECT_EQ(Names(Result), Case.Found) << Case.What;
		// Scanned counts the assets looked at, so it is 3 even where nothing matches.
		EXPECT_EQ(Result.Scanned, 3) << Case.What;
		// No case sets a limit, so nothing is cut off and the total has to equal the length of the
		// list.
		EXPECT_EQ(Result.Total, Result.Assets.Num()) << Case.What;
	}
}

TEST(LocalQuery, EachFacetIsCountedWithItsOwnFilterRelaxed)
{
	const TArray<FTeskuLocalAsset> List = {Stool(), Lamp(), Crate()};
	const FTeskuLocalResult All = FTeskuLocalLibrary::QueryOver(List, FTeskuLocalQuery());
	// Wood is 2 because the stool's "wood" and the crate's "Wood" are one value. The lamp adds one
	// each to metal and glass.
	EXPECT_EQ(Counts(All.Facets.Materials), "wood=2 metal=1 glass=1");
	EXPECT_EQ(Counts(All.Facets.Placements), "floor=3 tabletop=1");
	EXPECT_EQ(Counts(All.Facets.Category), "furniture=1 lighting=1 storage=1");
	EXPECT_EQ(Counts(All.Facets.Conditions), "Worn=2") << "two forms of one value share a count, under the form seen first";
	EXPECT_EQ(Counts(All.Facets.SimReady), "sim_ready=1 colliders_only=1");
	EXPECT_EQ(Counts(All.Facets.Size), "medium=3");

	FTeskuLocalQuery Metal;
	Metal.Materials = {TEXT("metal")};
	const FTeskuLocalResult Filtered = FTeskuLocalLibrary::QueryOver(List, Metal);
	EXPECT_EQ(Names(Filtered), "Brass Desk Lamp");
	EXPECT_EQ(Counts(Filtered.Facets.Materials), "wood=2 metal=1 glass=1") << "the material facet ignores the material filter";
	// Only the lamp is left, and its placements are tabletop and floor, in that order. The stool
	// and the crate no longer add to the floor count, which falls from 3 to 1.
	EXPECT_EQ(Counts(Filtered.Facets.Placements), "tabletop=1 floor=1") << "the other facets count the metal-filtered set";
	EXPECT_EQ(Counts(Filtered.Facets.Category), "lighting=1");

	FTeskuLocalQuery Words;
	// The stool and the crate have "floor" in their search text and the lamp does not. Leaving out
	// the category filter therefore brings back furniture but not lighting.
	Words.Text = TEXT("floor");
	Words.Categories = {TEXT("storage")};
	const FTeskuLocalResult Text = FTeskuLocalLibrary::QueryOver(List, Words);
	EXPECT_EQ(Counts(Text.Facets.Category), "furniture=1 storage=1") << "the words still hold for the relaxed facet";
}

TEST(LocalQuery, SortsKeepTiesInNameAndPathOrder)
{
	// The name differs from the first stool's only in case, and size, mass and category are equal.
	// Only the path is left to decide, so SM_Oak_Stool comes before SM_Oak_Stool_A in each sort.
	FTeskuLocalAsset StoolCopy = LocalAsset(TEXT("SM_Oak_Stool_A"), {{TEXT("TeskuAssetId"), TEXT("stool-2")}, {TEXT("TeskuName"), TEXT("oak stool")},
		{TEXT("TeskuCategory"), TEXT("furniture")}, {TEXT("TeskuSizeCm"), TEXT("45")}, {TEXT("TeskuMassKg"), TEXT("3.5")}});
	const TArray<FTeskuLocalAsset> List = {Stool(), Lamp(), Crate(), StoolCopy};
	// Uses the asset names, since the display names of the two stools could hardly be told apart
	// in the expected text.
	auto Paths = [](const FTeskuLocalResult& Result) {
		TArray<FString> Out;
		for (const FTeskuLocalAsset& Asset : Result.Assets) { Out.Add(Asset.AssetData.AssetName.ToString()); }
		return Utf8(FString::Join(Out, TEXT(" ")));
	};
	// Size gives 120 and then three at 45, which fall back to name order. Mass gives 9, 3.5, 3.5
	// and 1.8. An unknown key does not fail: it sorts by name, and so does relevance when there
	// are no ranked ids.
	const std::pair<const TCHAR*, const char*> Sorts[] = {
		{TEXT("name"), "SM_Brass_Lamp SM_Crate SM_Oak_Stool SM_Oak_Stool_A"},
		{TEXT("size"), "SM_Crate SM_Brass_Lamp SM_Oak_Stool SM_Oak_Stool_A"},
		{TEXT("mass"), "SM_Crate SM_Oak_Stool SM_Oak_Stool_A SM_Brass_Lamp"},
		{TEXT("category"), "SM_Oak_Stool SM_Oak_Stool_A SM_Brass_Lamp SM_Crate"},
		{TEXT("relevance"), "SM_Brass_Lamp SM_Crate SM_Oak_Stool SM_Oak_Stool_A"},
		{TEXT("nonsense"), "SM_Brass_Lamp SM_Crate SM_Oak_Stool SM_Oak_Stool_A"},
	};
	for (const auto& [Sort, Expected] : Sorts)
	{
		FTeskuLocalQuery Query;
		Query.Sort = Sort;
		EXPECT_EQ(Paths(FTeskuLocalLibrary::QueryOver(List, Query)), Expected) << Utf8(Sort);
	}

	// Ranked ids: by rank (the id, else the library id), unranked after in list order.
	FTeskuLocalQuery Ranked;
	// The crate is ranked by its asset id and the stool by its library id. The id "nobody" belongs
	// to no asset and is simply passed over. Ranked ids only order the result and do not filter
	// it, so the lamp and the second stool are still listed.
	Ranked.RankedIds = {TEXT("crate-1"), TEXT("nobody"), TEXT("lib-stool")};
	EXPECT_EQ(Paths(FTeskuLocalLibrary::QueryOver(List, Ranked)), "SM_Crate SM_Oak_Stool SM_Brass_Lamp SM_Oak_Stool_A");
	Ranked.Sort = TEXT("size");
	// The ranks do not even settle ties here: the ranked stool and the unranked lamp are both 45
	// cm, and the lamp comes first by name.
	EXPECT_EQ(Paths(FTeskuLocalLibrary::QueryOver(List, Ranked)), "SM_Crate SM_Brass_Lamp SM_Oak_Stool SM_Oak_Stool_A") << "a given sort wins";

	FTeskuLocalQuery Limited;
	Limited.Limit = 1;
	const FTeskuLocalResult One = FTeskuLocalLibrary::QueryOver(List, Limited);
	EXPECT_EQ(Paths(One), "SM_Brass_Lamp");
	// The total is taken before the list is cut to one, so it still counts all four.
	EXPECT_EQ(One.Total, 4);
	// Zero means no limit and not an empty list.
	Limited.Limit = 0;
	EXPECT_EQ(FTeskuLocalLibrary::QueryOver(List, Limited).Assets.Num(), 4);
	EXPECT_EQ(FTeskuLocalLibrary::QueryOver({}, Limited).Scanned, 0);
}

TEST(LocalQuery, OneMaterialFilterStillCountsEveryMaterialOverManyAssets)
{
	const TCHAR* Materials[] = {TEXT("wood"), TEXT("metal"), TEXT("glass"), TEXT("stone"), TEXT("plastic"), TEXT("fabric")};
	TArray<FTeskuLocalAsset> List;
	for (int32 Index = 0; Index < 2000; ++Index)
	{
		// Materials repeat every six assets and sizes run from 10 to 309 before starting again, so
		// the stone assets have many different sizes to sort.
		List.Add(LocalAsset(*FString::Printf(TEXT("SM_Item_%04d"), Index), {{TEXT("TeskuAssetId"), FString::Printf(TEXT("id-%d"), Index)},
			{TEXT("TeskuMaterials"), Materials[Index % 6]}, {TEXT("TeskuSizeCm"), FString::FromInt(10 + Index % 300)}}));
	}
	FTeskuLocalQuery Query;
	Query.Materials = {TEXT("stone")};
	Query.Sort = TEXT("size");
	const FTeskuLocalResult Result = FTeskuLocalLibrary::QueryOver(List, Query);
	// Only stone is asked for, yet all six materials must be counted, which means that assets
	// failing the material filter still have to be looked at for this facet.
	EXPECT_EQ(Result.Facets.Materials.Num(), 6);
	// Stone is at index 3, 9, 15 and so on up to 1995. That is (1995 - 3) / 6 + 1 = 333 assets.
	EXPECT_EQ(Result.Total, 333);
	// A light check that the size sort runs from large to small, comparing just the two ends of
	// the list.
	EXPECT_GE(Result.Assets[0].SizeCm, Result.Assets.Last().SizeCm);
}
