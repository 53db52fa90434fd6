// Finding imported meshes again: by the id tag, by a scan of the meshes in memory under the import
// root whose tag is missing or stale, never loading a package; looks by their ids, retextures by geometry.
#include "ImportedTestSupport.h"

#include "AssetRegistry/IAssetRegistry.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Import/TeskuImportPipeline.h"
#include "Import/TeskuImportReuse.h"
#include "Mesh/TeskuGeometryKey.h"
#include "Mesh/TeskuMeshDerivedCache.h"
#include "Search/TeskuSearchIndex.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "Testing/AssetRegistryTesting.h"
#include "UObject/Package.h"

using FFindImportedTest = FImportedTest;

// Both lookups return before they ask the asset registry when the id is empty. A mesh with a real
// id exists, so an empty id that got through would have something to be compared with.
TEST_F(FFindImportedTest, AnEmptyIdQueriesNothing)
{
	ImportedMesh(TEXT("/Game/Tesku/P/Chair/SM_Chair"), TEXT("chair-1"));
	// The count is reset after the mesh is made, so that only queries made by the lookups below
	// can raise it above 0.
	UE::Testing::ResetAssetRegistryQueryCount();
	EXPECT_EQ(Utf8(FTeskuImportPipeline::FindImportedAsset(TEXT(""))), "");
	EXPECT_EQ(UE::Testing::GetAssetRegistryQueryCount(), 0);
	FString Look;
	EXPECT_EQ(FTeskuImportReuse::FindLookHolder(TEXT(""), Look), nullptr);
	EXPECT_EQ(UE::Testing::GetAssetRegistryQueryCount(), 0);
}

// Each mesh differs in where it lies and what its tags say, so each row shows which of the two
// ways answered: the registry tag, which works in any folder, or the scan of records in memory,
// which covers only the import root.
TEST_F(FFindImportedTest, TheTagFindsMeshesAnywhereAndTheScanFindsUntaggedOnesUnderTheRoot)
{
	ImportedMesh(TEXT("/Game/Elsewhere/SM_Lamp"), TEXT("lamp-1"));
	ImportedMesh(TEXT("/Game/Tesku/P/Chair/SM_Chair"), TEXT("chair-1"), false);
	// A tag naming another id than the record's, as a record changed after its tags were written.
	UStaticMesh* Stale = ImportedMesh(TEXT("/Game/Tesku/P/Desk/SM_Desk"), TEXT("old-id"));
	// Setting the record's field leaves the written tag at "old-id". A tag query for "desk-1"
	// therefore comes up empty, and only the scan, which reads the record itself, can find this
	// mesh.
	Stale->GetAssetUserData<UTeskuAssetUserData>()->AssetId = TEXT("desk-1");
	ImportedMesh(TEXT("/Game/Elsewhere/SM_Stool"), TEXT("stool-1"), false);
	// This mesh is given no id but lies under the root, so the scan has to pass it by, also when
	// it looks for "nobody".
	NewMesh(TEXT("/Game/Tesku/P/Plain/SM_Plain"), FLooksShape::Box(FVector3f(10, 10, 10)));

	struct FCase
	{
		const TCHAR* Id;
		const char* Expected;
	};
	// An empty expected path means not found. "LAMP-1" must find the mesh tagged "lamp-1", because
	// ids are matched without regard to case.
	const FCase Cases[] = {
		{TEXT("lamp-1"), "/Game/Elsewhere/SM_Lamp.SM_Lamp"},
		{TEXT("LAMP-1"), "/Game/Elsewhere/SM_Lamp.SM_Lamp"},
		{TEXT("chair-1"), "/Game/Tesku/P/Chair/SM_Chair.SM_Chair"},
		{TEXT("desk-1"), "/Game/Tesku/P/Desk/SM_Desk.SM_Desk"},
		// Outside the root only the tag finds a mesh.
		{TEXT("stool-1"), ""},
		{TEXT("nobody"), ""},
	};
	for (const FCase& Case : Cases) { EXPECT_EQ(Utf8(FTeskuImportPipeline::FindImportedAsset(Case.Id)), Case.Expected) << Utf8(Case.Id); }
}

