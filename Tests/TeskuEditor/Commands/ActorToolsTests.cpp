// The actor tools driven through the registry: answers in metres, one undo step per call, and
// refusals that change nothing.
#include "ControlToolTest.h"

#include "Camera/CameraActor.h"
#include "Components/StaticMeshComponent.h"
#include "Engine/PointLight.h"
#include "Engine/StaticMeshSocket.h"
#include "EngineUtils.h"
#include "LevelEditorViewport.h"
#include "Selection.h"
#include "TeskuAssetUserData.h"

// Drives the actor commands with JSON parameters and compares three things: the JSON that comes
// back, the actors in the level, and the editor's undo queue. Ok is used where a call has to
// succeed and hands back the result object, while Run hands back the envelope so that a refusal's
// code and message can be read. Actors set up with Place add no undo step, so queue lengths count
// tool calls alone. JSON carries metres while the actors are checked in Unreal's centimetres, so 1
// in a request is 100 on the actor. The last test stands outside the fixture because it needs a
// start without an editor.
class FActorToolsTest : public FControlToolTest
{
protected:
	// Takes the title from the newest entry of the queue. An empty queue gives an empty string,
	// which keeps the index from becoming -1.
	static FString LastTitle()
	{
		const int32 Length = Undo()->GetQueueLength();
		return Length > 0 ? Undo()->GetTransaction(Length - 1)->GetTitle().ToString() : FString();
	}

	// Counts by prefix so that one call covers an actor and the copies whose labels extend its
	// own: "Chair" counts the chair and its duplicates. Choose prefixes that no other actor of the
	// test shares.
	static int32 LiveActorsLabelled(const FString& Prefix)
	{
		int32 Count = 0;
		for (TActorIterator<AActor> It(World()); It; ++It)
		{
			// A deleted actor can still exist as an object that undo may bring back, so validity
			// is checked before the label is compared.
			if (IsValid(*It) && It->GetActorLabel().StartsWith(Prefix)) { ++Count; }
		}
		return Count;
	}

	// Looks for the whole label, unlike the prefix count above, and returns the first match. Null
	// means no live actor has that label, which is how the spawn test sees that an undo took
	// effect.
	static AActor* Find(const TCHAR* Label)
	{
		for (TActorIterator<AActor> It(World()); It; ++It)
		{
			if (IsValid(*It) && It->GetActorLabel() == Label) { return *It; }
		}
		return nullptr;
	}
};

TEST_F(FActorToolsTest, SpawnAnswersMetresAndIsOneUndoStep)
{
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("spawn_static_mesh"),
		R"({"asset_path": "/Engine/BasicShapes/Cube.Cube", "name": "Box", "location": [1, 2, 0.5], "rotation_deg": [0, 0, 90], "scale": 2, "folder": "Props/Kitchen"})");
	AActor* Box = Find(TEXT("Box"));
	ASSERT_NE(Box, nullptr);
	// Metres become centimetres: [1, 2, 0.5] is placed at (100, 200, 50).
	EXPECT_TRUE(Box->GetActorLocation().Equals(FVector(100, 200, 50), 1e-6));
	// The third number of rotation_deg is the yaw, so [0, 0, 90] turns the box about the vertical
	// axis.
	EXPECT_NEAR(Box->GetActorRotation().Yaw, 90, 1e-6);
	// A single number for scale is applied to the three axes alike.
	EXPECT_TRUE(Box->GetActorScale3D().Equals(FVector(2), 1e-6));
	EXPECT_EQ(Utf8(Box->GetFolderPath().ToString()), "Props/Kitchen");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("units"))), "m");
	// The answer is converted back, so a caller reads the same metres it sent and not the 100,
	// 200, 50 held by the actor.
	EXPECT_TRUE(VectorOf(Result, TEXT("location")).Equals(FVector(1, 2, 0.5), 1e-9));
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("asset_path"))), "/Engine/BasicShapes/Cube.Cube");
	// The undo title is built from the command's name, which is what a user sees in the editor's
	// undo history.
	EXPECT_EQ(Utf8(LastTitle()), "Tesku: spawn_static_mesh");

	// One undo has to take back the whole spawn, including label, folder and transform. The actor
	// is looked up by label again after the undo and the redo, so the checks do not depend on the
	// Box pointer.
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Find(TEXT("Box")), nullptr);
	ASSERT_TRUE(GEditor->RedoTransaction());
	EXPECT_NE(Find(TEXT("Box")), nullptr);

	// Only the path: labelled after the mesh, at the origin, scale 1.
	const TSharedPtr<FJsonObject> Plain = Ok(TEXT("spawn_static_mesh"), R"({"asset_path": "/Engine/BasicShapes/Cube"})");
	// This call gives the package path without the ".Cube" object name used in the first call, and
	// the mesh is found all the same.
	EXPECT_EQ(Utf8(Plain->GetStringField(TEXT("name"))), "Cube");
	EXPECT_EQ(VectorOf(Plain, TEXT("location")), FVector::ZeroVector);
	EXPECT_EQ(VectorOf(Plain, TEXT("scale")), FVector::OneVector);
}

