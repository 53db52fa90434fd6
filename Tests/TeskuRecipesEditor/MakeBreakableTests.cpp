// make_breakable through the registry: the meshes it takes (asset_path first, then the targets'),
// one cut and one save per mesh before any actor changes, the breakable and mobility of each target,
// the failures that leave every actor as it was, and one undo that takes the actors back.
#include "RecipeCommandsTest.h"

#include "Commands/TeskuRecipeLookups.h"
#include "Components/StaticMeshComponent.h"
#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Engine/PointLight.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "GeometryCollection/GeometryCollection.h"
#include "GeometryCollection/GeometryCollectionObject.h"
#include "HAL/FileManager.h"
#include "Misc/PackageName.h"
#include "Misc/Paths.h"
#include "TeskuBreakableComponent.h"
#include "TeskuTestHelpers.h"
#include "Testing/PackageTesting.h"
#include "UObject/Package.h"

namespace MakeBreakableTests
{
	// Counts every breakable on the actor instead of looking for the first one, so a call that
	// adds a second beside an existing one shows up as 2.
	int32 BreakablesOf(const AActor* Actor)
	{
		TArray<UTeskuBreakableComponent*> Found;
		Actor->GetComponents(Found);
		return Found.Num();
	}
}

using namespace MakeBreakableTests;

// Each test builds its meshes and actors, runs the command through the registry, then compares the
// answer, the actors and Saved with what it expects. Saved is filled by a save delegate that lives
// from SetUp to TearDown, so it also records saves made by the helpers until NewCutMesh clears it.
class FMakeBreakableTest : public FRecipeCommandsTest
{
protected:
	void SetUp() override
	{
		FRecipeCommandsTest::SetUp();
		// The lambda captures the fixture, so the handle must be kept and removed in TearDown; a
		// save after the fixture is gone would otherwise write into a dead object.
		SavedHandle = UPackage::PackageSavedWithContextEvent.AddLambda(
			[this](const FString&, UPackage* Package, FObjectPostSaveContext) { Saved.Add(Package->GetName()); });
	}

	void TearDown() override
	{
		UPackage::PackageSavedWithContextEvent.Remove(SavedHandle);
		// Done for every test, also those that never refused a save: TearDown runs after a failed
		// ASSERT too, so a refusal cannot carry over into the next test's saves.
		UE::Testing::SetSavesRefusedUnder(TEXT("/Game/"), false);
		FRecipeCommandsTest::TearDown();
	}

	/** A box mesh with a wood record whose collection an earlier cut saved; its file is removed so a save shows. */
	UStaticMesh* NewCutMesh(const FString& PackageName, const TCHAR* MaterialClass = TEXT("wood"))
	{
		UStaticMesh* Mesh = NewBoxMesh(PackageName);
		AddRecord(Mesh, MaterialClass, TEXT(""), 700.0f);
		UGeometryCollection* Collection = SaveCollectionFor(Mesh);
		// Only the file goes; the collection object stays in memory for the command to find. A
		// file at that path afterwards was therefore written by the command.
		IFileManager::Get().Delete(*PackageFile(Collection->GetOutermost()->GetName()));
		// Drops the save SaveCollectionFor just made, so Saved lists only what the command saves.
		// It clears the whole list, so call this helper before the command under test, not between
		// the command and its checks.
		Saved.Reset();
		return Mesh;
	}

	/** A mesh that cannot be cut (no geometry) and has no collection yet. */
	static UStaticMesh* NewUncuttableMesh(const FString& PackageName)
	{
		// The object takes the package's short name, giving a path such as
		// /Game/Props/SM_Hollow.SM_Hollow. RF_Standalone keeps it alive through garbage collection
		// although nothing refers to it.
		return NewObject<UStaticMesh>(CreatePackage(*PackageName), FName(*FPackageName::GetShortName(PackageName)), RF_Public | RF_Standalone);
	}

