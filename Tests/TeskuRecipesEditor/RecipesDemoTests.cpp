// recipes_demo through the registry: which meshes it places where, what it expects of them, the
// saved level, and every refusal leaving the open level as it was. Nothing talks to the service.
#include "Components/StaticMeshComponent.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Editor/EditorBoot.h"
#include "Editor/EditorEngine.h"
#include "EditorAssetSubsystem.h"
#include "EditorLoadingAndSavingUtils.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "RecipeRangeTest.h"
#include "TeskuAssetUserData.h"
#include "TeskuBreakableComponent.h"
#include "TeskuBuoyancyComponent.h"
#include "TeskuCollisionSoundComponent.h"
#include "TeskuRecipePawn.h"
#include "TeskuRecipesContentLibrary.h"
#include "Testing/AssetRegistryTesting.h"
#include "Testing/EditorMapsTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/SpawnTesting.h"
#include "UObject/Package.h"

namespace
{
	// The warning is compared whole. It applies to a range without imported meshes and without
	// blocks; with blocks=true the command words it differently.
	const TCHAR* const EmptyRangeWarning =
		TEXT("No imported Tesku assets: the range is empty. Import some with import_assets, or pass blocks=true for the plugin's own blocks.");
}

// The helpers are static and the fixture adds no state of its own: what a test prepares lives in
// the content folder, the asset registry and the open level, where recipes_demo looks for it.
class FRecipesDemoTest : public FRecipeRangeTest
{
protected:
	// The raw envelope is for tests of refusals, which need its status and error body; DemoResult
	// is for runs expected to succeed.
	static FTeskuEnvelope Demo(const char* Params) { return Run(TEXT("recipes_demo"), Params); }

	/** The result of a run that must succeed. */
	static TSharedPtr<FJsonObject> DemoResult(const char* Params) { return ResultOf(Demo(Params)); }

	/**
	 * An imported box mesh "/Game/Imported/<Name>" of the size, centred on its origin, with a record
	 * of the id, the display name, the material classes in order and the density; tagged and saved.
	 */
	static UStaticMesh* Imported(const TCHAR* Name, const TArray<const TCHAR*>& Classes, const FVector3f& SizeCm = FVector3f(40, 40, 40),
		float Density = 600.0f, const TCHAR* DisplayName = TEXT(""))
	{
		const FString PackageName = FString::Printf(TEXT("/Game/Imported/%s"), Name);
		UStaticMesh* Mesh = NewBoxMesh(PackageName, SizeCm);
		UTeskuAssetUserData* Record = AddRecord(Mesh, TEXT(""), TEXT(""), Density);
		// The id is the name in lower case, so SM_Chair can also be requested as sm_chair.
		Record->AssetId = FString(Name).ToLower();
		Record->DisplayName = DisplayName;
		// Whatever AddRecord put in the list is dropped, so an empty Classes gives a record with
		// no material entry at all, not one entry with an empty class.
		Record->Materials.Reset();
		for (const TCHAR* Class : Classes)
		{
			FTeskuMaterialInfo Info;
			Info.MaterialClass.Token = Class;
			Record->Materials.Add(Info);
		}
		// The asset registry only exposes metadata tags whose names are in this set, so the name
		// has to be registered before the mesh is saved. Adding it again for each mesh changes
		// nothing, as it is a set.
		UObject::GetMetaDataTagsForAssetRegistry().Add(FName(TEXT("TeskuAssetId")));
		UEditorAssetSubsystem::Get()->SetMetadataTag(Mesh, FName(TEXT("TeskuAssetId")), Record->AssetId);
		// The false asks for the package to be saved even when it is not marked dirty.
		EXPECT_TRUE(UEditorLoadingAndSavingUtils::SavePackages({Mesh->GetOutermost()}, false));
		return Mesh;
	}

	// Returns the inside of a JSON array without its brackets: SM_A and SM_B become
	// "/Game/Imported/SM_A","/Game/Imported/SM_B". Names are not escaped, so they must not hold
	// quotes or backslashes.
	static FString Quoted(const TArray<FString>& Names)
	{
		TArray<FString> Paths;
		for (const FString& Name : Names) { Paths.Add(FString::Printf(TEXT("\"/Game/Imported/%s\""), *Name)); }
		return FString::Join(Paths, TEXT(","));
	}
};

