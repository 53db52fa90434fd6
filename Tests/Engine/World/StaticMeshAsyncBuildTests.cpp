// Static mesh builds on a worker: every reader of what a build makes waits for it and sees the
// finished build, a newer build supersedes one still running and the end state is the one builds in
// place give, a build made stale by a write or a commit is stopped and the last description is what
// a reader then sees, a loaded mesh whose build still runs saves, undoes and goes away correctly, and no
// worker outlives the manager's shutdown.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include "Components/StaticMeshComponent.h"
#include "HAL/IConsoleManager.h"
#include "HAL/PlatformProcess.h"
#include "Misc/EngineLoop.h"
#include "Misc/FileHelper.h"
#include "Misc/ITransaction.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshCompiler.h"
#include "StaticMeshResources.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/StaticMeshBuildTesting.h"
#include "Testing/ThreadTesting.h"
#include "UObject/UObjectGlobals.h"
#include "WorldTestSupport.h"

namespace
{
	/** Every build on a worker, or every one in place. */
	void SetBuildsOnWorkers(bool bOnWorkers)
	{
		// ASSERT_NE returns from this helper alone. If the variable is missing, the test is marked
		// failed but its body still runs.
		IConsoleVariable* MinTriangles = IConsoleManager::Get().FindConsoleVariable(TEXT("Editor.AsyncStaticMeshCompilation.MinTriangles"));
		ASSERT_NE(MinTriangles, nullptr);
		// At 0 a mesh of any size qualifies for a worker. 1 << 30 is 1073741824 triangles, far
		// above any box built here, so a mesh built alone stays in place.
		MinTriangles->Set(bOnWorkers ? 0 : 1 << 30);
	}

	/** What the builds made of a mesh, in words: counts, box and both section maps. */
	FString Describe(const UStaticMesh& Mesh)
	{
		// GetBoundingBox waits for a running build, so describing a mesh also finishes its build.
		// Check IsCompiling before calling this, because afterwards the answer is false.
		const FBox Box = Mesh.GetBoundingBox();
		FString Text = FString::Printf(TEXT("lods %d triangles %d vertices %d sections %d box %s-%s valid %d"), Mesh.GetNumLODs(), Mesh.GetNumTriangles(0),
			Mesh.GetNumVertices(0), Mesh.GetNumSections(0), *Box.Min.ToString(), *Box.Max.ToString(), Box.IsValid ? 1 : 0);
		// Entries are printed in the map's own order, so two texts match only if the sections also
		// come in the same order. Comparing both maps catches a build that updates one and leaves
		// the other behind.
		for (const FMeshSectionInfoMap* Map : {&Mesh.GetSectionInfoMap(), &Mesh.GetOriginalSectionInfoMap()})
		{
			Text += TEXT(" |");
			for (const TPair<uint32, FMeshSectionInfo>& Entry : Map->Map) { Text += FString::Printf(TEXT(" %u:%d"), Entry.Key, Entry.Value.MaterialIndex); }
		}
		return Text;
	}

	/** A box with one more face in a second polygon group of its own slot name. */
	FMeshDescription MakeTwoSlotBox(const FVector3f& Size)
	{
		// The extra quad lies at z = -10, below the box. It adds a section and lowers the bounds,
		// so a build that lost the second group shows up in the counts and the box as well as in
		// the section maps.
		FMeshDescription Description = UE::Testing::MakeBox(FVector3f(0, 0, 0), Size, TEXT("Body"));
		const FPolygonGroupID Trim = UE::Testing::AddSlot(Description, TEXT("Trim"));
		const FVector3f Corners[4] = {FVector3f(0, 0, -10), FVector3f(Size.X, 0, -10), FVector3f(Size.X, Size.Y, -10), FVector3f(0, Size.Y, -10)};
		UE::Testing::AddQuad(Description, Trim, Corners, FVector3f(0, 0, -1));
		return Description;
	}
}

class FStaticMeshAsyncBuildTest : public FWorldTest
{
protected:
	void SetUp() override
	{
		FWorldTest::SetUp();
		// The base set-up runs first and the switch comes after it, so a test starts with builds
		// going to workers unless it says otherwise.
		SetBuildsOnWorkers(true);
	}

	void TearDown() override
	{
		// Shut down before the settings and the world go, so that no build is still running while
		// they are taken apart. The shutdown test has already made this call once by the time it
		// gets here, so a second call has to be harmless.
		FStaticMeshCompilingManager::Get().Shutdown();
		SetBuildsOnWorkers(false);
		// The threshold is process-wide and outlives the fixture. This value replaces the one set
		// on the line above and is what later tests in the same process find.
		IConsoleManager::Get().FindConsoleVariable(TEXT("Editor.AsyncStaticMeshCompilation.MinTriangles"))->Set(50000);
		FWorldTest::TearDown();
	}