	// Swaps the three-letter prefix for GC_ in the mesh's own folder: SM_Hollow in /Game/Props
	// gives /Game/Props/GC_Hollow. It holds only for names with such a prefix and for meshes whose
	// collection is saved beside them, which is not so for the engine cube in the last test.
	static FString CollectionPackage(const UStaticMesh* Mesh)
	{
		return FPackageName::GetLongPackagePath(Mesh->GetOutermost()->GetName()) + TEXT("/GC_") + Mesh->GetName().RightChop(3);
	}

	/** True when no actor of the list has a breakable and each root has the mobility it had. */
	static void ExpectUnchanged(const TArray<AStaticMeshActor*>& Actors)
	{
		// Nothing is compared with an earlier snapshot: the check relies on placed actors starting
		// without a breakable and not movable. Do not pass an actor that was given a breakable
		// before the call.
		for (const AStaticMeshActor* Actor : Actors)
		{
			EXPECT_EQ(BreakablesOf(Actor), 0) << Utf8(Actor->GetActorLabel());
			EXPECT_FALSE(Actor->GetStaticMeshComponent()->IsMovable()) << Utf8(Actor->GetActorLabel());
		}
	}

	// Long package names without the object part, in the order of the saves. A package saved twice
	// appears twice, so comparing the whole list checks both the order and the number of saves.
	TArray<FString> Saved;
	FDelegateHandle SavedHandle;
};

TEST_F(FMakeBreakableTest, AnAssetPathAloneSavesTheCollectionNextToTheMesh)
{
	UStaticMesh* Mesh = NewCutMesh(TEXT("/Game/Props/SM_Crate"));
	const TSharedPtr<FJsonObject> Result = ResultOf(Run(TEXT("make_breakable"), "{\"asset_path\": \"/Game/Props/SM_Crate\"}"));
	EXPECT_EQ(Utf8(KeysOf(Result)), "results, pieces");
	// The call names no number of pieces, so this is the default.
	EXPECT_EQ(Result->GetNumberField(TEXT("pieces")), 12);
	const TArray<TSharedPtr<FJsonObject>> Entries = ObjectsOf(Result, TEXT("results"));
	ASSERT_EQ(Entries.Num(), 1);
	// An entry that comes from asset_path concerns no actor, so it has neither actor nor
	// break_speed; entries for targets have both.
	EXPECT_EQ(Utf8(KeysOf(Entries[0])), "asset_path, geometry_collection");
	EXPECT_EQ(Utf8(Entries[0]->GetStringField(TEXT("asset_path"))), Utf8(Mesh->GetPathName()));
	EXPECT_EQ(Utf8(Entries[0]->GetStringField(TEXT("geometry_collection"))), "/Game/Props/GC_Crate.GC_Crate");
	EXPECT_EQ(Saved, TArray<FString>{TEXT("/Game/Props/GC_Crate")});
	const FString File = PackageFile(TEXT("/Game/Props/GC_Crate"));
	EXPECT_TRUE(FPaths::FileExists(File));
	EXPECT_EQ(FPaths::GetPath(File), FPaths::GetPath(PackageFile(TEXT("/Game/Props/SM_Crate"))));

	// Another call without rebuild reuses the asset whatever pieces and seed say.
	const TSharedPtr<FJsonObject> Again = ResultOf(Run(TEXT("make_breakable"), "{\"asset_path\": \"/Game/Props/SM_Crate.SM_Crate\", \"pieces\": 40, \"seed\": 9}"));
	// The answer repeats the number asked for, not the number of pieces in the reused collection.
	EXPECT_EQ(Again->GetNumberField(TEXT("pieces")), 40);
	EXPECT_EQ(Utf8(ObjectsOf(Again, TEXT("results"))[0]->GetStringField(TEXT("geometry_collection"))), "/Game/Props/GC_Crate.GC_Crate");
}

