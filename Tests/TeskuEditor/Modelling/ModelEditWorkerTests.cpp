// model_edit's long operations, worked out on a job worker: the same mesh as the library makes in
// place, a cancel or an edit of the model meanwhile that leaves the model as it is, and the answer.
#include "ModellingTest.h"

#include "Async/Async.h"
#include "CoreGlobals.h"
#include "GeometryScript/MeshBooleanFunctions.h"
#include "GeometryScript/MeshRemeshFunctions.h"
#include "GeometryScript/MeshSimplifyFunctions.h"
#include "GeometryScript/MeshSubdivideFunctions.h"
#include "HAL/PlatformProcess.h"
#include "Jobs/TeskuJobManager.h"
#include "TeskuJobDrain.h"
#include "UObject/Package.h"

#include <atomic>

namespace
{
	using UE::Geometry::FDynamicMesh3;

	/** The same vertices at the same places and the same triangles, in order. */
	void ExpectSameGeometry(const FDynamicMesh3& Made, const FDynamicMesh3& Expected, const char* Name)
	{
		// The loops below walk both index lists by Made's count, so unequal counts have to stop
		// here or Expected's list would be read past its end. An ASSERT leaves only this helper;
		// the calling test goes on to its next check.
		ASSERT_EQ(Made.VertexCount(), Expected.VertexCount()) << Name;
		ASSERT_EQ(Made.TriangleCount(), Expected.TriangleCount()) << Name;
		const TArray<int32> MadeVertices = Made.VertexIndices();
		const TArray<int32> ExpectedVertices = Expected.VertexIndices();
		for (int32 Index = 0; Index < MadeVertices.Num(); ++Index)
		{
			// Positions are compared exactly, with no tolerance, so the worker has to run the same
			// operation with the same options on the same input.
			ASSERT_EQ(Made.GetVertex(MadeVertices[Index]), Expected.GetVertex(ExpectedVertices[Index])) << Name << ": vertex " << Index;
		}
		// The index lists skip the gaps left by deleted elements, so elements are paired by rank
		// and not by id. The triangles themselves hold vertex ids, though, so a mesh of the same
		// shape whose vertices are numbered differently still fails.
		const TArray<int32> MadeTriangles = Made.TriangleIndices();
		const TArray<int32> ExpectedTriangles = Expected.TriangleIndices();
		for (int32 Index = 0; Index < MadeTriangles.Num(); ++Index)
		{
			ASSERT_EQ(Made.GetTriangle(MadeTriangles[Index]), Expected.GetTriangle(ExpectedTriangles[Index])) << Name << ": triangle " << Index;
		}
	}

	/** Cancels the running geometry jobs (from the worker's hook). */
	void CancelGeometryJobs() { CancelTeskuJobsOfKind(TeskuModelling::GeometryJobKind()); }

	class FModelEditWorkerTest : public FModellingTest
	{
	protected:
		void TearDown() override
		{
			// The hooks set below capture locals of a test body by reference. Clearing here covers
			// a test that ends early, so that no later geometry work calls into a stack frame that
			// is gone.
			TeskuModelling::SetBeforeGeometryWorkForTesting(nullptr);
			FModellingTest::TearDown();
		}
	};
}