// Covers a missing mesh, a missing socket and a missing socket actor. The checks at the end are
// shared: none of the refusals may leave an actor or an undo step behind.
TEST_F(FActorToolsTest, SpawnRefusalsNameTheMeshActorAndSocket)
{
	const FTeskuEnvelope NoMesh = Run(TEXT("spawn_static_mesh"), R"({"asset_path": "/Game/Nothing"})");
	EXPECT_EQ(Code(NoMesh), "not_found");
	EXPECT_EQ(Message(NoMesh), "No Static Mesh at /Game/Nothing.");

	// The shelf exists but its mesh has no socket, so the lookup of the actor succeeds and the
	// refusal has to come from the socket.
	Place(TEXT("Shelf"));
	const FTeskuEnvelope NoSocket = Run(TEXT("spawn_static_mesh"), R"({"asset_path": "/Engine/BasicShapes/Cube", "socket_of": "Shelf", "socket": "Top"})");
	EXPECT_EQ(Code(NoSocket), "not_found");
	EXPECT_EQ(Message(NoSocket), "Shelf has no socket 'Top'.");
	EXPECT_EQ(Code(Run(TEXT("spawn_static_mesh"), R"({"asset_path": "/Engine/BasicShapes/Cube", "socket_of": "Nobody"})")), "not_found");
	// A spawn without a name is labelled after its mesh, so a half-finished one would show up here
	// under a label starting with "Cube".
	EXPECT_EQ(LiveActorsLabelled(TEXT("Cube")), 0);
	EXPECT_EQ(Undo()->GetQueueLength(), 0);
}

TEST_F(FActorToolsTest, SpawnAtASocketIsRelativeToIt)
{
	// The socket is added to a copy of the cube in its own package. Adding it to the shared cube
	// would give a "Top" socket to the meshes other tests rely on not having one.
	UStaticMesh* Mesh = DuplicateObject<UStaticMesh>(Cube(), CreatePackage(TEXT("/Game/Props/SM_Shelf")), TEXT("SM_Shelf"));
	UStaticMeshSocket* Socket = NewObject<UStaticMeshSocket>(Mesh);
	Socket->SocketName = TEXT("Top");
	Socket->RelativeLocation = FVector(0, 0, 50);
	Mesh->AddSocket(Socket);
	AStaticMeshActor* Shelf = Place(TEXT("Shelf"), FVector(300, 0, 0), Mesh);
	// Unreal does not attach a static component to a movable parent. With a movable shelf the
	// spawn can succeed only if the new actor's mobility is made to fit before it is attached.
	Shelf->GetStaticMeshComponent()->SetMobility(EComponentMobility::Movable);
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("spawn_static_mesh"),
		R"({"asset_path": "/Engine/BasicShapes/Cube", "name": "Book", "socket_of": "Shelf", "socket": "Top", "location": [0, 0, 0.1]})");
	AActor* Book = Find(TEXT("Book"));
	ASSERT_NE(Book, nullptr);
	EXPECT_EQ(Book->GetAttachParentActor(), Shelf);
	EXPECT_EQ(Book->GetAttachParentSocketName(), FName(TEXT("Top")));
	// The shelf stands at x = 300, the socket is 50 cm above it and the requested 0.1 m adds 10
	// cm, which gives (300, 0, 60). Reading the location as world space would have put the book at
	// (0, 0, 10).
	EXPECT_TRUE(Book->GetActorLocation().Equals(FVector(300, 0, 60), 1e-6)) << Utf8(Book->GetActorLocation().ToString());
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("parent"))), "Shelf");
}

// Checks that location and scale given in one call are undone together, which values are needed,
// and how the space parameter changes the meaning of location.
TEST_F(FActorToolsTest, SetTransformIsOneStepForLocationAndScale)
{
	// The start is away from the origin so that the undo below has a location to restore that
	// differs from a default.
	AStaticMeshActor* Crate = Place(TEXT("Crate"), FVector(10, 20, 30));
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("set_transform"), R"({"actor": "Crate", "location": [3, 0, 0], "scale": [1, 2, 3]})");
	EXPECT_TRUE(Crate->GetActorLocation().Equals(FVector(300, 0, 0), 1e-6));
	EXPECT_TRUE(Crate->GetActorScale3D().Equals(FVector(1, 2, 3), 1e-6));
	EXPECT_EQ(VectorOf(Result, TEXT("location")), FVector(3, 0, 0));
	// Two properties were changed but the queue holds one entry. A separate step for each would
	// leave the crate half restored after a single undo.
	EXPECT_EQ(Undo()->GetQueueLength(), 1);
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_TRUE(Crate->GetActorLocation().Equals(FVector(10, 20, 30), 1e-6));
	EXPECT_TRUE(Crate->GetActorScale3D().Equals(FVector(1), 1e-6));

	// An actor alone is not enough: with no location, rotation or scale there is nothing to set,
	// and the call is refused instead of succeeding without effect.
	const FTeskuEnvelope Nothing = Run(TEXT("set_transform"), R"({"actor": "Crate"})");
	EXPECT_EQ(Code(Nothing), "invalid_params");
	EXPECT_EQ(Message(Nothing), "Give location, rotation_deg or scale.");

	// Local space on an unattached actor is world space; attached, it is relative to the parent.
	Ok(TEXT("set_transform"), R"({"actor": "Crate", "location": [1, 0, 0], "space": "local"})");
	EXPECT_TRUE(Crate->GetActorLocation().Equals(FVector(100, 0, 0), 1e-6));
	AStaticMeshActor* Table = Place(TEXT("Table"), FVector(0, 500, 0));
	// Attaching without keep_world leaves the crate where it stands in the world, so the move that
	// follows starts from (100, 0, 0).
	Ok(TEXT("attach"), R"({"actor": "Crate", "parent": "Table"})");
	Ok(TEXT("set_transform"), R"({"actor": "Crate", "location": [1, 0, 0], "space": "local"})");
	// The table's y of 500 tells the two spaces apart: relative to the table, [1, 0, 0] lands at
	// (100, 500, 0), while in world space it would be (100, 0, 0).
	EXPECT_TRUE(Crate->GetActorLocation().Equals(FVector(100, 500, 0), 1e-6)) << Utf8(Crate->GetActorLocation().ToString());
	(void)Table;
}