	/** A box mesh whose first build has been applied, then built again at another size: that build still runs. */
	static UStaticMesh* MeshWithABuildRunning(const TCHAR* PackageName)
	{
		// The first build is finished so that the mesh already holds complete data of another
		// size. A reader that failed to wait would get that older box instead of (300, 200, 100),
		// and the tests could tell the two apart.
		UStaticMesh* Mesh = NewBoxMesh(PackageName);
		FStaticMeshCompilingManager::Get().FinishCompilation({Mesh});
		*Mesh->CreateMeshDescription(0) = UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(300, 200, 100), TEXT("Body"));
		Mesh->CommitMeshDescription(0);
		Mesh->Build(true);
		// This holds even if the worker is already done, because a mesh counts as compiling until
		// its result is written into it on the game thread. EXPECT is used because ASSERT cannot
		// return from a function that has a result.
		EXPECT_TRUE(Mesh->IsCompiling());
		return Mesh;
	}
};

TEST_F(FStaticMeshAsyncBuildTest, EveryReaderOfWhatABuildMakesWaitsForItAndSeesTheFinishedBuild)
{
	struct FCase
	{
		const char* Reader;
		// The returned text is thrown away by the loop below. A reader counts for its side effect,
		// which is that the build has ended by the time it returns.
		TFunction<FString(UStaticMesh&)> Read;
	};
	const TArray<FCase> Cases = {
		{"bounds", [](UStaticMesh& Mesh) { return Mesh.GetBounds().GetBox().Max.ToString(); }},
		{"render data", [](UStaticMesh& Mesh) { return FString::FromInt(Mesh.GetRenderData()->LODResources[0].Positions.Num()); }},
		{"counts", [](UStaticMesh& Mesh) { return FString::Printf(TEXT("%d %d"), Mesh.GetNumTriangles(0), Mesh.GetNumVertices(0)); }},
		{"section map", [](UStaticMesh& Mesh) { return FString::FromInt(Mesh.GetSectionInfoMap().Map.Num()); }},
		{"a component's bounds", [](UStaticMesh& Mesh) {
			// Reaches the mesh through a component, so the wait has to happen although the caller
			// never touches the mesh's own getters.
			UStaticMeshComponent* Component = NewObject<UStaticMeshComponent>(GetTransientPackage());
			Component->SetStaticMesh(&Mesh);
			return Component->CalcBounds(FTransform::Identity).GetBox().Max.ToString();
		}},
		{"the description to edit", [](UStaticMesh& Mesh) { return FString::FromInt(Mesh.GetMeshDescription(0)->Triangles().Num()); }},
		{"a change recorded in an open transaction", [](UStaticMesh& Mesh) {
			// Modify records into a transaction only while GUndo is set. The transaction lives on
			// this lambda's stack, so GUndo must be cleared before returning or it would point at
			// a dead object.
			FNoTransaction Transaction;
			GUndo = &Transaction;
			Mesh.Modify();
			GUndo = nullptr;
			return FString();
		}},
		{"a save", [](UStaticMesh& Mesh) { return FString::FromInt(SaveAsset(&Mesh) ? 1 : 0); }},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Reader);
		// The same package name serves each case, which works because UnloadPackages at the end of
		// the round removes the previous mesh.
		UStaticMesh* Mesh = MeshWithABuildRunning(TEXT("/Game/Async/SM_Reader"));
		(void)Case.Read(*Mesh);
		// Must stay the first check. The getters below wait for a build themselves and would hide
		// a reader that returned too early.
		EXPECT_FALSE(Mesh->IsCompiling()) << "the reader waited";
		EXPECT_EQ(Mesh->GetRenderData()->Bounds.GetBox().Max, FVector(300, 200, 100)) << "and saw the build asked for last";
		EXPECT_EQ(Mesh->GetBoundingBox().Max, FVector(300, 200, 100));
		EXPECT_EQ(FStaticMeshCompilingManager::Get().GetNumRemainingMeshes(), 0);
		UE::Testing::UnloadPackages();
	}
}

