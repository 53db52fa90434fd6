// Candidates for a blockout: word scores, size likeness, the order with its tolerances, repeats,
// the sources they come from (local library, listing, cache, import lookup, search rows) and JSON.
#include "PlaceTestSupport.h"

#include "Api/TeskuAssetModel.h"
#include "Api/TeskuProjectModel.h"
#include "Dom/JsonObject.h"
#include "Engine/StaticMesh.h"
#include "Place/TeskuBlockouts.h"
#include "Search/TeskuLocalLibrary.h"
#include "Search/TeskuSearchIndex.h"
#include "Serialization/JsonSerializer.h"
#include "Services/TeskuLibraryService.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Pins how blockout candidates are scored, ordered, thinned out and gathered. The plain tests
	// call the scoring, sorting, parsing and JSON functions of FTeskuBlockouts on values made by
	// Candidate, without any library. The fixture tests fill the library through WriteLibrary, a
	// saved mesh or the import hook, then call FindCandidates or CandidatesFromSearchRows and look
	// at what survives. The library service and the local library are shared objects, so their
	// contents must be set before the call that reads them. Library records and asset records hold
	// metres, blockout boxes and candidate sizes centimetres.
	FTeskuBlockoutCandidate Candidate(const TCHAR* Name, double NameScore, TOptional<double> SizeMatch, ETeskuCandidateSource Source)
	{
		FTeskuBlockoutCandidate Result;
		Result.Name = Name;
		Result.NameScore = NameScore;
		Result.SizeMatch = SizeMatch;
		Result.Source = Source;
		return Result;
	}

	// Turns the names into standard strings, so that a failed comparison prints the whole order.
	std::vector<std::string> NamesOf(const TArray<FTeskuBlockoutCandidate>& Candidates)
	{
		std::vector<std::string> Names;
		for (const FTeskuBlockoutCandidate& Each : Candidates) { Names.push_back(Utf8(Each.Name)); }
		return Names;
	}

	std::string CandidateJsonText(const TSharedPtr<FJsonObject>& Object)
	{
		FString Text;
		FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Utf8(Text);
	}

	// Builds one search row as the service would hand it over. A null MeshId leaves the field out
	// entirely, which is how a row without a mesh looks.
	TSharedPtr<FJsonObject> Row(const TCHAR* Id, const TCHAR* Name, const TCHAR* Verdict, const TCHAR* MeshId)
	{
		TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetStringField(TEXT("pbr_asset_id"), Id);
		Result->SetStringField(TEXT("name"), Name);
		Result->SetStringField(TEXT("verdict"), Verdict);
		if (MeshId) { Result->SetStringField(TEXT("mesh_asset_id"), MeshId); }
		return Result;
	}
}

TEST(BlockoutCandidateScores, SizeLikenessComparesFootprintsAsSortedPairs)
{
	struct FCase
	{
		FVector A;
		FVector B;
		double Expected;
	};
	// The 200 by 100 footprint matches 100 by 200 because the sides are sorted before they are
	// compared. Doubling every side gives 0.5, not 0.125, so the three ratios are not multiplied
	// together. If each term is left out, as for the box of 0.5 cm, the result is 0 and not a
	// division by zero. Negative sides count by their magnitude.
	const FCase Cases[] = {
		{{200, 100, 75}, {200, 100, 75}, 1.0},
		{{200, 100, 75}, {100, 200, 75}, 1.0},
		{{200, 100, 75}, {400, 200, 150}, 0.5},
		// A side under 1 cm on either box leaves its term out.
		{{200, 0.5, 75}, {200, 100, 75}, 1.0},
		{{0.5, 0.5, 0.5}, {100, 100, 100}, 0.0},
		{{-200, 100, -75}, {200, 100, 75}, 1.0},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_NEAR(FTeskuBlockouts::SizeMatch(Case.A, Case.B), Case.Expected, 1e-9) << Utf8(Case.A.ToString()) << " vs " << Utf8(Case.B.ToString());
	}
}