// The choice goes through the meshes in path order and takes the first of each class until it has
// three. Pine repeats wood, Plain has no class, the untagged mesh does not count as imported, and
// Glass comes after the third place is taken by the vase.
TEST_F(FRecipesDemoTest, WithoutParametersThreeImportedMeshesOfDifferentClassesAreTargetsAndFloaters)
{
	// The recipe content must exist before the command runs; without it the answer is no_content,
	// as WithoutTheRecipeContentItAsksForTheContentBuild checks.
	MakeRecipeMeshes(true);
	InstallDefaultProfile();
	UStaticMesh* Oak = Imported(TEXT("SM_A_Oak"), {TEXT("wood")});
	UStaticMesh* Steel = Imported(TEXT("SM_B_Steel"), {TEXT("metal")});
	// Classes are compared without case, so WOOD counts as the class the oak already stands for.
	Imported(TEXT("SM_C_Pine"), {TEXT("WOOD")});
	Imported(TEXT("SM_D_Plain"), {});
	// Not imported: no id tag.
	EXPECT_TRUE(UEditorLoadingAndSavingUtils::SavePackages({NewBoxMesh(TEXT("/Game/Imported/SM_E_Untagged"))->GetOutermost()}, false));
	UStaticMesh* Vase = Imported(TEXT("SM_F_Vase"), {TEXT("ceramic")});
	Imported(TEXT("SM_G_Glass"), {TEXT("glass")});

	const TSharedPtr<FJsonObject> Result = DemoResult("{}");
	EXPECT_EQ(KeysOf(Result), TEXT("targets, pool, level, controls, warnings"));
	TArray<FString> TargetPaths;
	for (const TSharedPtr<FJsonObject>& Entry : ObjectsOf(Result, TEXT("targets"))) { TargetPaths.Add(Entry->GetStringField(TEXT("asset_path"))); }
	TArray<FString> PoolPaths;
	for (const TSharedPtr<FJsonObject>& Entry : ObjectsOf(Result, TEXT("pool"))) { PoolPaths.Add(Entry->GetStringField(TEXT("asset_path"))); }
	// The same three meshes in the same order are expected as targets, as floaters and as
	// throwables.
	const TArray<FString> Chosen = {Oak->GetPathName(), Steel->GetPathName(), Vase->GetPathName()};
	EXPECT_EQ(TargetPaths, Chosen);
	EXPECT_EQ(PoolPaths, Chosen);
	EXPECT_EQ(Result->GetStringField(TEXT("level")), TEXT("/Game/Tesku/Recipes/Tesku_Range_Demo"));
	EXPECT_EQ(Result->GetStringField(TEXT("controls")), TEXT("Play: WASD + mouse walk (footsteps by floor), left click shoots, E throws, Space jumps."));

	// The throwables hold each mesh once, after no plug-in blocks.
	ATeskuRecipePawn* Pawn = Cast<ATeskuRecipePawn>(FindByLabel(World(), TEXT("Recipe Pawn")));
	ASSERT_NE(Pawn, nullptr);
	TArray<FString> Throwables;
	for (const TSoftObjectPtr<UStaticMesh>& Mesh : Pawn->Throwables) { Throwables.Add(Mesh.ToString()); }
	EXPECT_EQ(Throwables, Chosen);
}

TEST_F(FRecipesDemoTest, WithNothingImportedTheRangeIsBuiltEmptyWithAWarning)
{
	MakeRecipeMeshes(true);
	const TSharedPtr<FJsonObject> Result = DemoResult("{}");
	EXPECT_TRUE(ObjectsOf(Result, TEXT("targets")).IsEmpty());
	EXPECT_TRUE(ObjectsOf(Result, TEXT("pool")).IsEmpty());
	EXPECT_EQ(StringsOf(Result, TEXT("warnings")), TArray<FString>({EmptyRangeWarning}));
	// An empty range is still a built level: the plinths stand there without targets.
	EXPECT_NE(FindByLabel(World(), TEXT("Plinth 1")), nullptr);

	// A second run in one test works because the first one saved its level; an open level with
	// unsaved changes would be refused.
	const TSharedPtr<FJsonObject> WithBlocks = DemoResult(R"({"save": false, "blocks": true})");
	EXPECT_EQ(StringsOf(WithBlocks, TEXT("warnings")),
		TArray<FString>({TEXT("No imported Tesku assets: the range has only its own blocks. Import some with import_assets and run recipes_demo again.")}));
}

