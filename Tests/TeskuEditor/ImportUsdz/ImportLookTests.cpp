// A retexture of an imported mesh becomes one of its looks: materials in a folder of the look's own,
// the holder's own materials and path kept, its tags listing the look's id, placed actors showing
// the look; a repeat reuses it, a re-import replaces it, and a failed merge changes nothing.
#include "ImportUsdzTestSupport.h"

#include "Components/StaticMeshComponent.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Import/TeskuImportPostPass.h"
#include "Import/TeskuUsdAssetInfo.h"
#include "Materials/MaterialInterface.h"
#include "Settings/TeskuProjectSettings.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "Texture/TeskuLookNames.h"

using FImportLookTest = FImportUsdzTest;

TEST(FLookNamesTest, LookNamesAreSafeForFolders)
{
	// Blanks at the ends are dropped, then each run of unusable characters shrinks to one
	// underscore: "  Dark red!  " becomes Dark_red_, and the two dashes of a--b become a single
	// underscore. The accented é counts as unusable too.
	const TPair<const TCHAR*, const char*> Cases[] = {
		{TEXT("Red"), "Red"}, {TEXT("  Dark red!  "), "Dark_red_"}, {TEXT("a--b"), "a_b"}, {TEXT(""), "Look"}, {TEXT("???"), "_"},
		{TEXT("\u00e9t\u00e9"), "_t_"},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(Utf8(TeskuTexture::CleanLookName(Case.Key)), Case.Value) << Utf8(Case.Key); }
	// Names are cut at 48 characters, so 60 letters come back as 48.
	EXPECT_EQ(TeskuTexture::CleanLookName(FString::ChrN(60, TEXT('x'))).Len(), 48);
	// With no mesh to sit beside, the folder falls back to /Game/Tesku/Looks; the second Looks is
	// the same subfolder that is used beside a real mesh.
	EXPECT_EQ(Utf8(TeskuTexture::LookFolder(nullptr, TEXT("Red"))), "/Game/Tesku/Looks/Looks/Red");
}

// A wanted name is trimmed and compared, ignoring case, with the record's looks, its display name
// and the word original. A clash adds a number from 2 upward and keeps the typed case, so " red "
// against Red yields red 2.
TEST_F(FImportLookTest, NewLookNamesStepPastTakenOnes)
{
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Tesku/P/Chair/SM_Chair"), FLooksShape::Stool());
	UTeskuAssetUserData* Record = AddRecord(Mesh);
	Record->DisplayName = TEXT("Chair");
	FTeskuLook Red;
	Red.Name = TEXT("Red");
	Record->Looks = {Red};
	const TPair<const TCHAR*, const char*> Cases[] = {
		{TEXT("Blue"), "Blue"}, {TEXT(" red "), "red 2"}, {TEXT("original"), "original 2"}, {TEXT("CHAIR"), "CHAIR 2"}, {TEXT("  "), "Look"},
	};
	for (const auto& Case : Cases) { EXPECT_EQ(Utf8(FTeskuImportPostPass::NewLookName(*Record, Case.Key)), Case.Value) << Utf8(Case.Key); }
	// The array holds a copy of Red, so renaming the local leaves the first entry alone. Red and
	// Red 2 are now both taken, and the number moves on to 3.
	Red.Name = TEXT("Red 2");
	Record->Looks.Add(Red);
	EXPECT_EQ(Utf8(FTeskuImportPostPass::NewLookName(*Record, TEXT("Red"))), "Red 3");
}