TEST_F(FMakeBreakableTest, EveryLookupFailureAnswersItsCodeAndChangesNothing)
{
	UStaticMesh* Mesh = NewCutMesh(TEXT("/Game/Props/SM_Crate"));
	AStaticMeshActor* Crate = Place(Mesh, TEXT("Crate"));
	// Two labels that differ only in case. The target "twin" matches both, so the lookup ignores
	// case and has to refuse the ambiguous name.
	Place(Mesh, TEXT("Twin"));
	Place(Mesh, TEXT("TWIN"));
	// Three different ways to show no static mesh: a light, an actor without components, and a
	// static mesh actor whose component has no mesh set.
	APointLight* Light = World()->SpawnActor<APointLight>(FVector::ZeroVector, FRotator::ZeroRotator);
	Light->SetActorLabel(TEXT("Lamp Light"));
	AActor* Empty = World()->SpawnActor<AActor>(FVector::ZeroVector, FRotator::ZeroRotator);
	Empty->SetActorLabel(TEXT("Nothing"));
	Place(nullptr, TEXT("No Mesh"));

	struct FCase
	{
		const char* Params;
		int32 Status;
		const char* Code;
		const char* Message;
	};
	// Malformed parameters answer 400, well-formed ones that lead to nothing answer 422. Rows with
	// several targets put the valid Crate first, so a command that changed actors while still
	// looking up the rest would be caught by ExpectUnchanged. The GC_Crate row names an asset that
	// exists but is of another class.
	const FCase Cases[] = {
		{"{\"asset_path\": \"C:/Meshes/SM_Crate\"}", 400, "invalid_params", "asset_path must be a content path such as /Game/Tesku/Project/Asset/SM_Asset."},
		{"{\"asset_path\": \"/Game/Props/../SM_Crate\"}", 400, "invalid_params", "asset_path must be a content path such as /Game/Tesku/Project/Asset/SM_Asset."},
		{"{\"asset_path\": \"/Game/None/SM_X\"}", 422, "not_found", "No Static Mesh at /Game/None/SM_X."},
		{"{\"asset_path\": \"/Game/Props/GC_Crate\"}", 422, "not_found", "No Static Mesh at /Game/Props/GC_Crate."},
		{"{}", 400, "invalid_params", "Pass targets or asset_path."},
		{"{\"asset_path\": \"/Game/Props/SM_Crate\", \"targets\": [\"Crate\", \"No Such Actor 123\"]}", 422, "not_found",
			"No actor 'No Such Actor 123' in the level."},
		{"{\"targets\": [\"Crate\", \"twin\"]}", 422, "not_found", "2 actors are labelled 'twin'; name one by its path."},
		{"{\"targets\": [\"Crate\", \"Lamp Light\"]}", 422, "not_found", "Lamp Light shows no static mesh."},
		{"{\"targets\": [\"Crate\", \"Nothing\"]}", 422, "not_found", "Nothing shows no static mesh."},
		{"{\"targets\": [\"No Mesh\"]}", 422, "not_found", "No Mesh shows no static mesh."},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Params);
		const FTeskuEnvelope Envelope = Run(TEXT("make_breakable"), Case.Params);
		EXPECT_EQ(Envelope.StatusCode, Case.Status);
		EXPECT_EQ(Utf8(CodeOf(Envelope)), Case.Code);
		EXPECT_EQ(Utf8(MessageOf(Envelope)), Case.Message);
		ExpectUnchanged({Crate});
		// Saved is not cleared between rows, so one row that saves makes the following rows fail
		// here too; the first failing trace is the one to look at.
		EXPECT_TRUE(Saved.IsEmpty());
	}
}

TEST_F(FMakeBreakableTest, TargetsWithoutAnEditorWorldFailAsNoWorld)
{
	NewCutMesh(TEXT("/Game/Props/SM_Crate"));
	UWorld* const Editing = World();
	// The world is taken away only for the call and put back before the checks, because the
	// fixture's teardown still follows.
	GEditor->GetEditorWorldContext().SetCurrentWorld(nullptr);
	const FTeskuEnvelope Envelope = Run(TEXT("make_breakable"), "{\"asset_path\": \"/Game/Props/SM_Crate\", \"targets\": [\"Crate\"]}");
	GEditor->GetEditorWorldContext().SetCurrentWorld(Editing);
	EXPECT_EQ(Envelope.StatusCode, 422);
	// No actor labelled Crate was placed, so this code also shows that the world is checked before
	// labels are looked up; otherwise the answer would be not_found.
	EXPECT_EQ(Utf8(CodeOf(Envelope)), "no_world");
	EXPECT_EQ(Utf8(MessageOf(Envelope)), "No editor world.");
	// The asset_path alone was valid and its collection was ready to save, yet the missing world
	// stops the call before any save.
	EXPECT_TRUE(Saved.IsEmpty());
}