TEST_F(FRecipesDemoTest, ShortTargetsStandOnTheirPlinthAndTallOnesOnTheFloorInFront)
{
	MakeRecipeMeshes(true);
	InstallDefaultProfile();
	struct FCase
	{
		const TCHAR* Name;
		FVector3f Size;
		FVector Location;
		double CentreZ;
		double CentreX;
	};
	// Centred boxes: a short one's bottom is lifted to z 101 on its plinth, a tall one's to 1 on the
	// floor with its far side 10 cm before the plinth; the half turn mirrors X.
	const FCase Cases[] = {
		{TEXT("SM_Short"), FVector3f(40, 40, 70), FVector(900, -900, 136), 136, 900},
		{TEXT("SM_Tall"), FVector3f(40, 40, 70.1f), FVector(840, -600, 36.05), 36.05, 840},
		{TEXT("SM_Long"), FVector3f(80, 20, 10), FVector(900, -300, 106), 106, 900},
	};
	TArray<FString> Names;
	for (const FCase& Case : Cases)
	{
		Imported(Case.Name, {TEXT("metal")}, Case.Size);
		Names.Add(Case.Name);
	}
	const FString Params = FString::Printf(TEXT(R"({"targets": [%s], "pool": ["/Game/Imported/SM_Short"], "save": false})"), *Quoted(Names));
	// The converted string is a temporary that lives until the end of this statement, so nothing
	// may keep the pointer after the run. The JSON result does not depend on it.
	const TSharedPtr<FJsonObject> Result = DemoResult(TCHAR_TO_UTF8(*Params));
	const TArray<TSharedPtr<FJsonObject>> Targets = ObjectsOf(Result, TEXT("targets"));
	ASSERT_EQ(Targets.Num(), 3);
	for (int32 Index = 0; Index < 3; ++Index)
	{
		const FCase& Case = Cases[Index];
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Name));
		const TSharedPtr<FJsonObject>& Entry = Targets[Index];
		EXPECT_EQ(KeysOf(Entry), TEXT("asset_path, target, material_class, breaks, height_cm, centre_z_cm, centre_x_cm"));
		const FString Label = FString::Printf(TEXT("%s Target"), Case.Name);
		EXPECT_EQ(Entry->GetStringField(TEXT("asset_path")), FString::Printf(TEXT("/Game/Imported/%s.%s"), Case.Name, Case.Name));
		EXPECT_EQ(Entry->GetStringField(TEXT("target")), Label);
		EXPECT_EQ(Entry->GetStringField(TEXT("material_class")), TEXT("metal"));
		EXPECT_FALSE(Entry->GetBoolField(TEXT("breaks")));
		EXPECT_NEAR(Entry->GetNumberField(TEXT("height_cm")), Case.Size.Z, 1e-3);
		EXPECT_NEAR(Entry->GetNumberField(TEXT("centre_z_cm")), Case.CentreZ, 1e-3);
		EXPECT_NEAR(Entry->GetNumberField(TEXT("centre_x_cm")), Case.CentreX, 1e-3);
		AStaticMeshActor* Actor = Cast<AStaticMeshActor>(FindByLabel(World(), Label));
		ASSERT_NE(Actor, nullptr);
		EXPECT_TRUE(Actor->GetActorLocation().Equals(Case.Location, 1e-3)) << TCHAR_TO_UTF8(*Actor->GetActorLocation().ToString());
		// Normalising maps a yaw of -180 to 180, so either way of writing the half turn passes.
		EXPECT_NEAR(FRotator::NormalizeAxis(Actor->GetActorRotation().Yaw), 180.0, 1e-3);
		EXPECT_EQ(Actor->GetFolderPath(), FName(TEXT("Tesku Range/Targets")));
		EXPECT_EQ(Actor->GetStaticMeshComponent()->GetMobility(), EComponentMobility::Movable);
		// Targets can be moved but do not simulate, so they stay where they were placed, unlike
		// the floaters in the pool.
		EXPECT_FALSE(Actor->GetStaticMeshComponent()->IsSimulatingPhysics());
		// The placed bounds agree with the reported centre and clear the plinth or the floor.
		const FBox Placed = Actor->GetComponentsBoundingBox(true);
		EXPECT_NEAR(Placed.GetCenter().Z, Case.CentreZ, 1e-2);
		EXPECT_NEAR(Placed.GetCenter().X, Case.CentreX, 1e-2);
		// The bottom is measured on the placed actor and not taken from the entry, so a wrong
		// offset shows even if the reported centre has the same mistake. A height of 70.1 gives 1,
		// a height of 70 gives 101.
		EXPECT_NEAR(Placed.Min.Z, Case.Size.Z > 70.0f ? 1.0 : 101.0, 1e-2);
	}
}

