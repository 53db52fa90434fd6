// A static mesh's description shared copy-on-write: a snapshot (what a save on a worker writes from)
// keeps the state at its taking whatever writable path the mesh takes next, a writable access copies
// only while a snapshot is held, a mesh package written on a worker is the state at the call, the
// same bytes as a write in place, while the game thread goes on editing the mesh, and one read on a
// worker gives the description a read in place gives.
#include "Async/Async.h"
#include "Misc/EngineLoop.h"
#include "Misc/FileHelper.h"
#include "Misc/ITransaction.h"
#include "Serialization/MemoryReader.h"
#include "Serialization/MemoryWriter.h"
#include "StaticMeshAttributes.h"
#include "Testing/PackageTesting.h"
#include "WorldTestSupport.h"

namespace
{
	/** The bytes a producer writes. */
	TArray<uint8> Produce(const FByteBulkData::FProducer& Producer)
	{
		// Writes with the same archive settings as SerialisedDescription, which is what allows the
		// two results to be compared byte for byte.
		TArray<uint8> Bytes;
		FMemoryWriter Writer(Bytes, true);
		EXPECT_TRUE(Producer(Writer));
		return Bytes;
	}

	TArray<uint8> SerialisedDescription(const FMeshDescription& Description)
	{
		TArray<uint8> Bytes;
		FMemoryWriter Writer(Bytes, true);
		// Serialize is not const because the same function also loads. With a writing archive it
		// only reads the description, so casting the const away changes nothing in it.
		const_cast<FMeshDescription&>(Description).Serialize(Writer);
		return Bytes;
	}

	FVector3f FirstPosition(const FMeshDescription& Description)
	{
		// Goes through the const attributes, so looking at a position needs no writable
		// description.
		return FStaticMeshConstAttributes(Description).GetVertexPositions()[FVertexID(0)];
	}

	void MoveFirstVertex(FMeshDescription& Description, const FVector3f& To)
	{
		FStaticMeshAttributes(Description).GetVertexPositions()[FVertexID(0)] = To;
	}

	TArray<uint8> FileBytes(const FString& Filename)
	{
		TArray<uint8> Bytes;
		// A failed read is reported but does not end the test. The caller then gets an empty
		// array, which would match another failed read.
		EXPECT_TRUE(FFileHelper::LoadFileToArray(Bytes, *Filename));
		return Bytes;
	}
}

class FStaticMeshSnapshotTest : public FWorldTest
{
protected:
	void TearDown() override
	{
		// The threshold is shared by the whole process. At 0 packages are read and written in
		// place again for the tests that follow.
		UE::Testing::SetPackageBackgroundBytes(0);
		FWorldTest::TearDown();
	}
};

TEST_F(FStaticMeshSnapshotTest, ASnapshotKeepsTheStateAtItsTakingWhateverWritablePathTheMeshTakesNext)
{
	const FVector3f Moved(-7, -8, -9);
	// Another box, whose first corner is where the edits move it.
	auto OtherBox = [&]() {
		// The first vertex is moved to the same place as in the direct edits, so a single check on
		// that vertex serves each path, including those that replace the whole description.
		FMeshDescription Other = UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(5, 5, 5), TEXT("Body"));
		MoveFirstVertex(Other, Moved);
		return Other;
	};
	struct FCase
	{
		const char* Path;
		TFunction<void(UStaticMesh&)> Write;
	};
	const FCase Cases[] = {
		{"an edit through GetMeshDescription", [&](UStaticMesh& Mesh) { MoveFirstVertex(*Mesh.GetMeshDescription(0), Moved); }},
		{"an edit, then a commit", [&](UStaticMesh& Mesh) { MoveFirstVertex(*Mesh.GetMeshDescription(0), Moved); Mesh.CommitMeshDescription(0); }},
		{"a commit, then an edit", [&](UStaticMesh& Mesh) { Mesh.CommitMeshDescription(0); MoveFirstVertex(*Mesh.GetMeshDescription(0), Moved); }},
		{"a new description made", [&](UStaticMesh& Mesh) {
			*Mesh.CreateMeshDescription(0) = OtherBox();
			Mesh.CommitMeshDescription(0);
		}},
		{"a build from another description", [&](UStaticMesh& Mesh) {
			// Other lives only until the lambda returns, and the mesh is read after that, so the
			// checks rest on the mesh holding data of its own.
			const FMeshDescription Other = OtherBox();
			Mesh.BuildFromMeshDescriptions({&Other});
		}},
		{"cleared, read back and edited", [&](UStaticMesh& Mesh) { Mesh.ClearMeshDescription(0); MoveFirstVertex(*Mesh.GetMeshDescription(0), Moved); }},
		{"an undo restore, then an edit", [&](UStaticMesh& Mesh) { Mesh.PostEditUndo(); MoveFirstVertex(*Mesh.GetMeshDescription(0), Moved); }},
		{"a build, then an edit", [&](UStaticMesh& Mesh) { Mesh.Build(true); MoveFirstVertex(*Mesh.GetMeshDescription(0), Moved); }},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Path);
		UStaticMesh* Mesh = NewBoxMesh(TEXT("/Game/Snap/SM_Box"));
		// The bytes are recorded before the snapshot is taken. GetMeshDescription is a writable
		// access, and made afterwards it would already split the mesh from the snapshot.
		const TArray<uint8> AtTaking = SerialisedDescription(*Mesh->GetMeshDescription(0));
		const FByteBulkData& Bulk = Mesh->GetSourceModel(0).MeshDescriptionBulkData;
		ASSERT_TRUE(Bulk.CanSnapshotPending());
		const FByteBulkData::FProducer Snapshot = Bulk.SnapshotPending();
		// An empty producer cannot be called, so the case stops here instead of failing inside
		// Produce.
		ASSERT_TRUE((bool)Snapshot);

		Case.Write(*Mesh);
		EXPECT_EQ(FirstPosition(*Mesh->GetMeshDescription(0)), Moved) << "the mesh has the change";
		// The producer is run only now, after the write. If it still shared data with the mesh,
		// the bytes would contain the moved vertex.
		EXPECT_EQ(Produce(Snapshot), AtTaking) << "the snapshot has not";
		UE::Testing::UnloadPackages();
	}
}

