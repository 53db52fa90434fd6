// The geometry of an import: the stage's meshes read and their descriptions made on a job worker
// while the game thread keeps its loop running, the same descriptions as made in place, a cancel of
// that work leaving nothing of the import behind, and an import into the same folder refused while
// the first waits on its worker.
#include "ImportUsdzTestSupport.h"

#include "Async/Async.h"
#include "CoreGlobals.h"
#include "EditorAssetSubsystem.h"
#include "Engine/StaticMesh.h"
#include "HAL/Event.h"
#include "HAL/IConsoleManager.h"
#include "Misc/CoreDelegates.h"
#include "Import/TeskuImportPipeline.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Mesh/TeskuGeometryKey.h"
#include "Mesh/TeskuMeshContentHash.h"
#include "Mesh/TeskuMeshDerivedCache.h"
#include "MeshDescription.h"
#include "Misc/ITransaction.h"
#include "ScopedTransaction.h"
#include "StaticMeshCompiler.h"
#include "Serialization/MemoryWriter.h"
#include "Import/TeskuImportMetadata.h"
#include "Import/TeskuPhysicsBuilder.h"
#include "Import/TeskuStageImportBackend.h"
#include "PhysicsEngine/BodySetup.h"
#include "TeskuAssetUserData.h"
#include "TeskuTestHelpers.h"
#include "Testing/SlowTaskTesting.h"
#include "Testing/UsdWrapperTesting.h"
#include "Texture/TeskuMaterialFingerprint.h"
#include "UObject/UObjectGlobals.h"

#include <atomic>
#include <filesystem>

namespace
{
	/** The geometry jobs the manager still lists (it keeps a few of a quiet kind), oldest first. */
	TArray<TSharedRef<FTeskuJob>> GeometryJobs()
	{
		TArray<TSharedRef<FTeskuJob>> Jobs = FTeskuJobManager::Get().List(false);
		// RemoveAll keeps the order of what remains, unlike RemoveAllSwap; callers take Last() as
		// the newest job.
		Jobs.RemoveAll([](const TSharedRef<FTeskuJob>& Job) { return Job->Kind != FTeskuStageImportBackend::GeometryJobKind(); });
		return Jobs;
	}

	// Gives the serialized description of LOD 0, so that normals, tangents, UVs and slots are
	// compared together, byte for byte. It is empty on failure, and two failures would compare as
	// equal, which is why it reports them itself.
	TArray<uint8> DescriptionBytes(const FString& ObjectPath)
	{
		TArray<uint8> Bytes;
		UStaticMesh* Mesh = FindObject<UStaticMesh>(nullptr, *ObjectPath);
		EXPECT_NE(Mesh, nullptr) << Utf8(ObjectPath);
		FMeshDescription* Description = Mesh ? Mesh->GetMeshDescription(0) : nullptr;
		EXPECT_NE(Description, nullptr);
		if (!Description) { return Bytes; }
		FMemoryWriter Writer(Bytes);
		Description->Serialize(Writer);
		return Bytes;
	}

	class FImportGeometryTest : public FImportUsdzTest
	{
	protected:
		void TearDown() override
		{
			// The hooks and thresholds outlive a test, and the hooks capture locals of the test by
			// reference. Clearing them here also covers a test that stopped at a failed ASSERT.
			FTeskuStageImportBackend::SetBeforeGeometryForTesting(nullptr);
			FTeskuPhysicsBuilder::SetBeforeHullsForTesting(nullptr);
			FTeskuPhysicsBuilder::SetHullsAheadMinTrianglesForTesting(-1);
			FTeskuImportMetadata::SetDigestsOnWorkersMinTrianglesForTesting(-1);
			FImportUsdzTest::TearDown();
		}

