// Placing an import in the level: copies in a row, labels, rotation, resting on what is below,
// tilting to gentle slopes, selection without moving cameras in unattended runs, groups for parts
// and entities, and one undo step per placing.
#include "ImportUsdzTestSupport.h"

#include "Editor.h"
#include "Editor/EditorEngine.h"
#include "Editor/Transactor.h"
#include "EditorViewportClient.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Import/TeskuImportContext.h"
#include "Import/TeskuImportPlacing.h"
#include "LevelEditorViewport.h"
#include "Misc/App.h"
#include "Selection.h"
#include "TeskuTestHelpers.h"

// The tests call the placing directly on hand-made meshes, with no package import before it.
// Options go in through Context.PlaceOpts and the labels and paths of the placed actors come back
// in Context.Result.
class FImportPlacingTest : public FImportedTest
{
protected:
	void SetUp() override
	{
		FImportedTest::SetUp();
		Context.DisplayNameText = TEXT("Mug");
		Context.PlaceOpts.OutlinerFolder = TEXT("Tesku/P");
		// Off by default, so only the test about unattended runs turns selecting and focusing on.
		Context.PlaceOpts.bSelectAndFocus = false;
		// The box runs from 0 to its size, so its origin is a bottom corner, not its centre. Its
		// 100 cm along X is the length that the expected spacing of 130 in the copies test rests
		// on.
		Mug = NewMesh(TEXT("/Game/Tesku/P/Mug/SM_Mug"), FLooksShape::Box(FVector3f(100, 40, 40)));
	}

	void TearDown() override
	{
		// The flag belongs to the whole application, so it is cleared here even when a test
		// stopped early at a failed ASSERT.
		FApp::SetUnattended(false);
		FImportedTest::TearDown();
	}

	/** A static slab under the origin: its top at TopZ, tilted about X by the angle. */
	AStaticMeshActor* Slab(float TopZ, float TiltDegrees)
	{
		// The counter gives each slab a mesh path of its own: SM_Slab0, then SM_Slab1.
		UStaticMesh* Mesh = NewMesh(*FString::Printf(TEXT("/Game/Level/SM_Slab%d"), Slabs++), FLooksShape::Box(FVector3f(4000, 4000, 10)));
		AStaticMeshActor* Actor = Place(Mesh, TEXT("Slab"));
		// The box runs from 0 to its size: centre it under the origin with its top at TopZ.
		const FTransform Tilt(FRotator(0.0, 0.0, TiltDegrees));
		// The transforms apply from left to right. The shift centres the 4000 cm box and brings
		// its top to height 0, the tilt turns it about the origin, and the lift comes last. With
		// TopZ 50 and no tilt the slab fills heights 40 to 50. Tilting before the shift would turn
		// it about its corner instead.
		Actor->SetActorTransform(FTransform(FVector(-2000, -2000, -10)) * Tilt * FTransform(FVector(0, 0, TopZ)));
		return Actor;
	}

	AActor* PlacedActor(int32 Index) const
	{
		// The result holds paths, not pointers, so the actor is looked up in memory; null means
		// that no object has that path. Index must be below the number of paths.
		return FindObject<AActor>(nullptr, *Context.Result.ActorPaths[Index]);
	}

	// Tests that place more than once give this a new Result in between, so that index 0 means the
	// first actor of the latest placing.
	FTeskuImportContext Context;
	UStaticMesh* Mug = nullptr;
	int32 Slabs = 0;
};

TEST_F(FImportPlacingTest, CopiesStandInARowWithTheirLabels)
{
	Context.PlaceOpts.Copies = 3;
	// Counted before the placing, so that steps recorded earlier do not matter.
	const int32 Steps = UndoSteps();
	FTeskuImportPlacing::PlaceSingleMesh(Mug, Context);
	ASSERT_EQ(Context.Result.Actors.Num(), 3);
	EXPECT_EQ(Utf8(FString::Join(Context.Result.Actors, TEXT(" "))), "Mug Mug_2 Mug_3");
	for (int32 Index = 0; Index < 3; ++Index)
	{
		// A mesh 100 cm long placed every 130 cm leaves gaps of 30: the copies stand at X 0, 130
		// and 260.
		EXPECT_TRUE(PlacedActor(Index)->GetActorLocation().Equals(FVector(130.0 * Index, 0, 0), 1e-6)) << Index;
		EXPECT_EQ(Utf8(PlacedActor(Index)->GetFolderPath().ToString()), "Tesku/P");
	}
	// One step, titled by the placing, that takes every copy away again.
	ASSERT_EQ(UndoSteps(), Steps + 1);
	EXPECT_EQ(Utf8(LastUndoTitle()), "Tesku: Place Mug");
	// Copied before the undo, since the path is all that is left to look for the actor by.
	const FString First = Context.Result.ActorPaths[0];
	GEditor->UndoTransaction();
	AActor* Gone = FindObject<AActor>(nullptr, *First);
	// An undone actor can stay in memory as an object that is no longer valid, so both outcomes
	// count as gone.
	EXPECT_TRUE(!Gone || !IsValid(Gone));

	// A whole new context also drops the outliner folder and the earlier result.
	Context = FTeskuImportContext();
	Context.DisplayNameText = TEXT("Mug");
	Context.PlaceOpts.bSelectAndFocus = false;
	Context.PlaceOpts.Copies = 2;
	Context.PlaceOpts.Rotation = FRotator(0.0, 90.0, 0.0);
	FTeskuImportPlacing::PlaceSingleMesh(Mug, Context);
	ASSERT_EQ(Context.Result.Actors.Num(), 2);
	// The row turns with the actors: a yaw of 90 degrees takes the step of 130 from X to Y. The
	// tolerance is wider than above to leave room for rounding in the rotation.
	EXPECT_TRUE(PlacedActor(1)->GetActorLocation().Equals(FVector(0, 130, 0), 1e-4)) << Utf8(PlacedActor(1)->GetActorLocation().ToString());
}