TEST_F(FMakeBreakableTest, TargetsOnOneMeshShareOneCutAndOneSaveAfterTheAssetPath)
{
	InstallDefaultProfile();
	UStaticMesh* Crate = NewCutMesh(TEXT("/Game/Props/SM_Crate"));
	UStaticMesh* Steel = NewCutMesh(TEXT("/Game/Props/SM_Steel"), TEXT("metal"));
	AStaticMeshActor* First = Place(Crate, TEXT("First"));
	AStaticMeshActor* Second = Place(Crate, TEXT("Second"));

	// The JSON gives targets before asset_path on purpose: the expected order, Steel and then
	// Crate, comes from the command and not from the order of the fields.
	const TSharedPtr<FJsonObject> Result =
		ResultOf(Run(TEXT("make_breakable"), "{\"targets\": [\"First\", \"Second\"], \"asset_path\": \"/Game/Props/SM_Steel\"}"));
	// Three result entries but two saves: First and Second share SM_Crate, so GC_Crate is saved
	// once.
	EXPECT_EQ(Saved, (TArray<FString>{TEXT("/Game/Props/GC_Steel"), TEXT("/Game/Props/GC_Crate")}));
	const TArray<TSharedPtr<FJsonObject>> Entries = ObjectsOf(Result, TEXT("results"));
	ASSERT_EQ(Entries.Num(), 3);
	EXPECT_EQ(Utf8(Entries[0]->GetStringField(TEXT("asset_path"))), Utf8(Steel->GetPathName()));
	EXPECT_FALSE(Entries[0]->HasField(TEXT("actor")));
	for (int32 Index : {1, 2})
	{
		EXPECT_EQ(Utf8(KeysOf(Entries[Index])), "asset_path, geometry_collection, actor, break_speed");
		EXPECT_EQ(Utf8(Entries[Index]->GetStringField(TEXT("geometry_collection"))), "/Game/Props/GC_Crate.GC_Crate");
		// No override: the default profile's wood threshold.
		EXPECT_FLOAT_EQ(Entries[Index]->GetNumberField(TEXT("break_speed")), 700.0);
	}
	EXPECT_EQ(Utf8(Entries[1]->GetStringField(TEXT("actor"))), "First");
	EXPECT_EQ(Utf8(Entries[2]->GetStringField(TEXT("actor"))), "Second");
	for (AStaticMeshActor* Actor : {First, Second})
	{
		UTeskuBreakableComponent* Breakable = Actor->FindComponentByClass<UTeskuBreakableComponent>();
		ASSERT_NE(Breakable, nullptr);
		EXPECT_EQ(Breakable->GeometryCollection.ToSoftObjectPath().ToString(), TEXT("/Game/Props/GC_Crate.GC_Crate"));
		EXPECT_TRUE(Actor->GetStaticMeshComponent()->IsMovable());
	}
}