TEST(BlockoutCandidateScores, WordsScoreByNameThenOtherTextAndSceneWordsOnlyAdd)
{
	const TArray<FString> Query{TEXT("dining"), TEXT("table")};
	EXPECT_DOUBLE_EQ(FTeskuBlockouts::NameScore(Query, {}, TEXT("Dining Table"), TEXT("")), 1.0);
	// "table" is in the name and counts 1, "dining" is only in the other text and counts 0.6; the
	// mean of the two is 0.8.
	EXPECT_DOUBLE_EQ(FTeskuBlockouts::NameScore(Query, {}, TEXT("Oak Table"), TEXT("furniture dining")), 0.8);
	// "table" counts 1 and "dining" 0, which makes 0.5. The scene word "kitchen" is found and adds
	// 0.15 on top.
	EXPECT_DOUBLE_EQ(FTeskuBlockouts::NameScore(Query, {TEXT("kitchen")}, TEXT("Oak Table"), TEXT("kitchen")), 0.5 + 0.15);
	EXPECT_DOUBLE_EQ(FTeskuBlockouts::NameScore(Query, {TEXT("kitchen")}, TEXT("Kitchen Sink"), TEXT("")), 0.0) << "scene words alone make nothing";
	EXPECT_DOUBLE_EQ(FTeskuBlockouts::NameScore({}, {}, TEXT("Table"), TEXT("")), 0.0);

	// The word has to begin at the start of some word in the text but may end inside it, so a
	// plural matches and a compound such as "armchair" does not.
	EXPECT_TRUE(FTeskuBlockouts::StartsWord(TEXT("chairs"), TEXT("chair")));
	EXPECT_TRUE(FTeskuBlockouts::StartsWord(TEXT("armchair chair back"), TEXT("chair")));
	EXPECT_FALSE(FTeskuBlockouts::StartsWord(TEXT("armchair"), TEXT("chair")));
	EXPECT_FALSE(FTeskuBlockouts::StartsWord(TEXT("Chair"), TEXT("chair"))) << "both sides are normalised already";
}

TEST(BlockoutCandidateOrder, FiveCandidatesSortByNameThenSizeThenSource)
{
	// Both right tables have the same name score and size, so the project one goes ahead of the
	// library one. An unknown size ranks below a good match of 0.95 but above a poor one of 0.3.
	// The chair fits perfectly and is in the project, yet comes last because the name is compared
	// first.
	TArray<FTeskuBlockoutCandidate> List{
		Candidate(TEXT("chair"), 0.5, 1.0, ETeskuCandidateSource::Project),
		Candidate(TEXT("small table"), 1.0, 0.3, ETeskuCandidateSource::Project),
		Candidate(TEXT("table, size unknown"), 1.0, {}, ETeskuCandidateSource::Library),
		Candidate(TEXT("right table"), 1.0, 0.95, ETeskuCandidateSource::Library),
		Candidate(TEXT("right table, here"), 1.0, 0.95, ETeskuCandidateSource::Project),
	};
	FTeskuBlockouts::SortCandidates(List);
	EXPECT_EQ(NamesOf(List), (std::vector<std::string>{"right table, here", "right table", "table, size unknown", "small table", "chair"}));
}

TEST(BlockoutCandidateOrder, NameTenthsAndTheSizeToleranceDecideTies)
{
	struct FCase
	{
		FTeskuBlockoutCandidate First;
		FTeskuBlockoutCandidate Second;
		bool bFirstBefore;
		// Each pair is asked in both directions, since a comparison that answered true both ways
		// would pass a check of only one.
		bool bSecondBefore;
	};
	// In the third and fourth pair the project candidate is named "b" and the library one "a", so
	// the name text would give the opposite of what the source decides. In the third the sizes
	// differ by 0.015, within the tolerance of 0.02; in the fourth by 0.03, so the larger match
	// wins before the source is looked at.
	const FCase Cases[] = {
		// 0.96 and 1.04 are both 10 tenths: the size decides.
		{Candidate(TEXT("a"), 0.96, 0.9, ETeskuCandidateSource::Library), Candidate(TEXT("b"), 1.04, 0.5, ETeskuCandidateSource::Library), true, false},
		// 0.94 is 9 tenths, 0.96 is 10: the name decides against the size.
		{Candidate(TEXT("a"), 0.94, 0.9, ETeskuCandidateSource::Library), Candidate(TEXT("b"), 0.96, 0.5, ETeskuCandidateSource::Library), false, true},
		// 0.50 and 0.515 are alike: the source decides.
		{Candidate(TEXT("b"), 1.0, 0.50, ETeskuCandidateSource::Project), Candidate(TEXT("a"), 1.0, 0.515, ETeskuCandidateSource::Library), true, false},
		// 0.50 and 0.53 are not.
		{Candidate(TEXT("b"), 1.0, 0.50, ETeskuCandidateSource::Project), Candidate(TEXT("a"), 1.0, 0.53, ETeskuCandidateSource::Library), false, true},
		// Everything equal: the name text, ignoring case.
		{Candidate(TEXT("apple"), 1.0, {}, ETeskuCandidateSource::Library), Candidate(TEXT("Banana"), 1.0, {}, ETeskuCandidateSource::Library), true, false},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(FTeskuBlockouts::CandidateBefore(Case.First, Case.Second), Case.bFirstBefore) << Utf8(Case.First.Name) << " " << Case.First.NameScore;
		EXPECT_EQ(FTeskuBlockouts::CandidateBefore(Case.Second, Case.First), Case.bSecondBefore) << Utf8(Case.Second.Name) << " " << Case.Second.NameScore;
	}
}