// One entry that is not brittle is enough to keep the whole target from breaking: glass with metal
// does not break, ceramic with glass does. A mesh without entries does not break either, so an
// empty list does not count as all brittle.
TEST_F(FRecipesDemoTest, ATargetBreaksOnlyWhenTheRowOfEveryMaterialEntryIsBrittle)
{
	MakeRecipeMeshes(true);
	InstallDefaultProfile();
	struct FCase
	{
		const TCHAR* Name;
		TArray<const TCHAR*> Classes;
		bool bBreaks;
	};
	const FCase Cases[] = {
		{TEXT("SM_Pane"), {TEXT("glass")}, true},
		{TEXT("SM_Vase"), {TEXT("ceramic"), TEXT("glass")}, true},
		{TEXT("SM_Framed"), {TEXT("glass"), TEXT("metal")}, false},
		{TEXT("SM_Plank"), {TEXT("wood")}, false},
		{TEXT("SM_Steel"), {TEXT("metal")}, false},
		{TEXT("SM_Bare"), {}, false},
	};
	TArray<FString> Names;
	for (const FCase& Case : Cases)
	{
		UStaticMesh* Mesh = Imported(Case.Name, Case.Classes);
		// An earlier cut: the breakable takes it as it is.
		SaveCollectionFor(Mesh);
		Names.Add(Case.Name);
	}
	const FString Params = FString::Printf(TEXT(R"({"targets": [%s], "pool": ["/Game/Imported/SM_Plank"], "save": false})"), *Quoted(Names));
	const TSharedPtr<FJsonObject> Result = DemoResult(TCHAR_TO_UTF8(*Params));
	const TArray<TSharedPtr<FJsonObject>> Targets = ObjectsOf(Result, TEXT("targets"));
	// Six targets are accepted when the plug-in's blocks are not asked for; a seventh is refused,
	// as EveryRefusalLeavesTheOpenLevelAsItWas shows.
	ASSERT_EQ(Targets.Num(), 6);
	EXPECT_TRUE(StringsOf(Result, TEXT("warnings")).IsEmpty()) << TCHAR_TO_UTF8(*FString::Join(StringsOf(Result, TEXT("warnings")), TEXT(" | ")));
	for (int32 Index = 0; Index < 6; ++Index)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Cases[Index].Name));
		EXPECT_EQ(Targets[Index]->GetBoolField(TEXT("breaks")), Cases[Index].bBreaks);
		AActor* Actor = FindByLabel(World(), Targets[Index]->GetStringField(TEXT("target")));
		ASSERT_NE(Actor, nullptr);
		// Only a target that breaks is given a breakable, with its mesh's pieces.
		const UTeskuBreakableComponent* Breakable = Actor->FindComponentByClass<UTeskuBreakableComponent>();
		EXPECT_EQ(Breakable != nullptr, Cases[Index].bBreaks);
		if (Breakable)
		{
			// Adding 3 to the name skips its "SM_", so SM_Pane is expected to use GC_Pane. Each
			// case name must therefore begin with that prefix.
			EXPECT_EQ(Breakable->GeometryCollection.ToString(), FString::Printf(TEXT("/Game/Imported/GC_%s.GC_%s"), Cases[Index].Name + 3, Cases[Index].Name + 3));
		}
	}
}

