// The metadata step's digests started before a wait and finished after it: the geometry key is worked
// out on a worker over bytes of its own, and kept only for a mesh that did not change meanwhile.
#include "ImportedTestSupport.h"

#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshDescriptionShare.h"
#include "HAL/IConsoleManager.h"
#include "Import/TeskuImportContext.h"
#include "Import/TeskuImportMetadata.h"
#include "MeshDescription.h"
#include "Async/Async.h"
#include "Mesh/TeskuGeometryKey.h"
#include "Mesh/TeskuMeshContentHash.h"
#include "Mesh/TeskuMeshDerivedCache.h"
#include "TeskuTestHelpers.h"
#include "Texture/TeskuMaterialFingerprint.h"

using FImportDigestsTest = FImportedTest;

// Runs the four combinations of a mesh changed or left alone between start and finish, and of a
// finish that waits with or without running the loop. Only the change may decide whether the key
// is kept.
TEST_F(FImportDigestsTest, AKeyIsKeptAtTheFinishOnlyForAMeshUnchangedSinceItsStart)
{
	struct FCase
	{
		const TCHAR* Name;
		bool bRunLoop;
		bool bChangeBetween;
	};
	const FCase Cases[] = {
		{TEXT("Still"), false, false},
		{TEXT("StillLoop"), true, false},
		{TEXT("Changed"), false, true},
		{TEXT("ChangedLoop"), true, true},
	};
	FTeskuMeshDerivedCache& Cache = FTeskuMeshDerivedCache::Get();
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.Name));
		FTeskuImportedMesh Entry;
		// Each row has a mesh of its own, so a digest kept for one row cannot answer for the next.
		Entry.Mesh = NewMesh(*(FString(TEXT("/Game/Digests/SM_")) + Case.Name), FLooksShape::Strip(6));
		Entry.Name = Case.Name;
		UStaticMesh* Mesh = Entry.Mesh;
		// Read straight from the description, which keeps nothing in the cache; otherwise the
		// check after the start that no key is kept yet would fail.
		const FString Before = FTeskuGeometryKey::Of(*Mesh->GetMeshDescription(0)).Hash;

		const TSharedRef<FTeskuImportMetadata::FPendingKeys> Pending = FTeskuImportMetadata::StartDigests({Entry}, false);
		// The description's own hash is read in place and kept at once; the key waits for its digest.
		EXPECT_TRUE(Cache.Contains(*Mesh, TeskuTexture::MaterialFingerprintHeadKind()));
		EXPECT_FALSE(Cache.Contains(*Mesh, FTeskuGeometryKey::CacheKind()));
		ASSERT_EQ(Pending->Keys.Num(), 1);
		if (Case.bChangeBetween)
		{
			// The edit falls after the bytes for the key were taken and before the finish, so the
			// key being worked out belongs to a shape the mesh no longer has.
			Mesh->GetMeshDescription(0)->DeleteTriangle(FTriangleID(0));
			Mesh->CommitMeshDescription(0);
		}
		FTeskuImportMetadata::FinishDigests(*Pending, Case.bRunLoop);

		// The pending list is emptied in both cases, whether its key was kept or dropped.
		EXPECT_TRUE(Pending->Keys.IsEmpty());
		EXPECT_EQ(Cache.Contains(*Mesh, FTeskuGeometryKey::CacheKind()), !Case.bChangeBetween);
		// The key asked for is the mesh's as it is now, never the one worked out before it changed.
		const FString Now = FTeskuGeometryKey::Of(*Mesh->GetMeshDescription(0)).Hash;
		EXPECT_EQ(Utf8(FTeskuGeometryKey::Compute(Mesh).Hash), Utf8(Now));
		// Guards the test itself: if deleting the triangle left the hash the same, a stale key
		// could not be told from a right one.
		EXPECT_EQ(Now == Before, !Case.bChangeBetween);
	}
}

