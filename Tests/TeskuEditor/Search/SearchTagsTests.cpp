// The search tags: every tag computed from the record (the lamp, an empty record, numbers, the size
// source, the cut search text), the text helpers, and the tags written on a saved mesh.
#include "SearchTestSupport.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Search/TeskuSearchIndex.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "UObject/Package.h"

namespace
{
	// The record sits in the transient package with no mesh around it, so ComputeTags gets the
	// bounds and the mass only from its arguments.
	UTeskuAssetUserData* NewSearchRecord()
	{
		return NewObject<UTeskuAssetUserData>(GetTransientPackage());
	}

	// FindRef gives an empty string for a name that is not in the map, so a missing tag and a
	// blank one look the same here. The tests of the count and of the key list tell them apart.
	std::string TagOf(const TMap<FName, FString>& Tags, const TCHAR* Name)
	{
		return Utf8(Tags.FindRef(FName(Name)));
	}
}

using FSearchTagsTest = FSearchTest;

TEST_F(FSearchTagsTest, TheLampsTagsComeFromItsRecord)
{
	UTeskuAssetUserData* Record = NewSearchRecord();
	SearchTest::FillLamp(*Record);
	// The 1000 cm bounds are a decoy: the record has its own dimensions, so "45" and "30 x 20 x
	// 45" below show that those win over the bounds. With a passed mass of 0, the record's
	// estimate of 1.84 is used and written as "1.8".
	const TMap<FName, FString> Tags = FTeskuSearchIndex::ComputeTags(*Record, FVector(1000, 1000, 1000), 0.0f);
	// The search text runs in a fixed order: name, category, subcategory, keywords, then class,
	// substrate and finish material by material, condition, placement, style and description. It
	// is in lower case with the underscores of tokens turned into spaces, so "metal_brass" reads
	// "metal brass"; the full stop of the description stays.
	const std::pair<const TCHAR*, const char*> Expected[] = {
		{TEXT("TeskuName"), "Brass Desk Lamp"}, {TEXT("TeskuLibraryAssetId"), "lib-1"}, {TEXT("TeskuCategory"), "lighting"},
		{TEXT("TeskuSubcategory"), "desk_lamp"}, {TEXT("TeskuMaterials"), "metal,glass"}, {TEXT("TeskuSubstrates"), "metal_brass"},
		{TEXT("TeskuFinishes"), "polished"}, {TEXT("TeskuKeywords"), "lamp,brass,reading_light"}, {TEXT("TeskuStyle"), "victorian"},
		{TEXT("TeskuConditions"), "worn"}, {TEXT("TeskuPlacements"), "tabletop"}, {TEXT("TeskuSizeCm"), "45"},
		{TEXT("TeskuDimensionsCm"), "30 x 20 x 45"}, {TEXT("TeskuMassKg"), "1.8"}, {TEXT("TeskuSimReady"), "sim_ready"}, {TEXT("TeskuLooks"), "0"},
		{TEXT("TeskuMinted"), "false"}, {TEXT("TeskuIndexVersion"), "3"},
		{TEXT("TeskuSearchText"), "brass desk lamp lighting desk lamp lamp brass reading light metal metal brass polished glass worn tabletop "
								  "victorian a victorian desk lamp for reading."},
	};
	for (const auto& [Name, Value] : Expected) { EXPECT_EQ(TagOf(Tags, Name), Value) << Utf8(Name); }
	// The table above checks nineteen values; the count stands for the other eleven names, which
	// must be in the map even when blank.
	EXPECT_EQ(Tags.Num(), 30);
}

TEST_F(FSearchTagsTest, AnEmptyRecordGivesAllThirtyNames)
{
	const TMap<FName, FString> Tags = FTeskuSearchIndex::ComputeTags(*NewSearchRecord(), FVector::ZeroVector, 0.0f);
	TArray<FName> Keys;
	Tags.GetKeys(Keys);
	// A TMap from which nothing was removed lists its keys in the order they were added, so this
	// also pins the order in which ComputeTags adds them.
	EXPECT_EQ(Keys, FTeskuSearchIndex::TagNames()) << "every name, in table order";
	ASSERT_EQ(FTeskuSearchIndex::TagNames().Num(), 30);
	// The five tags that have a value even for an empty record. FindRef gives an empty string for
	// the other names, so one loop checks both groups.
	const TMap<FString, FString> NotEmpty = {{TEXT("TeskuMinted"), TEXT("false")}, {TEXT("TeskuNeedsReview"), TEXT("false")},
		{TEXT("TeskuSimReady"), TEXT("visual_only")}, {TEXT("TeskuLooks"), TEXT("0")}, {TEXT("TeskuIndexVersion"), TEXT("3")}};
	for (const TPair<FName, FString>& Tag : Tags)
	{
		EXPECT_EQ(Utf8(Tag.Value), Utf8(NotEmpty.FindRef(Tag.Key.ToString()))) << Utf8(Tag.Key.ToString());
	}
}