		/** Two boxes bound to two materials under a component root: two parts, merged into one mesh of two slots. */
		FString TwoPartPackage()
		{
			// One box with sides of 20 units, moved along X. With offsets of 0 and 30 the two span
			// 0 to 20 and 30 to 50 and do not touch, so the merged mesh is 50 units long and keeps
			// all the faces of both.
			auto Box = [](const char* Name, const char* Material, double X) {
				const std::string Offset = std::to_string(X);
				return std::string("    def Mesh \"") + Name + "\"\n    {\n        rel material:binding = </Crate/" + Material + ">\n"
					"        double3 xformOp:translate = (" + Offset + ", 0, 0)\n        uniform token[] xformOpOrder = [\"xformOp:translate\"]\n"
					"        int[] faceVertexCounts = [4, 4, 4, 4, 4, 4]\n"
					"        int[] faceVertexIndices = [0, 3, 2, 1, 4, 5, 6, 7, 0, 1, 5, 4, 2, 3, 7, 6, 0, 4, 7, 3, 1, 2, 6, 5]\n"
					"        point3f[] points = [(0, 0, 0), (20, 0, 0), (20, 20, 0), (0, 20, 0), (0, 0, 20), (20, 0, 20), (20, 20, 20), (0, 20, 20)]\n"
					"        texCoord2f[] primvars:st = [(0, 0), (1, 0), (1, 1), (0, 1), (0, 0), (1, 0), (1, 1), (0, 1)] (\n            interpolation = \"vertex\"\n        )\n"
					"    }\n";
			};
			const std::string Usda = "#usda 1.0\n(\n    defaultPrim = \"Crate\"\n    upAxis = \"Z\"\n    metersPerUnit = 0.01\n)\n"
				"def Xform \"Crate\" (\n    kind = \"component\"\n)\n{\n"
				"    def Material \"Wood\"\n    {\n    }\n    def Material \"Iron\"\n    {\n    }\n"
				+ Box("Lid", "Wood", 0.0) + Box("Base", "Iron", 30.0) + "}\n";
			return Package(TEXT("crate"), Usda);
		}
	};
}

TEST_F(FImportGeometryTest, TheMeshesAreReadOnAWorkerIntoTheSameDescriptionsAsInPlace)
{
	const FString Path = TwoPartPackage();
	std::atomic<int32> Reads{0};
	std::atomic<bool> bOnGameThread{false};
	// Called wherever the meshes are read. The flag stays true once any read was on the game
	// thread, and both variables are atomic because the hook may run on a worker while the test
	// runs on the game thread.
	FTeskuStageImportBackend::SetBeforeGeometryForTesting([&] {
		Reads.fetch_add(1);
		bOnGameThread = bOnGameThread.load() || IsInGameThread();
	});
	// Jobs are compared by id and not by count: the manager keeps only a few of this kind, so the
	// count could stay the same although a new job ran.
	auto LastJobId = [] { const TArray<TSharedRef<FTeskuJob>> Jobs = GeometryJobs(); return Jobs.IsEmpty() ? FString() : Jobs.Last()->Id; };
	const FString JobBefore = LastJobId();
	auto Imported = Import(Path, Options(TEXT("crate-1")));
	ASSERT_TRUE(Imported.HasValue()) << Utf8(Imported.GetError().Message);
	// Two boxes of six quads, each quad split into two triangles: 2 * 6 * 2 = 24.
	EXPECT_EQ(Imported.GetValue().Triangles, 24);
	EXPECT_EQ(Imported.GetValue().MaterialPaths.Num(), 2);
	EXPECT_EQ(LastFrames(), "Reading the USD package | Importing geometry | Building materials | Moving into place | Building the mesh | "
							"Building collision and physics | Writing metadata | Saving assets | Placing in the level");
	EXPECT_EQ(Reads.load(), 1);
	EXPECT_FALSE(bOnGameThread.load());
	const TArray<TSharedRef<FTeskuJob>> Jobs = GeometryJobs();
	ASSERT_FALSE(Jobs.IsEmpty());
	const FString JobOfImport = Jobs.Last()->Id;
	EXPECT_NE(JobOfImport, JobBefore) << "one job read the meshes";
	EXPECT_EQ(Jobs.Last()->GetStatus(), ETeskuJobStatus::Succeeded);
	const TArray<uint8> OnWorker = DescriptionBytes(Imported.GetValue().AssetPath);
	// Without this check the comparison further down would also pass for two empty arrays.
	ASSERT_FALSE(OnWorker.IsEmpty());

	// The same package into another project folder with an undo step open: read in place, no job, the same bytes.
	bOnGameThread = false;
	// Another asset id and project folder, so the second import makes a mesh of its own instead of
	// finding the first.
	FTeskuImportOptions Elsewhere = Options(TEXT("crate-2"));
	Elsewhere.ProjectName = TEXT("Q");
	// Filled inside the block below but read after it, once the transaction has closed.
	TOptional<TValueOrError<FTeskuImportResult, FTeskuError>> InPlace;
	{
		// The open transaction is what makes the import read in place: GUndo is set while it
		// lives, and handing the work to a job would let the loop run in the middle of the undo
		// step.
		const FScopedTransaction Transaction(FText::FromString(TEXT("Tesku: Import crate")));
		ASSERT_NE(GUndo, nullptr);
		InPlace.Emplace(Import(Path, Elsewhere));
	}
	ASSERT_TRUE(InPlace->HasValue()) << Utf8(InPlace->GetError().Message);
	EXPECT_EQ(Reads.load(), 2);
	EXPECT_TRUE(bOnGameThread.load());
	// The newest geometry job is still that of the first import, so the second started none.
	EXPECT_EQ(LastJobId(), JobOfImport) << "no job";
	EXPECT_TRUE(DescriptionBytes(InPlace->GetValue().AssetPath) == OnWorker) << "normals, tangents, UVs, slots and counts as made in place";
	EXPECT_EQ(InPlace->GetValue().DimensionsM, Imported.GetValue().DimensionsM);
}