TEST_F(FMakeBreakableTest, ABreakSpeedIsKeptByLaterCallsAndAnExistingBreakableStays)
{
	InstallDefaultProfile();
	AStaticMeshActor* Steel = Place(NewCutMesh(TEXT("/Game/Props/SM_Steel"), TEXT("metal")), TEXT("Steel"));
	bool bCreated = false;
	UTeskuBreakableComponent* Existing = TeskuRecipes::FindOrAddBreakable(Steel, bCreated);
	// A value the command has no parameter for. If the component were replaced instead of reused,
	// it would be lost.
	Existing->ShotBreaksAtOrBelow = 123.0f;

	const TSharedPtr<FJsonObject> Unset = ObjectsOf(ResultOf(Run(TEXT("make_breakable"), "{\"targets\": [\"Steel\"]}")), TEXT("results"))[0];
	// With no override, the speed is 0 for this metal mesh, where the wood mesh in the test above
	// gives 700. The three calls then read 0, 600 and 600: leaving break_speed out keeps the
	// stored override and does not reset it.
	EXPECT_FLOAT_EQ(Unset->GetNumberField(TEXT("break_speed")), 0.0);
	const TSharedPtr<FJsonObject> Set =
		ObjectsOf(ResultOf(Run(TEXT("make_breakable"), "{\"targets\": [\"Steel\"], \"break_speed\": 600}")), TEXT("results"))[0];
	EXPECT_FLOAT_EQ(Set->GetNumberField(TEXT("break_speed")), 600.0);
	const TSharedPtr<FJsonObject> Kept = ObjectsOf(ResultOf(Run(TEXT("make_breakable"), "{\"targets\": [\"Steel\"]}")), TEXT("results"))[0];
	EXPECT_FLOAT_EQ(Kept->GetNumberField(TEXT("break_speed")), 600.0);

	EXPECT_EQ(BreakablesOf(Steel), 1);
	// The count alone would also pass if the old component were removed and a new one added; the
	// pointer shows it is the same one.
	EXPECT_EQ(Steel->FindComponentByClass<UTeskuBreakableComponent>(), Existing);
	EXPECT_FLOAT_EQ(Existing->BreakSpeedOverride, 600.0f);
	EXPECT_FLOAT_EQ(Existing->ShotBreaksAtOrBelow, 123.0f);
}

TEST_F(FMakeBreakableTest, AFractureFailureLeavesEveryActorAsItWas)
{
	UStaticMesh* Crate = NewCutMesh(TEXT("/Game/Props/SM_Crate"));
	UStaticMesh* Hollow = NewUncuttableMesh(TEXT("/Game/Props/SM_Hollow"));
	AStaticMeshActor* First = Place(Crate, TEXT("First"));
	AStaticMeshActor* Broken = Place(Hollow, TEXT("Broken"));

	// The good mesh comes first, so First would already be changed if actors were handled one by
	// one instead of after all the cuts.
	const FTeskuEnvelope Envelope = Run(TEXT("make_breakable"), "{\"targets\": [\"First\", \"Broken\"]}");
	EXPECT_EQ(Envelope.StatusCode, 422);
	EXPECT_EQ(Utf8(CodeOf(Envelope)), "failed");
	// Only the start is compared, since the rest is the reason given for the failed cut.
	EXPECT_TRUE(MessageOf(Envelope).StartsWith(TEXT("Could not fracture SM_Hollow: "))) << Utf8(MessageOf(Envelope));
	ExpectUnchanged({First, Broken});
	// The collection already had stays saved for the next call.
	EXPECT_EQ(Saved, TArray<FString>{TEXT("/Game/Props/GC_Crate")});
	EXPECT_TRUE(FPaths::FileExists(PackageFile(TEXT("/Game/Props/GC_Crate"))));
	EXPECT_FALSE(FPaths::FileExists(PackageFile(CollectionPackage(Hollow))));
}

TEST_F(FMakeBreakableTest, ARebuildCutsAgainEvenWhenTheCollectionExists)
{
	UStaticMesh* Hollow = NewUncuttableMesh(TEXT("/Game/Props/SM_Hollow"));
	// This mesh cannot be cut, so the outcome tells which path ran: a call that succeeds must have
	// reused this collection, and a call that fails must have tried to cut.
	SaveCollectionFor(Hollow);
	AStaticMeshActor* Actor = Place(Hollow, TEXT("Hollow"));
	ResultOf(Run(TEXT("make_breakable"), "{\"targets\": [\"Hollow\"]}"));
	ASSERT_EQ(BreakablesOf(Actor), 1);

	const FTeskuEnvelope Rebuilt = Run(TEXT("make_breakable"), "{\"asset_path\": \"/Game/Props/SM_Hollow\", \"rebuild\": true}");
	EXPECT_EQ(Utf8(CodeOf(Rebuilt)), "failed");
	EXPECT_TRUE(MessageOf(Rebuilt).StartsWith(TEXT("Could not fracture SM_Hollow: "))) << Utf8(MessageOf(Rebuilt));
}

