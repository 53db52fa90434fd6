// Actor references and command targets: a label beats an object name beats a path, ambiguity is
// reported with the paths, and the selection is the default.
#include "ControlToolTest.h"

#include "AssetRegistry/AssetData.h"
#include "Commands/TeskuCommandHelpers.h"
#include "ContentBrowserModule.h"
#include "Modules/ModuleManager.h"
#include "Selection.h"
#include "Testing/ContentBrowserTesting.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"

class FCommandResolveTest : public FControlToolTest
{
protected:
	// The Content Browser selection outlives a single test, so it is emptied here; otherwise a
	// later test that reads the selected targets would find an asset it never selected.
	void TearDown() override
	{
		UE::Testing::SetContentBrowserSelection({});
		FControlToolTest::TearDown();
	}

	/** A Static Mesh saved at /Game/<Folder>/<Name>, known to the asset registry. */
	static UStaticMesh* SavedMesh(const TCHAR* Folder, const TCHAR* Name)
	{
		const FString PackageName = FString::Printf(TEXT("/Game/%s/%s"), Folder, Name);
		UPackage* Package = CreatePackage(*PackageName);
		UStaticMesh* Mesh = NewObject<UStaticMesh>(Package, Name, RF_Public | RF_Standalone);
		// The mesh exists in memory only, with no package file written. This call announces it to
		// the asset registry; RF_Standalone keeps it alive although nothing else refers to it.
		IAssetRegistry::GetChecked().AssetCreated(Mesh);
		return Mesh;
	}

	static FString ErrorText(const FTeskuError& Error) { return Error.Message; }
};

TEST_F(FCommandResolveTest, LabelsBeatNamesBeatPathsWithoutCase)
{
	AStaticMeshActor* Chair = Place(TEXT("Chair"));
	const TValueOrError<AActor*, FTeskuError> Lower = TeskuCommands::ResolveActor(TEXT("chair"));
	ASSERT_TRUE(Lower.HasValue());
	EXPECT_EQ(Lower.GetValue(), Chair);

	// One actor labelled Table, another whose object name is Table.
	AStaticMeshActor* Labelled = Place(TEXT("Table"));
	// The spawn name sets the object name, which is separate from the label. Relabelling the actor
	// "Other" leaves its object name as its only link to "Table", so the lookup below is a true
	// contest between a label and a name.
	FActorSpawnParameters Named;
	Named.Name = TEXT("Table");
	AStaticMeshActor* ByName = World()->SpawnActor<AStaticMeshActor>(FVector::ZeroVector, FRotator::ZeroRotator, Named);
	ByName->SetActorLabel(TEXT("Other"));
	EXPECT_EQ(TeskuCommands::ResolveActor(TEXT("Table")).GetValue(), Labelled);
	EXPECT_EQ(TeskuCommands::ResolveActor(ByName->GetPathName()).GetValue(), ByName);

	AStaticMeshActor* Second = Place(TEXT("Chair"));
	// A second actor with the same label makes the reference ambiguous, and no first match is
	// picked. The message lists the paths in the order the actors were placed, and a caller can
	// pass either one back to get a single actor.
	const TValueOrError<AActor*, FTeskuError> Ambiguous = TeskuCommands::ResolveActor(TEXT("Chair"));
	ASSERT_TRUE(Ambiguous.HasError());
	EXPECT_EQ(Utf8(Ambiguous.GetError().Code), "ambiguous");
	EXPECT_EQ(Utf8(Ambiguous.GetError().Message), Utf8(FString::Printf(TEXT("'Chair' matches 2 actors; use one of their paths: %s, %s"),
		*Chair->GetPathName(), *Second->GetPathName())));

	const TValueOrError<AActor*, FTeskuError> Missing = TeskuCommands::ResolveActor(TEXT("Nobody"));
	EXPECT_EQ(Utf8(Missing.GetError().Code), "not_found");
	EXPECT_EQ(Utf8(Missing.GetError().Message), "No actor named 'Nobody' in the open level.");
	EXPECT_EQ(Utf8(TeskuCommands::ResolveActor(FString()).GetError().Code), "invalid_params");

	// "Table" and "table" resolve to one actor, but "chair" still matches two. One reference that
	// fails makes the whole list an error, with no partial result.
	const TValueOrError<TArray<AActor*>, FTeskuError> Lamps = TeskuCommands::ResolveActors({TEXT("Table"), TEXT("table"), TEXT("chair")});
	EXPECT_EQ(Utf8(Lamps.GetError().Code), "ambiguous");
	AStaticMeshActor* Lamp = Place(TEXT("Lamp"));
	EXPECT_EQ(TeskuCommands::ResolveActors({TEXT("Lamp"), TEXT("lamp")}).GetValue().Num(), 1);
	// One call mixing the three kinds of reference, a path between labels.
	const TValueOrError<TArray<AActor*>, FTeskuError> Mixed = TeskuCommands::ResolveActors({TEXT("lamp"), ByName->GetPathName(), TEXT("Table"), Second->GetPathName()});
	ASSERT_TRUE(Mixed.HasValue());
	EXPECT_EQ(Mixed.GetValue(), TArray<AActor*>({Lamp, ByName, Labelled, Second}));
}