// The key can be worked out in two halves: gathering reads the description, and digesting needs
// only the gathered bytes, which lets it run on a worker. Together they must give what Of gives in
// one go.
TEST_F(FImportDigestsTest, AGatheredKeyDigestsToTheKeyOfItsDescription)
{
	const FLooksShape Shapes[] = {FLooksShape::Box(FVector3f(20, 40, 80)), FLooksShape::Stool(), FLooksShape::Lamp()};
	int32 Index = 0;
	for (const FLooksShape& Shape : Shapes)
	{
		UStaticMesh* Mesh = NewMesh(*FString::Printf(TEXT("/Game/Digests/SM_Shape%d"), Index++), Shape);
		const FMeshDescription& Description = *Mesh->GetMeshDescription(0);
		FTeskuGeometryKey::FUndigested Gathered = FTeskuGeometryKey::Gather(Description);
		// Gathering fills in no hash; an empty one marks a key that still has to be digested.
		EXPECT_TRUE(Gathered.Key.Hash.IsEmpty());
		const FTeskuGeometryKey Whole = FTeskuGeometryKey::Of(Description);
		// The gathered bytes are moved into the digest, so Gathered must not be read after this
		// line.
		const FTeskuGeometryKey Digested = FTeskuGeometryKey::Digest(MoveTemp(Gathered));
		EXPECT_EQ(Utf8(Digested.Hash), Utf8(Whole.Hash));
		EXPECT_EQ(Digested.NumVertices, Whole.NumVertices);
		EXPECT_EQ(Digested.NumTriangles, Whole.NumTriangles);
		EXPECT_EQ(Digested.NumSections, Whole.NumSections);
		// A tolerance of 0.0 asks for exactly equal proportions, since both ways read the same
		// positions.
		EXPECT_TRUE(Digested.Proportions.Equals(Whole.Proportions, 0.0));
	}
}

// Here the start itself runs the loop between its reads, so other work on the game thread can
// change the mesh before the start returns. Neither the head nor the key of such a mesh may be
// kept.
TEST_F(FImportDigestsTest, ReadInStepsWithTheLoopRunningTheDigestsOfAMeshChangedMeanwhileAreDropped)
{
	struct FCase
	{
		const TCHAR* Name;
		bool bChangeInAPass;
	};
	const FCase Cases[] = {{TEXT("Still"), false}, {TEXT("Changed"), true}};
	FTeskuMeshDerivedCache& Cache = FTeskuMeshDerivedCache::Get();
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.Name));
		FTeskuImportedMesh Entry;
		Entry.Mesh = NewMesh(*(FString(TEXT("/Game/Digests/SM_Stepped")) + Case.Name), FLooksShape::Stool());
		UStaticMesh* Mesh = Entry.Mesh;
		const FString Head = FTeskuMeshContentHash::Of(*Mesh->GetMeshDescription(0));
		bool bRan = false;
		if (Case.bChangeInAPass)
		{
			// Runs in the first loop pass, before the reads' first step.
			AsyncTask(ENamedThreads::GameThread, [Mesh, &bRan] {
				bRan = true;
				Mesh->GetMeshDescription(0)->DeleteTriangle(FTriangleID(0));
				Mesh->CommitMeshDescription(0);
			});
		}
		const TSharedRef<FTeskuImportMetadata::FPendingKeys> Pending = FTeskuImportMetadata::StartDigests({Entry}, true);
		// Shows that the change really happened inside the start. Had it run later, the checks
		// below would say nothing about a mesh changed between reads.
		EXPECT_EQ(bRan, Case.bChangeInAPass);
		// The changed mesh has no key left to wait for, as its reads were given up during the
		// start; the unchanged one has its single key pending.
		EXPECT_EQ(Pending->Keys.Num(), Case.bChangeInAPass ? 0 : 1);
		EXPECT_EQ(Cache.Contains(*Mesh, TeskuTexture::MaterialFingerprintHeadKind()), !Case.bChangeInAPass);
		FTeskuImportMetadata::FinishDigests(*Pending, true);
		EXPECT_EQ(Cache.Contains(*Mesh, FTeskuGeometryKey::CacheKind()), !Case.bChangeInAPass);
		if (!Case.bChangeInAPass)
		{
			// The head read a part at a time is the one read at once.
			const FString Text = TeskuTexture::MaterialFingerprintText(Mesh, {});
			EXPECT_TRUE(Text.StartsWith(Head)) << Utf8(Text) << " " << Utf8(Head);
		}
		// After a drop the key is worked out again from the present description, so a caller gets
		// the right key and loses only the time saved.
		EXPECT_EQ(Utf8(FTeskuGeometryKey::Compute(Mesh).Hash), Utf8(FTeskuGeometryKey::Of(*Mesh->GetMeshDescription(0)).Hash));
	}
}