TEST_F(FImportGeometryTest, MeshBuildsOnWorkersAreWaitedForWithTheLoopRunningAndGiveWhatBuildsInPlaceGive)
{
	// Every mesh built on a worker: the import reads the built bounds only once the loop has written
	// the build in; with every build in place (and so no pass while one runs) the result is the same.
	IConsoleVariable* MinTriangles = IConsoleManager::Get().FindConsoleVariable(TEXT("Editor.AsyncStaticMeshCompilation.MinTriangles"));
	ASSERT_NE(MinTriangles, nullptr);
	const FString Path = TwoPartPackage();
	// What one import gave, copied out of the mesh so that the two runs can be compared after both
	// have ended.
	struct FRun
	{
		TOptional<TValueOrError<FTeskuImportResult, FTeskuError>> Imported;
		int32 PassesWhileBuilding = 0;
		FBox Bounds = FBox(ForceInit);
		int32 LightmapResolution = 0;
		int32 MinLightmapResolution = 0;
	};
	auto Run = [&](bool bOnWorkers, const TCHAR* AssetId, const TCHAR* ProjectName) {
		FRun Out;
		// Meshes with at least this many triangles are built on workers: 0 takes every mesh, and 1
		// << 30, over a thousand million, leaves the 24 triangles of this one to be built in
		// place.
		MinTriangles->Set(bOnWorkers ? 0 : 1 << 30);
		// Counts the loop passes that begin while a mesh build is pending. The lambda refers to
		// Out, so it is removed as soon as the import returns, before Out is handed back.
		const FDelegateHandle Handle = FCoreDelegates::OnBeginFrame.AddLambda([&Out] {
			if (FStaticMeshCompilingManager::Get().GetNumRemainingMeshes() > 0) { ++Out.PassesWhileBuilding; }
		});
		FTeskuImportOptions Opts = Options(AssetId);
		Opts.ProjectName = ProjectName;
		// The second import would otherwise become a look of the first, of the same shape.
		Opts.bMergeAsLook = false;
		Out.Imported.Emplace(Import(Path, Opts));
		FCoreDelegates::OnBeginFrame.Remove(Handle);
		if (Out.Imported->HasValue())
		{
			const UStaticMesh* Mesh = FindObject<UStaticMesh>(nullptr, *Out.Imported->GetValue().AssetPath);
			EXPECT_NE(Mesh, nullptr);
			if (Mesh)
			{
				Out.Bounds = Mesh->GetBoundingBox();
				Out.LightmapResolution = Mesh->GetLightMapResolution();
				Out.MinLightmapResolution = Mesh->GetSourceModel(0).BuildSettings.MinLightmapResolution;
			}
		}
		return Out;
	};
	const FRun OnWorkers = Run(true, TEXT("crate-1"), TEXT("P"));
	const FRun InPlace = Run(false, TEXT("crate-2"), TEXT("Q"));
	// Set before the first ASSERT, which would end the test at once and leave the threshold of the
	// last run in force for later tests.
	MinTriangles->Set(50000);
	ASSERT_TRUE(OnWorkers.Imported->HasValue()) << Utf8(OnWorkers.Imported->GetError().Message);
	ASSERT_TRUE(InPlace.Imported->HasValue()) << Utf8(InPlace.Imported->GetError().Message);
	// Without at least one such pass the first run would have built in place too, and the
	// comparison below would show nothing.
	EXPECT_GT(OnWorkers.PassesWhileBuilding, 0) << "the loop ran while a build was under way";
	EXPECT_EQ(InPlace.PassesWhileBuilding, 0);
	const FTeskuImportResult& A = OnWorkers.Imported->GetValue();
	const FTeskuImportResult& B = InPlace.Imported->GetValue();
	EXPECT_EQ(A.Triangles, B.Triangles);
	EXPECT_EQ(A.DimensionsM, B.DimensionsM);
	EXPECT_EQ(A.MaterialPaths.Num(), B.MaterialPaths.Num());
	EXPECT_EQ(A.Warnings, B.Warnings);
	EXPECT_EQ(A.bNanite, B.bNanite);
	// The tolerance is 0 on purpose: the bounds have to be identical. Bounds read before the
	// worker's build was written in would differ here.
	EXPECT_TRUE(OnWorkers.Bounds.Equals(InPlace.Bounds, 0.0)) << Utf8(OnWorkers.Bounds.ToString()) << " / " << Utf8(InPlace.Bounds.ToString());
	EXPECT_EQ(OnWorkers.LightmapResolution, InPlace.LightmapResolution);
	EXPECT_EQ(OnWorkers.MinLightmapResolution, InPlace.MinLightmapResolution);
	EXPECT_TRUE(DescriptionBytes(A.AssetPath) == DescriptionBytes(B.AssetPath));
}

