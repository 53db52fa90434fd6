// assign_data_layer through the registry: the refusals in their order, a layer and its DL_ asset
// made in an open-world level and found again, Tesku actors only, a left-over asset reused, a
// failed creation, one undo, and the layers saved with the level.
#include "SimReadyToolTest.h"

#include "DataLayer/DataLayerEditorSubsystem.h"
#include "Editor.h"
#include "Engine/Engine.h"
#include "EditorLoadingAndSavingUtils.h"
#include "Engine/StaticMesh.h"
#include "Engine/World.h"
#include "Misc/PackageName.h"
#include "Selection.h"
#include "TeskuAssetUserData.h"
#include "Testing/DataLayerTesting.h"
#include "Testing/EditorSubsystemTesting.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "WorldPartition/DataLayer/DataLayerAsset.h"
#include "WorldPartition/DataLayer/DataLayerInstance.h"
#include "WorldPartition/WorldPartition.h"

// Sends assign_data_layer its parameters as JSON text, then compares the answer and the state left
// in the editor: layers on actors, assets in memory, undo steps. The basic level has no partition,
// so a test that gets past that refusal first calls OpenWorld and places its actors afterwards.
// PlaceMesh gives targets with or without a record, while Code and LayersOf turn answers and
// layers into short strings to compare. The simulated failures are switches outside the fixture,
// shared by all its tests, so TearDown turns them off.
class FDataLayerToolTest : public FSimReadyToolTest
{
protected:
	// Runs even when an ASSERT leaves a test early, so a switch still on cannot reach the next
	// test. The refusals test counts on this: it turns creation failure on and never turns it off.
	void TearDown() override
	{
		UE::Testing::SetDataLayerCreationFails(false);
		UE::Testing::ResetEditorSubsystemAvailability();
		FSimReadyToolTest::TearDown();
	}

	// Replaces the current level without saving it, so actors placed earlier are gone. Returns
	// null when the template cannot be opened, hence the ASSERT at each call.
	static UWorld* OpenWorld() { return UEditorLoadingAndSavingUtils::NewMapFromTemplate(TEXT("/Engine/Maps/Templates/OpenWorld"), false); }

	/** A placed actor showing an imported mesh (a record on it) or a plain one. */
	AStaticMeshActor* PlaceMesh(const TCHAR* Label, bool bTesku)
	{
		// The label also names the mesh: "Lamp" gives /Game/Tesku/L/SM_Lamp, the path the
		// asset_paths cases use.
		UStaticMesh* Mesh = NewMesh(*(FString(TEXT("/Game/Tesku/L/SM_")) + Label), FLooksShape::Box(FVector3f(10, 10, 10)));
		// The record is what tesku_only looks for; an actor whose mesh has none is left out.
		if (bTesku) { AddRecord(Mesh)->AssetId = Label; }
		return Place(Mesh, Label);
	}

	// Any status but 200 must carry an error object with a code, as it is read without a check.
	static std::string Code(const FTeskuEnvelope& Answer)
	{
		return Answer.StatusCode == 200 ? std::string("ok") : Utf8(Answer.Body->GetObjectField(TEXT("error"))->GetStringField(TEXT("code")));
	}

	// An actor in no layer gives an empty string, so comparing with "" tests that nothing was
	// assigned.
	static std::string LayersOf(const AActor* Actor)
	{
		TArray<FString> Names;
		for (const UDataLayerInstance* Instance : UE::Testing::DataLayersOfActor(Actor)) { Names.Add(Instance->GetDataLayerShortName()); }
		return Utf8(FString::Join(Names, TEXT(",")));
	}
};