TEST_F(FImportDigestsTest, AHeadHashedAWindowAStepIsTheHeadReadAtOnce)
{
	// Windows that end inside the parts' pieces, and one past every part.
	const uint64 Windows[] = {7, 1000, uint64(1) << 30};
	FTeskuMeshDerivedCache& Cache = FTeskuMeshDerivedCache::Get();
	int32 Index = 0;
	for (const uint64 Window : Windows)
	{
		SCOPED_TRACE(Window);
		FTeskuImportedMesh Entry;
		Entry.Mesh = NewMesh(*FString::Printf(TEXT("/Game/Digests/SM_Window%d"), Index++), FLooksShape::Lamp());
		UStaticMesh* Mesh = Entry.Mesh;
		const FString Head = FTeskuMeshContentHash::Of(*Mesh->GetMeshDescription(0));
		// The window is shared by all calls, so it is set only around the start, which does the
		// stepped reading, and put back to 0 before the finish. Left in place it would reach the
		// next test.
		FTeskuImportMetadata::SetHeadBytesPerStepForTesting(Window);
		const TSharedRef<FTeskuImportMetadata::FPendingKeys> Pending = FTeskuImportMetadata::StartDigests({Entry}, true);
		FTeskuImportMetadata::SetHeadBytesPerStepForTesting(0);
		FTeskuImportMetadata::FinishDigests(*Pending, true);
		// Has to hold before the text is compared: with no head kept, the text could be made from
		// a head worked out afresh, and the window would go untested.
		ASSERT_TRUE(Cache.Contains(*Mesh, TeskuTexture::MaterialFingerprintHeadKind()));
		const FString Text = TeskuTexture::MaterialFingerprintText(Mesh, {});
		EXPECT_TRUE(Text.StartsWith(Head)) << Utf8(Text) << " " << Utf8(Head);
		EXPECT_EQ(Utf8(FTeskuGeometryKey::Compute(Mesh).Hash), Utf8(FTeskuGeometryKey::Of(*Mesh->GetMeshDescription(0)).Hash));
	}
}

// Memory for the gathered bytes can be made before the gathering starts. Whatever its size, the
// result has to be the same key.
TEST_F(FImportDigestsTest, AKeyGatheredIntoRoomMadeBeforehandIsTheKeyOfItsDescription)
{
	UStaticMesh* Mesh = NewMesh(TEXT("/Game/Digests/SM_Room"), FLooksShape::Lamp());
	const FMeshDescription& Description = *Mesh->GetMeshDescription(0);
	const FString Whole = FTeskuGeometryKey::Of(Description).Hash;
	const int32 Size = FTeskuGeometryKey::GatheredBytes(Description);
	// Room of the right size is kept for the bytes; any other is made again.
	const int32 Sizes[] = {Size, Size - 1, Size + 40, 0};
	for (const int32 RoomSize : Sizes)
	{
		SCOPED_TRACE(RoomSize);
		TArray<uint8> Room;
		// Filled with a value other than zero, so that any old bytes left among the gathered ones
		// would change the hash.
		Room.Init(0xAB, RoomSize);
		FTeskuGeometryKey::FUndigested Gathered = FTeskuGeometryKey::StartGather(Description, MoveTemp(Room));
		EXPECT_GE(Gathered.Bytes.Max(), Size);
		// Gathers a little at each call, with 5 as the limit, until the call returns true. The
		// loop has no other work, so the description cannot change between calls.
		while (!FTeskuGeometryKey::GatherMore(Description, Gathered, 5)) {}
		// The count is exact even for the room that was 40 bytes too large, as spare bytes would
		// otherwise be digested too.
		EXPECT_EQ(Gathered.Bytes.Num(), Size);
		EXPECT_EQ(Utf8(FTeskuGeometryKey::Digest(MoveTemp(Gathered)).Hash), Utf8(Whole));
	}
}

