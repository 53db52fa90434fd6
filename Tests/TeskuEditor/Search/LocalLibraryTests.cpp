// The local library: assets read from their registry tags alone, the list rebuilt once after any
// number of changes, one change notice per tick, and a shut-down that lets go of everything.
#include "SearchTestSupport.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Search/TeskuLocalLibrary.h"
#include "Search/TeskuSearchIndex.h"
#include "TeskuTestHelpers.h"
#include "Testing/AssetRegistryTesting.h"
#include "Testing/EngineLoopTesting.h"
#include "UObject/Package.h"

namespace
{
	// Puts the fields into one line so that a failing case shows the whole asset at once. %g
	// prints 45 and 150.5 without trailing zeros, and the brackets around the text make a space at
	// its end visible.
	std::string DescribeLocal(const FTeskuLocalAsset& Asset)
	{
		return Utf8(FString::Printf(TEXT("name=%s cat=%s mat=%s place=%s size=%g band=%s looks=%d minted=%d indexed=%d lib=%s text=[%s]"), *Asset.Name,
			*Asset.Category, *FString::Join(Asset.Materials, TEXT(",")), *FString::Join(Asset.Placements, TEXT(",")), Asset.SizeCm, *Asset.SizeBand(),
			Asset.Looks, Asset.bMinted ? 1 : 0, Asset.bIndexed ? 1 : 0, *Asset.LibraryAssetId, *Asset.SearchText));
	}

	// The base set of tags, all plain strings as the registry holds them. "Furniture" and "Wood"
	// have capitals on purpose: the expected lines show them in lower case, while the name keeps
	// its form.
	TMap<FName, FString> StoolTags()
	{
		return {{TEXT("TeskuAssetId"), TEXT("stool-1")}, {TEXT("TeskuLibraryAssetId"), TEXT("lib-9")}, {TEXT("TeskuName"), TEXT("Oak Stool")},
			{TEXT("TeskuCategory"), TEXT("Furniture")}, {TEXT("TeskuMaterials"), TEXT("Wood")}, {TEXT("TeskuPlacements"), TEXT("floor")},
			{TEXT("TeskuSizeCm"), TEXT("45")}, {TEXT("TeskuLooks"), TEXT("0")}, {TEXT("TeskuMinted"), TEXT("true")}, {TEXT("TeskuIndexVersion"), TEXT("3")},
			{TEXT("TeskuSearchText"), TEXT("oak stool furniture milking stool")}};
	}

	// Works on a fresh copy of the base tags. Add replaces the value of a tag that is already
	// there, and removals come last, so a tag named in both lists ends up missing.
	TMap<FName, FString> StoolWith(const TMap<FName, FString>& Changes, const TArray<const TCHAR*>& Removed = {})
	{
		TMap<FName, FString> Tags = StoolTags();
		for (const TPair<FName, FString>& Change : Changes) { Tags.Add(Change.Key, Change.Value); }
		for (const TCHAR* Name : Removed) { Tags.Remove(FName(Name)); }
		return Tags;
	}
}