TEST_F(FDataLayerToolTest, RefusalsComeInTheirOrder)
{
	FWorldContext& Context = GEditor->GetEditorWorldContext();
	UWorld* Edited = Context.World();
	// The only state that gives no_level: the editor's context has no world at all.
	Context.SetCurrentWorld(nullptr);
	EXPECT_EQ(Failure(TEXT("assign_data_layer"), R"({"layer": "L", "tesku_only": true})"),
		R"({"ok":false,"error":{"code":"no_level","message":"No level is open."}})");
	// Put back before anything else, as placing actors needs a world. The check above is an
	// EXPECT, so this line is reached even when it fails.
	Context.SetCurrentWorld(Edited);

	// The basic level has no partition, whatever else is asked.
	PlaceMesh(TEXT("Mug"), true);
	EXPECT_EQ(Failure(TEXT("assign_data_layer"), R"({"layer": "TeskuTests", "tesku_only": true})"),
		R"({"ok":false,"error":{"code":"not_partitioned","message":"Data Layers need a World Partition level; this level is not partitioned (Tools > Convert Level, or create an Open World level). Outliner folders (set_folder) work in any level."}})");
	// The blank layer and the unknown actor would each be refused too; the answer shows that the
	// partition is checked before both.
	EXPECT_EQ(Code(Run(TEXT("assign_data_layer"), R"({"layer": "   ", "actors": ["Nobody"]})")), "not_partitioned");
	// Still in the unpartitioned level, so invalid_params here and for the 121 letters below shows
	// the schema being checked before the level.
	EXPECT_EQ(Code(Run(TEXT("assign_data_layer"), R"({"tesku_only": true})")), "invalid_params") << "layer is required by the schema";
	EXPECT_EQ(Code(Run(TEXT("assign_data_layer"), "{\"layer\": \"" + std::string(121, 'a') + "\"}")), "invalid_params");

	ASSERT_NE(OpenWorld(), nullptr);
	// With a blank layer sent as well, "unavailable" shows that the subsystem is checked before
	// the name.
	UE::Testing::SetEditorSubsystemUnavailable(UDataLayerEditorSubsystem::StaticClass(), true);
	EXPECT_EQ(Failure(TEXT("assign_data_layer"), R"({"layer": "   "})"),
		R"({"ok":false,"error":{"code":"unavailable","message":"The Data Layer editor is unavailable."}})");
	UE::Testing::ResetEditorSubsystemAvailability();
	// Three blanks satisfy the schema but are empty once trimmed. No Tesku actor is in this level
	// either, so the name is checked before the targets.
	EXPECT_EQ(Failure(TEXT("assign_data_layer"), R"({"layer": "   ", "tesku_only": true})"),
		R"({"ok":false,"error":{"code":"invalid_params","message":"layer is required."}})");

	struct FCase
	{
		const char* Params;
		const char* Code;
	};
	// The first case needs an empty selection, since selected actors are targets when none are
	// named.
	GEditor->SelectNone(false, true);
	const FCase Cases[] = {
		{R"({"layer": "L"})", "no_targets"},                              // nothing selected
		{R"({"layer": "L", "tesku_only": true})", "no_targets"},          // no Tesku actor in the level
		{R"({"layer": "L", "actors": ["Nobody"]})", "object_not_found"},  // the target error unchanged
	};
	for (const FCase& Case : Cases) { EXPECT_EQ(Code(Run(TEXT("assign_data_layer"), Case.Params)), Case.Code) << Case.Params; }
	// Lamp shows the very mesh named below, and is still not found through it.
	PlaceMesh(TEXT("Lamp"), true);
	EXPECT_EQ(Failure(TEXT("assign_data_layer"), R"({"layer": "L", "asset_paths": ["/Game/Tesku/L/SM_Lamp"]})"),
		R"({"ok":false,"error":{"code":"no_targets","message":"No actors to assign: name actors, select some, or pass tesku_only=true."}})")
		<< "assets carry no actors";

	// Lamp is a valid target, so creation is the only step left to fail. The blanks around "
	// Broken " are trimmed from both the message and the asset name.
	UE::Testing::SetDataLayerCreationFails(true);
	EXPECT_EQ(Failure(TEXT("assign_data_layer"), R"({"layer": " Broken ", "actors": ["Lamp"]})"),
		R"({"ok":false,"error":{"code":"data_layer_failed","message":"The Data Layer Broken could not be created."}})");
	EXPECT_NE(FindObject<UDataLayerAsset>(nullptr, TEXT("/Game/Tesku/DataLayers/DL_Broken.DL_Broken")), nullptr) << "the asset made before stays";
}

TEST_F(FDataLayerToolTest, MakesTheLayerAndItsAssetThenFindsThemAgain)
{
	ASSERT_NE(OpenWorld(), nullptr);
	AStaticMeshActor* Chair = PlaceMesh(TEXT("Chair"), true);
	AStaticMeshActor* Crate = PlaceMesh(TEXT("Crate"), false);
	AStaticMeshActor* Table = PlaceMesh(TEXT("Table"), true);
	// Counted after the actors are placed, so the difference below is the command's alone.
	const int32 Steps = UndoSteps();

	// The names give Chair and Crate, then tesku_only drops Crate without an error; Table has a
	// record but is not named. The blank in the layer name becomes an underscore after the DL_
	// prefix.
	const TSharedPtr<FJsonObject> Made = Result(TEXT("assign_data_layer"), R"({"layer": "Tesku Tests", "tesku_only": true, "actors": ["Chair", "Crate"]})");
	EXPECT_EQ(JsonText(Made),
		R"({"layer":"DL_Tesku_Tests","created":true,"changed":true,"actors":["Chair"],"count":1,"asset_path":"/Game/Tesku/DataLayers/DL_Tesku_Tests.DL_Tesku_Tests"})");
	EXPECT_EQ(LayersOf(Chair), "DL_Tesku_Tests");
	EXPECT_EQ(LayersOf(Crate), "");
	// Asset, layer and assignment share one undo step.
	EXPECT_EQ(UndoSteps(), Steps + 1);
	const UDataLayerAsset* Asset = FindObject<UDataLayerAsset>(nullptr, TEXT("/Game/Tesku/DataLayers/DL_Tesku_Tests.DL_Tesku_Tests"));
	ASSERT_NE(Asset, nullptr);
	EXPECT_TRUE(Asset->GetPackage()->IsDirty());
	EXPECT_FALSE(FPackageName::DoesPackageExist(TEXT("/Game/Tesku/DataLayers/DL_Tesku_Tests"))) << "never saved by the command";

	// Found again by the name as given, its asset's name, or "DL_" + the name; every Tesku actor without names.
	for (const char* Layer : {"Tesku Tests", "dl_tesku_tests", "tesku_tests"})
	{
		// The lower-case spellings match DL_Tesku_Tests only because letter case is ignored.
		const TSharedPtr<FJsonObject> Again = Result(TEXT("assign_data_layer"), std::string(R"({"tesku_only": true, "layer": ")") + Layer + "\"}");
		EXPECT_FALSE(Again->GetBoolField(TEXT("created"))) << Layer;
		// Chair was in the layer already, so the list holds the actors targeted, not just those
		// newly added.
		EXPECT_EQ(JsonText(Again->TryGetField(TEXT("actors"))), R"(["Chair","Table"])") << Layer;
	}
	EXPECT_EQ(LayersOf(Table), "DL_Tesku_Tests");
	EXPECT_FALSE(Result(TEXT("assign_data_layer"), R"({"layer": "Tesku Tests", "actor": "Table"})")->GetBoolField(TEXT("changed")));
	// Five calls under four spellings have left a single layer.
	EXPECT_EQ(UDataLayerEditorSubsystem::Get()->GetAllDataLayers().Num(), 1);

	// The selection, plain actors included, without tesku_only.
	GEditor->SelectNone(false, true);
	GEditor->SelectActor(Crate, true, true);
	EXPECT_EQ(JsonText(Result(TEXT("assign_data_layer"), R"({"layer": "Tesku Tests"})")->TryGetField(TEXT("actors"))), R"(["Crate"])");

	// asset_paths play no part once tesku_only collects the level's Tesku actors.
	EXPECT_EQ(Result(TEXT("assign_data_layer"), R"({"layer": "Other", "tesku_only": true, "asset_paths": ["/Game/Tesku/L/SM_Crate"]})")->GetIntegerField(TEXT("count")), 2);
}