TEST(BlockoutCandidateOrder, TheSortIsStableAcrossTolerantTies)
{
	// 0.50 ~ 0.51 ~ 0.52 ~ 0.53 pairwise within 0.02 in a chain: no strict weak order, still a stable answer.
	TArray<FTeskuBlockoutCandidate> List;
	// 0.50 and 0.53 are not tied directly, only through the values between them, and 0.50 appears
	// twice. An ordinary sort may assume that ties carry over from one pair to the next, which is
	// not true here.
	const double Sizes[] = {0.53, 0.50, 0.51, 0.52, 0.50};
	int32 Index = 0;
	for (const double Size : Sizes)
	{
		// The reference points into the array and is valid only until the next element is added,
		// so the id is set at once.
		FTeskuBlockoutCandidate& Each = List.Add_GetRef(Candidate(TEXT("same"), 1.0, Size, ETeskuCandidateSource::Library));
		Each.AssetId = FString::FromInt(Index++);
	}
	FTeskuBlockouts::SortCandidates(List);
	ASSERT_EQ(List.Num(), 5);
	// Only neighbours are compared: no candidate may belong before the one directly ahead of it.
	// Stopping at Each + 1 < Num keeps the second index inside the list.
	for (int32 Each = 0; Each + 1 < List.Num(); ++Each)
	{
		EXPECT_FALSE(FTeskuBlockouts::CandidateBefore(List[Each + 1], List[Each])) << "position " << Each;
	}
}

TEST(BlockoutCandidateOrder, RepeatsOfNameAndSizeKeepTheirFirst)
{
	TArray<FTeskuBlockoutCandidate> List;
	// The three lamps differ in nothing but their path, which is not part of the key, so they
	// count as one.
	for (const TCHAR* Folder : {TEXT("/Game/A"), TEXT("/Game/B"), TEXT("/Game/C")})
	{
		FTeskuBlockoutCandidate& Lamp = List.Add_GetRef(Candidate(TEXT("Banker's Desk Lamp"), 1.0, 0.9, ETeskuCandidateSource::Project));
		Lamp.AssetPath = Folder;
		Lamp.Size = FVector(31.0, 28.0, 37.0);
	}
	// The same name in lower case but without a size gives a different key, so it is kept beside
	// the sized lamp.
	List.Add(Candidate(TEXT("banker's desk lamp"), 1.0, {}, ETeskuCandidateSource::Library));
	List.Add(Candidate(TEXT("Desk Lamp"), 1.0, {}, ETeskuCandidateSource::Library));
	EXPECT_EQ(Utf8(FTeskuBlockouts::DuplicateKey(List[0])), "banker's desk lamp|31|28|37");
	// The first of each key stays and the rest keep their order. Which copy survives therefore
	// depends on the order of the list at this point: here /Game/A, because it was added first.
	FTeskuBlockouts::DropDuplicates(List);
	ASSERT_EQ(List.Num(), 3);
	EXPECT_EQ(Utf8(List[0].AssetPath), "/Game/A");
	EXPECT_EQ(Utf8(List[1].Name), "banker's desk lamp");
	EXPECT_EQ(Utf8(List[2].Name), "Desk Lamp");
}