// Both digests are worked out on workers from a shared snapshot of the description. The rows cover
// a mesh left alone, built or changed meanwhile, one under the size limit, and one whose digests
// are already kept.
TEST_F(FImportDigestsTest, DigestsWorkedOutOnWorkersFromASnapshotAreKeptOnlyForAMeshUnchangedSinceTheirStart)
{
	IConsoleVariable* BuildMinTriangles = IConsoleManager::Get().FindConsoleVariable(TEXT("Editor.AsyncStaticMeshCompilation.MinTriangles"));
	ASSERT_NE(BuildMinTriangles, nullptr);
	struct FCase
	{
		const TCHAR* Name;
		// The least number of triangles for which workers are used: 0 lets the lamp through, and 1
		// << 30 turns it away.
		int32 MinTriangles;
		/** Both digests are kept before the start. */
		bool bKeptBefore;
		/** The mesh is built on a worker after the start, and the finish waits for both. */
		bool bBuiltMeanwhile;
		bool bChangedMeanwhile;
		// How many digests the start leaves waiting, keys and heads together: 2 is one of each,
		// and 0 means that no work was started.
		int32 Pending;
	};
	const FCase Cases[] = {
		{TEXT("Still"), 0, false, false, false, 2},
		{TEXT("BuiltMeanwhile"), 0, false, true, false, 2},
		{TEXT("ChangedMeanwhile"), 0, false, false, true, 2},
		{TEXT("TooSmall"), 1 << 30, false, false, false, 0},
		{TEXT("KeptBefore"), 0, true, false, false, 0},
	};
	FTeskuMeshDerivedCache& Cache = FTeskuMeshDerivedCache::Get();
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Utf8(Case.Name));
		FTeskuImportedMesh Entry;
		Entry.Mesh = NewMesh(*(FString(TEXT("/Game/Digests/SM_OnWorkers")) + Case.Name), FLooksShape::Lamp());
		UStaticMesh* Mesh = Entry.Mesh;
		const FString Head = FTeskuMeshContentHash::Of(*Mesh->GetMeshDescription(0));
		const FString Key = FTeskuGeometryKey::Of(*Mesh->GetMeshDescription(0)).Hash;
		if (Case.bKeptBefore) { FTeskuImportMetadata::ComputeDigests({Entry}); }
		// Only the address is remembered. The share itself ends with this statement, so it cannot
		// be what makes a later edit copy the description.
		const FMeshDescription* Before = UE::Engine::StaticMeshes::ShareMeshDescription(*Mesh, 0).Get();

		FTeskuImportMetadata::SetDigestsOnWorkersMinTrianglesForTesting(Case.MinTriangles);
		FTeskuImportMetadata::FPendingKeys Pending;
		FTeskuImportMetadata::StartDigestsOnWorkers(Mesh, Pending);
		// The limit is shared by all calls, so it is put back with -1 as soon as the start has
		// used it.
		FTeskuImportMetadata::SetDigestsOnWorkersMinTrianglesForTesting(-1);
		EXPECT_EQ(Pending.Keys.Num() + Pending.Heads.Num(), Case.Pending);
		if (Case.bBuiltMeanwhile)
		{
			// At 0 even this small mesh is built on a worker. The limit goes back up once the
			// build has begun, and the check that the mesh is compiling proves that the finish
			// really meets a running build.
			BuildMinTriangles->Set(0);
			Mesh->Build(true);
			BuildMinTriangles->Set(50000);
			EXPECT_TRUE(Mesh->IsCompiling());
		}
		if (Case.bChangedMeanwhile)
		{
			Mesh->GetMeshDescription(0)->DeleteTriangle(FTriangleID(0));
			Mesh->CommitMeshDescription(0);
		}
		FTeskuImportMetadata::FinishDigests(Pending, true);
		EXPECT_TRUE(Pending.Keys.IsEmpty());
		EXPECT_TRUE(Pending.Heads.IsEmpty());

		// A build leaves the description as it was, so its digests are kept like those of the
		// untouched mesh. For the mesh that is too small nothing was started, so nothing is kept
		// either.
		const bool bKept = Case.Pending > 0 && !Case.bChangedMeanwhile;
		// Left out for the row whose digests were kept before the start: they are in the cache
		// although none was pending, which bKept does not describe.
		if (!Case.bKeptBefore)
		{
			EXPECT_EQ(Cache.Contains(*Mesh, FTeskuGeometryKey::CacheKind()), bKept);
			EXPECT_EQ(Cache.Contains(*Mesh, TeskuTexture::MaterialFingerprintHeadKind()), bKept);
		}
		if (bKept)
		{
			// The values read at once in place, and the description never copied: the workers let go of their share.
			EXPECT_EQ(Utf8(FTeskuGeometryKey::Compute(Mesh).Hash), Utf8(Key));
			EXPECT_TRUE(TeskuTexture::MaterialFingerprintText(Mesh, {}).StartsWith(Head));
			// The same address as before the start means that the description was shared and not
			// copied. The second check asks for it to edit, which would make a copy if a worker
			// still held its share.
			EXPECT_EQ(UE::Engine::StaticMeshes::ShareMeshDescription(*Mesh, 0).Get(), Before);
			EXPECT_EQ(Mesh->GetMeshDescription(0), Before);
		}
		// What is asked for after a change is the mesh's as it is now.
		EXPECT_EQ(Utf8(FTeskuGeometryKey::Compute(Mesh).Hash), Utf8(FTeskuGeometryKey::Of(*Mesh->GetMeshDescription(0)).Hash));
	}
}