TEST_F(FMakeBreakableTest, AFailedSaveLeavesEveryActorAsItWas)
{
	AStaticMeshActor* Crate = Place(NewCutMesh(TEXT("/Game/Props/SM_Crate")), TEXT("Crate"));
	// Turned on only after NewCutMesh, which has to save a collection itself.
	UE::Testing::SetSavesRefusedUnder(TEXT("/Game/"), true);
	const FTeskuEnvelope Envelope = Run(TEXT("make_breakable"), "{\"targets\": [\"Crate\"]}");
	EXPECT_EQ(Envelope.StatusCode, 422);
	EXPECT_EQ(Utf8(CodeOf(Envelope)), "failed");
	EXPECT_EQ(Utf8(MessageOf(Envelope)), "Could not save /Game/Props/GC_Crate.");
	ExpectUnchanged({Crate});
}

TEST_F(FMakeBreakableTest, OneUndoRemovesTheBreakablesAndRestoresMobilityButKeepsTheFiles)
{
	UStaticMesh* Crate = NewCutMesh(TEXT("/Game/Props/SM_Crate"));
	AStaticMeshActor* First = Place(Crate, TEXT("First"));
	AStaticMeshActor* Kept = Place(Crate, TEXT("Kept"));
	bool bCreated = false;
	// Kept has its breakable before the command runs. Undo must therefore remove the component
	// from First, but on Kept only put back the old values: 50 for the speed and no collection.
	UTeskuBreakableComponent* Existing = TeskuRecipes::FindOrAddBreakable(Kept, bCreated);
	Existing->BreakSpeedOverride = 50.0f;

	ResultOf(Run(TEXT("make_breakable"), "{\"targets\": [\"First\", \"Kept\"], \"break_speed\": 900}"));
	ASSERT_EQ(BreakablesOf(First), 1);
	ASSERT_FLOAT_EQ(Existing->BreakSpeedOverride, 900.0f);

	// A single undo has to cover both actors, with their components, values and mobility, so the
	// command must make all its actor changes in one transaction.
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(BreakablesOf(First), 0);
	EXPECT_EQ(BreakablesOf(Kept), 1);
	EXPECT_FLOAT_EQ(Existing->BreakSpeedOverride, 50.0f);
	EXPECT_TRUE(Existing->GeometryCollection.IsNull());
	EXPECT_FALSE(First->GetStaticMeshComponent()->IsMovable());
	EXPECT_FALSE(Kept->GetStaticMeshComponent()->IsMovable());
	// Files on disk are not part of the undo history.
	EXPECT_TRUE(FPaths::FileExists(PackageFile(TEXT("/Game/Props/GC_Crate"))));
}

TEST_F(FMakeBreakableTest, AFreshMeshIsCutIntoTheAskedCellsAndSavedNextToIt)
{
	UStaticMesh* Mesh = NewBoxMesh(TEXT("/Game/Props/SM_Fresh"));
	Place(Mesh, TEXT("Fresh"));
	const TSharedPtr<FJsonObject> Result = ResultOf(Run(TEXT("make_breakable"), "{\"asset_path\": \"/Game/Props/SM_Fresh\", \"targets\": [\"Fresh\"]}"));
	EXPECT_EQ(Result->GetNumberField(TEXT("pieces")), 12);
	// One entry for asset_path and one for the target, though both mean the same mesh; the single
	// save below shows it was cut once.
	EXPECT_EQ(ObjectsOf(Result, TEXT("results")).Num(), 2);
	EXPECT_EQ(Saved, TArray<FString>{TEXT("/Game/Props/GC_Fresh")});
	EXPECT_TRUE(FPaths::FileExists(PackageFile(TEXT("/Game/Props/GC_Fresh"))));
	UGeometryCollection* Collection = FindObject<UGeometryCollection>(nullptr, TEXT("/Game/Props/GC_Fresh.GC_Fresh"));
	ASSERT_NE(Collection, nullptr);
	// A box is convex: every cell is one piece, under the root.
	EXPECT_EQ(Collection->NumElements(FGeometryCollection::TransformGroup), 13);

	// Without rebuild the saved cut stays; with it the same asset is cut again with the new values.
	ResultOf(Run(TEXT("make_breakable"), "{\"asset_path\": \"/Game/Props/SM_Fresh\", \"pieces\": 5}"));
	EXPECT_EQ(Collection->NumElements(FGeometryCollection::TransformGroup), 13);
	const TSharedPtr<FJsonObject> Rebuilt = ResultOf(Run(TEXT("make_breakable"), "{\"asset_path\": \"/Game/Props/SM_Fresh\", \"pieces\": 5, \"rebuild\": true}"));
	EXPECT_EQ(Utf8(ObjectsOf(Rebuilt, TEXT("results"))[0]->GetStringField(TEXT("geometry_collection"))), "/Game/Props/GC_Fresh.GC_Fresh");
	// The rebuild fills the existing object instead of making a new one, so references to the
	// collection, such as those held by breakables, stay valid.
	EXPECT_EQ(FindObject<UGeometryCollection>(nullptr, TEXT("/Game/Props/GC_Fresh.GC_Fresh")), Collection);
	EXPECT_EQ(Collection->NumElements(FGeometryCollection::TransformGroup), 6);
}