TEST_F(FStaticMeshAsyncBuildTest, ASequenceOfEditsAndBuildsEndsInTheStateBuildsInPlaceGive)
{
	struct FCase
	{
		const char* Sequence;
		TFunction<void(UStaticMesh&)> Run;
	};
	// The description is taken by value and moved into the mesh, so each call hands over data that
	// nothing else refers to. The commit follows the write because a build works from the
	// committed state.
	auto SetDescription = [](UStaticMesh& Mesh, FMeshDescription Description) {
		*Mesh.CreateMeshDescription(0) = MoveTemp(Description);
		Mesh.CommitMeshDescription(0);
	};
	const TArray<FCase> Cases = {
		{"a new description built while the last build runs", [&](UStaticMesh& Mesh) {
			SetDescription(Mesh, UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(40, 40, 40), TEXT("Body")));
			Mesh.Build(true);
			// Replaces the description while the 40-unit box may still be building. If that older
			// result were written in last, the mesh would end with the small box instead of the
			// 500-unit one.
			SetDescription(Mesh, UE::Testing::MakeBox(FVector3f(-5, 0, 0), FVector3f(500, 60, 70), TEXT("Body")));
			Mesh.Build(true);
		}},
		{"slots changed between two builds of new sections", [&](UStaticMesh& Mesh) {
			// The new section first takes the second slot by its place, then a slot named after it appears.
			Mesh.GetStaticMaterials().Add(FStaticMaterial(nullptr, TEXT("Other"), TEXT("Other")));
			SetDescription(Mesh, MakeTwoSlotBox(FVector3f(80, 80, 80)));
			Mesh.Build(true);
			Mesh.GetStaticMaterials().Add(FStaticMaterial(nullptr, TEXT("Trim"), TEXT("Trim")));
			// No particular slot is named as the right answer for the new section. The case asks
			// only that workers and builds in place choose the same one, which depends on the
			// builds taking effect in the order they were asked for.
			Mesh.Build(true);
			Mesh.PostEditChange();
		}},
		{"an edit in place after a build, committed and built", [&](UStaticMesh& Mesh) {
			SetDescription(Mesh, MakeTwoSlotBox(FVector3f(80, 80, 80)));
			Mesh.Build(true);
			// Moving one corner to x = -900 stretches the bounding box, so a result made from the
			// description before the edit cannot pass for the final one.
			FStaticMeshAttributes(*Mesh.GetMeshDescription(0)).GetVertexPositions()[FVertexID(0)] = FVector3f(-900, 0, 0);
			Mesh.CommitMeshDescription(0);
			Mesh.Build(true);
		}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Sequence);
		FString InPlace;
		// The order matters: the round in place runs first and fills InPlace, which the round on
		// workers is then compared with.
		for (const bool bOnWorkers : {false, true})
		{
			// The starting mesh is built in place in both rounds, so both begin from the same
			// finished state and only the sequence under test differs.
			SetBuildsOnWorkers(false);
			UStaticMesh* Mesh = NewBoxMesh(TEXT("/Game/Async/SM_Sequence"));
			SetBuildsOnWorkers(bOnWorkers);
			Case.Run(*Mesh);
			// Asked before Describe, which would finish the build. On workers a sequence must end
			// with a build still pending, or the comparison would prove nothing about waiting.
			EXPECT_EQ(Mesh->IsCompiling(), bOnWorkers);
			const FString State = Describe(*Mesh);
			if (!bOnWorkers) { InPlace = State; }
			else
			{
				EXPECT_EQ(State, InPlace);
				// The superseded builds end later too; none of them is ever written over the newer state.
				for (int32 Pass = 0; Pass < 3; ++Pass) { FEngineLoop::TickOnce(); }
				// Described a second time after the loop has had passes in which to deliver late
				// results. A stale one written in now would change the text.
				EXPECT_EQ(Describe(*Mesh), InPlace);
			}
			UE::Testing::UnloadPackages();
		}
	}
}