TEST_F(FSearchTagsTest, SizesAndMassesAreWrittenWithOneDecimal)
{
	// DimensionsM is in metres and BoundsCm in centimetres; the bounds count only when the record
	// has no dimensions. An authored mass goes before an estimated one, as the second row shows
	// with 2.25 against 5.
	struct FCase
	{
		FVector DimensionsM;
		FVector BoundsCm;
		float PassedMass;
		float AuthoredMass;
		float EstimatedMass;
		const char* Size;
		const char* Dimensions;
		const char* Mass;
	};
	// The size is the longest side, so 10 x 200 x 50 gives "200". Values round to one decimal and
	// lose a trailing zero: 12.96 becomes "13", 2.25 becomes "2.3". A mass of 0.04 would round to
	// nothing but is written as "0.1", so it still differs from no mass. Zero sides are written
	// while another side is positive; with no positive side, size and dimensions are blank.
	const FCase Cases[] = {
		{FVector::ZeroVector, FVector(45, 1.84, 2.25), 12.96f, 0, 0, "45", "45 x 1.8 x 2.3", "13"},
		{FVector::ZeroVector, FVector(12.96, 0, 0), 0, 2.25f, 5, "13", "13 x 0 x 0", "2.3"},
		{FVector::ZeroVector, FVector(10, 200, 50), 0, 0, 1.84f, "200", "10 x 200 x 50", "1.8"},
		{FVector(0.3, 0.2, 0.45), FVector(1000, 1000, 1000), 0.04f, 0, 0, "45", "30 x 20 x 45", "0.1"},
		{FVector::ZeroVector, FVector::ZeroVector, 0, 0, 0, "", "", ""},
		{FVector::ZeroVector, FVector(-5, -1, 0), -1, 0, 0, "", "", ""},
	};
	for (const FCase& Case : Cases)
	{
		UTeskuAssetUserData* Record = NewSearchRecord();
		Record->DimensionsM = Case.DimensionsM;
		Record->Physics.AuthoredMassKg = Case.AuthoredMass;
		Record->Physics.EstimatedMassKg = Case.EstimatedMass;
		const TMap<FName, FString> Tags = FTeskuSearchIndex::ComputeTags(*Record, Case.BoundsCm, Case.PassedMass);
		SCOPED_TRACE(Case.Dimensions);
		EXPECT_EQ(TagOf(Tags, TEXT("TeskuSizeCm")), Case.Size);
		EXPECT_EQ(TagOf(Tags, TEXT("TeskuDimensionsCm")), Case.Dimensions);
		EXPECT_EQ(TagOf(Tags, TEXT("TeskuMassKg")), Case.Mass);
	}
}

TEST_F(FSearchTagsTest, TermsAndListsBecomeTokens)
{
	UTeskuAssetUserData* Record = NewSearchRecord();
	// Tags and aliases end in one keyword list, compared as tokens: "Lamp" and "lamp" give one
	// entry, "Reading light" meets the alias "reading_light", and the blank tag gives no token and
	// is left out.
	Record->Tags = {TEXT("Lamp"), TEXT("lamp"), TEXT("  "), TEXT("Reading light")};
	Record->SearchAliases = {TEXT("reading_light"), TEXT("Café table")};
	Record->Category = SearchTest::Term(TEXT("!!!"));
	// A token that is given wins over the value, but it is still put in token form: "Side Table"
	// becomes "side_table".
	Record->Subcategory = SearchTest::Term(TEXT("ignored value"), TEXT("Side Table"));
	Record->WikidataQCodes = {TEXT("Q1"), TEXT(""), TEXT("Q1")};
	// A level cast from a bare 7 must come out as "visual_only", the same text that an empty
	// record gives.
	Record->SimReadyLevel = static_cast<ETeskuSimReadyLevel>(7);
	Record->bMinted = true;
	Record->bNeedsReview = true;
	const TMap<FName, FString> Tags = FTeskuSearchIndex::ComputeTags(*Record, FVector::ZeroVector, 0.0f);
	EXPECT_EQ(TagOf(Tags, TEXT("TeskuKeywords")), "lamp,reading_light,caf_table");
	EXPECT_EQ(TagOf(Tags, TEXT("TeskuCategory")), "");
	EXPECT_EQ(TagOf(Tags, TEXT("TeskuSubcategory")), "side_table");
	EXPECT_EQ(TagOf(Tags, TEXT("TeskuWikidata")), "Q1,,Q1") << "as stored, nothing dropped";
	EXPECT_EQ(TagOf(Tags, TEXT("TeskuSimReady")), "visual_only");
	EXPECT_EQ(TagOf(Tags, TEXT("TeskuMinted")), "true");
	EXPECT_EQ(TagOf(Tags, TEXT("TeskuNeedsReview")), "true");
}