TEST_F(FImportGeometryTest, HullsAndDigestsWorkedOutBesideTheMeshBuildAreThoseTheCollisionStepWorksOut)
{
	// With every mesh large enough, the hulls and digests start once the geometry is final, before the
	// mesh is built; with none, the collision step works them out: the same shapes and values, the same
	// steps, the hulls worked out once.
	const FString Path = TwoPartPackage();
	// What one import gave, with the moment its hull work started. The hulls are copied, so the
	// comparison doesn't depend on the mesh after the run.
	struct FRun
	{
		TOptional<TValueOrError<FTeskuImportResult, FTeskuError>> Imported;
		int32 Shapes = 0;
		/** Hull jobs started by the time the collision step began. */
		int32 JobsBeforeCollisionStep = 0;
		TArray<FKConvexElem> Hulls;
		std::string Frames;
		FString GeometryKey;
		/** The kept description hash is that of the description as the import left it. */
		bool bHeadOfFinalDescription = false;
	};
	auto Run = [&](int32 MinTriangles, const TCHAR* AssetId, const TCHAR* ProjectName) {
		FRun Out;
		// Sets the hull and digest thresholds together: 0 starts both early for any mesh, 1 << 30
		// leaves both to the collision step.
		FTeskuPhysicsBuilder::SetHullsAheadMinTrianglesForTesting(MinTriangles);
		FTeskuImportMetadata::SetDigestsOnWorkersMinTrianglesForTesting(MinTriangles);
		std::atomic<int32> Shapes{0};
		// Counts how often hulls are worked out. The counter is atomic because the hook may run on
		// a worker.
		FTeskuPhysicsBuilder::SetBeforeHullsForTesting([&Shapes](int32) { Shapes.fetch_add(1); });
		// Ids of all the hull jobs still listed, finished ones included. Earlier runs leave theirs
		// in the list, so only ids missing from the set taken beforehand belong to this import.
		auto HullJobIds = [] {
			TSet<FString> Ids;
			for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(false))
			{
				if (Job->Kind == FTeskuPhysicsBuilder::HullsJobKind()) { Ids.Add(Job->Id); }
			}
			return Ids;
		};
		const TSet<FString> Before = HullJobIds();
		// Import() forgets the frame hook with the records: this run resets them before it sets the hook.
		FSlowTaskTesting::Reset();
		// Looks at the jobs at the moment the collision step is entered. A hull job already there
		// was started by an earlier step; one that the collision step starts itself comes too late
		// to be counted.
		FSlowTaskTesting::SetFrameHook([&](const FSlowTaskRecord& Task, int32 Frame) {
			if (Task.Frames[Frame].Text.ToString() != TEXT("Building collision and physics")) { return; }
			Out.JobsBeforeCollisionStep = HullJobIds().Difference(Before).Num();
		});
		FTeskuImportOptions Opts = Options(AssetId);
		Opts.ProjectName = ProjectName;
		Opts.bMergeAsLook = false;
		// Calls the pipeline directly, since the fixture's Import would drop the frame hook set
		// above.
		Out.Imported.Emplace(FTeskuImportPipeline::ImportUsdz(Path, Opts));
		// Both hooks refer to locals of this lambda and must be gone before it returns.
		FSlowTaskTesting::SetFrameHook(nullptr);
		FTeskuPhysicsBuilder::SetBeforeHullsForTesting(nullptr);
		Out.Shapes = Shapes.load();
		Out.Frames = LastFrames();
		if (Out.Imported->HasValue())
		{
			const UStaticMesh* Mesh = FindObject<UStaticMesh>(nullptr, *Out.Imported->GetValue().AssetPath);
			EXPECT_NE(Mesh, nullptr);
			if (Mesh && Mesh->GetBodySetup()) { Out.Hulls = Mesh->GetBodySetup()->AggGeom.ConvexElems; }
			if (const UTeskuAssetUserData* Record = Mesh ? const_cast<UStaticMesh*>(Mesh)->GetAssetUserData<UTeskuAssetUserData>() : nullptr)
			{
				Out.GeometryKey = Record->Lineage.GeometryKey;
			}
			if (Mesh)
			{
				const FString Head = FTeskuMeshContentHash::Of(*Mesh->GetMeshDescription(0));
				// The cache is asked first, before MaterialFingerprintText has a chance to work
				// the hash out and keep it. The second half then shows that the text in use starts
				// with the hash of the description as it is now, not as it was before a later
				// import step changed it.
				Out.bHeadOfFinalDescription = FTeskuMeshDerivedCache::Get().Contains(*Mesh, TeskuTexture::MaterialFingerprintHeadKind())
					&& TeskuTexture::MaterialFingerprintText(Mesh, {}).StartsWith(Head);
			}
		}
		return Out;
	};
	const FRun Ahead = Run(0, TEXT("crate-1"), TEXT("P"));
	const FRun InStep = Run(1 << 30, TEXT("crate-2"), TEXT("Q"));
	ASSERT_TRUE(Ahead.Imported->HasValue()) << Utf8(Ahead.Imported->GetError().Message);
	ASSERT_TRUE(InStep.Imported->HasValue()) << Utf8(InStep.Imported->GetError().Message);
	// With the low threshold the job exists before the collision step begins; with the high one,
	// checked next, there is none yet.
	EXPECT_EQ(Ahead.JobsBeforeCollisionStep, 1) << "started in the mesh step";
	EXPECT_EQ(InStep.JobsBeforeCollisionStep, 0);
	EXPECT_EQ(Ahead.Shapes, 1) << "one hull, worked out once";
	EXPECT_EQ(InStep.Shapes, 1);
	EXPECT_EQ(Ahead.Frames, InStep.Frames);
	EXPECT_EQ(Ahead.Imported->GetValue().Warnings, InStep.Imported->GetValue().Warnings);
	EXPECT_EQ(Ahead.Imported->GetValue().DimensionsM, InStep.Imported->GetValue().DimensionsM);
	// Stops here if there isn't exactly one hull, so that the first elements below can be read.
	ASSERT_EQ(Ahead.Hulls.Num(), 1);
	ASSERT_EQ(Ahead.Hulls.Num(), InStep.Hulls.Num());
	EXPECT_EQ(Ahead.Hulls[0].VertexData, InStep.Hulls[0].VertexData);
	EXPECT_EQ(Ahead.Hulls[0].IndexData, InStep.Hulls[0].IndexData);
	// The digests worked out beside the build are those read in steps in the collision step.
	EXPECT_FALSE(Ahead.GeometryKey.IsEmpty());
	EXPECT_EQ(Utf8(Ahead.GeometryKey), Utf8(InStep.GeometryKey));
	EXPECT_TRUE(Ahead.bHeadOfFinalDescription);
	EXPECT_TRUE(InStep.bHeadOfFinalDescription);
}