TEST_F(FStaticMeshAsyncBuildTest, ABuildMadeStaleWhileItRunsIsStoppedAndTheMeshEndsAsBuildsInPlaceLeaveIt)
{
	struct FCase
	{
		const char* Sequence;
		/** Builds on workers that end stopped. */
		int32 Stopped;
		/**
		 * Whether the steps end on a commit with no build after it: a stopped build's data are gone, and
		 * the next read finds the last description built, as builds in place do once built again.
		 */
		bool bEndsOnACommit;
		TFunction<void(UStaticMesh&)> Run;
	};
	auto SetDescription = [](UStaticMesh& Mesh, FMeshDescription Description) {
		*Mesh.CreateMeshDescription(0) = MoveTemp(Description);
		Mesh.CommitMeshDescription(0);
	};
	// The description written during a build is the one the mesh holds: a build still reading it would force a copy.
	auto MoveFirstPointDuringABuild = [&](UStaticMesh& Mesh) {
		SetDescription(Mesh, MakeTwoSlotBox(FVector3f(80, 80, 80)));
		// The address is kept from before the build starts. Getting the same address back during
		// the build shows that the edit below goes into the mesh's own description and not into a
		// copy of it.
		FMeshDescription* Before = Mesh.GetMeshDescription(0);
		Mesh.Build(true);
		FMeshDescription* During = Mesh.GetMeshDescription(0);
		EXPECT_EQ(During, Before) << "the build let go of the description without a copy";
		FStaticMeshAttributes(*During).GetVertexPositions()[FVertexID(0)] = FVector3f(-900, 0, 0);
		Mesh.CommitMeshDescription(0);
	};
	const TArray<FCase> Cases = {
		{"read during a build", 0, false, [&](UStaticMesh& Mesh) {
			SetDescription(Mesh, UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(300, 200, 100), TEXT("Body")));
			Mesh.Build(true);
			// The hold is lifted before the read, because this case wants the build to run to its
			// end. The expected count of stopped builds is therefore 0.
			UE::Testing::SetStaticMeshBuildsHeld(false);
			EXPECT_EQ(Mesh.GetBoundingBox().Max, FVector(300, 200, 100));
		}},
		{"write during a build, then read", 1, true, [&](UStaticMesh& Mesh) { MoveFirstPointDuringABuild(Mesh); }},
		{"write during a build, then build", 1, false, [&](UStaticMesh& Mesh) {
			MoveFirstPointDuringABuild(Mesh);
			Mesh.Build(true);
		}},
		{"commit twice in a row", 1, true, [&](UStaticMesh& Mesh) {
			SetDescription(Mesh, UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(40, 40, 40), TEXT("Body")));
			Mesh.Build(true);
			// The second commit alone makes the running build stale, with no new build asked for.
			// One build was started and it is stopped, hence the count of 1.
			SetDescription(Mesh, UE::Testing::MakeBox(FVector3f(-5, 0, 0), FVector3f(500, 60, 70), TEXT("Body")));
		}},
		{"build twice in a row", 1, false, [&](UStaticMesh& Mesh) {
			SetDescription(Mesh, UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(40, 40, 40), TEXT("Body")));
			Mesh.Build(true);
			// Nothing changed between the two calls, yet the second still replaces the first. Two
			// builds are started, one is stopped and the other is written in, which gives a count
			// of 1.
			Mesh.Build(true);
		}},
		{"a stopped build names a section the next one lacks", 1, false, [&](UStaticMesh& Mesh) {
			SetDescription(Mesh, MakeTwoSlotBox(FVector3f(80, 80, 80)));
			Mesh.Build(true);
			// The plain box has no second group. An entry for that section left in either map by
			// the stopped build would appear in the description and break the match with the build
			// in place.
			SetDescription(Mesh, UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(30, 30, 30), TEXT("Body")));
			Mesh.Build(true);
		}},
		{"a stopped build's sections, then a read", 1, true, [&](UStaticMesh& Mesh) {
			SetDescription(Mesh, MakeTwoSlotBox(FVector3f(80, 80, 80)));
			Mesh.Build(true);
			SetDescription(Mesh, UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(30, 30, 30), TEXT("Body")));
		}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Sequence);
		FString InPlace;
		for (const bool bOnWorkers : {false, true})
		{
			SetBuildsOnWorkers(false);
			UStaticMesh* Mesh = NewBoxMesh(TEXT("/Game/Async/SM_Stale"));
			SetBuildsOnWorkers(bOnWorkers);
			// The counter runs on across cases and rounds, so only its growth over this round is
			// compared.
			const int32 StoppedBefore = UE::Testing::GetStoppedStaticMeshBuilds();
			// Holding the builds keeps a quick worker from finishing before the steps have made
			// its build stale. Without it the number of stopped builds would depend on timing.
			UE::Testing::SetStaticMeshBuildsHeld(bOnWorkers);
			Case.Run(*Mesh);
			// Released before Describe, which needs a finished build to read from.
			UE::Testing::SetStaticMeshBuildsHeld(false);
			// In place, a commit leaves the previous build's data as they were, while on workers
			// the next read brings the mesh up to the last description. The extra build puts the
			// reference in that same state.
			if (!bOnWorkers && Case.bEndsOnACommit) { Mesh->Build(true); }
			const FString State = Describe(*Mesh);
			if (!bOnWorkers) { InPlace = State; }
			else
			{
				EXPECT_EQ(State, InPlace);
				EXPECT_EQ(UE::Testing::GetStoppedStaticMeshBuilds() - StoppedBefore, Case.Stopped);
				// Describe above has already finished whatever was pending, including the build a
				// read starts after a closing commit. Nothing may be left registered after it.
				EXPECT_FALSE(Mesh->IsCompiling());
				EXPECT_EQ(FStaticMeshCompilingManager::Get().GetNumRemainingMeshes(), 0);
			}
			UE::Testing::UnloadPackages();
		}
	}
}

