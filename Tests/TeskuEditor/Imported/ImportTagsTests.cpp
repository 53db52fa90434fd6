// The gameplay tags of an import's record, created in the project's TeskuTags.ini when new (at
// most 64 new ones per call), the tag-safe form of words, and the source package's digest.
#include "ImportedTestSupport.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "GameplayTagsManager.h"
#include "GameplayTagsSettings.h"
#include "Import/TeskuImportTags.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/SecureHash.h"
#include "String/BytesToHex.h"
#include "Templates/Casts.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "Testing/ObjectTesting.h"
#include "UObject/Package.h"

namespace
{
	// A term may have a token, a value or both; tests leave the token empty to have the tag made
	// from the value.
	FTeskuTerm TagsTerm(const TCHAR* Token, const TCHAR* Value = TEXT(""))
	{
		FTeskuTerm Term;
		Term.Token = Token;
		Term.Value = Value;
		return Term;
	}

	// Joins the tags in the container's order, so the comparisons check the order of the tags as
	// well as their names.
	std::string TagsOf(const UTeskuAssetUserData* Record)
	{
		TArray<FString> Names;
		for (const FGameplayTag& Tag : Record->GameplayTags) { Names.Add(Tag.ToString()); }
		return Utf8(FString::Join(Names, TEXT(" ")));
	}
}

class FImportTagsTest : public FImportedTest
{
protected:
	void SetUp() override
	{
		FImportedTest::SetUp();
		// The tag lists' defaults and the manager hold what an earlier test's project had.
		UE::Testing::RecreateDefaultObject(UGameplayTagsList::StaticClass());
		// The refresh comes after the list defaults are recreated, so that the tree is not rebuilt
		// from the earlier project's lists.
		UGameplayTagsManager::Get().EditorRefreshGameplayTagTree();
	}

	// Gives five tags: the category, the category with its subcategory, one material, one
	// condition and the SimReady level. Wood is listed twice on purpose and must yield a single
	// tag.
	UTeskuAssetUserData* Chair()
	{
		UTeskuAssetUserData* Record = AddRecord(NewMesh(TEXT("/Game/Tesku/P/Chair/SM_Chair"), FLooksShape::Stool()));
		Record->Category = TagsTerm(TEXT("furniture"));
		Record->Subcategory = TagsTerm(TEXT("chair"));
		FTeskuMaterialInfo Wood;
		Wood.MaterialClass = TagsTerm(TEXT("wood"));
		Record->Materials = {Wood, Wood};
		Record->Conditions = {TagsTerm(TEXT("worn"))};
		Record->SimReadyLevel = ETeskuSimReadyLevel::SimReady;
		return Record;
	}
};

TEST(FMakeTagSafeTest, WordsBecomeTagParts)
{
	// Each run of characters other than ASCII letters, digits and underscores becomes one
	// underscore, repeated underscores shrink to one, and those at the ends are dropped. Case is
	// kept. Text with nothing usable, such as "?!.", gives an empty string.
	const TPair<const TCHAR*, const char*> Cases[] = {
		{TEXT("wall-mounted"), "wall_mounted"},
		{TEXT("metal__brass"), "metal_brass"},
		{TEXT("  (glass)  "), "glass"},
		{TEXT("C\u00f4te d'Ivoire"), "C_te_d_Ivoire"},
		{TEXT("Wall mounted"), "Wall_mounted"},
		{TEXT("_oak_"), "oak"},
		{TEXT("?!."), ""},
		{TEXT(""), ""},
		{TEXT("A.B"), "A_B"},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(Utf8(FTeskuImportTags::MakeTagSafe(Case.Key)), Case.Value) << Utf8(Case.Key); }
}