// The offset is multiplied by the number of the copy, counted from 1, and one call is one undo
// step however many copies it makes.
TEST_F(FActorToolsTest, DuplicatePlacesCopiesAlongTheOffsetAsOneStep)
{
	AStaticMeshActor* Chair = Place(TEXT("Chair"), FVector(0, 0, 0));
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("duplicate"), R"({"actors": ["Chair"], "count": 2, "offset": [0, 1, 0]})");
	EXPECT_EQ(Result->GetNumberField(TEXT("count")), 2);
	const TArray<FString> Copies = Labels(Result);
	ASSERT_EQ(Copies.Num(), 2);
	for (const FString& Label : Copies) { EXPECT_TRUE(Label.StartsWith(TEXT("Chair"))) << Utf8(Label); }
	// Copies need labels that differ from each other, because the other tools find an actor by its
	// label.
	EXPECT_NE(Copies[0], Copies[1]);
	// The original and its two copies share the prefix, hence 3; after the undo only the original
	// is left.
	EXPECT_EQ(LiveActorsLabelled(TEXT("Chair")), 3);
	// With an offset of 1 m along y, the first copy is 1 x 100 cm away and the second 2 x 100 cm.
	// No copy lands on the original.
	EXPECT_TRUE(Find(*Copies[0])->GetActorLocation().Equals(FVector(0, 100, 0), 1e-6));
	EXPECT_TRUE(Find(*Copies[1])->GetActorLocation().Equals(FVector(0, 200, 0), 1e-6));
	EXPECT_EQ(Undo()->GetQueueLength(), 1);
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(LiveActorsLabelled(TEXT("Chair")), 1);

	const TSharedPtr<FJsonObject> One = Ok(TEXT("duplicate"), R"({"actors": ["Chair"]})");
	// Without count and offset the call makes a copy 1 m along x, so it does not hide inside the
	// original at the origin.
	EXPECT_TRUE(VectorOf(One->GetArrayField(TEXT("actors"))[0]->AsObject(), TEXT("location")).Equals(FVector(1, 0, 0), 1e-9));
	(void)Chair;
}

// Follows an attachment through its default form, its undo, the form that moves the child, the
// refusals and the detachment. The parts build on each other: the refusals need B to be attached
// to P already.
TEST_F(FActorToolsTest, AttachIsUndoneInOneStepAndRefusesCycles)
{
	AStaticMeshActor* Parent = Place(TEXT("P"), FVector(100, 0, 0));
	AStaticMeshActor* Child = Place(TEXT("B"), FVector(0, 0, 0));
	Parent->GetStaticMeshComponent()->SetMobility(EComponentMobility::Movable);
	// The mobilities are set to clash on purpose: a static child cannot go under a movable parent,
	// so the tool has to make the child movable as part of the attachment.
	Child->GetStaticMeshComponent()->SetMobility(EComponentMobility::Static);
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("attach"), R"({"actor": "B", "parent": "P"})");
	EXPECT_EQ(Child->GetAttachParentActor(), Parent);
	EXPECT_EQ(Child->GetRootComponent()->GetMobility(), EComponentMobility::Movable);
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("parent"))), "P");
	// The world position is kept by default, so the child stays at the origin although its parent
	// is at x = 100.
	EXPECT_TRUE(Child->GetActorLocation().Equals(FVector::ZeroVector, 1e-6));
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Child->GetAttachParentActor(), nullptr);
	// The change of mobility belongs to the same step as the attachment. Were it outside the
	// transaction, undo would detach the child but leave it movable.
	EXPECT_EQ(Child->GetRootComponent()->GetMobility(), EComponentMobility::Static);

	Ok(TEXT("attach"), R"({"actor": "B", "parent": "P", "keep_world": false})");
	// With keep_world false the child goes to its parent's position, x = 100, where the default
	// would have left it at 0.
	EXPECT_TRUE(Child->GetActorLocation().Equals(FVector(100, 0, 0), 1e-6));
	// Read after the undo and the second attachment, so that the comparison below counts only what
	// the two refused calls add.
	const int32 Steps = Undo()->GetQueueLength();
	// The first case attaches B to itself. The second puts P under B, which is already a child of
	// P and would close a loop.
	for (const char* Params : {R"({"actor": "B", "parent": "B"})", R"({"actor": "P", "parent": "B"})"})
	{
		const FTeskuEnvelope Refused = Run(TEXT("attach"), Params);
		EXPECT_EQ(Code(Refused), "invalid_params") << Params;
		EXPECT_EQ(Message(Refused), "An actor cannot be attached to itself or to one of its children.");
	}
	EXPECT_EQ(Child->GetAttachParentActor(), Parent);
	EXPECT_EQ(Parent->GetAttachParentActor(), nullptr);
	// These failed after marking the child, so each left its one (unchanged) step.
	EXPECT_EQ(Undo()->GetQueueLength(), Steps + 2);

	// A socket that the parent's mesh does not have is refused by name, even though B is already
	// attached to that parent.
	const FTeskuEnvelope NoSocket = Run(TEXT("attach"), R"({"actor": "B", "parent": "P", "socket": "Rim"})");
	EXPECT_EQ(Message(NoSocket), "P has no socket 'Rim'.");
	// An empty parent detaches the actor. It keeps the world position it had while attached, x =
	// 100, and does not fall back to the origin.
	Ok(TEXT("attach"), R"({"actor": "B", "parent": ""})");
	EXPECT_EQ(Child->GetAttachParentActor(), nullptr);
	EXPECT_TRUE(Child->GetActorLocation().Equals(FVector(100, 0, 0), 1e-6));
}