// The holder is imported first because a look needs a mesh to join. The second package has the
// same box size but another id and name, so it counts as a retexture, and the later imports build
// on the look it leaves.
TEST_F(FImportLookTest, ARetextureBecomesALookOfTheMeshThatIsThere)
{
	auto Chair = Import(BoxPackage(TEXT("chair"), "Chair", 40.0), Options(TEXT("chair-1")));
	ASSERT_TRUE(Chair.HasValue()) << Utf8(Chair.GetError().Message);
	UStaticMesh* Holder = FindObject<UStaticMesh>(nullptr, TEXT("/Game/Tesku/P/Chair/SM_Chair.SM_Chair"));
	ASSERT_NE(Holder, nullptr);
	// Taken before the retexture arrives, so the later comparison can show that the mesh still
	// carries the very same material.
	UMaterialInterface* Own = Holder->GetMaterial(0);

	FTeskuImportOptions Placed = Options(TEXT("red-1"));
	Placed.bSpawn = true;
	Placed.bSelectAndFocus = false;
	auto Red = Import(BoxPackage(TEXT("red"), "Red", 40.0), Placed);
	ASSERT_TRUE(Red.HasValue()) << Utf8(Red.GetError().Message);
	const FTeskuImportResult& Result = Red.GetValue();
	EXPECT_TRUE(Result.bAddedAsLook);
	EXPECT_EQ(Utf8(Result.Look), "Red");
	EXPECT_EQ(Utf8(Result.AssetPath), "/Game/Tesku/P/Chair/SM_Chair.SM_Chair");
	EXPECT_EQ(LastFrames(), "Reading the USD package | Importing geometry | Adding it as a look");
	ASSERT_EQ(Result.MaterialPaths.Num(), 1);
	// Folder and asset name come from the holder, Chair, with the look name Red added to both.
	EXPECT_EQ(Utf8(Result.MaterialPaths[0]), "/Game/Tesku/P/Chair/Looks/Red/MI_Chair_Red_slot0.MI_Chair_Red_slot0");
	EXPECT_EQ(Holder->GetMaterial(0), Own);
	EXPECT_FALSE(AnyStaging());
	const UTeskuAssetUserData* Record = Holder->GetAssetUserData<UTeskuAssetUserData>();
	ASSERT_EQ(Record->Looks.Num(), 1);
	EXPECT_EQ(Utf8(Record->Looks[0].PbrAssetId), "red-1");
	EXPECT_EQ(Record->OriginalMaterials.Num(), 1);
	EXPECT_NE(UEditorAssetSubsystem::Get()->GetMetadataTag(Holder, TEXT("TeskuLookAssetIds")).Find(TEXT("red-1")), INDEX_NONE);
	ASSERT_EQ(Result.ActorPaths.Num(), 1);
	AStaticMeshActor* Actor = FindObject<AStaticMeshActor>(nullptr, *Result.ActorPaths[0]);
	ASSERT_NE(Actor, nullptr);
	// The mesh keeps its own material, so the actor can show the look only through an override on
	// its component.
	EXPECT_EQ(Utf8(Actor->GetStaticMeshComponent()->GetMaterial(0)->GetPathName()), Utf8(Result.MaterialPaths[0]));

	// The same retexture again is the look already there.
	auto Repeat = Import(BoxPackage(TEXT("red"), "Red", 40.0), Options(TEXT("red-1")));
	ASSERT_TRUE(Repeat.HasValue());
	EXPECT_EQ(LastFrames(), "Reading the USD package | Reusing the imported look");
	EXPECT_TRUE(Repeat.GetValue().bReusedExisting);
	EXPECT_EQ(Utf8(Repeat.GetValue().Look), "Red");

	// Re-imported, it replaces its look in its own folder.
	FTeskuImportOptions Again = Options(TEXT("red-1"));
	// Without this flag the same id would end in reuse, as in the step before.
	Again.bReimportExisting = true;
	auto Replaced = Import(BoxPackage(TEXT("red"), "Red", 40.0), Again);
	ASSERT_TRUE(Replaced.HasValue()) << Utf8(Replaced.GetError().Message);
	EXPECT_TRUE(Replaced.GetValue().bAddedAsLook);
	EXPECT_EQ(Record->Looks.Num(), 1);
	EXPECT_EQ(Utf8(Replaced.GetValue().MaterialPaths[0]), Utf8(Result.MaterialPaths[0]));

	// A retexture named like the holder steps aside.
	auto Same = Import(BoxPackage(TEXT("chair2"), "Chair", 40.0), Options(TEXT("chair-red-2")));
	ASSERT_TRUE(Same.HasValue());
	EXPECT_EQ(Utf8(Same.GetValue().Look), "Chair 2");
}