TEST(SearchTextHelpers, TokenSplitListAndSizeBand)
{
	// Letters become lower case, a run of other characters becomes one underscore, and underscores
	// at the ends go. In the "Noir" row the accented letter and the space form one such run, hence
	// "caf_noir".
	const std::pair<const TCHAR*, const char*> Tokens[] = {{TEXT("reading light"), "reading_light"}, {TEXT("  Desk  Lamp! "), "desk_lamp"},
		{TEXT("metal_brass"), "metal_brass"}, {TEXT("Caf\u00e9 Noir"), "caf_noir"}, {TEXT("?!."), ""}, {TEXT("__x__"), "x"}, {TEXT(""), ""}};
	for (const auto& [Text, Token] : Tokens) { EXPECT_EQ(Utf8(FTeskuSearchIndex::Token(Text)), Token) << Utf8(Text); }

	// Items joined by "|" to show them: a piece of blanks stays, as an empty item; case is kept.
	const std::pair<const TCHAR*, const char*> Lists[] = {{TEXT("metal , glass"), "metal|glass"}, {TEXT("a,,b"), "a|b"}, {TEXT("a, ,B"), "a||B"},
		{TEXT(""), ""}, {TEXT(","), ""}};
	for (const auto& [List, Items] : Lists) { EXPECT_EQ(Utf8(FString::Join(FTeskuSearchIndex::SplitList(List), TEXT("|"))), Items) << Utf8(List); }
	// Joined, an empty list and a list of one empty item both read "", so only the count can show
	// that a lone blank is kept as an item.
	EXPECT_EQ(FTeskuSearchIndex::SplitList(TEXT(" ")).Num(), 1);

	// Both edges, 30 and 150, belong to "medium". Zero, negative sizes and NaN have no band; NaN
	// needs its own row because it compares false with every number.
	const std::pair<float, const char*> Bands[] = {{29.9f, "small"}, {30.0f, "medium"}, {150.0f, "medium"}, {150.1f, "large"}, {0.0f, ""}, {-5.0f, ""},
		{std::numeric_limits<float>::quiet_NaN(), ""}};
	for (const auto& [Size, Band] : Bands) { EXPECT_EQ(Utf8(FTeskuSearchIndex::SizeBand(Size)), Band) << Size; }
}

TEST_F(FSearchTagsTest, TheSearchTextIsCutAt4096UnitsNeverInsideAPair)
{
	UTeskuAssetUserData* Record = NewSearchRecord();
	// Nothing else in this record adds words, so a position in the description is the same
	// position in the search text.
	Record->DescriptionLong = FString::ChrN(5000, TEXT('a'));
	EXPECT_EQ(FTeskuSearchIndex::ComputeTags(*Record, FVector::ZeroVector, 0.0f).FindRef(TEXT("TeskuSearchText")).Len(), 4096);

	// 4,095 letters, then a character outside the basic plane: its pair would straddle the cut.
	Record->DescriptionLong = FString::ChrN(4095, TEXT('a')) + FString(TEXT("\U0001F600")) + TEXT("bbb");
	const FString Cut = FTeskuSearchIndex::ComputeTags(*Record, FVector::ZeroVector, 0.0f).FindRef(TEXT("TeskuSearchText"));
	// The cut moves back by one unit instead of keeping half a pair, and the "bbb" after it must
	// not move up to fill the gap.
	EXPECT_EQ(Cut.Len(), 4095);
	EXPECT_EQ(Cut, FString::ChrN(4095, TEXT('a')));
}