// Names a missing actor in the commands that take one. Unlike the cycles refused above, these fail
// while the names are still being looked up, so not even an unchanged step may be recorded.
TEST_F(FActorToolsTest, FailuresBeforeAnyChangeLeaveNoStep)
{
	Place(TEXT("Crate"));
	struct FCase { const TCHAR* Name; const char* Params; };
	// In the cases that take a list, the existing Crate comes before the missing actor. A tool
	// that changed actors while still looking up names would have deleted, copied, moved or hidden
	// Crate before it failed.
	const FCase Cases[] = {
		{TEXT("set_transform"), R"({"actor": "Nobody", "location": [1, 0, 0]})"},
		{TEXT("attach"), R"({"actor": "Nobody", "parent": "Crate"})"},
		{TEXT("spawn_static_mesh"), R"({"asset_path": "/Engine/BasicShapes/Cube", "socket_of": "Nobody"})"},
		{TEXT("delete_actors"), R"({"actors": ["Crate", "Nobody"]})"},
		{TEXT("duplicate"), R"({"actors": ["Crate", "Nobody"]})"},
		{TEXT("set_folder"), R"({"actors": ["Crate", "Nobody"], "folder": "X"})"},
		{TEXT("set_visibility"), R"({"actors": ["Crate", "Nobody"], "visible": false})"},
		{TEXT("select"), R"({"actors": ["Crate", "Nobody"]})"},
	};
	for (const FCase& Case : Cases)
	{
		const FTeskuEnvelope Missing = Run(Case.Name, Case.Params);
		EXPECT_EQ(Code(Missing), "not_found") << Utf8(Case.Name);
		EXPECT_EQ(Message(Missing), "No actor named 'Nobody' in the open level.") << Utf8(Case.Name);
	}
	EXPECT_EQ(Undo()->GetQueueLength(), 0);
	// An actor that was never filed has the folder name None, whose text is "None", so set_folder
	// did not reach Crate.
	EXPECT_EQ(Utf8(Find(TEXT("Crate"))->GetFolderPath().ToString()), "None");
	EXPECT_FALSE(Find(TEXT("Crate"))->IsHidden());
	// The prefix "C" is short on purpose: it would also count a copy of Crate and a spawned Cube.
	// One match means that nothing was added and Crate was not deleted.
	EXPECT_EQ(LiveActorsLabelled(TEXT("C")), 1);
}