// Eight floaters fill two rows of four. Their densities lie on both sides of the water's, with one
// equal to it and one of 0, which is reported as unknown instead of floating.
TEST_F(FRecipesDemoTest, FloatersFillTheGridAndSayWhetherTheyFloat)
{
	MakeRecipeMeshes(true);
	struct FCase
	{
		const TCHAR* Name;
		float Density;
		const TCHAR* Expect;
		const TCHAR* DisplayName;
	};
	// The project water is 1000 kg/m^3: equal densities sink.
	const FCase Cases[] = {
		{TEXT("SM_Cork"), 240.0f, TEXT("floats"), TEXT("Cork Stopper")},
		{TEXT("SM_Water"), 1000.0f, TEXT("sinks"), TEXT("")},
		{TEXT("SM_Iron"), 7800.0f, TEXT("sinks"), TEXT("")},
		{TEXT("SM_Unknown"), 0.0f, TEXT("unknown"), TEXT("")},
		{TEXT("SM_Pine"), 500.0f, TEXT("floats"), TEXT("")},
		{TEXT("SM_Ice"), 917.0f, TEXT("floats"), TEXT("")},
		{TEXT("SM_Brick"), 1900.0f, TEXT("sinks"), TEXT("")},
		{TEXT("SM_Foam"), 30.0f, TEXT("floats"), TEXT("")},
	};
	TArray<FString> Names;
	for (const FCase& Case : Cases)
	{
		Imported(Case.Name, {TEXT("wood")}, FVector3f(40, 40, 40), Case.Density, Case.DisplayName);
		Names.Add(Case.Name);
	}
	// Naming targets and pool separately keeps the two lists independent: one mesh stands on a
	// plinth while all eight go into the water.
	const FString Params = FString::Printf(TEXT(R"({"pool": [%s], "targets": ["/Game/Imported/SM_Cork"], "save": false})"), *Quoted(Names));
	const TSharedPtr<FJsonObject> Result = DemoResult(TCHAR_TO_UTF8(*Params));
	const TArray<TSharedPtr<FJsonObject>> Pool = ObjectsOf(Result, TEXT("pool"));
	ASSERT_EQ(Pool.Num(), 8);
	for (int32 Index = 0; Index < 8; ++Index)
	{
		const FCase& Case = Cases[Index];
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Name));
		const TSharedPtr<FJsonObject>& Entry = Pool[Index];
		EXPECT_EQ(KeysOf(Entry), TEXT("asset_path, floater, material_class, density_kg_m3, expect"));
		EXPECT_EQ(Entry->GetStringField(TEXT("expect")), Case.Expect);
		EXPECT_NEAR(Entry->GetNumberField(TEXT("density_kg_m3")), Case.Density, 1e-3);
		// The condition reads the first character of the display name, which is zero for an empty
		// string. The cork becomes "Cork Stopper Floater", while the water mesh falls back to
		// "SM_Water Floater".
		const FString Label = FString::Printf(TEXT("%s Floater"), *Case.DisplayName ? Case.DisplayName : Case.Name);
		EXPECT_EQ(Entry->GetStringField(TEXT("floater")), Label);
		AStaticMeshActor* Actor = Cast<AStaticMeshActor>(FindByLabel(World(), Label));
		ASSERT_NE(Actor, nullptr);
		// Columns are 150 cm apart, the second row starts at index 4, and heights repeat every
		// three. Index 5 gives X 150 - 25 = 125, Y 1200 and Z 260 + 2 * 30 = 320.
		const FVector Expected((Index % 4) * 150.0 - 25.0, Index < 4 ? 1000.0 : 1200.0, 260.0 + (Index % 3) * 30.0);
		EXPECT_TRUE(Actor->GetActorLocation().Equals(Expected, 1e-3)) << TCHAR_TO_UTF8(*Actor->GetActorLocation().ToString());
		// Both sides are normalised because the yaw grows past a half turn: index 7 gives 210,
		// which becomes -150.
		EXPECT_NEAR(FRotator::NormalizeAxis(Actor->GetActorRotation().Yaw), FRotator::NormalizeAxis(30.0 * Index), 1e-3);
		EXPECT_EQ(Actor->GetFolderPath(), FName(TEXT("Tesku Range/Pool")));
		EXPECT_NE(Actor->FindComponentByClass<UTeskuBuoyancyComponent>(), nullptr);
		EXPECT_NE(Actor->FindComponentByClass<UTeskuCollisionSoundComponent>(), nullptr);
		// Floaters must simulate, since buoyancy acts on a moving body.
		EXPECT_TRUE(Actor->GetStaticMeshComponent()->IsSimulatingPhysics());
	}
}