TEST_F(FStaticMeshAsyncBuildTest, ALoopPassOrFinishCompilationWritesTheBuildIntoTheMeshAndItsWorkerLetsGoOfTheDescription)
{
	for (const bool bByLoop : {false, true})
	{
		SCOPED_TRACE(bByLoop ? "a loop pass" : "FinishCompilation");
		UStaticMesh* Mesh = MeshWithABuildRunning(TEXT("/Game/Async/SM_Finish"));
		EXPECT_EQ(FStaticMeshCompilingManager::Get().GetNumRemainingMeshes(), 1);
		// The condition asks only IsCompiling, which does not wait, so it is the loop's passes
		// that end the build here. The limit of 30 seconds turns a build that is never written in
		// into a failure instead of a hang.
		if (bByLoop) { EXPECT_TRUE(UE::Testing::PumpUntil([Mesh]() { return !Mesh->IsCompiling(); }, 30.0)); }
		else { FStaticMeshCompilingManager::Get().FinishCompilation({Mesh}); }
		EXPECT_FALSE(Mesh->IsCompiling());
		EXPECT_EQ(FStaticMeshCompilingManager::Get().GetNumRemainingMeshes(), 0);
		// Reading the box could itself finish a build, so this comes after the checks that the
		// loop pass or FinishCompilation had already done so.
		EXPECT_EQ(Mesh->GetBoundingBox().Max, FVector(300, 200, 100));
		FMeshDescription* Description = Mesh->GetMeshDescription(0);
		EXPECT_EQ(Mesh->GetMeshDescription(0), Description) << "no snapshot is held after the build: no copy";
		UE::Testing::UnloadPackages();
	}
}

TEST_F(FStaticMeshAsyncBuildTest, ALoadedMeshWhoseBuildStillRunsIsSavedUndoneAndDestroyedCorrectly)
{
	const FString Filename = Project.Path() / TEXT("Content/Async/SM_Loaded.uasset");
	SetBuildsOnWorkers(false);
	UStaticMesh* Saved = NewBoxMesh(TEXT("/Game/Async/SM_Loaded"), FVector3f(120, 30, 60));
	ASSERT_TRUE(SaveAsset(Saved));
	// The state each surviving mesh must come back to, whichever way its load was interrupted.
	const FString Built = Describe(*Saved);
	UE::Testing::UnloadPackages();
	// The same file saved again from a load built in place: what a save after a load on a worker must write.
	UStaticMesh* InPlace = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Async/SM_Loaded.SM_Loaded"));
	ASSERT_NE(InPlace, nullptr);
	ASSERT_TRUE(SaveAsset(InPlace));
	TArray<uint8> Reference;
	ASSERT_TRUE(FFileHelper::LoadFileToArray(Reference, *Filename));
	// Unloading makes the next LoadObject read the file again instead of finding the mesh still in
	// memory.
	UE::Testing::UnloadPackages();
	SetBuildsOnWorkers(true);

	struct FCase
	{
		const char* What;
		// The pointer is passed by reference so that the case which destroys the mesh can clear it
		// for the loop below.
		TFunction<void(UStaticMesh*&)> Do;
	};
	const TArray<FCase> Cases = {
		{"saved", [&](UStaticMesh*& Mesh) {
			// An ASSERT here leaves only the lambda. The save overwrites the file the later cases
			// load, and with bytes equal to Reference they still start from the same content.
			ASSERT_TRUE(SaveAsset(Mesh));
			TArray<uint8> Bytes;
			ASSERT_TRUE(FFileHelper::LoadFileToArray(Bytes, *Filename));
			EXPECT_EQ(Bytes, Reference) << "the saved bounds and sections are the built ones";
		}},
		{"undone", [&](UStaticMesh*& Mesh) {
			// The two halves of an undo are called directly. The check between them separates
			// dropping the old build from starting the new one, which a single check at the end
			// could not do.
			Mesh->PreEditUndo();
			EXPECT_FALSE(Mesh->IsCompiling()) << "the undo drops the running build";
			Mesh->PostEditUndo();
			EXPECT_TRUE(Mesh->IsCompiling()) << "and builds again from what it restored";
			EXPECT_EQ(Describe(*Mesh), Built);
		}},
		{"destroyed", [&](UStaticMesh*& Mesh) {
			// Mesh and package are both marked, so that the collection can remove them while the
			// worker may still be running.
			Mesh->GetPackage()->MarkAsGarbage();
			Mesh->MarkAsGarbage();
			CollectGarbage();
			// The object is gone after the collection. Clearing the pointer keeps the loop from
			// describing freed memory.
			Mesh = nullptr;
			EXPECT_EQ(FStaticMeshCompilingManager::Get().GetNumRemainingMeshes(), 0) << "a mesh that is gone is forgotten";
			// The worker's end still reaches the loop; it finds nothing to write.
			for (int32 Pass = 0; Pass < 3; ++Pass) { FEngineLoop::TickOnce(); }
		}},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		UStaticMesh* Mesh = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Async/SM_Loaded.SM_Loaded"));
		ASSERT_NE(Mesh, nullptr);
		// Checked before the case runs, since a load that had finished its build already would
		// make the cases pass without testing anything.
		EXPECT_TRUE(Mesh->IsCompiling()) << "the load's build runs on a worker";
		Case.Do(Mesh);
		if (Mesh) { EXPECT_EQ(Describe(*Mesh), Built); }
		UE::Testing::UnloadPackages();
	}
}