// Sends numbers that are valid JSON but too large to place. A double ends near 1.8e308, and metres
// are multiplied by 100, so a value can be finite in the request and infinite in the level.
TEST_F(FActorToolsTest, TransformsNoLevelCanHoldAreRefusedBeforeAnythingChanges)
{
	AStaticMeshActor* Crate = Place(TEXT("Crate"), FVector(10, 20, 30));
	Crate->GetStaticMeshComponent()->SetMobility(EComponentMobility::Movable);
	// Field is the parameter that the message must start with, so a case also checks that the
	// right one of several values is blamed.
	struct FCase { const TCHAR* Name; std::string Params; const char* Field; };
	// The limit is on the converted result as well as on the input: -1e307 m becomes -1e309 cm,
	// which no double holds. The fourth case pairs a good location with a bad scale to show that
	// neither is applied.
	const FCase Cases[] = {
		// 1e308 m is beyond a double once in centimetres.
		{TEXT("spawn_static_mesh"), R"({"asset_path": "/Engine/BasicShapes/Cube", "name": "Far", "location": [1e308, 0, 0]})", "location"},
		{TEXT("spawn_static_mesh"), R"({"asset_path": "/Engine/BasicShapes/Cube", "name": "Far", "scale": 1e307})", "scale"},
		{TEXT("spawn_static_mesh"), R"({"asset_path": "/Engine/BasicShapes/Cube", "name": "Far", "socket_of": "Crate", "location": [0, 0, -1e307]})", "location"},
		{TEXT("set_transform"), R"({"actor": "Crate", "location": [1, 2, 3], "scale": [1, 1e307, 1]})", "scale"},
		{TEXT("set_transform"), R"({"actor": "Crate", "rotation_deg": [0, -1e307, 0]})", "rotation_deg"},
		// Each offset is held, but the fiftieth copy would be 5e308 cm away.
		{TEXT("duplicate"), R"({"actors": ["Crate"], "offset": [1e305, 0, 0], "count": 50})", "offset"},
	};
	for (const FCase& Case : Cases)
	{
		const FTeskuEnvelope Refused = Run(Case.Name, Case.Params.c_str());
		EXPECT_EQ(Code(Refused), "invalid_params") << Utf8(Case.Name) << " " << Case.Params;
		EXPECT_EQ(Message(Refused), std::string(Case.Field) + " holds a number no level can hold; give finite values.") << Case.Params;
	}
	EXPECT_EQ(Undo()->GetQueueLength(), 0);
	// The spawn cases are named "Far" so that an actor created before its transform was checked
	// could be found here.
	EXPECT_EQ(LiveActorsLabelled(TEXT("Far")), 0);
	EXPECT_EQ(LiveActorsLabelled(TEXT("Crate")), 1);
	// One refused call carried the valid location [1, 2, 3]. The crate still being at (10, 20, 30)
	// shows that the values are checked together before the first is set.
	EXPECT_TRUE(Crate->GetActorLocation().Equals(FVector(10, 20, 30), 1e-9));
	EXPECT_TRUE(Crate->GetActorScale3D().Equals(FVector::OneVector, 1e-9));

	// The largest placeable values still go, and read back as numbers, not null.
	const TSharedPtr<FJsonObject> Placed = Ok(TEXT("set_transform"), R"({"actor": "Crate", "location": [1e306, 0, 0]})");
	// 1e306 m is 1e308 cm, still below the largest double. The exact comparison requires the trip
	// to centimetres and back to return the number that was sent.
	EXPECT_EQ(VectorOf(Placed, TEXT("location")).X, 1e306);
}
TEST_F(FActorToolsTest, FoldersAndVisibilityUndoToTheirEarlierState)
{
	AStaticMeshActor* A = Place(TEXT("A"));
	AStaticMeshActor* B = Place(TEXT("B"));
	// The two actors start in different folders, so the undo has to restore a folder for each and
	// cannot simply clear both.
	B->SetFolderPath(TEXT("Old"));
	const TSharedPtr<FJsonObject> Filed = Ok(TEXT("set_folder"), R"({"actors": ["A", "B"], "folder": "/Props/Kitchen/"})");
	// Slashes at the start and the end are dropped, so "/Props/Kitchen/" and "Props/Kitchen" name
	// the same folder.
	EXPECT_EQ(Utf8(Filed->GetStringField(TEXT("folder"))), "Props/Kitchen");
	EXPECT_EQ(Utf8(A->GetFolderPath().ToString()), "Props/Kitchen");
	EXPECT_EQ(Utf8(B->GetFolderPath().ToString()), "Props/Kitchen");
	EXPECT_EQ(Filed->GetNumberField(TEXT("count")), 2);
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_EQ(Utf8(A->GetFolderPath().ToString()), "None");
	EXPECT_EQ(Utf8(B->GetFolderPath().ToString()), "Old");
	// An empty folder name is how an actor is taken out of its folder again.
	Ok(TEXT("set_folder"), R"({"actors": ["B"], "folder": ""})");
	EXPECT_TRUE(B->GetFolderPath().IsNone());

	const TSharedPtr<FJsonObject> Hidden = Ok(TEXT("set_visibility"), R"({"actors": ["A"], "visible": false})");
	EXPECT_FALSE(Hidden->GetBoolField(TEXT("visible")));
	EXPECT_TRUE(A->IsHidden());
	// Hiding changes both the actor's hidden flag and the visibility of its root component. The
	// undo below must restore both, or the actor would stay invisible while reporting that it is
	// not hidden.
	EXPECT_FALSE(A->GetRootComponent()->IsVisible());
	EXPECT_TRUE(Hidden->GetArrayField(TEXT("actors"))[0]->AsObject()->GetBoolField(TEXT("hidden")));
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_FALSE(A->IsHidden());
	EXPECT_TRUE(A->GetRootComponent()->IsVisible());
}

// Measures redraws through the viewport's invalidate count. A change must raise it by exactly one
// and a refused call must leave it alone.
TEST_F(FActorToolsTest, AttachmentsAndVisibilityRedrawTheLevelViewportsWhenTheyChange)
{
	Place(TEXT("P"));
	Place(TEXT("B"));
	// Stops the test here if there is no viewport, since the next line takes the first one.
	ASSERT_FALSE(GEditor->GetLevelViewportClients().IsEmpty());
	const FLevelEditorViewportClient* Viewport = GEditor->GetLevelViewportClients()[0];
	struct FCase { const TCHAR* Name; const char* Params; bool bRedraws; };
	// The order matters: the second case detaches what the first attached. The last two are
	// refused calls, so nothing changes that would need a redraw.
	const FCase Cases[] = {
		{TEXT("attach"), R"({"actor": "B", "parent": "P"})", true},
		{TEXT("attach"), R"({"actor": "B", "parent": ""})", true},
		{TEXT("set_visibility"), R"({"actors": ["B"], "visible": false})", true},
		{TEXT("attach"), R"({"actor": "B", "parent": "B"})", false},
		{TEXT("set_visibility"), R"({"actors": ["Nobody"], "visible": true})", false},
	};
	for (const FCase& Case : Cases)
	{
		// Read afresh for each case, because the cases before it have already raised the count.
		const int32 Before = Viewport->GetInvalidateCount();
		Run(Case.Name, Case.Params);
		EXPECT_EQ(Viewport->GetInvalidateCount(), Before + (Case.bRedraws ? 1 : 0)) << Utf8(Case.Name) << " " << Case.Params;
	}
}