// The assets parameter alone feeds both lists. Running out of plinths shortens only the targets:
// the two meshes left out there are still placed in the pool and given to the pawn.
TEST_F(FRecipesDemoTest, WithThePluginBlocksThreePlinthsAreFreeAndTheRestAreDropped)
{
	MakeRecipeMeshes(true);
	TArray<FString> Names;
	for (const TCHAR* Name : {TEXT("SM_One"), TEXT("SM_Two"), TEXT("SM_Three"), TEXT("SM_Four"), TEXT("SM_Five")})
	{
		Imported(Name, {TEXT("wood")});
		Names.Add(Name);
	}
	const FString Params = FString::Printf(TEXT(R"({"assets": [%s], "blocks": true, "save": false})"), *Quoted(Names));
	const TSharedPtr<FJsonObject> Result = DemoResult(TCHAR_TO_UTF8(*Params));
	const TArray<TSharedPtr<FJsonObject>> Targets = ObjectsOf(Result, TEXT("targets"));
	ASSERT_EQ(Targets.Num(), 3);
	// Plinths are handed out in this order and not sorted by Y. The third mesh lands at -900, the
	// place the first target gets when there are no blocks.
	const double Ys[] = {300, 600, -900};
	for (int32 Index = 0; Index < 3; ++Index)
	{
		AActor* Actor = FindByLabel(World(), Targets[Index]->GetStringField(TEXT("target")));
		ASSERT_NE(Actor, nullptr);
		EXPECT_NEAR(Actor->GetActorLocation().Y, Ys[Index], 1e-6);
	}
	EXPECT_EQ(StringsOf(Result, TEXT("warnings")), TArray<FString>({TEXT("Only 3 plinths are free: the last 2 targets were left out.")}));
	// assets alone: all five float too, and the pawn throws the plug-in blocks first, then each mesh once.
	EXPECT_EQ(ObjectsOf(Result, TEXT("pool")).Num(), 5);
	ATeskuRecipePawn* Pawn = Cast<ATeskuRecipePawn>(FindByLabel(World(), TEXT("Recipe Pawn")));
	ASSERT_NE(Pawn, nullptr);
	// Three blocks and five meshes make 8, so the blocks are at indices 0 to 2 and the imported
	// meshes at 3 to 7.
	ASSERT_EQ(Pawn->Throwables.Num(), 8);
	EXPECT_EQ(Pawn->Throwables[0].ToString(), TEXT("/Tesku/Recipes/Meshes/SM_Tesku_Block_Oak.SM_Tesku_Block_Oak"));
	EXPECT_EQ(Pawn->Throwables[3].ToString(), TEXT("/Game/Imported/SM_One.SM_One"));
	EXPECT_EQ(Pawn->Throwables[7].ToString(), TEXT("/Game/Imported/SM_Five.SM_Five"));
}