// The two lookups differ on purpose here: the same label gives "not_found" from ResolveActor and
// one target from ResolveTargets. The spawned actor has no mesh assigned, so its target carries a
// null Mesh that callers must expect.
TEST_F(FCommandResolveTest, ResolveActorSkipsUnlistedActorsButTargetsSeeThem)
{
	// A transient actor is not listed in the Outliner.
	FActorSpawnParameters Transient;
	Transient.ObjectFlags = RF_Transient;
	AStaticMeshActor* Hidden = World()->SpawnActor<AStaticMeshActor>(FVector::ZeroVector, FRotator::ZeroRotator, Transient);
	Hidden->SetActorLabel(TEXT("Ghost"));
	EXPECT_EQ(Utf8(TeskuCommands::ResolveActor(TEXT("Ghost")).GetError().Code), "not_found");
	const TValueOrError<TArray<FTeskuCommandTarget>, FTeskuError> Targets = TeskuCommands::ResolveTargets(Json(R"({"actor": "Ghost"})"));
	ASSERT_TRUE(Targets.HasValue());
	ASSERT_EQ(Targets.GetValue().Num(), 1);
	EXPECT_EQ(Targets.GetValue()[0].Actor, Hidden);
	EXPECT_EQ(Targets.GetValue()[0].Mesh, nullptr);
}

TEST_F(FCommandResolveTest, TargetsByPathNameAndObjectName)
{
	// Parameters that name nothing are a success with an empty list, not an error.
	EXPECT_TRUE(TeskuCommands::ResolveTargets(Json("{}")).GetValue().IsEmpty());

	const TValueOrError<TArray<FTeskuCommandTarget>, FTeskuError> Same =
		TeskuCommands::ResolveTargets(Json(R"({"asset_path": "/Engine/BasicShapes/Cube", "asset_paths": ["/Engine/BasicShapes/Cube.Cube"]})"));
	ASSERT_EQ(Same.GetValue().Num(), 1);
	EXPECT_EQ(Same.GetValue()[0].Mesh, Cube());
	EXPECT_EQ(Utf8(Same.GetValue()[0].KindName()), "asset");

	UStaticMesh* Mug = SavedMesh(TEXT("Kitchen"), TEXT("SM_Mug"));
	// The "SM_" prefix may be left out of an object name, so "Mug" finds SM_Mug.
	const TValueOrError<TArray<FTeskuCommandTarget>, FTeskuError> ByName = TeskuCommands::ResolveTargets(Json(R"({"object_names": ["Mug"]})"));
	ASSERT_TRUE(ByName.HasValue()) << Utf8(ByName.GetError().Message);
	EXPECT_EQ(ByName.GetValue()[0].Mesh, Mug);

	// An exact name gets no precedence over a prefixed one: "Mug" now matches both SM_Mug and Mug.
	// The codes also differ from those of ResolveActor, "ambiguous_target" and "object_not_found"
	// in place of "ambiguous" and "not_found".
	SavedMesh(TEXT("Other"), TEXT("Mug"));
	const TValueOrError<TArray<FTeskuCommandTarget>, FTeskuError> Two = TeskuCommands::ResolveTargets(Json(R"({"object_name": "Mug"})"));
	ASSERT_TRUE(Two.HasError());
	EXPECT_EQ(Utf8(Two.GetError().Code), "ambiguous_target");
	EXPECT_EQ(Utf8(Two.GetError().Message), "2 Static Meshes match \"Mug\"; name it by path instead.");

	const TValueOrError<TArray<FTeskuCommandTarget>, FTeskuError> Nothing = TeskuCommands::ResolveTargets(Json(R"({"object_name": "Nope"})"));
	EXPECT_EQ(Utf8(Nothing.GetError().Code), "object_not_found");
	EXPECT_EQ(Utf8(Nothing.GetError().Message), "No object named Nope.");
	// The message repeats the path as the caller wrote it, not the expanded form /Game/None.None.
	EXPECT_EQ(Utf8(TeskuCommands::ResolveTargets(Json(R"({"asset_path": "/Game/None"})")).GetError().Message), "No Static Mesh at /Game/None.");
	EXPECT_EQ(Utf8(TeskuCommands::ResolveTargets(Json(R"({"actor": "Nope"})")).GetError().Message), "No actor named Nope.");

	// An actor reference matching one label and another actor's path goes to the labelled one.
	AStaticMeshActor* First = Place(TEXT("First"));
	// This actor's label is the full path of First, so one text matches both actors and only the
	// precedence of labels decides between them.
	AStaticMeshActor* Labelled = Place(*First->GetPathName());
	const std::string ByPath = "{\"actor\": \"" + Utf8(First->GetPathName()) + "\"}";
	const TValueOrError<TArray<FTeskuCommandTarget>, FTeskuError> Actor = TeskuCommands::ResolveTargets(Json(ByPath.c_str()));
	ASSERT_TRUE(Actor.HasValue());
	EXPECT_EQ(Actor.GetValue()[0].Actor, Labelled);
	EXPECT_EQ(Actor.GetValue()[0].Mesh, Cube());
	EXPECT_EQ(Utf8(Actor.GetValue()[0].DisplayName()), Utf8(First->GetPathName()));
	const TSharedPtr<FJsonObject> TargetJson = Actor.GetValue()[0].ToJson();
	EXPECT_EQ(Utf8(TargetJson->GetStringField(TEXT("kind"))), "actor");
	EXPECT_EQ(Utf8(TargetJson->GetStringField(TEXT("asset_path"))), "/Engine/BasicShapes/Cube.Cube");

	AStaticMeshActor* Other = Place(TEXT("Chair"));
	Place(TEXT("Chair"));
	// An object name is matched against actor labels as well as meshes, again without case, and
	// the message says which kind was ambiguous.
	EXPECT_EQ(Utf8(TeskuCommands::ResolveTargets(Json(R"({"object_name": "chair"})")).GetError().Message), "2 actors match \"chair\"; name it by path instead.");
	(void)Other;
}