TEST_F(FModelEditWorkerTest, TheLongOperationsRunOnAWorkerAndMakeWhatTheLibraryMakesInPlace)
{
	ADynamicMeshActor* Tool = Create(R"({"type": "box", "name": "Cutter", "dimensions": [0.6, 0.6, 0.6], "location": [0.31, 0.17, 0.43]})");
	ASSERT_NE(Tool, nullptr);
	// Read once, before any command runs; the boolean case captures it by reference and places its
	// cutter copy with it.
	const FTransform ToolTransform = Tool->GetRootComponent()->GetComponentTransform();
	struct FCase
	{
		const char* Name;
		const char* Params;
		// Makes the expected result directly on a copy of the mesh. The transform is the model's
		// own; only the boolean uses it, since there two meshes have to meet in a common space.
		TFunction<void(UDynamicMesh&, const FTransform&)> InPlace;
	};
	const FCase Cases[] = {
		{"remesh", R"({"actor": "Ball", "op": "remesh", "triangle_count": 900})", [](UDynamicMesh& Mesh, const FTransform&)
			{
				// As the comparison is exact, these options and the count of 900 have to agree
				// with what the command uses for the request above. A changed default in the
				// command has to be changed here as well.
				FGeometryScriptRemeshOptions Options;
				Options.bDiscardAttributes = false;
				Options.SmoothingRate = 0.25f;
				Options.RemeshIterations = 20;
				FGeometryScriptUniformRemeshOptions Target;
				Target.TargetTriangleCount = 900;
				UGeometryScriptLibrary_RemeshingFunctions::ApplyUniformRemesh(&Mesh, Options, Target);
			}},
		{"simplify", R"({"actor": "Ball", "op": "simplify", "triangle_count": 300})", [](UDynamicMesh& Mesh, const FTransform&)
			{ UGeometryScriptLibrary_MeshSimplifyFunctions::ApplySimplifyToTriangleCount(&Mesh, 300, FGeometryScriptSimplifyMeshOptions()); }},
		{"subdivide", R"({"actor": "Ball", "op": "subdivide", "level": 2})", [](UDynamicMesh& Mesh, const FTransform&)
			{ UGeometryScriptLibrary_MeshSubdivideFunctions::ApplyUniformTessellation(&Mesh, 2); }},
		{"boolean", R"({"actor": "Ball", "op": "boolean", "tool": "Cutter", "keep_tool": true})", [&](UDynamicMesh& Mesh, const FTransform& ModelTransform)
			{
				// The cut works with a copy, so preparing the expected mesh leaves the Cutter
				// actor as it was for the command that follows.
				UDynamicMesh* ToolMesh = NewObject<UDynamicMesh>(GetTransientPackage());
				ToolMesh->SetMesh(MeshOf(Tool));
				FGeometryScriptMeshBooleanOptions Options;
				Options.bAllowEmptyResult = true;
				UGeometryScriptLibrary_MeshBooleanFunctions::ApplyMeshBoolean(&Mesh, ModelTransform, ToolMesh, ToolTransform, EGeometryScriptBooleanOperation::Subtract,
					Options);
			}},
	};
	for (const FCase& Case : Cases)
	{
		// Each case gets a fresh Ball, destroyed at the end of the loop, so the name in Params
		// finds one untouched sphere. Its shifted location keeps the model transform from being
		// identity, so a boolean that ignored it would cut in the wrong place.
		ADynamicMeshActor* Ball = Create(R"({"type": "sphere", "name": "Ball", "segments": 24, "location": [0.05, 0, 0]})");
		ASSERT_NE(Ball, nullptr) << Case.Name;
		const FDynamicMesh3 Original = MeshOf(Ball);
		UDynamicMesh* Expected = NewObject<UDynamicMesh>(GetTransientPackage());
		Expected->SetMesh(Original);
		// Worked out before the command runs, because the command changes Ball itself.
		Case.InPlace(*Expected, Ball->GetRootComponent()->GetComponentTransform());

		// The hook writes these from the worker's thread while the test's own thread owns them,
		// hence atomics. One run with none on the game thread is what passes: Runs is 1 and
		// OnGameThread is 0.
		std::atomic<int32> OnGameThread{0};
		std::atomic<int32> Runs{0};
		TeskuModelling::SetBeforeGeometryWorkForTesting([&] { ++Runs; OnGameThread += IsInGameThread() ? 1 : 0; });
		const TSharedPtr<FJsonObject> Result = Ok(TEXT("model_edit"), Case.Params);
		// The counters die at the end of this iteration, so the hook that refers to them has to go
		// first.
		TeskuModelling::SetBeforeGeometryWorkForTesting(nullptr);
		EXPECT_EQ(Runs.load(), 1) << Case.Name;
		EXPECT_EQ(OnGameThread.load(), 0) << Case.Name;
		EXPECT_EQ(Result->GetStringField(TEXT("op")), Json(Case.Params)->GetStringField(TEXT("op"))) << Case.Name;
		EXPECT_EQ(MeshJson(Result)->GetNumberField(TEXT("triangles")), Expected->GetTriangleCount()) << Case.Name;
		EXPECT_FALSE(Result->HasField(TEXT("warning"))) << Case.Name;
		ExpectSameGeometry(MeshOf(Ball), Expected->GetMeshRef(), Case.Name);

		// One undo step, as in place.
		ASSERT_TRUE(GEditor->UndoTransaction()) << Case.Name;
		ExpectSameGeometry(MeshOf(Ball), Original, Case.Name);
		ASSERT_TRUE(GEditor->RedoTransaction()) << Case.Name;
		ExpectSameGeometry(MeshOf(Ball), Expected->GetMeshRef(), Case.Name);
		Ball->Destroy();
	}
}