TEST_F(FImportPlacingTest, CopiesAreHeldToOneToAThousand)
{
	// Numbers out of range are clamped, not refused: 0 and -3 place one actor, 5000 places 1000.
	for (const TPair<int32, int32> Case : {TPair<int32, int32>(0, 1), TPair<int32, int32>(-3, 1), TPair<int32, int32>(5000, 1000)})
	{
		Context.Result = FTeskuImportResult();
		Context.PlaceOpts.Copies = Case.Key;
		FTeskuImportPlacing::PlaceSingleMesh(Mug, Context);
		EXPECT_EQ(Context.Result.Actors.Num(), Case.Value) << Case.Key;
	}
}

TEST_F(FImportPlacingTest, NothingIsPlacedWithoutSpawning)
{
	Context.PlaceOpts.bSpawn = false;
	const int32 Steps = UndoSteps();
	FTeskuImportPlacing::PlaceSingleMesh(Mug, Context);
	FTeskuImportedMesh Part;
	Part.Mesh = Mug;
	Part.Name = TEXT("Body");
	FTeskuImportPlacing::PlaceEntities({Part}, Context);
	FTeskuImportPlacing::PlaceKeptParts({Part}, Context);
	EXPECT_TRUE(Context.Result.Actors.IsEmpty());
	EXPECT_TRUE(Context.Result.ActorPaths.IsEmpty());
	// PlaceKeptParts has to report this even when it spawns nothing, so the flag cannot depend on
	// an actor having been made.
	EXPECT_TRUE(Context.Result.bKeptParts);
	EXPECT_EQ(UndoSteps(), Steps);
	// A transaction left open here would take in whatever is edited next.
	EXPECT_FALSE(GEditor->IsTransactionActive());
}

TEST_F(FImportPlacingTest, ActorsRestOnWhatIsBelowThem)
{
	Context.PlaceOpts.bSetOnGround = true;
	Context.PlaceOpts.Location = FVector(0, 0, 200);
	// Over nothing the bottom goes to height 0.
	FTeskuImportPlacing::PlaceSingleMesh(Mug, Context);
	// The offset is in metres and the location in centimetres: from 200 down to 0 is -2.0.
	EXPECT_NEAR(Context.Result.GroundOffsetM, -2.0, 1e-4);
	EXPECT_NEAR(PlacedActor(0)->GetActorLocation().Z, 0.0, 1e-3);

	Slab(50.0f, 0.0f);
	Context.Result = FTeskuImportResult();
	// This spot is over the slab, which reaches 2000 cm each way, and clear of the first mug,
	// which still stands at the origin.
	Context.PlaceOpts.Location = FVector(500, 500, 200);
	FTeskuImportPlacing::PlaceSingleMesh(Mug, Context);
	// From 200 down to the slab's top at 50 is 150 cm, hence -1.5.
	EXPECT_NEAR(Context.Result.GroundOffsetM, -1.5, 1e-3);
	EXPECT_NEAR(PlacedActor(0)->GetActorLocation().Z, 50.0, 1e-2);
}

TEST_F(FImportPlacingTest, OnlyGentleSlopesTiltTheActors)
{
	struct FCase
	{
		float Tilt;
		bool bAligned;
	};
	// A slope of 20 degrees tilts the cup. Flat ground gives false because there is nothing to
	// tilt to, and 60 degrees is too steep, so the cup stays upright. The limit lies somewhere
	// between 20 and 60 and is not pinned down here.
	for (const FCase& Case : {FCase{20.0f, true}, FCase{0.0f, false}, FCase{60.0f, false}})
	{
		StartAgain();
		Slab(0.0f, Case.Tilt);
		AStaticMeshActor* Actor = Place(NewMesh(TEXT("/Game/Tesku/P/Cup/SM_Cup"), FLooksShape::Box(FVector3f(100, 40, 40))), TEXT("Cup"));
		// Half the footprint of 100 x 40 is taken off, so the cup's middle is above the origin,
		// the point the slab is tilted about.
		Actor->SetActorLocation(FVector(-50, -20, 300));
		EXPECT_EQ(FTeskuImportPlacing::AlignToSurface({Actor}), Case.bAligned) << Case.Tilt;
		// The angle between the actor's up axis and the world's, taken from the Z of a unit
		// vector. The clamp keeps a value rounded just past 1 within the range of the arc cosine.
		const double Off = FMath::RadiansToDegrees(FMath::Acos(FMath::Clamp(Actor->GetActorQuat().GetUpVector().Z, -1.0, 1.0)));
		EXPECT_NEAR(Off, Case.bAligned ? Case.Tilt : 0.0, 1.0) << Case.Tilt;
	}
}