TEST_F(FCommandResolveTest, TheLevelSelectionBeatsTheContentBrowsers)
{
	// The module is loaded before the first query, so that the Content Browser's selection can be
	// read while no actor is selected.
	FModuleManager::Get().LoadModule(TEXT("ContentBrowser"));
	UE::Testing::SetContentBrowserSelection({FAssetData(Cube())});
	const TArray<FTeskuCommandTarget> FromBrowser = TeskuCommands::GetSelectedTargets();
	ASSERT_EQ(FromBrowser.Num(), 1);
	EXPECT_EQ(FromBrowser[0].Mesh, Cube());
	EXPECT_EQ(FromBrowser[0].Actor, nullptr);

	AStaticMeshActor* WithMesh = Place(TEXT("WithMesh"));
	AActor* Bare = World()->SpawnActor<AActor>(FVector::ZeroVector, FRotator::ZeroRotator);
	GEditor->SelectActor(WithMesh, true, false);
	GEditor->SelectActor(Bare, true, false);
	// The cube is still selected in the Content Browser, yet only the two actors come back: the
	// selections are not merged. An actor without a mesh still counts as a target and keeps its
	// place in selection order.
	const TArray<FTeskuCommandTarget> FromLevel = TeskuCommands::GetSelectedTargets();
	ASSERT_EQ(FromLevel.Num(), 2);
	EXPECT_EQ(FromLevel[0].Actor, WithMesh);
	EXPECT_EQ(FromLevel[0].Mesh, Cube());
	EXPECT_EQ(FromLevel[1].Actor, Bare);
	EXPECT_EQ(FromLevel[1].Mesh, nullptr);
}

// A plain TEST without the fixture, because it boots the engine itself in the mode that has no
// editor. The checks are EXPECTs, which do not return early when they fail, so Shutdown() is still
// reached and the mode does not carry over into later tests.
TEST(CommandResolveNoEditor, NoWorldWithoutAnEditor)
{
	UE::Editor::Boot(EEditorBootMode::NoEditor);
	EXPECT_EQ(Utf8(TeskuCommands::ResolveActor(TEXT("Chair")).GetError().Code), "no_world");
	// A null world gives an empty list here, whereas ResolveActor reports its absence as
	// "no_world".
	EXPECT_TRUE(TeskuCommands::FindActorsByReference(nullptr, TEXT("Chair"), false).IsEmpty());
	EXPECT_TRUE(TeskuCommands::GetSelectedTargets().IsEmpty());
	UE::Editor::Shutdown();
}