TEST_F(FModelEditWorkerTest, ACancelOrAnEditOfTheModelMeanwhileLeavesTheModelAsItIs)
{
	ADynamicMeshActor* Ball = Create(R"({"type": "sphere", "name": "Ball", "segments": 24})");
	ADynamicMeshActor* Tool = Create(R"({"type": "box", "name": "Cutter", "dimensions": [0.6, 0.6, 0.6], "location": [0.31, 0.17, 0.43]})");
	ASSERT_TRUE(Ball && Tool);
	const TArray<FName> TagsBefore = Ball->Tags;
	struct FCase
	{
		const char* Name;
		const char* Params;
		// True lets another edit land while the worker waits; false cancels the job. Both have to
		// end in the same answer.
		bool bEditMeanwhile;
	};
	const FCase Cases[] = {
		{"a cancelled remesh", R"({"actor": "Ball", "op": "remesh", "triangle_count": 900})", false},
		{"a cancelled simplify", R"({"actor": "Ball", "op": "simplify"})", false},
		{"a cancelled subdivide", R"({"actor": "Ball", "op": "subdivide"})", false},
		{"a cancelled boolean", R"({"actor": "Ball", "op": "boolean", "tool": "Cutter"})", false},
		{"a remesh while the model is edited", R"({"actor": "Ball", "op": "remesh", "triangle_count": 900})", true},
		{"a boolean while the model is edited", R"({"actor": "Ball", "op": "boolean", "tool": "Cutter"})", true},
	};
	for (const FCase& Case : Cases)
	{
		// Read anew for each case, as one Ball serves all six and the edits stay on it: after the
		// two edit cases vertex 0 sits 14 units higher than at the start.
		FDynamicMesh3 Before = MeshOf(Ball);
		if (Case.bEditMeanwhile)
		{
			// The game thread's loop runs while the worker waits here: another edit of the model lands first.
			TeskuModelling::SetBeforeGeometryWorkForTesting([Ball]
			{
				// This flag lives on the worker's stack and the game thread's task writes to it.
				// The wait below keeps it alive until then, and would never end if the command
				// blocked the game thread instead of letting its tasks run.
				std::atomic<bool> bEdited{false};
				AsyncTask(ENamedThreads::GameThread, [Ball, &bEdited]
				{
					Ball->GetDynamicMeshComponent()->GetDynamicMesh()->EditMesh([](FDynamicMesh3& Mesh) { Mesh.SetVertex(0, Mesh.GetVertex(0) + FVector3d(0, 0, 7)); });
					bEdited.store(true);
				});
				while (!bEdited.load()) { FPlatformProcess::Sleep(0.001f); }
			});
			// The expected mesh gets the same shift of 7, so the check below asks for two things:
			// the other edit survives, and the worker's result is dropped.
			Before.SetVertex(0, Before.GetVertex(0) + FVector3d(0, 0, 7));
		}
		else
		{
			// Cancelling from inside the hook makes the moment certain; a cancel sent from outside
			// could arrive after a quick operation had finished.
			TeskuModelling::SetBeforeGeometryWorkForTesting(&CancelGeometryJobs);
		}
		const FTeskuEnvelope Envelope = Run(TEXT("model_edit"), Case.Params);
		TeskuModelling::SetBeforeGeometryWorkForTesting(nullptr);
		EXPECT_EQ(Code(Envelope), "cancelled") << Case.Name;
		EXPECT_EQ(Message(Envelope), "Cancelled.") << Case.Name;
		ExpectSameGeometry(MeshOf(Ball), Before, Case.Name);
		EXPECT_EQ(Ball->Tags, TagsBefore) << Case.Name << ": the slots are as they were";
		// The boolean requests here leave out keep_tool, so this shows that a dropped result does
		// not use up the tool either.
		EXPECT_NE(Model(TEXT("Cutter")), nullptr) << Case.Name << ": the tool stays";
	}
	// Nothing was left running, and the model still edits.
	EXPECT_TRUE(FTeskuJobManager::Get().List(true).IsEmpty());
	// The edit runs first: the two sides of a comparison are evaluated in no fixed order.
	const double Reported = MeshJson(Ok(TEXT("model_edit"), R"({"actor": "Ball", "op": "subdivide"})"))->GetNumberField(TEXT("triangles"));
	// The count in the answer has to match the mesh now on the actor, which also shows that the
	// earlier cancels do not carry over to a new job.
	EXPECT_EQ(Reported, Triangles(Ball));
}

TEST_F(FModelEditWorkerTest, AToolDestroyedAndCollectedWhileTheWorkerCutsLeavesTheEditWhole)
{
	ADynamicMeshActor* Ball = Create(R"({"type": "sphere", "name": "Ball", "segments": 24})");
	ADynamicMeshActor* Tool = Create(R"({"type": "box", "name": "Cutter", "dimensions": [0.6, 0.6, 0.6], "location": [0.31, 0.17, 0.43]})");
	ASSERT_TRUE(Ball && Tool);
	const int32 TrianglesBefore = Triangles(Ball);
	// The loop runs while the worker cuts: the tool goes, and garbage is collected, before the command reads its plan again.
	TeskuModelling::SetBeforeGeometryWorkForTesting([Tool]
	{
		std::atomic<bool> bGone{false};
		AsyncTask(ENamedThreads::GameThread, [Tool, &bGone]
		{
			// The order matters: the actor is destroyed, then the undo history that still refers
			// to it is emptied, and only then can the collection really free it.
			Tool->Destroy();
			// The undo history no longer holds the destroyed tool then.
			GEditor->ResetTransaction(FText::FromString(TEXT("The test lets the tool go")));
			CollectGarbage();
			bGone.store(true);
		});
		while (!bGone.load()) { FPlatformProcess::Sleep(0.001f); }
	});
	const TSharedPtr<FJsonObject> Result = Ok(TEXT("model_edit"), R"({"actor": "Ball", "op": "boolean", "tool": "Cutter"})");
	TeskuModelling::SetBeforeGeometryWorkForTesting(nullptr);
	// It is enough that the count changed: the cut was applied although its tool had gone.
	EXPECT_NE(MeshJson(Result)->GetNumberField(TEXT("triangles")), TrianglesBefore);
	// Looked up by name, because the Tool pointer may no longer be used after the collection.
	EXPECT_EQ(Model(TEXT("Cutter")), nullptr);
}