TEST(LocalAsset, IsReadFromItsTagsAlone)
{
	struct FCase
	{
		const TCHAR* AssetName;
		TMap<FName, FString> Tags;
		const char* Expected;
	};
	// Without a name tag the asset name is used, less its SM_ prefix and with spaces for
	// underscores. The search text starts with the name, so "oak stool" appears twice; without its
	// tag it is put together from name, category, materials and placements. The version is
	// compared as a number: 12 counts as indexed, while 2, "x" and a missing tag do not. "TRUE" is
	// minted but "yes" is not. Looks of "-2" become 0 and "3 looks" becomes 3. A size of "big"
	// becomes 0, which has no band.
	const FCase Cases[] = {
		{TEXT("SM_Oak_Stool"), StoolTags(),
			"name=Oak Stool cat=furniture mat=wood place=floor size=45 band=medium looks=0 minted=1 indexed=1 lib=lib-9 "
			"text=[oak stool oak stool furniture milking stool]"},
		{TEXT("SM_Oak_Stool"), StoolWith({}, {TEXT("TeskuName"), TEXT("TeskuSearchText")}),
			"name=Oak Stool cat=furniture mat=wood place=floor size=45 band=medium looks=0 minted=1 indexed=1 lib=lib-9 text=[oak stool furniture wood floor ]"},
		{TEXT("sm_Bench_Long"), StoolWith({{TEXT("TeskuName"), TEXT("")}}),
			"name=Bench Long cat=furniture mat=wood place=floor size=45 band=medium looks=0 minted=1 indexed=1 lib=lib-9 "
			"text=[bench long oak stool furniture milking stool]"},
		{TEXT("SM_A"), StoolWith({{TEXT("TeskuIndexVersion"), TEXT("2")}, {TEXT("TeskuMinted"), TEXT("TRUE")}, {TEXT("TeskuLooks"), TEXT("-2")}}),
			"name=Oak Stool cat=furniture mat=wood place=floor size=45 band=medium looks=0 minted=1 indexed=0 lib=lib-9 "
			"text=[oak stool oak stool furniture milking stool]"},
		{TEXT("SM_A"), StoolWith({{TEXT("TeskuIndexVersion"), TEXT("12")}, {TEXT("TeskuMinted"), TEXT("yes")}, {TEXT("TeskuLooks"), TEXT("3 looks")}}),
			"name=Oak Stool cat=furniture mat=wood place=floor size=45 band=medium looks=3 minted=0 indexed=1 lib=lib-9 "
			"text=[oak stool oak stool furniture milking stool]"},
		{TEXT("SM_A"), StoolWith({{TEXT("TeskuIndexVersion"), TEXT("x")}, {TEXT("TeskuSizeCm"), TEXT("big")}}, {TEXT("TeskuLooks")}),
			"name=Oak Stool cat=furniture mat=wood place=floor size=0 band= looks=0 minted=1 indexed=0 lib=lib-9 "
			"text=[oak stool oak stool furniture milking stool]"},
		{TEXT("SM_A"), StoolWith({{TEXT("TeskuSizeCm"), TEXT("150.5")}}, {TEXT("TeskuIndexVersion"), TEXT("TeskuLibraryAssetId")}),
			"name=Oak Stool cat=furniture mat=wood place=floor size=150.5 band=large looks=0 minted=1 indexed=0 lib= "
			"text=[oak stool oak stool furniture milking stool]"},
	};
	for (const FCase& Case : Cases)
	{
		// Entry gives asset data made of a name and tags. No mesh is created or loaded for these
		// cases.
		const FTeskuLocalAsset Asset = FTeskuLocalAsset::FromAssetData(SearchTest::Entry(Case.AssetName, Case.Tags));
		EXPECT_EQ(DescribeLocal(Asset), Case.Expected) << Utf8(Case.AssetName);
		// The path is built from the asset name and not from the display name, so the SM_A cases
		// give /Game/Tesku/SM_A.SM_A while they are shown as Oak Stool.
		EXPECT_EQ(Utf8(Asset.ObjectPath()), Utf8(FString(TEXT("/Game/Tesku/")) + Case.AssetName + TEXT(".") + Case.AssetName));
	}
}

using FLocalLibraryTest = FSearchTest;

TEST_F(FLocalLibraryTest, ChangesAreCoalescedIntoOneNoticeAndOneRebuild)
{
	SavedMesh(TEXT("/Game/Tesku/Stool/SM_Stool"), TEXT("stool-1"), TEXT("Oak Stool"));
	SavedMesh(TEXT("/Game/Tesku/Lamp/SM_Lamp"), TEXT("lamp-1"), TEXT("Brass Lamp"));
	FTeskuLocalLibrary& Library = FTeskuLocalLibrary::Get();
	int32 Notices = 0;
	Library.OnChanged.AddLambda([&Notices] { ++Notices; });
	// Builds the list before the query counter is reset, so that the first build is not mistaken
	// for the rebuild measured below.
	ASSERT_EQ(Library.Assets().Num(), 2);

	UE::Testing::ResetAssetRegistryQueryCount();
	Library.Invalidate();
	Library.Invalidate();
	Library.Invalidate();
	EXPECT_EQ(Notices, 0) << "told on the next tick, not at once";
	// The notice waits for a tick, which a test has to run by hand. Three calls have been made by
	// now, and one tick turns them into one notice.
	UE::Testing::PumpOnce();
	EXPECT_EQ(Notices, 1);
	// A second tick without a new change must stay silent, or listeners would be told again and
	// again.
	UE::Testing::PumpOnce();
	EXPECT_EQ(Notices, 1);
	EXPECT_EQ(UE::Testing::GetAssetRegistryQueryCount(), 0) << "marking out of date does no work";
	EXPECT_EQ(Library.Assets().Num(), 2);
	// The second call must be answered from the list built by the first. The query count of 1
	// below covers both.
	EXPECT_EQ(Library.Assets().Num(), 2);
	EXPECT_EQ(UE::Testing::GetAssetRegistryQueryCount(), 1) << "one rebuild, at the next use";
}