TEST_F(FMakeBreakableTest, UndoingACutCallKeepsTheSavedCollection)
{
	AStaticMeshActor* Actor = Place(NewBoxMesh(TEXT("/Game/Props/SM_Fresh")), TEXT("Fresh"));
	// Unlike the undo test above, the collection is created within this call, so undo could also
	// have taken back its contents.
	ResultOf(Run(TEXT("make_breakable"), "{\"targets\": [\"Fresh\"], \"pieces\": 4}"));
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(BreakablesOf(Actor), 0);
	EXPECT_FALSE(Actor->GetStaticMeshComponent()->IsMovable());
	EXPECT_TRUE(FPaths::FileExists(PackageFile(TEXT("/Game/Props/GC_Fresh"))));
	EXPECT_GT(IFileManager::Get().FileSize(*PackageFile(TEXT("/Game/Props/GC_Fresh"))), 0);
	// The saved collection is still there to be reused: the next call cuts nothing.
	UGeometryCollection* Kept = LoadObject<UGeometryCollection>(nullptr, TEXT("/Game/Props/GC_Fresh.GC_Fresh"), nullptr, LOAD_NoWarn | LOAD_Quiet);
	ASSERT_NE(Kept, nullptr);
	// A count of 1 would be a bare root, meaning that undo had emptied the cut.
	EXPECT_GT(Kept->NumElements(FGeometryCollection::TransformGroup), 1);
}

TEST_F(FMakeBreakableTest, AMeshOnTheReadOnlyEngineMountIsCutIntoTheProject)
{
	const TSharedPtr<FJsonObject> Result = ResultOf(Run(TEXT("make_breakable"), "{\"asset_path\": \"/Engine/BasicShapes/Cube\", \"pieces\": 3}"));
	const TArray<TSharedPtr<FJsonObject>> Entries = ObjectsOf(Result, TEXT("results"));
	ASSERT_EQ(Entries.Num(), 1);
	EXPECT_EQ(Utf8(Entries[0]->GetStringField(TEXT("asset_path"))), "/Engine/BasicShapes/Cube.Cube");
	// The source folder, mount name included, is repeated under /Game/Tesku/Fractures, so meshes
	// of the same name from different folders get separate collections. Cube has no SM_ prefix to
	// drop, so GC_ goes before the whole name.
	EXPECT_EQ(Utf8(Entries[0]->GetStringField(TEXT("geometry_collection"))), "/Game/Tesku/Fractures/Engine/BasicShapes/GC_Cube.GC_Cube");
	EXPECT_EQ(Saved, TArray<FString>{TEXT("/Game/Tesku/Fractures/Engine/BasicShapes/GC_Cube")});
	EXPECT_TRUE(FPaths::FileExists(PackageFile(TEXT("/Game/Tesku/Fractures/Engine/BasicShapes/GC_Cube"))));
}