TEST_F(FSearchTagsTest, WriteTagsOnASavedMeshStoresOnlyWhatChanged)
{
	UStaticMesh* Mesh = SavedMesh(TEXT("/Game/Tesku/Stool/SM_Stool"), TEXT("stool-1"), TEXT("Oak stool"));
	UTeskuAssetUserData* Record = Mesh->GetAssetUserData<UTeskuAssetUserData>();
	// The registry hands out a copy of its entry, so the later steps ask again after a write
	// instead of reading Saved once more.
	const FAssetData Saved = IAssetRegistry::GetChecked().GetAssetByObjectPath(FSoftObjectPath(Mesh));
	EXPECT_EQ(Utf8(Saved.GetTagValueRef(TEXT("TeskuName"))), "Oak stool");
	EXPECT_EQ(Utf8(Saved.GetTagValueRef(TEXT("TeskuSizeCm"))), "50") << "the bounds stand in for missing dimensions";
	EXPECT_FALSE(Saved.GetTagValueRef(TEXT("TeskuGeometryKey")).IsEmpty());

	// Unchanged: nothing stored, the package stays clean.
	ASSERT_TRUE(FTeskuSearchIndex::WriteTags(Mesh));
	// WriteTags answers true here although it had nothing to store, so the result alone does not
	// say that the mesh changed; the dirty flag does.
	EXPECT_FALSE(Mesh->GetPackage()->IsDirty());

	// A change of case only is a change: written, seen by the registry before any save.
	Record->DisplayName = TEXT("Oak Stool");
	Record->Tags = {TEXT("milking stool")};
	ASSERT_TRUE(FTeskuSearchIndex::WriteTags(Mesh));
	EXPECT_TRUE(Mesh->GetPackage()->IsDirty());
	const FAssetData Changed = IAssetRegistry::GetChecked().GetAssetByObjectPath(FSoftObjectPath(Mesh));
	// The == of FString ignores case, so comparing the old and new name with it would leave "Oak
	// stool" in place even while the changed keywords are written.
	EXPECT_EQ(Utf8(Changed.GetTagValueRef(TEXT("TeskuName"))), "Oak Stool");
	EXPECT_EQ(Utf8(Changed.GetTagValueRef(TEXT("TeskuKeywords"))), "milking_stool");

	// Only the published keys are tags; other metadata stays in the package.
	UEditorAssetSubsystem::Get()->SetMetadataTag(Mesh, TEXT("TeskuScratch"), TEXT("x"));
	const FAssetData WithScratch = IAssetRegistry::GetChecked().GetAssetByObjectPath(FSoftObjectPath(Mesh));
	EXPECT_FALSE(WithScratch.FindTag(TEXT("TeskuScratch")).IsSet());
	// The version tag is still found, so the scratch tag is absent because it is not published,
	// not because the entry has no tags.
	EXPECT_EQ(Utf8(WithScratch.GetTagValueRef(TEXT("TeskuIndexVersion"))), "3");
}

TEST_F(FSearchTagsTest, AnEntityMeshGetsNoGeometryKeyAndNothingIsWrittenWithoutRecordOrEditor)
{
	UStaticMesh* Entity = NewMesh(TEXT("/Game/Tesku/Chair/SM_Chair_Leg"), FLooksShape::Stool());
	UTeskuAssetUserData* Record = AddRecord(Entity);
	// The entity key goes on before WriteTags, so the call already sees an entity mesh. The stool
	// saved in the test above has no such key and does get a geometry key.
	UEditorAssetSubsystem::Get()->SetMetadataTag(Entity, TEXT("TeskuEntity"), TEXT("Leg"));
	ASSERT_TRUE(FTeskuSearchIndex::WriteTags(Entity));
	EXPECT_EQ(Utf8(Record->Lineage.GeometryKey), "");
	const FAssetData Asset = IAssetRegistry::GetChecked().GetAssetByObjectPath(FSoftObjectPath(Entity));
	EXPECT_EQ(Utf8(Asset.GetTagValueRef(TEXT("TeskuEntity"))), "Leg") << "the import's entity key is published too";

	UStaticMesh* Plain = NewMesh(TEXT("/Game/Tesku/SM_Plain"), FLooksShape::Stool());
	// Without a record there is nothing to compute from: the call answers false and, as checked
	// below, leaves no metadata behind. A null mesh is refused in the same way.
	EXPECT_FALSE(FTeskuSearchIndex::WriteTags(Plain));
	EXPECT_FALSE(FTeskuSearchIndex::WriteTags(nullptr));
	EXPECT_TRUE(UEditorAssetSubsystem::Get()->GetMetadataTagValues(Plain).IsEmpty());

	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Tesku/SM_Later"), FLooksShape::Stool());
	AddRecord(Mesh);
	// The mesh gets its record while the editor is still up, so the missing editor is the only
	// thing that differs from a call that works.
	Reboot(EEditorBootMode::NoEditor);
	EXPECT_FALSE(FTeskuSearchIndex::WriteTags(Mesh));
	EXPECT_TRUE(UEditorAssetSubsystem::Get()->GetMetadataTagValues(Mesh).IsEmpty());
}