// A parent is not deleted on its own while a child is attached, unless force is passed, and force
// is for local callers only. Each successful deletion is undone again, which gives the next part
// the same starting state.
TEST_F(FActorToolsTest, DeleteRefusesOrphansUnlessForcedAndUndoes)
{
	AStaticMeshActor* Parent = Place(TEXT("Table"));
	AStaticMeshActor* Child = Place(TEXT("Cup"));
	Child->AttachToActor(Parent, FAttachmentTransformRules::KeepWorldTransform);
	const FTeskuEnvelope Refused = Run(TEXT("delete_actors"), R"({"actors": ["Table"]})");
	EXPECT_EQ(Code(Refused), "has_children");
	EXPECT_EQ(Message(Refused), "Table has attached child Cup; delete it too, detach it, or pass force.");
	// The refusal comes before anything is removed, so parent and child are both still there.
	EXPECT_TRUE(IsValid(Parent));
	EXPECT_TRUE(IsValid(Child));

	// The same request that succeeds locally further down is refused with 403 from the remote
	// scope, and the table stays.
	const FTeskuEnvelope Remote = Run(TEXT("delete_actors"), R"({"actors": ["Table"], "force": true})", ETeskuScope::Remote);
	EXPECT_EQ(Remote.StatusCode, 403);
	EXPECT_EQ(Code(Remote), "not_allowed_remotely");
	EXPECT_TRUE(IsValid(Parent));

	// With the child in the list as well nobody is orphaned, so the deletion needs no force.
	const TSharedPtr<FJsonObject> Both = Ok(TEXT("delete_actors"), R"({"actors": ["Table", "Cup"]})");
	EXPECT_EQ(Labels(Both, TEXT("deleted")), TArray<FString>({TEXT("Table"), TEXT("Cup")}));
	EXPECT_FALSE(IsValid(Parent));
	EXPECT_FALSE(IsValid(Child));
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_TRUE(IsValid(Parent));
	EXPECT_TRUE(IsValid(Child));
	// Undo has to restore the attachment as well as the two actors; without it the cup would come
	// back standing free.
	EXPECT_EQ(Child->GetAttachParentActor(), Parent);

	const TSharedPtr<FJsonObject> Forced = Ok(TEXT("delete_actors"), R"({"actors": ["Table"], "force": true})");
	// Force deletes the table alone. The cup is not counted and not removed, only detached, and
	// the undo attaches it again.
	EXPECT_EQ(Forced->GetNumberField(TEXT("count")), 1);
	EXPECT_FALSE(IsValid(Parent));
	EXPECT_EQ(Child->GetAttachParentActor(), nullptr);
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_TRUE(IsValid(Parent));
	EXPECT_EQ(Child->GetAttachParentActor(), Parent);
}

TEST_F(FActorToolsTest, SelectReportsOnlyWhatEndedUpSelected)
{
	AStaticMeshActor* A = Place(TEXT("A"));
	AStaticMeshActor* Hidden = Place(TEXT("Hidden"));
	// An actor hidden in the editor is not taken into the selection. The tool is asked for both
	// actors but answers with what the selection holds afterwards, so a caller is not told that
	// Hidden was selected.
	Hidden->SetIsTemporarilyHiddenInEditor(true);
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("select"), R"({"actors": ["A", "Hidden"]})");
	EXPECT_EQ(Labels(Result, TEXT("selected")), TArray<FString>({TEXT("A")}));
	EXPECT_TRUE(GEditor->GetSelectedActors()->IsSelected(A));
	EXPECT_FALSE(GEditor->GetSelectedActors()->IsSelected(Hidden));
	EXPECT_EQ(Utf8(LastTitle()), "Tesku: select");
	// An empty list is a valid request that clears the selection. It is a step of its own, so the
	// undo below brings A back.
	const TSharedPtr<FJsonObject> Cleared = Ok(TEXT("select"), R"({"actors": []})");
	EXPECT_TRUE(Labels(Cleared, TEXT("selected")).IsEmpty());
	EXPECT_EQ(GEditor->GetSelectedActors()->Num(), 0);
	ASSERT_TRUE(GEditor->UndoTransaction());
	EXPECT_TRUE(GEditor->GetSelectedActors()->IsSelected(A));
}

TEST_F(FActorToolsTest, GetActorAnswersLocalChildrenMaterialsAndComponents)
{
	AStaticMeshActor* Table = Place(TEXT("Table"), FVector(100, 0, 0));
	AStaticMeshActor* Cup = Place(TEXT("Cup"), FVector(100, 0, 80));
	Cup->AttachToActor(Table, FAttachmentTransformRules::KeepWorldTransform);
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("get_actor"), R"({"actor": "Cup", "bbox": true, "materials": true, "components": true})");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("units"))), "m");
	// Table and cup share x = 100 and differ by 80 cm in height, so relative to its parent the cup
	// is at (0, 0, 0.8) in metres.
	EXPECT_TRUE(VectorOf(Result->GetObjectField(TEXT("local")), TEXT("location")).Equals(FVector(0, 0, 0.8), 1e-9));
	// The cup is attached to the table itself and not to a socket, which is reported as "None" and
	// not by leaving the field out.
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("parent_socket"))), "None");
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("parent"))), "Table");
	// The basic cube is 100 cm along each side, so its box measures 1 m in the answer.
	EXPECT_TRUE(VectorOf(Result->GetObjectField(TEXT("bbox")), TEXT("size")).Equals(FVector(1, 1, 1), 1e-9));
	const TSharedPtr<FJsonObject> Slot = Result->GetArrayField(TEXT("materials"))[0]->AsObject();
	EXPECT_EQ(Utf8(Slot->GetStringField(TEXT("slot"))), "BasicShapeMaterial");
	EXPECT_EQ(Slot->GetNumberField(TEXT("index")), 0);
	const TSharedPtr<FJsonObject> Component = Result->GetArrayField(TEXT("components"))[0]->AsObject();
	EXPECT_EQ(Utf8(Component->GetStringField(TEXT("class"))), "StaticMeshComponent");
	EXPECT_TRUE(Component->GetBoolField(TEXT("visible")));
	// The label is given in lower case and still finds Table. Without bbox in the request the
	// field is absent from the answer.
	const TSharedPtr<FJsonObject> Parent = Ok(TEXT("get_actor"), R"({"actor": "table"})");
	EXPECT_EQ(Labels(Parent, TEXT("children")), TArray<FString>({TEXT("Cup")}));
	EXPECT_FALSE(Parent->HasField(TEXT("bbox")));
	EXPECT_EQ(Code(Run(TEXT("get_actor"), R"({"actor": "Saucer"})")), "not_found");
}