TEST_F(FRecipesDemoTest, TheSavedLevelLoadsInAFreshEditor)
{
	MakeRecipeMeshes(true);
	Imported(TEXT("SM_Chair"), {TEXT("wood")}, FVector3f(40, 40, 40), 600.0f, TEXT("Oak Chair"));
	// The asset is given by its id instead of a path, and its display name is what the labels of
	// the target and the floater are built from.
	const TSharedPtr<FJsonObject> Result = DemoResult(R"({"assets": ["sm_chair"], "level": "My-Range_2", "blocks": true})");
	ASSERT_EQ(Result->GetStringField(TEXT("level")), TEXT("/Game/Tesku/Recipes/My-Range_2"));
	FString File;
	ASSERT_TRUE(FPackageName::TryConvertLongPackageNameToFilename(TEXT("/Game/Tesku/Recipes/My-Range_2"), File, FPackageName::GetMapPackageExtension()));
	EXPECT_TRUE(IFileManager::Get().FileExists(*File));

	// The editor is shut down, the packages are dropped and the registry is cleared before the new
	// boot, so what is found afterwards was read from disk. Object pointers taken before this
	// point must not be used after it.
	UE::Editor::Shutdown();
	UE::Testing::UnloadPackages();
	UE::Testing::ResetAssetRegistry();
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	UWorld* Loaded = UEditorLoadingAndSavingUtils::LoadMap(TEXT("/Game/Tesku/Recipes/My-Range_2"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_NE(FindByLabel(Loaded, TEXT("Oak Chair Target")), nullptr);
	AActor* Floater = FindByLabel(Loaded, TEXT("Oak Chair Floater"));
	ASSERT_NE(Floater, nullptr);
	EXPECT_NE(Floater->FindComponentByClass<UTeskuBuoyancyComponent>(), nullptr);
	EXPECT_NE(FindByLabel(Loaded, TEXT("Glass Pane")), nullptr);
	ATeskuRecipePawn* Pawn = Cast<ATeskuRecipePawn>(FindByLabel(Loaded, TEXT("Recipe Pawn")));
	ASSERT_NE(Pawn, nullptr);
	// The three blocks and the chair make 4. The chair is both target and floater but is thrown as
	// a single entry.
	ASSERT_EQ(Pawn->Throwables.Num(), 4);
	EXPECT_EQ(Pawn->Throwables[3].ToString(), TEXT("/Game/Imported/SM_Chair.SM_Chair"));
	// Possession by the first player and the game mode below are stored in the level, so it can be
	// played as soon as it is opened.
	EXPECT_EQ(Pawn->AutoPossessPlayer, EAutoReceiveInput::Player0);
	EXPECT_EQ(Loaded->GetWorldSettings()->DefaultGameMode.Get(), ATeskuRecipeGameMode::StaticClass());
}

TEST_F(FRecipesDemoTest, WithoutSavingNothingIsWrittenAndTheNewLevelStaysOpen)
{
	MakeRecipeMeshes(true);
	const TSharedPtr<FJsonObject> Result = DemoResult(R"({"save": false, "level": "Unsaved"})");
	// The field is left out when nothing was saved, so its presence tells a caller that there is a
	// level to open.
	EXPECT_FALSE(Result->HasField(TEXT("level")));
	FString File;
	// The conversion only works out the file name for the package and does not need the file to
	// exist; the next check is the one that looks at the disk.
	ASSERT_TRUE(FPackageName::TryConvertLongPackageNameToFilename(TEXT("/Game/Tesku/Recipes/Unsaved"), File, FPackageName::GetMapPackageExtension()));
	EXPECT_FALSE(IFileManager::Get().FileExists(*File));
	EXPECT_NE(FindByLabel(World(), TEXT("Recipe Pawn")), nullptr);
	// The new level is left marked as changed, so the editor still knows that it needs saving.
	EXPECT_TRUE(World()->GetPackage()->IsDirty());
}

TEST_F(FRecipesDemoTest, LevelNamesOfLettersDigitsUnderscoresAndHyphensPass)
{
	MakeRecipeMeshes(true);
	// Letters are not limited to ASCII, as the second name shows. Both runs save their level, so
	// the second one does not meet unsaved changes from the first.
	for (const char* Params : {R"({"level": "Range_01-b"})", R"({"level": "Übungsplatz"})"})
	{
		const FTeskuEnvelope Envelope = Demo(Params);
		EXPECT_EQ(Envelope.StatusCode, 200) << Params << " " << TCHAR_TO_UTF8(*Envelope.ToString(false));
	}
}

TEST_F(FRecipesDemoTest, EveryRefusalLeavesTheOpenLevelAsItWas)
{
	MakeRecipeMeshes(true);
	Imported(TEXT("SM_Chair"), {TEXT("wood")});
	// The open level gets an actor to recognise it by and is saved, so it starts clean. Any change
	// a refused call made to it would then show in its dirty flag.
	UWorld* Open = UEditorLoadingAndSavingUtils::NewBlankMap(false);
	Open->SpawnActor<AStaticMeshActor>()->SetActorLabel(TEXT("Keep"));
	ASSERT_TRUE(UEditorLoadingAndSavingUtils::SaveMap(Open, TEXT("/Game/Maps/Open")));

	struct FCase
	{
		const char* Params;
		int32 Status;
		const TCHAR* Code;
		const TCHAR* Message;
	};
	// A name without a leading slash is looked up as an asset id, so the C:/ path is "not
	// imported" with 422, while a malformed content path is 400. In the fifth case the first asset
	// is valid, yet nothing is placed. The last case has seven targets and checks only status and
	// code, hence the null message.
	const FCase Cases[] = {
		{R"({"level": "My Range"})", 400, TEXT("invalid_params"), TEXT("level may only hold letters, digits, '_' and '-'.")},
		{R"({"level": "Maps/Range"})", 400, TEXT("invalid_params"), TEXT("level may only hold letters, digits, '_' and '-'.")},
		{R"({"targets": ["C:/Meshes/SM_Chair"]})", 422, TEXT("not_found"), TEXT("Tesku asset C:/Meshes/SM_Chair is not imported; run import_assets first.")},
		{R"({"pool": ["/Game/../SM_Chair"]})", 400, TEXT("invalid_params"), TEXT("'/Game/../SM_Chair' is not a content path.")},
		{R"({"assets": ["/Game/Imported/SM_Chair", "/Game/Nowhere/SM_Gone"]})", 422, TEXT("not_found"), TEXT("No Static Mesh at /Game/Nowhere/SM_Gone.")},
		{R"({"targets": ["a", "b", "c", "d", "e", "f", "g"]})", 400, TEXT("invalid_params"), nullptr},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Params);
		const FTeskuEnvelope Envelope = Demo(Case.Params);
		EXPECT_EQ(Envelope.StatusCode, Case.Status);
		const TSharedPtr<FJsonObject> Error = Envelope.Body->GetObjectField(TEXT("error"));
		EXPECT_EQ(Error->GetStringField(TEXT("code")), Case.Code);
		if (Case.Message) { EXPECT_EQ(Error->GetStringField(TEXT("message")), Case.Message); }
		// Comparing pointers shows that no other level was opened, not even one with the same
		// content.
		EXPECT_EQ(World(), Open);
		EXPECT_NE(FindByLabel(Open, TEXT("Keep")), nullptr);
		EXPECT_FALSE(Open->GetPackage()->IsDirty());
	}

	// Changes not on disk are not thrown away for a new level.
	FindByLabel(Open, TEXT("Keep"))->SetActorLabel(TEXT("Kept"));
	// The relabelling above has marked the level as changed, so a request that is otherwise valid
	// is refused.
	const FTeskuEnvelope Unsaved = Demo("{}");
	EXPECT_EQ(Unsaved.StatusCode, 422);
	EXPECT_EQ(Unsaved.Body->GetObjectField(TEXT("error"))->GetStringField(TEXT("code")), TEXT("unsaved_level"));
	EXPECT_EQ(Unsaved.Body->GetObjectField(TEXT("error"))->GetStringField(TEXT("message")),
		TEXT("The open level /Game/Maps/Open has unsaved changes; save it first."));
	EXPECT_EQ(World(), Open);
	// The level has to be clean again, or the next run would stop at unsaved_level and never reach
	// the step that opens a new level.
	ASSERT_TRUE(UEditorLoadingAndSavingUtils::SaveMap(Open, TEXT("/Game/Maps/Open")));

	// A level that cannot be opened.
	UE::Testing::FailNextNewMap();
	// The failure is armed for the next new map only, and the run above has opened none, so this
	// call is the one that meets it.
	const FTeskuEnvelope NoWorld = Demo("{}");
	EXPECT_EQ(NoWorld.StatusCode, 422);
	EXPECT_EQ(NoWorld.Body->GetObjectField(TEXT("error"))->GetStringField(TEXT("code")), TEXT("no_world"));
	EXPECT_EQ(NoWorld.Body->GetObjectField(TEXT("error"))->GetStringField(TEXT("message")), TEXT("Could not open a new level for the range."));
	EXPECT_EQ(World(), Open);
}

// MakeRecipeMeshes is left out on purpose: its absence is the condition tested, and the refusal
// must come before a new level replaces the open one.
TEST_F(FRecipesDemoTest, WithoutTheRecipeContentItAsksForTheContentBuild)
{
	UWorld* Open = World();
	const FTeskuEnvelope Envelope = Demo("{}");
	EXPECT_EQ(Envelope.StatusCode, 422);
	const TSharedPtr<FJsonObject> Error = Envelope.Body->GetObjectField(TEXT("error"));
	EXPECT_EQ(Error->GetStringField(TEXT("code")), TEXT("no_content"));
	EXPECT_EQ(Error->GetStringField(TEXT("message")), TEXT("The recipe content is not built: run the TeskuBuildRecipeContent commandlet (Scripts/recipe-content.sh) first."));
	EXPECT_EQ(World(), Open);
}

// A piece that cannot be spawned does not fail the call: the range is finished without it and the
// warning names it by its label.
TEST_F(FRecipesDemoTest, ARangeWithoutItsPawnStillPlacesTheMeshesAndSaysWhatWasLeftOut)
{
	MakeRecipeMeshes(true);
	Imported(TEXT("SM_Crate"), {TEXT("wood")});
	// One failure is armed for the pawn's class alone, so the plinths, targets and floaters spawn
	// as usual.
	FSpawnTesting::FailNextSpawns(ATeskuRecipePawn::StaticClass(), 1);
	const TSharedPtr<FJsonObject> Result = DemoResult(R"({"assets": ["/Game/Imported/SM_Crate"], "save": false})");
	// The spawn hook is cleared before the checks, so an armed failure cannot reach later spawns.
	FSpawnTesting::Reset();
	// No default profile is installed here, yet the list holds only this warning, so recipes_demo
	// does not report a lacking profile the way recipes_apply does.
	EXPECT_EQ(StringsOf(Result, TEXT("warnings")), TArray<FString>({TEXT("The range piece Recipe Pawn could not be spawned and was left out.")}));
	EXPECT_EQ(ObjectsOf(Result, TEXT("targets")).Num(), 1);
	EXPECT_EQ(ObjectsOf(Result, TEXT("pool")).Num(), 1);
	EXPECT_EQ(FindByLabel(World(), TEXT("Recipe Pawn")), nullptr);
}