TEST_F(FImportPlacingTest, UnattendedRunsSelectWithoutMovingCameras)
{
	FApp::SetUnattended(true);
	Context.PlaceOpts.bSelectAndFocus = true;
	const TArray<FLevelEditorViewportClient*>& Clients = GEditor->GetLevelViewportClients();
	ASSERT_FALSE(Clients.IsEmpty());
	const FVector Camera = Clients[0]->GetViewLocation();
	// Far from the origin, so that focusing on the mug would visibly move the camera.
	Context.PlaceOpts.Location = FVector(5000, 0, 0);
	FTeskuImportPlacing::PlaceSingleMesh(Mug, Context);
	EXPECT_EQ(GEditor->GetSelectedActors()->Num(), 1);
	EXPECT_TRUE(Clients[0]->GetViewLocation().Equals(Camera));
}

TEST_F(FImportPlacingTest, PartsAndEntitiesStandUnderTheirRoots)
{
	TArray<FTeskuImportedMesh> Parts;
	for (int32 Index = 0; Index < 2; ++Index)
	{
		FTeskuImportedMesh Part;
		Part.Mesh = Mug;
		Part.Name = Index == 0 ? TEXT("Seat") : TEXT("Leg");
		Part.Transform.SetTranslation(FVector(0, 0, 50.0 * Index));
		Parts.Add(Part);
		// The rows come in the order of the parts. The placing fills in their actor paths, which
		// are checked below.
		FTeskuImportEntity Row;
		Row.Name = Part.Name;
		Context.Result.Entities.Add(Row);
	}
	Context.PlaceOpts.Location = FVector(200, 300, 0);
	// Three copies are asked for so that both calls below have to ignore the number and warn about
	// it.
	Context.PlaceOpts.Copies = 3;
	FTeskuImportPlacing::PlaceKeptParts(Parts, Context);
	EXPECT_TRUE(Context.Result.bKeptParts);
	EXPECT_EQ(Utf8(FString::Join(Context.Result.Actors, TEXT(" "))), "Mug Seat Leg");
	EXPECT_TRUE(Context.Result.Warnings.Contains(TEXT("copies is ignored for an asset kept as parts; placed once.")));
	AActor* Root = PlacedActor(0);
	// The root is a plain actor with no mesh of its own; the parts hang under it.
	EXPECT_EQ(Root->GetClass(), AActor::StaticClass());
	EXPECT_TRUE(Root->GetActorLocation().Equals(FVector(200, 300, 0)));
	EXPECT_EQ(PlacedActor(2)->GetAttachParentActor(), Root);
	// The root's (200, 300, 0) plus the part's own offset of 50 in Z.
	EXPECT_TRUE(PlacedActor(2)->GetActorLocation().Equals(FVector(200, 300, 50)));
	// Kept parts share one root, so a row's ActorPath names that root and its GeometryActorPath
	// names the part's own actor.
	EXPECT_EQ(Utf8(Context.Result.Entities[1].ActorPath), Utf8(Root->GetPathName()));
	EXPECT_EQ(Utf8(Context.Result.Entities[1].GeometryActorPath), Utf8(PlacedActor(2)->GetPathName()));

	Context.Result = FTeskuImportResult();
	// These rows are given no names, so only their position can tie them to the parts.
	Context.Result.Entities.SetNum(2);
	FTeskuImportPlacing::PlaceEntities(Parts, Context);
	// Here an entity gets a root of its own with a geometry actor below it, so Leg's pair is at
	// indices 2 and 3.
	EXPECT_EQ(Utf8(FString::Join(Context.Result.Actors, TEXT(" "))), "Seat Seat_Geometry Leg Leg_Geometry");
	EXPECT_TRUE(Context.Result.Warnings.Contains(TEXT("copies is ignored for multi-entity packages; placed once.")));
	EXPECT_EQ(PlacedActor(0)->GetClass(), AActor::StaticClass());
	EXPECT_TRUE(PlacedActor(2)->GetActorLocation().Equals(FVector(200, 300, 50)));
	EXPECT_EQ(PlacedActor(3)->GetAttachParentActor(), PlacedActor(2));
	EXPECT_EQ(Utf8(Context.Result.Entities[1].ActorPath), Utf8(PlacedActor(2)->GetPathName()));
	EXPECT_EQ(Utf8(LastUndoTitle()), "Tesku: Place Mug");
}