// Sets up actors that differ in label, folder, class, mesh and selection, then runs one filter or
// a pair of them per case. The expected labels are in the order in which the actors were created.
TEST_F(FActorToolsTest, ListActorsFilters)
{
	AStaticMeshActor* Kitchen = Place(TEXT("TeskuCtl_Kitchen"));
	Kitchen->SetFolderPath(TEXT("Props/Kitchen"));
	AStaticMeshActor* Props = Place(TEXT("TeskuCtl_Props"));
	Props->SetFolderPath(TEXT("Props"));
	AStaticMeshActor* Old = Place(TEXT("TeskuCtl_Old"));
	// "PropsOld" begins with the text "Props" but is another folder. It catches a filter that
	// compares plain text instead of whole folder names.
	Old->SetFolderPath(TEXT("PropsOld"));
	APointLight* Light = World()->SpawnActor<APointLight>(FVector::ZeroVector, FRotator::ZeroRotator);
	Light->SetActorLabel(TEXT("Lamp"));
	ACameraActor* Camera = World()->SpawnActor<ACameraActor>(FVector::ZeroVector, FRotator::ZeroRotator);
	Camera->SetActorLabel(TEXT("TeskuCtl_Camera"));
	UStaticMesh* Recorded = DuplicateObject<UStaticMesh>(Cube(), CreatePackage(TEXT("/Game/Props/SM_Recorded")), TEXT("SM_Recorded"));
	// The marker sits on the mesh, not on the actor: tesku_only has to look at the asset an actor
	// shows. The mesh is a copy, so actors using the plain cube stay unmarked.
	Recorded->AddAssetUserData(NewObject<UTeskuAssetUserData>(Recorded));
	AStaticMeshActor* Tesku = Place(TEXT("Imported"), FVector::ZeroVector, Recorded);
	GEditor->SelectActor(Old, true, true);

	// Expected holds the labels returned after the limit, Total the number of matches before it.
	struct FCase { const char* Params; TArray<FString> Expected; int32 Total; };
	// A class filter also accepts derived classes, so "Light" finds the point light, and it
	// ignores case. Several classes widen the result, while a class together with a name narrows
	// it. The folder "None" selects the actors that are in no folder.
	const FCase Cases[] = {
		{R"({"name_contains": "teskuctl_", "limit": 1})", {TEXT("TeskuCtl_Kitchen")}, 4},
		{R"({"name_contains": "TeskuCtl_", "classes": ["StaticMeshActor"]})", {TEXT("TeskuCtl_Kitchen"), TEXT("TeskuCtl_Props"), TEXT("TeskuCtl_Old")}, 3},
		{R"({"folder": "Props"})", {TEXT("TeskuCtl_Kitchen"), TEXT("TeskuCtl_Props")}, 2},
		{R"({"folder": "Props/"})", {TEXT("TeskuCtl_Kitchen"), TEXT("TeskuCtl_Props")}, 2},
		{R"({"folder": "props/kitchen"})", {TEXT("TeskuCtl_Kitchen")}, 1},
		{R"({"folder": "None"})", {TEXT("Lamp"), TEXT("TeskuCtl_Camera"), TEXT("Imported")}, 3},
		{R"({"classes": ["Light"]})", {TEXT("Lamp")}, 1},
		{R"({"classes": ["cameraactor", "PointLight"]})", {TEXT("Lamp"), TEXT("TeskuCtl_Camera")}, 2},
		{R"({"classes": ["Actor"], "name_contains": "Lamp"})", {TEXT("Lamp")}, 1},
		{R"({"tesku_only": true})", {TEXT("Imported")}, 1},
		{R"({"selected_only": true})", {TEXT("TeskuCtl_Old")}, 1},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Result = Ok(TEXT("list_actors"), Case.Params);
		EXPECT_EQ(Labels(Result), Case.Expected) << Case.Params;
		EXPECT_EQ(Result->GetNumberField(TEXT("total")), Case.Total) << Case.Params;
		EXPECT_EQ(Result->GetNumberField(TEXT("count")), Case.Expected.Num()) << Case.Params;
		// In the first case one label of four matches is returned, so truncated is true; where the
		// two numbers agree it is false.
		EXPECT_EQ(Result->GetBoolField(TEXT("truncated")), Case.Expected.Num() < Case.Total) << Case.Params;
		EXPECT_EQ(Utf8(Result->GetStringField(TEXT("units"))), "m");
	}
	const TSharedPtr<FJsonObject> All = Ok(TEXT("list_actors"), R"({"bbox": true})");
	for (const TSharedPtr<FJsonValue>& Value : All->GetArrayField(TEXT("actors")))
	{
		// The level has a world settings actor of its own, which is not something a caller placed
		// and is therefore left out.
		EXPECT_NE(Utf8(Value->AsObject()->GetStringField(TEXT("class"))), "WorldSettings");
		EXPECT_TRUE(Value->AsObject()->HasField(TEXT("bbox")));
	}
	// Three filed meshes, the lamp, the camera and the imported mesh make 6.
	EXPECT_EQ(All->GetNumberField(TEXT("total")), 6);
	(void)Tesku;
}