TEST_F(FStaticMeshSnapshotTest, AWritableAccessCopiesTheDescriptionOnlyWhileASnapshotIsHeld)
{
	UStaticMesh* Mesh = NewBoxMesh(TEXT("/Game/Snap/SM_Copy"));
	FMeshDescription* Before = Mesh->GetMeshDescription(0);
	EXPECT_EQ(Mesh->GetMeshDescription(0), Before) << "no snapshot: the same description, no copy";
	{
		// The inner braces set how long the snapshot is held: it is let go of at the closing one,
		// and the accesses after that run without it.
		const FByteBulkData::FProducer Snapshot = Mesh->GetSourceModel(0).MeshDescriptionBulkData.SnapshotPending();
		Mesh->Build(true);
		// A box has 6 faces of 2 triangles, hence 12. The build comes before the writable access
		// so that a copy made by the build would not go unnoticed behind the one expected next.
		EXPECT_EQ(Mesh->GetNumTriangles(0), 12) << "a build only reads: it makes no copy";
		FMeshDescription* During = Mesh->GetMeshDescription(0);
		EXPECT_NE(During, Before) << "a writable access while the snapshot is held gets a copy";
		EXPECT_EQ(Mesh->GetMeshDescription(0), During) << "and only one copy";
	}
	FMeshDescription* After = Mesh->GetMeshDescription(0);
	EXPECT_EQ(Mesh->GetMeshDescription(0), After) << "the snapshot let go of: no copy again";
	// Uncommitted edits are what the stored bytes are made from, as before the copy.
	MoveFirstVertex(*After, FVector3f(1, 2, 3));
	// No commit was made after the edit. Reading the bytes back into a fresh description shows
	// whether asking for them picks up the edit or returns an older stored state.
	FMeshDescription Stored;
	const TSharedPtr<const TArray<uint8>> Bytes = Mesh->GetSourceModel(0).MeshDescriptionBulkData.GetShared();
	ASSERT_TRUE(Bytes.IsValid());
	FMemoryReader Reader(*Bytes, true);
	Stored.Serialize(Reader);
	EXPECT_EQ(FirstPosition(Stored), FVector3f(1, 2, 3));
}

TEST_F(FStaticMeshSnapshotTest, AMeshPackageWrittenOnAWorkerIsTheStateAtTheCallWhileTheGameThreadEditsTheMesh)
{
	const FString Filename = Project.Path() / TEXT("Content/Snap/SM_Saved.uasset");
	for (const bool bEdit : {false, true})
	{
		SCOPED_TRACE(bEdit ? "edited and committed during the write" : "left alone");
		// A threshold of 1 byte is enough to send this small file to a worker, which the file
		// count below confirms.
		UE::Testing::SetPackageBackgroundBytes(1);
		UStaticMesh* Mesh = NewBoxMesh(TEXT("/Game/Snap/SM_Saved"));
		// Recorded before the save is called and before the edit is queued. This is the position
		// the file must hold in both rounds.
		const FVector3f AtCall = FirstPosition(*Mesh->GetMeshDescription(0));
		const FVector3f Edited(11, 12, 13);
		bool bRan = false;
		// Queued from the game thread, so it does not run here but in the next pass of the loop,
		// which happens inside SaveAsset while the worker writes. It refers to locals of this
		// round and so has to run before the round ends.
		AsyncTask(ENamedThreads::GameThread, [&]() {
			bRan = true;
			if (!bEdit) { return; }
			MoveFirstVertex(*Mesh->GetMeshDescription(0), Edited);
			Mesh->CommitMeshDescription(0);
		});
		const int32 Before = UE::Testing::GetPackageBackgroundFileCount();
		ASSERT_TRUE(SaveAsset(Mesh));
		EXPECT_TRUE(bRan) << "the loop ran while the file was written";
		EXPECT_EQ(UE::Testing::GetPackageBackgroundFileCount(), Before + 1);
		EXPECT_EQ(Mesh->GetPackage()->IsDirty(), bEdit) << "an edit after the state written leaves the package dirty";
		// Read before anything else is saved, because the save in place below writes to the same
		// file.
		const TArray<uint8> Written = FileBytes(Filename);
		if (bEdit) { EXPECT_EQ(FirstPosition(*Mesh->GetMeshDescription(0)), Edited) << "the mesh keeps its edit"; }
		else
		{
			// The same state written in place makes the same bytes.
			UE::Testing::SetPackageBackgroundBytes(0);
			ASSERT_TRUE(SaveAsset(Mesh));
			EXPECT_EQ(FileBytes(Filename), Written);
		}
		// Drops the edited mesh from memory, so that the load below has to come from the file.
		UE::Testing::UnloadPackages();
		const UStaticMesh* Back = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Snap/SM_Saved.SM_Saved"));
		ASSERT_NE(Back, nullptr);
		// In the edited round the mesh had its vertex at (11, 12, 13) by the end of the save.
		// Finding the earlier position here shows that the worker wrote from the snapshot and not
		// from the live mesh.
		EXPECT_EQ(FirstPosition(*Back->GetMeshDescription(0)), AtCall) << "the file is the state at the call";
		EXPECT_EQ(Back->GetNumTriangles(0), 12);
		UE::Testing::UnloadPackages();
	}
}