TEST(BlockoutCandidateOrder, DimensionTagsReadAsThreePositiveNumbers)
{
	struct FCase
	{
		const TCHAR* Text;
		TOptional<FVector> Size;
	};
	// Spaces around the separator are optional, but it has to be a lower-case x. A missing side, a
	// zero, a minus sign or an exponent makes the whole text unreadable instead of giving a
	// partial size.
	const FCase Cases[] = {
		{TEXT("30 x 20 x 45"), FVector(30, 20, 45)},
		{TEXT("30x20x45"), FVector(30, 20, 45)},
		{TEXT("30 x 20"), {}},
		{TEXT("30 x 0 x 45"), {}},
		{TEXT("30 x -2 x 45"), {}},
		{TEXT("30 x 2e1 x 45"), {}},
		{TEXT("30 X 20 X 45"), {}},
		{TEXT(""), {}},
	};
	for (const FCase& Case : Cases)
	{
		const TOptional<FVector> Parsed = FTeskuBlockouts::ParseDimensions(Case.Text);
		// This has to be an ASSERT: if only the parsed side were set, the GetValue below would be
		// called on an empty optional.
		ASSERT_EQ(Parsed.IsSet(), Case.Size.IsSet()) << Utf8(Case.Text);
		if (Parsed) { EXPECT_TRUE(Parsed->Equals(Case.Size.GetValue())) << Utf8(Case.Text); }
	}
}

TEST(BlockoutCandidateOrder, JsonRoundsScoresToTwoDecimalsAndLeavesUnknownsOut)
{
	// Both scores have more digits than the output keeps: 1.0666 becomes 1.07 and 0.94449 becomes
	// 0.94. A name score above 1 is written as it is, not capped.
	FTeskuBlockoutCandidate Known = Candidate(TEXT("Mug"), 1.0666, 0.94449, ETeskuCandidateSource::Search);
	Known.AssetId = TEXT("mug-1");
	Known.Size = FVector(10.0, 8.0, 12.0);
	const std::string Json = CandidateJsonText(Known.ToJson());
	// The text is checked in two pieces around the numbers of size_m, so their exact notation is
	// left open while the order of the fields is still fixed.
	EXPECT_NE(Json.find(R"({"source":"tesku_search","name":"Mug","asset_id":"mug-1","size_m":[)"), std::string::npos) << Json;
	EXPECT_NE(Json.find(R"(],"name_score":1.07,"size_match":0.94})"), std::string::npos) << Json;
	// Without an id, a size or a size match these fields are missing altogether, neither null nor
	// zero.
	const FTeskuBlockoutCandidate Bare = Candidate(TEXT("Cup"), 0.5, {}, ETeskuCandidateSource::Library);
	EXPECT_EQ(CandidateJsonText(Bare.ToJson()), R"({"source":"library","name":"Cup","name_score":0.5})");
}

class FBlockoutCandidatesTest : public FPlaceTest
{
};

TEST_F(FBlockoutCandidatesTest, WithoutWordsThereAreNoCandidatesWhateverTheSceneOrSize)
{
	WriteLibrary({Record(TEXT("k1"), TEXT("Kitchen Table"))}, {});
	// The record's name contains the scene word and a size is given, so only the lack of query
	// words can empty the result. "Cube_3" below comes to the same, as its label leaves no search
	// words.
	EXPECT_TRUE(FTeskuBlockouts::FindCandidates(TEXT(""), TEXT("kitchen"), FVector(100.0), 4).IsEmpty());
	EXPECT_TRUE(FTeskuBlockouts::FindCandidates(TEXT("Cube_3"), TEXT("kitchen"), FVector(100.0), 4).IsEmpty());
}