// Pins the flags of the registered commands, so that a change to who may call them or whether they
// are undoable is noticed. The second half checks parameters that are rejected by the schema or by
// the scope.
TEST_F(FActorToolsTest, ToolsAreRegisteredWithTheirFlags)
{
	struct FCase { const TCHAR* Name; bool bUndoable; bool bLocalOnly; };
	const FCase Cases[] = {
		{TEXT("list_actors"), false, false}, {TEXT("get_actor"), false, false}, {TEXT("spawn_static_mesh"), true, false},
		{TEXT("set_transform"), true, false}, {TEXT("delete_actors"), true, false}, {TEXT("select"), true, false},
		{TEXT("duplicate"), true, false}, {TEXT("attach"), true, false}, {TEXT("set_folder"), true, false},
		{TEXT("set_visibility"), true, false}, {TEXT("save_level"), false, false}, {TEXT("open_level"), false, true},
		{TEXT("new_level"), false, false},
	};
	for (const FCase& Case : Cases)
	{
		const FTeskuCommand* Command = FTeskuCommandRegistry::Get().Find(FName(Case.Name));
		// Has to be an assertion that ends the test, since the lines below read through the
		// pointer.
		ASSERT_NE(Command, nullptr) << Utf8(Case.Name);
		EXPECT_EQ(Utf8(Command->Group), "unreal.actors");
		EXPECT_EQ(Command->bUndoable, Case.bUndoable) << Utf8(Case.Name);
		EXPECT_EQ(Command->bLocalOnly, Case.bLocalOnly) << Utf8(Case.Name);
		EXPECT_TRUE(Command->bMainThread);
		EXPECT_FALSE(Command->bReturnsJob);
	}
	// The schemas refuse what the handlers never see.
	EXPECT_EQ(Code(Run(TEXT("list_actors"), R"({"limit": 0})")), "invalid_params");
	// A count of 50 gets past the schema in the test of oversized transforms, so 51 is the first
	// one too many. No actor A was placed here, so reaching the handler would have given not_found
	// instead.
	EXPECT_EQ(Code(Run(TEXT("duplicate"), R"({"actors": ["A"], "count": 51})")), "invalid_params");
	EXPECT_EQ(Code(Run(TEXT("set_transform"), R"({"actor": "A", "location": [1, 2]})")), "invalid_params");
	// Over the relay a folder must be an Outliner or content folder.
	EXPECT_EQ(Code(Run(TEXT("list_actors"), R"({"folder": "C:/x"})", ETeskuScope::Remote)), "not_allowed_remotely");
	EXPECT_TRUE(Run(TEXT("list_actors"), R"({"folder": "Props/Kitchen"})", ETeskuScope::Remote).Ok());
}

// Needs no fixture and therefore fills the registry itself. It checks that the tools answer with
// an error code when there is neither a world nor an editor to work on.
TEST(ActorToolsNoEditor, NoWorldAndNoEditor)
{
	FTeskuCommandRegistry::Get().Reset();
	RegisterActorTools();
	UE::Editor::Boot(EEditorBootMode::NoEditor);
	// Calls the registry directly and reads error.code from the body. It is meant for calls that
	// fail, since it expects the error object to be there.
	auto CodeOf = [](const TCHAR* Name, const char* Params)
	{
		TSharedPtr<FJsonObject> Object;
		FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(UTF8_TO_TCHAR(Params))), Object);
		const FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(FName(Name), Object, ETeskuScope::Local, 10.0);
		return Utf8(Envelope.Body->GetObjectField(TEXT("error"))->GetStringField(TEXT("code")));
	};
	EXPECT_EQ(CodeOf(TEXT("list_actors"), "{}"), "no_world");
	EXPECT_EQ(CodeOf(TEXT("spawn_static_mesh"), R"({"asset_path": "/Engine/BasicShapes/Cube"})"), "no_world");
	EXPECT_EQ(CodeOf(TEXT("get_actor"), R"({"actor": "A"})"), "no_world");
	// Selecting needs the editor before it needs a world, so this is the one call here that
	// reports no_editor.
	EXPECT_EQ(CodeOf(TEXT("select"), R"({"actors": []})"), "no_editor");
	EXPECT_EQ(CodeOf(TEXT("save_level"), "{}"), "no_world");
	// Leaves neither the booted mode nor the registered commands behind for the tests that run
	// after this one.
	UE::Editor::Shutdown();
	FTeskuCommandRegistry::Get().Reset();
}