TEST_F(FImportGeometryTest, ThePackageIsReadFromItsFileOnceTheGeometryTakingTheReadersStage)
{
	const FString Path = TwoPartPackage();
	// The counter runs for the whole process, so only its growth during this import is meaningful.
	const int32 Before = UE::Testing::UsdStagesReadFromFiles();
	auto Imported = Import(Path, Options(TEXT("crate-1")));
	ASSERT_TRUE(Imported.HasValue()) << Utf8(Imported.GetError().Message);
	EXPECT_EQ(UE::Testing::UsdStagesReadFromFiles() - Before, 1) << "the reader's stage served the geometry";
	EXPECT_EQ(Imported.GetValue().Triangles, 24);
	EXPECT_EQ(Imported.GetValue().MaterialPaths.Num(), 2);
	// Every scope that switched to the USD allocator has been left again, also those entered while
	// the stage passed from the reader to the geometry work.
	EXPECT_EQ(UE::Testing::UsdAllocatorDepth(), 0);
}

TEST_F(FImportGeometryTest, CancellingTheGeometryWorkEndsTheImportWithNothingMade)
{
	const FString Path = TwoPartPackage();
	// Cancels the job from inside its own work: the hook runs before the geometry is read, when
	// the newest listed job is the one calling it.
	FTeskuStageImportBackend::SetBeforeGeometryForTesting([] {
		const TArray<TSharedRef<FTeskuJob>> Jobs = GeometryJobs();
		ASSERT_FALSE(Jobs.IsEmpty());
		EXPECT_TRUE(FTeskuJobManager::Get().Cancel(Jobs.Last()->Id).HasValue());
	});
	auto Imported = Import(Path, Options(TEXT("crate-1")));
	ASSERT_TRUE(Imported.HasError());
	EXPECT_EQ(Utf8(Imported.GetError().Code), "cancelled");
	// No later step was entered, so materials, mesh and metadata were never begun.
	EXPECT_EQ(LastFrames(), "Reading the USD package | Importing geometry");
	EXPECT_EQ(GeometryJobs().Last()->GetStatus(), ETeskuJobStatus::Cancelled);
	EXPECT_FALSE(AnyStaging());
	// Checked in the editor's asset list and again on disk, because an asset can exist in one
	// without the other.
	EXPECT_TRUE(UEditorAssetSubsystem::Get()->ListAssets(TEXT("/Game/Tesku/P"), true, false).IsEmpty());
	std::error_code Ignored;
	EXPECT_FALSE(std::filesystem::exists(Project.Std() / "Content" / "Tesku" / "P", Ignored));

	// Nothing is left that a second import would trip on.
	FTeskuStageImportBackend::SetBeforeGeometryForTesting(nullptr);
	auto Again = Import(Path, Options(TEXT("crate-1")));
	ASSERT_TRUE(Again.HasValue()) << Utf8(Again.GetError().Message);
	// A leftover of the cancelled import would have been found and reused here.
	EXPECT_FALSE(Again.GetValue().bReusedExisting);
	EXPECT_EQ(Again.GetValue().Triangles, 24);
}