TEST_F(FBlockoutCandidatesTest, ListedAndCachedAssetsJoinOnceSkippingUnmintedMaterialsAndImportedOnesAreProject)
{
	// The record's 0.1 by 0.08 by 0.12 m is the 10 by 8 by 12 cm asked for below, hence the size
	// match of 1.
	FTeskuAssetModel Mug = Record(TEXT("mug-1"), TEXT("Ceramic Mug"), FVector(0.1, 0.08, 0.12));
	Mug.Tags = {TEXT("kitchen")};
	FTeskuAssetModel Unminted = Record(TEXT("mug-2"), TEXT("Tin Mug"));
	// Its name would match "mug", so the status alone has to keep it out.
	Unminted.EnrichedStatus = TEXT("processing");
	FTeskuAssetModel Glaze = Record(TEXT("mug-3"), TEXT("Mug Glaze"));
	// Two ways of being a repeat of Mug: Cached has the same id, ByLibraryId has an id of its own
	// but shares the library id set on both below.
	FTeskuAssetModel Cached = Record(TEXT("mug-1"), TEXT("Ceramic Mug"));
	FTeskuAssetModel Imported = Record(TEXT("mug-4"), TEXT("Travel Mug"));
	FTeskuAssetModel ByLibraryId = Record(TEXT("mug-5"), TEXT("Ceramic Mug Copy"));
	ByLibraryId.LibraryAssetId = TEXT("lib-mug-1");
	Mug.LibraryAssetId = TEXT("lib-mug-1");
	FTeskuProjectModel Project;
	Project.Id = TEXT("p1");
	Project.Name = TEXT("Kitchen");
	Project.Assets = {Cached, ByLibraryId};
	Project.bAssetsLoaded = true;
	WriteLibrary({Mug, Unminted, Glaze, Imported}, {Project});
	// The record of mug-3 itself says nothing here about being a material; this note does, and it
	// has to be in place before the search.
	FTeskuLibraryService::Get().NoteKinds({{TEXT("mug-3"), true}});
	// The hook stands in for the import lookup and maps an asset id to an object path. An id found
	// in it turns the listed asset into a project candidate with that path.
	FTeskuLibraryService::Get().FindImportedAssetsHook = []() { return TMap<FString, FString>{{TEXT("mug-4"), TEXT("/Game/Tesku/SM_TravelMug.SM_TravelMug")}}; };

	// Up to four are asked for, but of the six records only mug-1 and mug-4 are left once the
	// repeats, the unminted one and the material are gone.
	const TArray<FTeskuBlockoutCandidate> Found = FTeskuBlockouts::FindCandidates(TEXT("BlockoutTest_Mug"), TEXT("kitchen"), FVector(10.0, 8.0, 12.0), 4);
	ASSERT_EQ(Found.Num(), 2) << testing::PrintToString(NamesOf(Found));
	EXPECT_EQ(Utf8(Found[0].AssetId), "mug-1") << "the kitchen's words and the right size put it first";
	EXPECT_EQ(Found[0].Source, ETeskuCandidateSource::Library);
	EXPECT_NEAR(Found[0].SizeMatch.Get(0.0), 1.0, 1e-9);
	EXPECT_NEAR(Found[0].NameScore, 0.5 + 0.15, 1e-9) << "test is not in its name, mug is; kitchen is in its tags";
	EXPECT_EQ(Utf8(Found[1].AssetId), "mug-4");
	EXPECT_EQ(Found[1].Source, ETeskuCandidateSource::Project);
	EXPECT_EQ(Utf8(Found[1].AssetPath), "/Game/Tesku/SM_TravelMug.SM_TravelMug");
}

TEST_F(FBlockoutCandidatesTest, ImportedAssetsOfTheLocalLibraryComeFirstAndHideTheirListedCopies)
{
	UStaticMesh* Lamp = SavedMesh(TEXT("/Game/Tesku/Lamp/SM_Lamp"), TEXT("lamp-1"), TEXT("Brass Desk Lamp"));
	UTeskuAssetUserData* LampRecord = Lamp->GetAssetUserData<UTeskuAssetUserData>();
	LampRecord->DimensionsM = FVector(0.3, 0.2, 0.45);
	// The order matters: the size must be in the record before the tags are written, the tags
	// before the mesh is saved, and the library is invalidated last so that it reads the new
	// state.
	ASSERT_TRUE(FTeskuSearchIndex::WriteTags(Lamp));
	ASSERT_TRUE(Save(Lamp));
	FTeskuLocalLibrary::Get().Invalidate();
	// lamp-1 is listed here as well as imported. Only its project entry may come back, so the
	// listed copy must be recognised by its id.
	WriteLibrary({Record(TEXT("lamp-1"), TEXT("Brass Desk Lamp")), Record(TEXT("lamp-2"), TEXT("Floor Lamp"))}, {});

	// With 0 as the count both matches still come back, so zero does not mean "none".
	const TArray<FTeskuBlockoutCandidate> Found = FTeskuBlockouts::FindCandidates(TEXT("lamp"), TEXT(""), FVector(30.0, 20.0, 45.0), 0);
	ASSERT_EQ(Found.Num(), 2) << testing::PrintToString(NamesOf(Found));
	EXPECT_EQ(Utf8(Found[0].AssetId), "lamp-1");
	EXPECT_EQ(Found[0].Source, ETeskuCandidateSource::Project);
	EXPECT_EQ(Utf8(Found[0].AssetPath), "/Game/Tesku/Lamp/SM_Lamp.SM_Lamp");
	ASSERT_TRUE(Found[0].Size.IsSet()) << "from the dimensions tag";
	EXPECT_NEAR(Found[0].SizeMatch.Get(0.0), 1.0, 1e-6);
	EXPECT_EQ(Utf8(Found[1].AssetId), "lamp-2");
}