TEST_F(FImportTagsTest, AChairGetsExactlyItsFiveTagsAndTheProjectKeepsThem)
{
	UTeskuAssetUserData* Record = Chair();
	TArray<FString> Warnings;
	// The asset is null here: the tags still go into the record and are counted, and only the
	// metadata of an asset is left out.
	EXPECT_EQ(FTeskuImportTags::WriteImportGameplayTags(nullptr, Record, Warnings), 5);
	EXPECT_EQ(TagsOf(Record),
		"Tesku.Category.furniture Tesku.Category.furniture.chair Tesku.Material.wood Tesku.Condition.worn Tesku.SimReady.sim_ready");
	EXPECT_TRUE(Warnings.IsEmpty());
	EXPECT_TRUE(Record->GameplayTags.HasTag(FGameplayTag::RequestGameplayTag(TEXT("Tesku.Category.furniture"))));

	FString Ini;
	ASSERT_TRUE(FFileHelper::LoadFileToString(Ini, *(Project / TEXT("Config/Tags/TeskuTags.ini"))));
	// Find looks for a substring, so the bare furniture tag is not listed: the line of its child
	// furniture.chair would satisfy the search anyway.
	for (const char* Tag : {"Tesku.Category.furniture.chair", "Tesku.Material.wood", "Tesku.Condition.worn", "Tesku.SimReady.sim_ready"})
	{
		EXPECT_NE(Ini.Find(UTF8_TO_TCHAR(Tag)), INDEX_NONE) << Tag;
	}
	EXPECT_NE(Ini.Find(TEXT("Added by the Tesku importer.")), INDEX_NONE);

	// A second call empties the container first and finds the tags the first one made.
	EXPECT_EQ(FTeskuImportTags::WriteImportGameplayTags(nullptr, Record, Warnings), 5);
	EXPECT_EQ(TagsOf(Record),
		"Tesku.Category.furniture Tesku.Category.furniture.chair Tesku.Material.wood Tesku.Condition.worn Tesku.SimReady.sim_ready");
	FString Comment;
	FName Source;
	// bRestricted and bAllowChildren start as the opposite of what is expected, so a call that
	// leaves them untouched fails the checks below.
	bool bExplicit = false, bRestricted = true, bAllowChildren = false;
	ASSERT_TRUE(UGameplayTagsManager::Get().GetTagEditorData(TEXT("Tesku.Material.wood"), Comment, Source, bExplicit, bRestricted, bAllowChildren));
	EXPECT_EQ(Utf8(Source.ToString()), "TeskuTags.ini");
	EXPECT_FALSE(bRestricted);
	EXPECT_TRUE(bAllowChildren);
}

TEST_F(FImportTagsTest, VocabularyWordsChooseTheirTokenFirst)
{
	UTeskuAssetUserData* Record = AddRecord(NewMesh(TEXT("/Game/Tesku/P/Shelf/SM_Shelf"), FLooksShape::Stool()));
	TArray<FString> Warnings;
	// A fresh record has no terms, but its default SimReady level still gives one tag.
	EXPECT_EQ(FTeskuImportTags::WriteImportGameplayTags(nullptr, Record, Warnings), 1);
	EXPECT_EQ(TagsOf(Record), "Tesku.SimReady.visual_only");

	// The record has no category, so the subcategory has no parent to hang from and gives no tag.
	Record->Subcategory = TagsTerm(TEXT("shelf"));
	// The empty token lets the value "Wall mounted" through as Wall_mounted. The token of spaces
	// is not empty, so it is chosen over "floor" and then comes out as nothing. WALL_MOUNTED
	// differs from the first only in case and is dropped. Three placements thus leave one tag, and
	// four in all.
	Record->Placements = {TagsTerm(TEXT(""), TEXT("Wall mounted")), TagsTerm(TEXT("   "), TEXT("floor")), TagsTerm(TEXT("WALL_MOUNTED"))};
	Record->Cleanliness = {TagsTerm(TEXT("dusty"))};
	Record->Setting = TagsTerm(TEXT(""), TEXT("kitchen"));
	Record->SimReadyLevel = ETeskuSimReadyLevel::CollidersOnly;
	EXPECT_EQ(FTeskuImportTags::WriteImportGameplayTags(nullptr, Record, Warnings), 4);
	EXPECT_EQ(TagsOf(Record), "Tesku.Placement.Wall_mounted Tesku.Cleanliness.dusty Tesku.Setting.kitchen Tesku.SimReady.colliders_only");
}

TEST_F(FImportTagsTest, AnAssetGetsItsTagNamesAsMetadata)
{
	UTeskuAssetUserData* Record = Chair();
	UStaticMesh* Mesh = CastChecked<UStaticMesh>(Record->GetOuter());
	// Cleared first, so that the dirty flag seen at the end can only come from the writing of the
	// tags.
	Mesh->GetPackage()->SetDirtyFlag(false);
	TArray<FString> Warnings;
	FTeskuImportTags::WriteImportGameplayTags(Mesh, Record, Warnings);
	const char* Expected = "Tesku.Category.furniture,Tesku.Category.furniture.chair,Tesku.Material.wood,Tesku.Condition.worn,Tesku.SimReady.sim_ready";
	EXPECT_EQ(Utf8(UEditorAssetSubsystem::Get()->GetMetadataTag(Mesh, TEXT("TeskuTags"))), Expected);
	EXPECT_EQ(Utf8(IAssetRegistry::GetChecked().GetAssetByObjectPath(FSoftObjectPath(Mesh)).GetTagValueRef(TEXT("TeskuTags"))), Expected);
	EXPECT_TRUE(Mesh->GetPackage()->IsDirty());
	EXPECT_EQ(FTeskuImportTags::WriteImportGameplayTags(Mesh, nullptr, Warnings), 0);
}