TEST_F(FImportLookTest, LooksThatSanitiseAlikeGetFoldersOfTheirOwn)
{
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Tesku/P/Chair/SM_Chair"), FLooksShape::Stool());
	UTeskuAssetUserData* Record = AddRecord(Mesh);
	FTeskuLook Bang;
	Bang.Name = TEXT("Red!");
	// Only the record mentions this material; the test makes no asset at the path, so the folder
	// counts as taken from the record alone.
	Bang.MaterialsBySlot.Add(TEXT("Body"), TSoftObjectPtr<UMaterialInterface>(FSoftObjectPath(TEXT("/Game/Tesku/P/Chair/Looks/Red_/MI_Chair_Red__Body.MI_Chair_Red__Body"))));
	Record->Looks = {Bang};
	// Cleaning turns both Red! and Red? into Red_, which is in use, so a 2 is put straight after
	// it.
	EXPECT_EQ(Utf8(FTeskuImportPostPass::NewLookFolder(Mesh, *Record, TEXT("Red!"))), "/Game/Tesku/P/Chair/Looks/Red_2");
	EXPECT_EQ(Utf8(FTeskuImportPostPass::NewLookFolder(Mesh, *Record, TEXT("Red?"))), "/Game/Tesku/P/Chair/Looks/Red_2");
	EXPECT_EQ(Utf8(FTeskuImportPostPass::NewLookFolder(Mesh, *Record, TEXT("Blue"))), "/Game/Tesku/P/Chair/Looks/Blue");
}

TEST_F(FImportLookTest, AFailedMergeChangesNothing)
{
	UStaticMesh* Holder = NewMesh(TEXT("/Game/Tesku/P/Lamp/SM_Lamp"), FLooksShape::Lamp(), {TEXT("Base"), TEXT("Shade")});
	UStaticMesh* Staged = NewMesh(TEXT("/Game/Tesku/_Staging/X/SM_Lamp"), FLooksShape::Lamp(), {TEXT("A"), TEXT("B"), TEXT("C")});
	FTeskuUsdAssetInfo Info;
	FTeskuImportResult Result;
	FTeskuImportOptions Opts = Options(TEXT("lamp-red"));
	const UTeskuProjectSettings& Settings = UTeskuProjectSettings::Get();
	TOptional<FTeskuError> NoRecord = FTeskuImportPostPass::MergeRetextureAsLook(Holder, Staged, Info, Opts, TEXT(""), TEXT("Red"), TEXT("P"), Settings, Result);
	ASSERT_TRUE(NoRecord.IsSet());
	EXPECT_EQ(Utf8(NoRecord->Message), "The matching mesh has no Tesku data.");

	AddRecord(Holder)->DisplayName = TEXT("Lamp");
	// The snapshot is taken after the display name is set, so a difference found later can come
	// only from the merge.
	const std::string Before = RecordText(Holder->GetAssetUserData<UTeskuAssetUserData>());
	// The holder now has its record, so the merge gets past the first refusal and stops at the
	// slot counts, 2 against 3.
	TOptional<FTeskuError> Slots = FTeskuImportPostPass::MergeRetextureAsLook(Holder, Staged, Info, Opts, TEXT(""), TEXT("Red"), TEXT("P"), Settings, Result);
	ASSERT_TRUE(Slots.IsSet());
	EXPECT_EQ(Utf8(Slots->Message), "SM_Lamp has 2 material slots, the retexture 3.");
	EXPECT_EQ(RecordText(Holder->GetAssetUserData<UTeskuAssetUserData>()), Before);
	// Both refused calls were given this same result, so the check covers the two of them.
	EXPECT_TRUE(Result.Warnings.IsEmpty());
}