TEST_F(FLocalLibraryTest, RegistryEventsCountOnlyForTheLibrarysAssets)
{
	SavedMesh(TEXT("/Game/Tesku/Stool/SM_Stool"), TEXT("stool-1"), TEXT("Oak Stool"));
	FTeskuLocalLibrary& Library = FTeskuLocalLibrary::Get();
	int32 Notices = 0;
	Library.OnChanged.AddLambda([&Notices] { ++Notices; });
	ASSERT_EQ(Library.Assets().Num(), 1);

	// An untagged asset of the project: no notice, the list stays current.
	UStaticMesh* Foreign = NewMesh(TEXT("/Game/Props/SM_Crate"), FLooksShape::Stool());
	ASSERT_TRUE(Save(Foreign));
	// Reset after the save, so the count covers only the tick and the use of the list. Had the
	// untagged mesh marked the list out of date, Assets() would have had to query the registry.
	UE::Testing::ResetAssetRegistryQueryCount();
	UE::Testing::PumpOnce();
	EXPECT_EQ(Notices, 0);
	EXPECT_EQ(Library.Assets().Num(), 1);
	EXPECT_EQ(UE::Testing::GetAssetRegistryQueryCount(), 0);

	// A newly tagged mesh is heard of; one that loses its tags still counts, being listed.
	UStaticMesh* Lamp = SavedMesh(TEXT("/Game/Tesku/Lamp/SM_Lamp"), TEXT("lamp-1"), TEXT("Brass Lamp"));
	UE::Testing::PumpOnce();
	EXPECT_EQ(Notices, 1);
	ASSERT_EQ(Library.Assets().Num(), 2);
	// Taking off the id tag is what stops the lamp being a library asset. The registry is then
	// told to take up the mesh's present tags, as removing the tag alone changes only the object's
	// metadata.
	UEditorAssetSubsystem::Get()->RemoveMetadataTag(Lamp, TEXT("TeskuAssetId"));
	IAssetRegistry::GetChecked().AssetTagsFinalized(*Lamp);
	UE::Testing::PumpOnce();
	// At this moment the asset no longer carries the tag, so a test of its tags alone would ignore
	// the event and the list would keep a lamp that is gone. Being on the current list is enough
	// to count.
	EXPECT_EQ(Notices, 2);
	EXPECT_EQ(Library.Assets().Num(), 1);
}

TEST_F(FLocalLibraryTest, AfterShutdownNothingListensAndTheNextUseBindsAgain)
{
	SavedMesh(TEXT("/Game/Tesku/Stool/SM_Stool"), TEXT("stool-1"), TEXT("Oak Stool"));
	FTeskuLocalLibrary& Library = FTeskuLocalLibrary::Get();
	int32 Notices = 0;
	Library.OnChanged.AddLambda([&Notices] { ++Notices; });
	ASSERT_EQ(Library.Assets().Num(), 1);
	// Leaves a notice waiting for the next tick, so that the shut-down has something to drop.
	Library.Invalidate();
	Library.Shutdown();
	EXPECT_FALSE(Library.OnChanged.IsBound());
	UE::Testing::PumpOnce();
	EXPECT_EQ(Notices, 0) << "the pending notice went with the shut-down";

	// The shut-down removed the earlier listener, so a new one is needed. Without it the zero
	// below would be true whether or not events still arrived.
	Library.OnChanged.AddLambda([&Notices] { ++Notices; });
	SavedMesh(TEXT("/Game/Tesku/Lamp/SM_Lamp"), TEXT("lamp-1"), TEXT("Brass Lamp"));
	UE::Testing::PumpOnce();
	EXPECT_EQ(Notices, 0) << "no registry event reaches a library that is shut down";
	// The lamp is in the list although its event was missed, because the list is built afresh from
	// the registry. This call also starts the listening again, which the cup then proves.
	EXPECT_EQ(Library.Assets().Num(), 2);
	SavedMesh(TEXT("/Game/Tesku/Cup/SM_Cup"), TEXT("cup-1"), TEXT("Cup"));
	UE::Testing::PumpOnce();
	EXPECT_EQ(Notices, 1) << "bound again by Assets()";
}