TEST_F(FImportTagsTest, OneCallCreatesAtMost64NewTags)
{
	UTeskuAssetUserData* Record = AddRecord(NewMesh(TEXT("/Game/Tesku/P/Flood/SM_Flood"), FLooksShape::Stool()));
	// Seventy placements, place00 to place69, and the SimReady level make the 71 names asserted
	// below.
	for (int32 Index = 0; Index < 70; ++Index) { Record->Placements.Add(TagsTerm(*FString::Printf(TEXT("place%02d"), Index))); }
	const TArray<FString> Names = FTeskuImportTags::CollectTagNames(*Record);
	ASSERT_EQ(Names.Num(), 71);
	// Tags the project has already are taken as they are and count against nothing.
	int32 Existing = 0;
	// The false argument makes a missing tag return an invalid one instead of raising an error.
	for (const FString& Name : Names) { Existing += UGameplayTagsManager::Get().RequestGameplayTag(FName(*Name), false).IsValid() ? 1 : 0; }
	// At least 65 names must be new for the limit of 64 to show: with 7 existing tags, exactly 64
	// would be left and no warning would come.
	ASSERT_LT(Existing, 7);
	TArray<FString> Warnings;
	// With no existing tags, 64 are created and written, and the warning counts the other 7.
	EXPECT_EQ(FTeskuImportTags::WriteImportGameplayTags(nullptr, Record, Warnings), Existing + 64);
	ASSERT_EQ(Warnings.Num(), 1);
	EXPECT_EQ(Utf8(Warnings[0]), Utf8(FString::Printf(TEXT("%d gameplay tag(s) could not be created."), 7 - Existing)));
	Warnings.Reset();
	// The tags of the first call now exist and no longer count against the limit, so the few left
	// over are created and all 71 are written.
	EXPECT_EQ(FTeskuImportTags::WriteImportGameplayTags(nullptr, Record, Warnings), 71);
	EXPECT_TRUE(Warnings.IsEmpty());
}

TEST_F(FImportTagsTest, TheDigestIsTheFilesSha256)
{
	const FString Abc = Project / TEXT("abc.usdz");
	// Plain ASCII is saved without a byte order mark, so the file holds just three bytes and has
	// the well-known digest of "abc".
	ASSERT_TRUE(FFileHelper::SaveStringToFile(TEXT("abc"), *Abc));
	EXPECT_EQ(Utf8(FTeskuImportTags::HashFileSha256(Abc)), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
	const FString Empty = Project / TEXT("empty.usdz");
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(TArray<uint8>(), *Empty));
	EXPECT_EQ(Utf8(FTeskuImportTags::HashFileSha256(Empty)), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

	// Larger than one read: three and a half pieces.
	TArray<uint8> Bytes;
	// The 7 extra bytes keep the length from being a multiple of the 64-byte SHA-256 block, so the
	// last read ends inside a block.
	Bytes.SetNumUninitialized(3 * 1024 * 1024 + 512 * 1024 + 7);
	// The product alone repeats every 256 bytes; the shifted index changes the pattern every 512.
	// The largest product is about 481 million, which fits an int32.
	for (int32 Index = 0; Index < Bytes.Num(); ++Index) { Bytes[Index] = uint8((Index * 131) ^ (Index >> 9)); }
	const FString Big = Project / TEXT("big.usdz");
	ASSERT_TRUE(FFileHelper::SaveArrayToFile(Bytes, *Big));
	const FSHA256Hash Whole = FSHA256::HashBuffer(Bytes.GetData(), Bytes.Num());
	EXPECT_EQ(Utf8(FTeskuImportTags::HashFileSha256(Big)), Utf8(BytesToHexLower(Whole.Hash, 32)));

	// A missing file, an empty path and a folder all give an empty string, unlike an empty file,
	// which has a digest of its own.
	EXPECT_EQ(Utf8(FTeskuImportTags::HashFileSha256(Project / TEXT("missing.usdz"))), "");
	EXPECT_EQ(Utf8(FTeskuImportTags::HashFileSha256(TEXT(""))), "");
	EXPECT_EQ(Utf8(FTeskuImportTags::HashFileSha256(Project.Path())), "");
}