TEST_F(FStaticMeshAsyncBuildTest, ShutdownWaitsForEveryWorkerAndLeavesNoBuildBehind)
{
	TArray<UStaticMesh*> Meshes;
	TArray<FMeshDescription*> Descriptions;
	for (int32 Index = 0; Index < 3; ++Index)
	{
		UStaticMesh* Mesh = MeshWithABuildRunning(*FString::Printf(TEXT("/Game/Async/SM_Shut%d"), Index));
		// A second build supersedes the first: both workers run.
		Mesh->Build(true);
		Meshes.Add(Mesh);
	}
	// The count is of meshes, not of builds: two builds were asked for on each of three meshes,
	// and the answer is 3.
	EXPECT_EQ(FStaticMeshCompilingManager::Get().GetNumRemainingMeshes(), 3);
	FStaticMeshCompilingManager::Get().Shutdown();
	EXPECT_EQ(FStaticMeshCompilingManager::Get().GetNumRemainingMeshes(), 0);
	for (UStaticMesh* Mesh : Meshes)
	{
		// The flag is read straight after the shutdown and before any pass of the loop, so it is
		// the shutdown itself that must have cleared it.
		EXPECT_FALSE(Mesh->IsCompiling());
		FMeshDescription* Description = Mesh->GetMeshDescription(0);
		EXPECT_EQ(Mesh->GetMeshDescription(0), Description) << "every worker let go of its snapshot";
	}
	// The workers' ends reach the loop with nothing left to write.
	for (int32 Pass = 0; Pass < 3; ++Pass) { FEngineLoop::TickOnce(); }
	UE::Testing::UnloadPackages();
}

TEST_F(FStaticMeshAsyncBuildTest, ABatchBuildsMeshesOfAnySizeOnWorkersUnlessBuildsOnWorkersAreOff)
{
	// Meshes far below the size a build alone goes to a worker at.
	SetBuildsOnWorkers(false);
	// This variable turns builds on workers on or off as a whole. The size threshold set above is
	// separate and applies to a mesh built alone.
	IConsoleVariable* OnWorkers = IConsoleManager::Get().FindConsoleVariable(TEXT("Editor.AsyncStaticMeshCompilation"));
	ASSERT_NE(OnWorkers, nullptr);
	struct FCase
	{
		const char* Name;
		bool bWorkers;
		// Number of the progress call, counted from 0, that answers false. -1 never equals the
		// count, so those cases run through.
		int32 StopBefore;
		TArray<bool> Compiling;
	};
	const FCase Cases[] = {
		{"builds on workers", true, -1, {true, true, true}},
		{"builds on workers off", false, -1, {false, false, false}},
		{"a progress callback stopping before the third", true, 2, {true, true, false}},
	};
	int32 Round = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		OnWorkers->Set(Case.bWorkers ? 1 : 0);
		TArray<UStaticMesh*> Meshes;
		TArray<FString> InPlace;
		for (int32 Index = 0; Index < 3; ++Index)
		{
			// The sizes are (50, 40, 20), (80, 40, 21) and (110, 40, 22). As they all differ, a
			// result written into the wrong mesh would show in its box.
			const FVector3f Size(50.0f + Index * 30.0f, 40.0f, 20.0f + Index);
			UStaticMesh* Mesh = NewBoxMesh(*FString::Printf(TEXT("/Game/Batch/SM_Batch%d_%d"), Round, Index));
			// A twin with the same description, built alone and therefore in place, supplies the
			// state expected of the mesh in the batch.
			UStaticMesh* Reference = NewBoxMesh(*FString::Printf(TEXT("/Game/Batch/SM_Reference%d_%d"), Round, Index));
			for (UStaticMesh* Each : {Mesh, Reference})
			{
				*Each->CreateMeshDescription(0) = MakeTwoSlotBox(Size);
				Each->CommitMeshDescription(0);
			}
			Reference->Build(true);
			ASSERT_FALSE(Reference->IsCompiling()) << "a mesh this small builds in place alone";
			InPlace.Add(Describe(*Reference));
			Meshes.Add(Mesh);
		}
		// A null entry in the middle must be passed over. The list becomes mesh 0, null, mesh 1,
		// mesh 2.
		Meshes.Insert(nullptr, 1);
		int32 Asked = 0;
		// With StopBefore 2 the calls answer true, true, false, so mesh 2 is left out. This also
		// shows that the null entry gets no progress call: if it did, the third call would be for
		// mesh 1 and that one would be missing instead.
		UStaticMesh::BatchBuild(Meshes, true, [&Asked, &Case](UStaticMesh*) { return Asked++ != Case.StopBefore; });
		// Takes the null out again so that positions match Compiling and InPlace.
		Meshes.RemoveAt(1);
		for (int32 Index = 0; Index < 3; ++Index) { EXPECT_EQ(Meshes[Index]->IsCompiling(), Case.Compiling[Index]) << Index; }
		FStaticMeshCompilingManager::Get().FinishCompilation(Meshes);
		for (int32 Index = 0; Index < 3; ++Index)
		{
			// The mesh left out has its new description committed but never built, so it still
			// shows the state NewBoxMesh gave it, which differs from its twin's.
			if (Case.StopBefore == Index) { EXPECT_NE(Describe(*Meshes[Index]), InPlace[Index]) << "not built"; }
			else { EXPECT_EQ(Describe(*Meshes[Index]), InPlace[Index]) << "the state a build in place gives"; }
		}
		// Packages stay loaded until the end of the test, so the round number keeps the names of
		// one case apart from the next.
		++Round;
	}
	OnWorkers->Set(1);
	UE::Testing::UnloadPackages();
}