TEST_F(FBlockoutCandidatesTest, SearchRowsJoinUnlessWeakMeshlessOrAlreadyThere)
{
	// The rows below carry no size, so the size match of s2 has to come from this record: 0.5 by
	// 0.5 by 0.9 m against a box of 50 by 50 by 90 cm.
	WriteLibrary({Record(TEXT("s2"), TEXT("Oak Chair"), FVector(0.5, 0.5, 0.9))}, {});
	FTeskuLibraryService::Get().FindImportedAssetsHook = []() { return TMap<FString, FString>{{TEXT("s3"), TEXT("/Game/Tesku/SM_Stool.SM_Stool")}}; };
	FTeskuBlockoutInfo Blockout;
	Blockout.Box.Size = FVector(50.0, 50.0, 90.0);
	FTeskuBlockoutCandidate Existing = Candidate(TEXT("Old Chair"), 1.0, {}, ETeskuCandidateSource::Library);
	Existing.AssetId = TEXT("s1");
	Blockout.Candidates.Add(Existing);

	// s1 is dropped because its id is already there, though its name differs. s4 is weak, with the
	// verdict in capitals to show that case is ignored, s5 has no mesh id and the last row has no
	// asset id. That leaves s2 and s3 behind the existing candidate.
	FTeskuBlockouts::CandidatesFromSearchRows(Blockout,
		{Row(TEXT("s1"), TEXT("Old Chair again"), TEXT("match"), TEXT("m1")), Row(TEXT("s2"), TEXT("Oak Chair"), TEXT("match"), TEXT("m2")),
			Row(TEXT("s3"), TEXT("Stool"), TEXT("possible"), TEXT("m3")), Row(TEXT("s4"), TEXT("Weak Chair"), TEXT("WEAK"), TEXT("m4")),
			Row(TEXT("s5"), TEXT("Picture of a chair"), TEXT("match"), nullptr), Row(TEXT(""), TEXT("No id"), TEXT("match"), TEXT("m6"))},
		4);
	ASSERT_EQ(Blockout.Candidates.Num(), 3) << testing::PrintToString(NamesOf(Blockout.Candidates));
	EXPECT_EQ(Utf8(Blockout.Candidates[0].Name), "Old Chair");
	EXPECT_EQ(Utf8(Blockout.Candidates[1].Name), "Oak Chair");
	EXPECT_EQ(Blockout.Candidates[1].Source, ETeskuCandidateSource::Search);
	// The score comes from the verdict and not from words: "match" gives 0.9 and "possible" 0.6,
	// the latter for the stool below.
	EXPECT_DOUBLE_EQ(Blockout.Candidates[1].NameScore, 0.9);
	EXPECT_NEAR(Blockout.Candidates[1].SizeMatch.Get(0.0), 1.0, 1e-9);
	EXPECT_EQ(Utf8(Blockout.Candidates[2].Name), "Stool");
	// s3 is in the import hook's map, so it is reported as a project asset although it arrived as
	// a search row.
	EXPECT_EQ(Blockout.Candidates[2].Source, ETeskuCandidateSource::Project);
	EXPECT_DOUBLE_EQ(Blockout.Candidates[2].NameScore, 0.6);
	ASSERT_EQ(FTeskuLibraryService::Get().GetRememberedRows().Num(), 2) << "the taken rows are remembered";
}