TEST_F(FImportGeometryTest, AnImportIntoTheFolderOfOneReadingItsMeshesIsRefusedUntilItEnds)
{
	const FString Path = TwoPartPackage();
	// Written by the nested import on the game thread and read after the outer one has returned.
	TOptional<TValueOrError<FTeskuImportResult, FTeskuError>> Nested;
	bool bAsked = false;
	FTeskuStageImportBackend::SetBeforeGeometryForTesting([&Path, &Nested, &bAsked] {
		// Keeps any further geometry read during this test from starting another nested import.
		if (bAsked) { return; }
		bAsked = true;
		FEventRef Done;
		// Queues a second import on the game thread while the first waits for this worker, which
		// works only because that wait keeps the loop running. The captures by reference stay
		// valid since the worker waits on Done. The nested import has to be refused at once: if it
		// waited for the first, the first would wait for this worker and neither would end.
		AsyncTask(ENamedThreads::GameThread, [&Path, &Nested, &Done] {
			Nested.Emplace(FTeskuImportPipeline::ImportUsdz(Path, Options(TEXT("crate-1"))));
			Done->Trigger();
		});
		Done->Wait();
	});
	auto First = Import(Path, Options(TEXT("crate-1")));
	FTeskuStageImportBackend::SetBeforeGeometryForTesting(nullptr);
	// The refusal must not disturb the import under way, which still finishes with all its
	// triangles.
	ASSERT_TRUE(First.HasValue()) << Utf8(First.GetError().Message);
	EXPECT_EQ(First.GetValue().Triangles, 24);
	ASSERT_TRUE(Nested.IsSet());
	ASSERT_TRUE(Nested->HasError());
	EXPECT_EQ(Utf8(Nested->GetError().Code), "busy");
	EXPECT_EQ(Utf8(Nested->GetError().Message), "crate.usdz is being imported into /Game/Tesku/P/Crate; try again when that import ends.");
	EXPECT_FALSE(AnyStaging());
}