TEST_F(FDataLayerToolTest, ALeftOverAssetIsReusedOneUndoTakesItBackAndTheLevelKeepsIt)
{
	UWorld* World = OpenWorld();
	ASSERT_NE(World, nullptr);
	AStaticMeshActor* Chair = PlaceMesh(TEXT("Chair"), true);
	UPackage* Package = CreatePackage(TEXT("/Game/Tesku/DataLayers/DL_Props"));
	// Bears the name the command derives from "Props", so the command meets it when it looks for
	// the asset.
	UDataLayerAsset* LeftOver = NewObject<UDataLayerAsset>(Package, TEXT("DL_Props"), RF_Public | RF_Standalone | RF_Transactional);
	// Must be on disk, because the packages are unloaded below and the reloaded level needs the
	// layer's asset.
	ASSERT_TRUE(Save(LeftOver));

	const TSharedPtr<FJsonObject> Made = Result(TEXT("assign_data_layer"), R"({"layer": "Props", "actor": "Chair"})");
	// "created" speaks of the layer; the asset existed before.
	EXPECT_TRUE(Made->GetBoolField(TEXT("created")));
	ASSERT_EQ(UE::Testing::DataLayersOfActor(Chair).Num(), 1);
	EXPECT_EQ(UE::Testing::DataLayersOfActor(Chair)[0]->GetAsset(), LeftOver) << "the asset already there is the layer's";

	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(LayersOf(Chair), "");
	EXPECT_TRUE(UDataLayerEditorSubsystem::Get()->GetAllDataLayers().IsEmpty());
	ASSERT_TRUE(GEditor->RedoTransaction());
	EXPECT_EQ(LayersOf(Chair), "DL_Props");

	// Saved with the level and read back.
	ASSERT_TRUE(UEditorLoadingAndSavingUtils::SaveMap(World, TEXT("/Game/Maps/Open")));
	// Moves the editor off the saved level, so that its package can be unloaded.
	UEditorLoadingAndSavingUtils::NewBlankMap(false);
	// The undo buffer refers to the old objects and would keep them in memory. From the unload on,
	// World, Chair and LeftOver must not be used.
	GEditor->ResetTransaction(FText::FromString(TEXT("reload")));
	UE::Testing::UnloadPackages();
	UWorld* Loaded = UEditorLoadingAndSavingUtils::LoadMap(TEXT("/Game/Maps/Open"));
	ASSERT_NE(Loaded, nullptr);
	ASSERT_NE(Loaded->GetWorldPartition(), nullptr);
	const TArray<UDataLayerInstance*> Layers = UDataLayerEditorSubsystem::Get()->GetAllDataLayers();
	// Both counts are ASSERTs because the lines after them index the arrays.
	ASSERT_EQ(Layers.Num(), 1);
	ASSERT_EQ(Layers[0]->GetActors().Num(), 1);
	EXPECT_EQ(Utf8(Layers[0]->GetActors()[0]->GetActorLabel()), "Chair");
	// The full name is the asset's path, which shows that the reloaded layer is still tied to
	// DL_Props.
	EXPECT_EQ(Utf8(Layers[0]->GetDataLayerFullName()), "/Game/Tesku/DataLayers/DL_Props.DL_Props");
}