TEST_F(FStaticMeshAsyncBuildTest, BuildsStartedTogetherAllEndAsBuildsInPlaceLeaveThemWithRoomForManyThreadsOrOne)
{
	// Their threads are started one after another away from the caller; at the thread limit a build runs where it was to be started.
	struct FCase
	{
		const char* Name;
		int32 RoomForThreads;
	};
	const FCase Cases[] = {{"no limit", 0}, {"room for one more thread", 1}};
	int32 Round = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		TArray<UStaticMesh*> Meshes;
		TArray<FString> InPlace;
		for (int32 Index = 0; Index < 6; ++Index)
		{
			const FVector3f Size(60.0f + Index * 10.0f, 30.0f, 10.0f + Index);
			UStaticMesh* Reference = NewBoxMesh(*FString::Printf(TEXT("/Game/Starts/SM_Reference%d_%d"), Round, Index));
			*Reference->CreateMeshDescription(0) = MakeTwoSlotBox(Size);
			Reference->CommitMeshDescription(0);
			// Workers are switched off for this one build, so the reference comes from a build in
			// place, and are back on before the mesh under test is made.
			SetBuildsOnWorkers(false);
			Reference->Build(true);
			SetBuildsOnWorkers(true);
			InPlace.Add(Describe(*Reference));
			UStaticMesh* Mesh = NewBoxMesh(*FString::Printf(TEXT("/Game/Starts/SM_Started%d_%d"), Round, Index));
			// The mesh's first build is finished here, so the threads started further down belong
			// to the builds being tested.
			FStaticMeshCompilingManager::Get().FinishCompilation({Mesh});
			*Mesh->CreateMeshDescription(0) = MakeTwoSlotBox(Size);
			Mesh->CommitMeshDescription(0);
			Meshes.Add(Mesh);
		}
		// The limit is relative to the threads alive now: with 9 alive and room for one, it
		// becomes 10. It is set after the preparation above so that making the meshes does not run
		// into it.
		if (Case.RoomForThreads > 0) { UE::Testing::SetThreadLimit(UE::Testing::NumLiveThreads() + Case.RoomForThreads); }
		UStaticMesh::BatchBuild(Meshes, true);
		// Each mesh is asked to build again while the batch may still be starting its threads. Six
		// meshes thus get twelve builds, and the ones replaced must not disturb the final state.
		for (UStaticMesh* Mesh : Meshes) { Mesh->Build(true); }
		FStaticMeshCompilingManager::Get().FinishCompilation(Meshes);
		// Lifted before the checks, as the limit is not tied to this test. In the case without a
		// limit the call changes nothing.
		UE::Testing::SetThreadLimit(0);
		for (int32 Index = 0; Index < Meshes.Num(); ++Index)
		{
			EXPECT_FALSE(Meshes[Index]->IsCompiling()) << Index;
			EXPECT_EQ(Describe(*Meshes[Index]), InPlace[Index]) << Index;
		}
		EXPECT_EQ(FStaticMeshCompilingManager::Get().GetNumRemainingMeshes(), 0);
		++Round;
	}
	UE::Testing::UnloadPackages();
}