// Both meshes are saved and then dropped from memory by the restart. The tagged one can still be
// found through the registry, while the untagged one stays unknown until something else loads it.
TEST_F(FFindImportedTest, TheScanLoadsNothingAndAnUntaggedMeshOnDiskIsFoundOnceInMemory)
{
	ASSERT_TRUE(Save(ImportedMesh(TEXT("/Game/Tesku/P/Chair/SM_Chair"), TEXT("chair-1"), false)));
	ASSERT_TRUE(Save(ImportedMesh(TEXT("/Game/Tesku/P/Lamp/SM_Lamp"), TEXT("lamp-1"))));
	Restart();
	EXPECT_EQ(Utf8(FTeskuImportPipeline::FindImportedAsset(TEXT("lamp-1"))), "/Game/Tesku/P/Lamp/SM_Lamp.SM_Lamp") << "by its tag";
	// On disk a mesh's tags are all there is to go by: no package is loaded to read a record.
	EXPECT_EQ(Utf8(FTeskuImportPipeline::FindImportedAsset(TEXT("chair-1"))), "");
	EXPECT_EQ(Utf8(FTeskuImportPipeline::FindImportedAsset(TEXT("nobody"))), "");
	// Checked after all three lookups, two of which found nothing: a failed tag query must not
	// fall back to loading the packages under the root.
	EXPECT_FALSE(IsLoaded(TEXT("/Game/Tesku/P/Chair/SM_Chair")));
	EXPECT_FALSE(IsLoaded(TEXT("/Game/Tesku/P/Lamp/SM_Lamp")));

	// The load brings the record into memory. The tag is still missing, yet the same query that
	// gave an empty path above now gives the mesh.
	ASSERT_NE(LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Tesku/P/Chair/SM_Chair.SM_Chair")), nullptr);
	EXPECT_EQ(Utf8(FTeskuImportPipeline::FindImportedAsset(TEXT("chair-1"))), "/Game/Tesku/P/Chair/SM_Chair.SM_Chair") << "by its record, once in memory";
}

// The map of all imported meshes is built after a restart, when nothing but the registry's tags
// can be read. Of the five saved meshes only three count: the two that share an id, which make one
// entry, and the one with "c-1".
TEST_F(FFindImportedTest, TheMapKeepsTheFirstMeshOfAnIdAndLoadsNothing)
{
	ASSERT_TRUE(Save(ImportedMesh(TEXT("/Game/Tesku/P/A/SM_A"), TEXT("dup"))));
	// "DUP" and "dup" are one id: a TMap with FString keys compares them without regard to case,
	// so this mesh and the one before compete for the same entry.
	ASSERT_TRUE(Save(ImportedMesh(TEXT("/Game/Tesku/P/B/SM_B"), TEXT("DUP"))));
	ASSERT_TRUE(Save(ImportedMesh(TEXT("/Game/Tesku/P/C/SM_C"), TEXT("c-1"))));
	ASSERT_TRUE(Save(ImportedMesh(TEXT("/Game/Tesku/P/Untagged/SM_Untagged"), TEXT("untagged-1"), false)));
	ASSERT_TRUE(Save(ImportedMesh(TEXT("/Game/Elsewhere/SM_Out"), TEXT("out-1"))));
	Restart();

	TArray<FAssetData> Listed;
	IAssetRegistry::GetChecked().GetAssetsByPath(TEXT("/Game/Tesku"), Listed, true);
	// The expected winner is taken from the registry's own listing instead of being fixed to SM_A,
	// so the test holds whichever of the two is listed first.
	const FAssetData* FirstDup = Listed.FindByPredicate([](const FAssetData& Asset) { return Asset.GetTagValueRef(TEXT("TeskuAssetId")).Equals(TEXT("dup")); });
	ASSERT_NE(FirstDup, nullptr);

	const TMap<FString, FString> Found = FTeskuImportPipeline::FindImportedAssets();
	// Two entries: one for "dup" and one for "c-1". The untagged mesh has no id to read, and
	// "out-1" lies outside the import root.
	EXPECT_EQ(Found.Num(), 2);
	// Asked with a third spelling, since callers may look an id up in another case than the one it
	// was stored in.
	ASSERT_TRUE(Found.Contains(TEXT("Dup")));
	EXPECT_EQ(Utf8(Found[TEXT("dup")]), Utf8(FirstDup->GetObjectPathString()));
	EXPECT_EQ(Utf8(Found.FindRef(TEXT("c-1"))), "/Game/Tesku/P/C/SM_C.SM_C");
	// Never loaded and untagged: nothing tells its id without loading it.
	EXPECT_FALSE(Found.Contains(TEXT("untagged-1")));
	// Building the map must leave every package under the root unloaded, the untagged one
	// included, although loading it would have told its id.
	for (const TCHAR* Package : {TEXT("/Game/Tesku/P/A/SM_A"), TEXT("/Game/Tesku/P/B/SM_B"), TEXT("/Game/Tesku/P/C/SM_C"), TEXT("/Game/Tesku/P/Untagged/SM_Untagged")})
	{
		EXPECT_FALSE(IsLoaded(Package)) << Utf8(Package);
	}
}

// For a mesh in memory the map goes by the record and not by the tags, so a changed id shows at
// once and a mesh without tags is listed too.
TEST_F(FFindImportedTest, AMeshInMemoryAnswersWithItsRecordsId)
{
	UStaticMesh* Mesh = ImportedMesh(TEXT("/Game/Tesku/P/Chair/SM_Chair"), TEXT("old-id"));
	Mesh->GetAssetUserData<UTeskuAssetUserData>()->AssetId = TEXT("chair-2");
	ImportedMesh(TEXT("/Game/Tesku/P/Lamp/SM_Lamp"), TEXT("lamp-1"), false);
	const TMap<FString, FString> Found = FTeskuImportPipeline::FindImportedAssets();
	EXPECT_EQ(Utf8(Found.FindRef(TEXT("chair-2"))), "/Game/Tesku/P/Chair/SM_Chair.SM_Chair");
	// The registry's tag still says "old-id". An entry for it would send a caller to a mesh whose
	// record now names another asset.
	EXPECT_FALSE(Found.Contains(TEXT("old-id")));
	EXPECT_EQ(Utf8(Found.FindRef(TEXT("lamp-1"))), "/Game/Tesku/P/Lamp/SM_Lamp.SM_Lamp");
}

// A look's holder may be suggested by its tags, but the record decides. The first mesh has tags
// for a look its record no longer has and must be refused; the second has the look in both.
TEST_F(FFindImportedTest, TheLookHolderIsTheMeshWhoseRecordStillHasTheLook)
{
	FTeskuLook Look;
	Look.Name = TEXT("Oak");
	Look.PbrAssetId = TEXT("oak-1");
	UStaticMesh* Stale = ImportedMesh(TEXT("/Game/Tesku/P/Old/SM_Old"), TEXT("old-1"), false);
	Stale->GetAssetUserData<UTeskuAssetUserData>()->Looks.Add(Look);
	// The tags have to be written while the look is still in the record. With the two steps the
	// other way round there would be no stale tag to test.
	FTeskuSearchIndex::WriteTags(Stale);
	// The look was deleted after the tags were written.
	Stale->GetAssetUserData<UTeskuAssetUserData>()->Looks.Reset();

	FString Name;
	EXPECT_EQ(FTeskuImportReuse::FindLookHolder(TEXT("oak-1"), Name), nullptr);
	// The name is an output, and a failed search leaves it empty here instead of giving the name
	// from the stale tags.
	EXPECT_EQ(Utf8(Name), "");

	UStaticMesh* Holder = ImportedMesh(TEXT("/Game/Tesku/P/Chair/SM_Chair"), TEXT("chair-1"), false);
	Look.Name = TEXT("Oak Look");
	Look.bHasData = true;
	Look.PbrAssetId.Reset();
	// This time the id stands only in the look's data, in another case, with PbrAssetId cleared.
	// Finding it by "oak-1" shows that a look is known by either field and that case does not
	// matter.
	Look.Data.LibraryAssetId = TEXT("OAK-1");
	Holder->GetAssetUserData<UTeskuAssetUserData>()->Looks.Add(Look);
	FTeskuSearchIndex::WriteTags(Holder);
	EXPECT_EQ(FTeskuImportReuse::FindLookHolder(TEXT("oak-1"), Name), Holder);
	EXPECT_EQ(Utf8(Name), "Oak Look");
	EXPECT_EQ(FTeskuImportReuse::FindLookHolder(TEXT("ash-1"), Name), nullptr);
}

// The candidates are added one kind at a time, and each must be refused for its own reason before
// a real match is added. The reason text tells the refusals apart, as the result is null for all
// of them.
TEST_F(FFindImportedTest, ASameShapeMeshIsNeverTheFreshOneItsOwnAssetOrAnEntity)
{
	const FLooksShape Stool = FLooksShape::Stool();
	UStaticMesh* Fresh = ImportedMesh(TEXT("/Game/Tesku/_Staging/SM_Fresh"), TEXT("retex-1"), true, Stool);
	FString Reason;
	// The fresh mesh is the only one with this geometry so far, so a search that did not leave it
	// out would return it here.
	EXPECT_EQ(FTeskuImportReuse::FindSameShapeMesh(Fresh, TEXT("retex-1"), Reason), nullptr);
	EXPECT_EQ(Utf8(Reason), "no Tesku mesh here has this geometry");

	// It has the same shape but also the same id as the fresh mesh, so it is the asset itself and
	// not another one to put the look on.
	UStaticMesh* Own = ImportedMesh(TEXT("/Game/Tesku/P/Own/SM_Own"), TEXT("retex-1"), true, Stool);
	UStaticMesh* Entity = ImportedMesh(TEXT("/Game/Tesku/P/Set/SM_Set_Stool"), TEXT("set-1"), false, Stool);
	// The entity mark is set before the tags are written, so the written tags are those of a mesh
	// already marked as an entity.
	UEditorAssetSubsystem::Get()->SetMetadataTag(Entity, TEXT("TeskuEntity"), TEXT("Stool"));
	FTeskuSearchIndex::WriteTags(Entity);
	// The same topology at twice the height: same key, other proportions.
	FLooksShape Tall = Stool;
	// Doubling only Z keeps the vertices' connections but changes the ratio of height to width.
	// The key alone would accept this mesh, so the proportions have to be compared as well.
	for (FVector3f& Position : Tall.Positions) { Position.Z *= 2.0f; }
	ImportedMesh(TEXT("/Game/Tesku/P/Tall/SM_Tall"), TEXT("tall-1"), true, Tall);
	EXPECT_EQ(FTeskuImportReuse::FindSameShapeMesh(Fresh, TEXT("retex-1"), Reason), nullptr);
	EXPECT_TRUE(Reason.StartsWith(TEXT("different proportions"))) << Utf8(Reason);
	(void)Own;

	// A scale of 1.5 on all axes keeps the ratios between the sides, so this mesh matches although
	// its size differs. The tall mesh is still there and must not stop the search.
	UStaticMesh* Stool2 = ImportedMesh(TEXT("/Game/Tesku/P/Stool/SM_Stool"), TEXT("stool-1"), true, Stool.Scaled(1.5f));
	EXPECT_EQ(FTeskuImportReuse::FindSameShapeMesh(Fresh, TEXT("retex-1"), Reason), Stool2);
	// The reason still held the text of the refusal before, so a successful search has to clear
	// it.
	EXPECT_EQ(Utf8(Reason), "");
	// Without an id of its own the mesh of the same asset counts too.
	EXPECT_NE(FTeskuImportReuse::FindSameShapeMesh(Fresh, TEXT(""), Reason), nullptr);

	// A mesh without geometry gets a reason of its own, so a caller can tell it from a mesh that
	// was compared and found no match.
	UStaticMesh* Empty = NewEmptyMesh(TEXT("/Game/Tesku/_Staging/SM_Empty"));
	EXPECT_EQ(FTeskuImportReuse::FindSameShapeMesh(Empty, TEXT(""), Reason), nullptr);
	EXPECT_EQ(Utf8(Reason), "no geometry to compare");
}

TEST_F(FFindImportedTest, TheFreshMeshsKeyIsWorkedOutOnlyWhenAnotherMeshCouldTakeTheLook)
{
	// The key walks the whole description: with no other keyed mesh that could take the look it is not
	// needed. The fresh mesh has no tags yet (writing them works the key out).
	const FLooksShape Stool = FLooksShape::Stool();
	UStaticMesh* Fresh = ImportedMesh(TEXT("/Game/Tesku/_Staging/SM_Fresh"), TEXT("retex-1"), false, Stool);
	ImportedMesh(TEXT("/Game/Tesku/P/Own/SM_Own"), TEXT("retex-1"), true, Stool);
	UStaticMesh* Entity = ImportedMesh(TEXT("/Game/Tesku/P/Set/SM_Set_Stool"), TEXT("set-1"), false, Stool);
	UEditorAssetSubsystem::Get()->SetMetadataTag(Entity, TEXT("TeskuEntity"), TEXT("Stool"));
	FTeskuSearchIndex::WriteTags(Entity);
	FTeskuMeshDerivedCache& Cache = FTeskuMeshDerivedCache::Get();
	FString Reason;
	// The other two meshes are ruled out by id and by the entity mark, without looking at
	// geometry. That leaves no candidate, so the search ends before the key is needed.
	EXPECT_EQ(FTeskuImportReuse::FindSameShapeMesh(Fresh, TEXT("retex-1"), Reason), nullptr);
	EXPECT_EQ(Utf8(Reason), "no Tesku mesh here has this geometry");
	EXPECT_FALSE(Cache.Contains(*Fresh, FTeskuGeometryKey::CacheKind()));

	// A mesh of another shape could take it: the key is worked out and compared, with the same answer.
	ImportedMesh(TEXT("/Game/Tesku/P/Crate/SM_Crate"), TEXT("crate-1"), true, FLooksShape::Box(FVector3f(10, 10, 10)));
	// The crate has another id and is no entity, so it can only be ruled out by its key. Result
	// and reason are the same as before; only the cache shows that the key was worked out this
	// time.
	EXPECT_EQ(FTeskuImportReuse::FindSameShapeMesh(Fresh, TEXT("retex-1"), Reason), nullptr);
	EXPECT_EQ(Utf8(Reason), "no Tesku mesh here has this geometry");
	EXPECT_TRUE(Cache.Contains(*Fresh, FTeskuGeometryKey::CacheKind()));
}

TEST(FExistingAssetBaseNameTest, TheNameLosesItsPrefixAndTheEntitysEnding)
{
	struct FCase
	{
		const TCHAR* MeshName;
		const TCHAR* Entity;
		const char* Expected;
	};
	// Prefix and ending are matched in any case, and a space in the entity's name stands for an
	// underscore: "Lid Top" takes "_Lid_Top" off "SM_Crate_Lid_Top" and leaves "Crate". The ending
	// is taken off only at the very end, so "SM_Lid_Crate" with "Lid" keeps "Lid_Crate".
	const FCase Cases[] = {
		{TEXT("SM_Crate"), TEXT(""), "Crate"},
		{TEXT("sm_Chair"), TEXT(""), "Chair"},
		{TEXT("SM_Crate_Lid"), TEXT("Lid"), "Crate"},
		{TEXT("SM_Crate_LID"), TEXT("lid"), "Crate"},
		{TEXT("SM_Crate_Lid_Top"), TEXT("Lid Top"), "Crate"},
		{TEXT("SM_Crate_Lid"), TEXT("Top"), "Crate_Lid"},
		{TEXT("SM_Lid_Crate"), TEXT("Lid"), "Lid_Crate"},
		{TEXT("Crate"), TEXT(""), "Crate"},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		// The index gives each row a package of its own. Rows 2 and 5 both use "SM_Crate_Lid", and
		// row 3 differs from them only in case, which object names ignore, so without it they
		// would share one package.
		UPackage* Package = CreatePackage(*FString::Printf(TEXT("/Temp/Names/%d/%s"), Index++, Case.MeshName));
		UStaticMesh* Mesh = NewObject<UStaticMesh>(Package, FName(Case.MeshName));
		EXPECT_EQ(Utf8(FTeskuImportReuse::ExistingAssetBaseName(Mesh, Case.Entity)), Case.Expected) << Utf8(Case.MeshName) << " " << Utf8(Case.Entity);
	}
}