TEST_F(FImportGeometryTest, TheKeyAndFingerprintWorkedOutTogetherAreThoseOfTheMeshWorkedOutAlone)
{
	auto Imported = Import(TwoPartPackage(), Options(TEXT("crate-1")));
	ASSERT_TRUE(Imported.HasValue()) << Utf8(Imported.GetError().Message);
	UStaticMesh* Mesh = FindObject<UStaticMesh>(nullptr, *Imported.GetValue().AssetPath);
	ASSERT_NE(Mesh, nullptr);
	const UTeskuAssetUserData* Record = Mesh->GetAssetUserData<UTeskuAssetUserData>();
	ASSERT_NE(Record, nullptr);
	// Neither may be empty, or the comparisons below could pass with nothing worked out on either
	// side.
	ASSERT_FALSE(Record->Lineage.GeometryKey.IsEmpty());
	ASSERT_FALSE(Record->Lineage.Fingerprint.IsEmpty());
	// Nothing kept: both are worked out again, one at a time, from the mesh as it is now.
	FTeskuMeshDerivedCache::Get().Empty();
	// Collected in slot order, since the fingerprint is worked out from the mesh together with its
	// materials.
	TArray<UMaterialInterface*> Materials;
	for (const FStaticMaterial& Slot : Mesh->GetStaticMaterials()) { Materials.Add(Slot.MaterialInterface); }
	const FTeskuGeometryKey Key = FTeskuGeometryKey::Compute(Mesh);
	EXPECT_EQ(Utf8(Record->Lineage.GeometryKey), Utf8(Key.Hash));
	EXPECT_TRUE(Record->Lineage.GeometryAspect.Equals(Key.Proportions));
	EXPECT_EQ(Utf8(Record->Lineage.Fingerprint), Utf8(TeskuTexture::MaterialFingerprintOf(Mesh, Materials)));
	// The key depends on the description alone, so it can be worked out before a mesh asset has
	// been built from it, as the import does with its early digests.
	EXPECT_EQ(Key.Hash, FTeskuGeometryKey::Of(*Mesh->GetMeshDescription(0)).Hash) << "the same key from the description alone";
}