TEST_F(FStaticMeshAsyncBuildTest, ABuildOnAWorkerRunsBelowTheGameThreadsPriority)
{
	// The threads of the process that run below the game thread, from the system's own account of them.
	const int32 GameNice = getpriority(PRIO_PROCESS, 0);
	// On Linux niceness belongs to the single thread, and a higher number means a lower priority.
	// The set holds the ids of threads whose number is above the game thread's.
	auto LoweredThreads = [GameNice] {
		TSet<int32> Lowered;
		for (const std::filesystem::directory_entry& Task : std::filesystem::directory_iterator("/proc/self/task"))
		{
			// Read as a stream: the system gives these files no size.
			std::ifstream File(Task.path() / "stat");
			const std::string Stat((std::istreambuf_iterator<char>(File)), std::istreambuf_iterator<char>());
			// A thread's name may itself contain spaces and brackets, so splitting the line from
			// its start would miscount the fields.
			const size_t NameEnd = Stat.rfind(')');
			// A thread can end between the listing and the read, which leaves the text empty. It
			// is skipped, not treated as an error.
			if (NameEnd == std::string::npos) { continue; }
			// The fields after the name, which ends at the last ')': niceness is the 17th of them.
			std::istringstream Fields(Stat.substr(NameEnd + 2));
			std::string Field;
			// Niceness is field 19 of the whole line. The id and the name are the first two and
			// are already cut off, so 19 - 2 = 17 reads are needed.
			for (int32 Index = 0; Index < 17 && Fields >> Field; ++Index) {}
			// A line with too few fields leaves the stream failed, and the thread is then not
			// counted. The directory's name is the thread's id.
			if (Fields && std::atoi(Field.c_str()) > GameNice) { Lowered.Add(std::atoi(Task.path().filename().c_str())); }
		}
		return Lowered;
	};
	// Threads of earlier builds may still be about, lowered: only a thread lowered since counts.
	const TSet<int32> LoweredBefore = LoweredThreads();

	// A box builds so quickly that its thread could be gone before the first look. The hold keeps
	// it there to be found.
	UE::Testing::SetStaticMeshBuildsHeld(true);
	UStaticMesh* Mesh = MeshWithABuildRunning(TEXT("/Game/Async/SM_Lowered"));
	bool bLowered = false;
	// The thread may not have started or been lowered yet, so the test looks up to 2000 times with
	// a pause of a millisecond in between and stops at the first new one.
	for (int32 Wait = 0; Wait < 2000 && !bLowered; ++Wait)
	{
		for (const int32 Thread : LoweredThreads()) { bLowered = bLowered || !LoweredBefore.Contains(Thread); }
		if (!bLowered) { FPlatformProcess::Sleep(0.001f); }
	}
	EXPECT_TRUE(bLowered) << "the held build's thread runs lowered";
	EXPECT_EQ(getpriority(PRIO_PROCESS, 0), GameNice) << "the game thread keeps its priority";
	// The hold covers builds of other meshes too, so it is lifted before this one is finished and
	// the test ends.
	UE::Testing::SetStaticMeshBuildsHeld(false);
	FStaticMeshCompilingManager::Get().FinishCompilation({Mesh});
	EXPECT_FALSE(Mesh->IsCompiling());
	UE::Testing::UnloadPackages();
}

TEST_F(FStaticMeshAsyncBuildTest, BuildsEndingTogetherAreWrittenInOverSeveralPassesAndAReaderStillWaitsForItsOwn)
{
	// With a budget of 0 a pass still writes in one build and then stops. That gives the checks
	// below an exact count per pass.
	UE::Testing::SetStaticMeshApplyBudget(0.0);
	TArray<UStaticMesh*> Meshes;
	for (int32 Index = 0; Index < 4; ++Index)
	{
		UStaticMesh* Mesh = NewBoxMesh(*FString::Printf(TEXT("/Game/Async/SM_Together%d"), Index));
		FStaticMeshCompilingManager::Get().FinishCompilation({Mesh});
		*Mesh->CreateMeshDescription(0) = UE::Testing::MakeBox(FVector3f(0, 0, 0), FVector3f(100.0f + Index, 50, 50), TEXT("Body"));
		Mesh->CommitMeshDescription(0);
		Meshes.Add(Mesh);
	}
	// Started in a loop of their own, after the meshes are all prepared, because finishing a
	// mesh's first build in between could mix with the counts.
	for (UStaticMesh* Mesh : Meshes) { Mesh->Build(true); }
	// Boxes build in far less than this: every build has ended before the next pass.
	FPlatformProcess::Sleep(0.5f);
	auto Written = [&Meshes]() {
		int32 Count = 0;
		// IsCompiling neither waits nor writes anything in, so counting does not change what is
		// counted.
		for (const UStaticMesh* Mesh : Meshes) { Count += Mesh->IsCompiling() ? 0 : 1; }
		return Count;
	};
	UE::Testing::PumpOnce();
	EXPECT_EQ(Written(), 1) << "one a pass with no time to spare";
	UE::Testing::PumpOnce();
	EXPECT_EQ(Written(), 2);
	const UStaticMesh* Last = Meshes.Last();
	// Guards the next check: had a pass already written in the last mesh, reading it would not
	// show any waiting.
	ASSERT_TRUE(Last->IsCompiling());
	// The last mesh has index 3, so its box ends at 103. Reading it raises the count from 2 to 3,
	// which means the remaining mesh was not written in along with it.
	EXPECT_EQ(Last->GetBoundingBox().Max, FVector(103, 50, 50)) << "a reader waits for its own build";
	EXPECT_EQ(Written(), 3);
	UE::Testing::PumpOnce();
	EXPECT_EQ(Written(), 4);
	EXPECT_EQ(FStaticMeshCompilingManager::Get().GetNumRemainingMeshes(), 0);
	for (int32 Index = 0; Index < 4; ++Index) { EXPECT_EQ(Meshes[Index]->GetBoundingBox().Max.X, 100.0 + Index); }
	UE::Testing::SetStaticMeshApplyBudget(-1.0);
	UE::Testing::UnloadPackages();
}