TEST_F(FStaticMeshSnapshotTest, AMeshSavedInsideAnOpenUndoStepIsWrittenInPlace)
{
	// The threshold would send this save to a worker, so it is the open transaction alone that
	// keeps it in place.
	UE::Testing::SetPackageBackgroundBytes(1);
	UStaticMesh* Mesh = NewBoxMesh(TEXT("/Game/Snap/SM_Undo"));
	FNoTransaction Transaction;
	bool bRan = false;
	// Serves as a probe: the flag turns true if the save runs a pass of the loop, which would let
	// other work change objects in the middle of the undo step.
	AsyncTask(ENamedThreads::GameThread, [&]() { bRan = true; });
	const int32 Before = UE::Testing::GetPackageBackgroundFileCount();
	GUndo = &Transaction;
	// The result is kept and checked only after GUndo is cleared. A check that returned in between
	// would leave GUndo pointing at a transaction on a dead stack frame.
	const bool bSaved = SaveAsset(Mesh);
	GUndo = nullptr;
	EXPECT_TRUE(bSaved);
	EXPECT_FALSE(bRan) << "no pass of the loop ran inside the step";
	EXPECT_EQ(UE::Testing::GetPackageBackgroundFileCount(), Before);
	FMeshDescription* Description = Mesh->GetMeshDescription(0);
	EXPECT_EQ(Mesh->GetMeshDescription(0), Description) << "no snapshot outlives the save";
	// The queued task writes the flag on this frame: run it while the flag is still alive.
	FEngineLoop::TickOnce();
	EXPECT_TRUE(bRan);
}

TEST_F(FStaticMeshSnapshotTest, AMeshPackageReadOnAWorkerGivesTheDescriptionAReadInPlaceGives)
{
	UStaticMesh* Mesh = NewBoxMesh(TEXT("/Game/Snap/SM_Read"));
	// Taken before the save and from the original mesh, so both ways of reading are compared with
	// the source and not merely with each other.
	const TArray<uint8> Saved = SerialisedDescription(*Mesh->GetMeshDescription(0));
	ASSERT_TRUE(SaveAsset(Mesh));
	for (const bool bBackground : {false, true})
	{
		SCOPED_TRACE(bBackground ? "read on a worker" : "read in place");
		// Also removes the mesh made above, so Mesh must not be used from here on. In the second
		// round it removes the copy loaded in the first.
		UE::Testing::UnloadPackages();
		UE::Testing::SetPackageBackgroundBytes(bBackground ? 1 : 0);
		bool bRan = false;
		AsyncTask(ENamedThreads::GameThread, [&]() { bRan = true; });
		const int32 WorkerFiles = UE::Testing::GetPackageBackgroundFileCount();
		const UStaticMesh* Back = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Snap/SM_Read.SM_Read"));
		ASSERT_NE(Back, nullptr);
		EXPECT_EQ(UE::Testing::GetPackageBackgroundFileCount() - WorkerFiles, bBackground ? 1 : 0) << "read on a worker only when asked";
		// A worker that is done before the first look needs no pass of the loop: only the read in place is sure not to run it.
		if (!bBackground) { EXPECT_FALSE(bRan) << "the loop runs only while a worker reads"; }
		EXPECT_EQ(Back->GetNumTriangles(0), 12) << "built when loaded";
		EXPECT_FALSE(Back->GetSourceModel(0).MeshDescriptionBulkData.TakeDecoded().IsValid()) << "the build took what the worker decoded";
		EXPECT_EQ(SerialisedDescription(*Back->GetMeshDescription(0)), Saved);
		// Decoding and building during a load must not count as an edit, or a package would ask to
		// be saved just for having been opened.
		EXPECT_FALSE(Back->GetPackage()->IsDirty());
		// Runs the queued task if the load did not. It writes to bRan, which belongs to this
		// round, so it must not be left for a later pass.
		FEngineLoop::TickOnce();
	}
}
