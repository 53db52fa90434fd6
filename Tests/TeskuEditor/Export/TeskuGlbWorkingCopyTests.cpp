// The export's working copy read in steps: for a table of meshes and parts it is what appending each
// part through the engine gives, whatever the step size; an edit between steps gives the edited mesh's
// file or the changed-asset error, never a mix; a cancel between steps stops the export.
#include "Async/Async.h"
#include "CoreGlobals.h"
#include "Engine/StaticMesh.h"
#include "Export/TeskuGlbExportTesting.h"
#include "Export/TeskuGlbExporter.h"
#include "Export/TeskuGlbWorkingCopy.h"
#include "HAL/PlatformProcess.h"
#include "MeshAttributes.h"
#include "Misc/ITransaction.h"
#include "StaticMeshAttributes.h"
#include "StaticMeshOperations.h"
#include "StaticMeshTestMeshes.h"
#include "TeskuGlbTestSupport.h"
#include "TeskuJobDrain.h"
#include "UObject/Package.h"
#include "UObject/UObjectIterator.h"

namespace
{
	using UE::Testing::StoredBytes;

	/** The copy as the engine's append makes it: each part copied, its UV channel moved to 0, appended with its groups sent to their slots. */
	FMeshDescription AppendedByTheEngine(const TArray<FTeskuGlbPart>& Parts, bool bSingleSlot, TArray<FString>& OutSlots)
	{
		FMeshDescription Working;
		FStaticMeshAttributes(Working).Register();
		TMap<FName, FPolygonGroupID> GroupOfSlot;
		for (const FTeskuGlbPart& Part : Parts)
		{
			FMeshDescription Copy = *Part.Mesh->GetMeshDescription(0);
			FStaticMeshAttributes(Copy).Register();
			if (Part.UvChannel != 0) { FTeskuGlbExporter::CopyUvChannel(Copy, Part.UvChannel, 0); }
			const TPolygonGroupAttributesConstRef<FName> Names = FStaticMeshConstAttributes(Copy).GetPolygonGroupMaterialSlotNames();
			PolygonGroupMap Remap;
			int32 Ordinal = 0;
			for (const FPolygonGroupID Group : Copy.PolygonGroups().GetElementIDs())
			{
				const FString Slot = bSingleSlot ? FString(TEXT("default")) : FTeskuGlbExporter::SlotForGroup(Part, Names[Group], Ordinal).Name;
				++Ordinal;
				if (!GroupOfSlot.Contains(FName(*Slot)))
				{
					const FPolygonGroupID Made = Working.CreatePolygonGroup();
					FStaticMeshAttributes(Working).GetPolygonGroupMaterialSlotNames()[Made] = FName(*Slot);
					GroupOfSlot.Add(FName(*Slot), Made);
					OutSlots.Add(Slot);
				}
				Remap.Add(Group, GroupOfSlot[FName(*Slot)]);
			}
			FAppendSettings Append;
			Append.MeshTransform = Part.Transform;
			Append.bMergeVertexColor = false;
			Append.PolygonGroupsDelegate.BindLambda([Remap](const FMeshDescription&, FMeshDescription&, PolygonGroupMap& Out) { Out = Remap; });
			FStaticMeshOperations::AppendMeshDescription(Copy, Working, Append);
		}
		Working.ReleaseDerivedLinks();
		return Working;
	}

	class FGlbWorkingCopyTest : public FGlbTest
	{
	protected:
		void TearDown() override
		{
			TeskuGlbTesting::SetReadStepElements(0);
			TeskuGlbTesting::SetBetweenReadSteps(nullptr);
			FGlbTest::TearDown();
		}

		/** A box of two slots with a UV per corner. */
		static FLooksShape UvBox()
		{
			FLooksShape Shape = FLooksShape::Box(FVector3f(40, 60, 80));
			Shape.NumGroups = 2;
			for (int32 Triangle = 0; Triangle < Shape.Groups.Num(); ++Triangle) { Shape.Groups[Triangle] = Triangle % 3 == 0 ? 1 : 0; }
			for (int32 Corner = 0; Corner < Shape.Corners.Num(); ++Corner) { Shape.UVs.Add(FVector2f((Corner % 7) / 8.0f, (Corner % 5) / 6.0f)); }
			return Shape;
		}

		static void AddUvChannels(UStaticMesh* Mesh, int32 Channels)
		{
			FMeshDescription& Description = *Mesh->GetMeshDescription(0);
			const TVertexInstanceAttributesRef<FVector2f> Uvs = FStaticMeshAttributes(Description).GetVertexInstanceUVs();
			Uvs.SetNumChannels(Channels);
			for (const FVertexInstanceID Instance : Description.VertexInstances().GetElementIDs())
			{
				for (int32 Channel = 1; Channel < Channels; ++Channel) { Uvs.Set(Instance, Channel, Uvs.Get(Instance, 0) * 0.5f + FVector2f(Channel / 10.0f, 0.0f)); }
			}
			Mesh->CommitMeshDescription(0);
		}

		/** Normals, tangents and signs of no unit length, and every third edge hard. */
		static void AddShading(UStaticMesh* Mesh)
		{
			FMeshDescription& Description = *Mesh->GetMeshDescription(0);
			FStaticMeshAttributes Attributes(Description);
			int32 Index = 0;
			for (const FVertexInstanceID Instance : Description.VertexInstances().GetElementIDs())
			{
				Attributes.GetVertexInstanceNormals()[Instance] = FVector3f(0.3f * (Index % 3), 2.0f, -0.7f * (Index % 4));
				Attributes.GetVertexInstanceTangents()[Instance] = FVector3f(1.5f, -0.0f, 0.25f * Index);
				Attributes.GetVertexInstanceBinormalSigns()[Instance] = Index % 2 ? 1.0f : -1.0f;
				++Index;
			}
			for (const FEdgeID Edge : Description.Edges().GetElementIDs()) { Attributes.GetEdgeHardnesses()[Edge] = Edge.GetValue() % 3 == 0; }
			Mesh->CommitMeshDescription(0);
		}

		/** Free slots of every kind: a triangle and what it alone used deleted, and a quad added after them. */
		static void AddHolesAndAQuad(UStaticMesh* Mesh)
		{
			FMeshDescription& Description = *Mesh->GetMeshDescription(0);
			TArray<FEdgeID> Edges;
			TArray<FVertexInstanceID> Instances;
			Description.DeleteTriangle(FTriangleID(4), &Edges, &Instances);
			TArray<FVertexID> Vertices;
			for (const FVertexInstanceID Instance : Instances) { Description.DeleteVertexInstance(Instance, &Vertices); }
			for (const FEdgeID Edge : Edges) { Description.DeleteEdge(Edge, &Vertices); }
			for (const FVertexID Vertex : Vertices) { Description.DeleteVertex(Vertex); }
			TArray<FVertexInstanceID> Quad;
			for (int32 Corner = 0; Corner < 4; ++Corner)
			{
				const FVertexID Vertex = Description.CreateVertex();
				FStaticMeshAttributes(Description).GetVertexPositions()[Vertex] = FVector3f(Corner == 1 || Corner == 2 ? 90.0f : 70.0f, Corner >= 2 ? 30.0f : 0.0f, 5.0f);
				Quad.Add(Description.CreateVertexInstance(Vertex));
			}
			Description.CreatePolygon(FPolygonGroupID(0), Quad);
			Mesh->CommitMeshDescription(0);
		}

		/** A mesh whose description has positions only: no normals, UVs, hardness or slot names. */
		UStaticMesh* BareMesh(const TCHAR* PackageName)
		{
			FMeshDescription Bare;
			FMeshAttributes(Bare).Register();
			const FPolygonGroupID Group = Bare.CreatePolygonGroup();
			TArray<FVertexInstanceID> Corners;
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				const FVertexID Vertex = Bare.CreateVertex();
				Bare.VertexAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Vertex::Position)[Vertex] = FVector3f(Corner * 10.0f, Corner == 2 ? 10.0f : 0.0f, 0.0f);
				Corners.Add(Bare.CreateVertexInstance(Vertex));
			}
			Bare.CreateTriangle(Group, Corners);
			UStaticMesh* Mesh = NewEmptyMesh(PackageName);
			Mesh->CreateMeshDescription(0, MoveTemp(Bare));
			Mesh->GetStaticMaterials().Add(FStaticMaterial(nullptr, TEXT("Only"), TEXT("Only")));
			Mesh->CommitMeshDescription(0);
			return Mesh;
		}

		/** Side x Side cells of two triangles with a UV layout: large enough for the export's workers. */
		UStaticMesh* LargeGrid(const TCHAR* PackageName, int32 Side)
		{
			FLooksShape Shape;
			for (int32 Y = 0; Y <= Side; ++Y)
			{
				for (int32 X = 0; X <= Side; ++X) { Shape.Positions.Add(FVector3f(X * 2.0f, Y * 2.0f, 0.0f)); }
			}
			for (int32 Y = 0; Y < Side; ++Y)
			{
				for (int32 X = 0; X < Side; ++X)
				{
					const int32 Corner = Y * (Side + 1) + X;
					Shape.Corners.Append({Corner, Corner + Side + 2, Corner + 1, Corner, Corner + Side + 1, Corner + Side + 2});
					Shape.Groups.Append({0, 0});
				}
			}
			for (const int32 Corner : Shape.Corners) { Shape.UVs.Add(FVector2f(Shape.Positions[Corner].X, Shape.Positions[Corner].Y) / (Side * 2.0f + 1.0f)); }
			return NewMesh(PackageName, Shape);
		}

		static FTeskuGlbExportOptions PlainOptions()
		{
			FTeskuGlbExportOptions Options;
			Options.Name = TEXT("Upload");
			Options.bValidateUvs = false;
			Options.bAutoUv = false;
			return Options;
		}

		/** The export with the working copy read in one step, as the reference an export in steps must equal. */
		static TValueOrError<FTeskuGlbExport, FTeskuError> ExportInOneStep(const TArray<FTeskuGlbPart>& Parts, const FTeskuGlbExportOptions& Options)
		{
			TeskuGlbTesting::SetBetweenReadSteps(nullptr);
			TeskuGlbTesting::SetReadStepElements(-1);
			TValueOrError<FTeskuGlbExport, FTeskuError> Result = FTeskuGlbExporter::Export(Parts, Options);
			TeskuGlbTesting::SetReadStepElements(0);
			return Result;
		}

		static bool AnyExportPackage()
		{
			for (TObjectIterator<UPackage> It; It; ++It)
			{
				if (IsValid(*It) && It->GetName().StartsWith(TEXT("/Temp/TeskuExport/"))) { return true; }
			}
			return false;
		}
	};
}

TEST_F(FGlbWorkingCopyTest, ReadInStepsOfAnySizeItIsWhatTheEnginesAppendOfEachPartGives)
{
	UStaticMesh* TwoSlots = NewMesh(TEXT("/Game/GlbCopy/SM_TwoSlots"), UvBox(), {TEXT("Body"), TEXT("Trim")});
	UStaticMesh* ThreeChannels = NewMesh(TEXT("/Game/GlbCopy/SM_ThreeChannels"), UvBox(), {TEXT("Body"), TEXT("Trim")});
	AddUvChannels(ThreeChannels, 3);
	UStaticMesh* Shaded = NewMesh(TEXT("/Game/GlbCopy/SM_Shaded"), UvBox(), {TEXT("Body"), TEXT("Trim")});
	AddShading(Shaded);
	UStaticMesh* Holes = NewMesh(TEXT("/Game/GlbCopy/SM_Holes"), FLooksShape::Lamp(), {TEXT("Base"), TEXT("Shade")});
	AddHolesAndAQuad(Holes);
	UStaticMesh* NoUvs = NewMesh(TEXT("/Game/GlbCopy/SM_NoUvs"), FLooksShape::Stool());
	UStaticMesh* Bare = BareMesh(TEXT("/Game/GlbCopy/SM_Bare"));

	auto Part = [](UStaticMesh* Mesh, const FTransform& Transform = FTransform::Identity, int32 UvChannel = 0)
	{
		FTeskuGlbPart Made(Mesh);
		Made.Transform = Transform;
		Made.UvChannel = UvChannel;
		return Made;
	};
	const FTransform Mirrored(FRotator(10, 20, 30), FVector(5, -3, 2), FVector(-1, 2, 0.5));
	const FTransform Moved(FRotator(0, 90, 0), FVector(100, 0, -20), FVector(2, 2, 2));
	struct FCase
	{
		const char* Name;
		TArray<FTeskuGlbPart> Parts;
		bool bSingleSlot = false;
	};
	const FCase Cases[] = {
		{"two slots", {Part(TwoSlots)}},
		{"UV channel 2 as channel 0, three channels kept", {Part(ThreeChannels, FTransform::Identity, 2)}},
		{"a UV channel the part has not", {Part(ThreeChannels, FTransform::Identity, 5)}},
		{"normals and tangents of no unit length, hard edges, a mirroring transform", {Part(Shaded, Mirrored)}},
		{"free slots of every kind and a quad", {Part(Holes, Moved)}},
		{"no UV channel", {Part(NoUvs)}},
		{"positions only", {Part(Bare)}},
		{"parts merged by slot, one brings more channels", {Part(TwoSlots), Part(ThreeChannels, Moved), Part(Holes, Mirrored), Part(TwoSlots, Moved)}},
		{"every part in one slot", {Part(Holes), Part(Shaded, Mirrored, 0), Part(NoUvs)}, true},
	};
	for (const FCase& Case : Cases)
	{
		TArray<FString> EngineSlots;
		FMeshDescription Engine = AppendedByTheEngine(Case.Parts, Case.bSingleSlot, EngineSlots);
		const TArray<uint8> Expected = StoredBytes(Engine);
		int32 Triangles = 0;
		int32 Elements = 0;
		for (const FTeskuGlbPart& Each : Case.Parts)
		{
			const FMeshDescription& Source = *Each.Mesh->GetMeshDescription(0);
			Triangles += Source.Triangles().Num();
			Elements += Source.Vertices().Num() + Source.Edges().Num() + Source.VertexInstances().Num() + Source.Polygons().Num();
		}
		// The lists let go by the last step itself, left to be let go between two steps (as a worker does, also making room
		// ahead there), or left and not let go.
		enum class ERelease : uint8 { InSteps, BetweenSteps, BetweenStepsRoomAhead, LeftUndone };
		for (const ERelease Release : {ERelease::InSteps, ERelease::BetweenSteps, ERelease::BetweenStepsRoomAhead, ERelease::LeftUndone})
		for (const int32 PerStep : {0, 1, 7, 100})
		{
			FTeskuGlbWorkingCopy Copy(Case.Parts, Case.bSingleSlot);
			Copy.LeaveListsToRelease(Release != ERelease::InSteps);
			// Only a step with a limit of time leaves the lists; this one is never reached.
			const double Seconds = Release == ERelease::InSteps ? 0.0 : 3600.0;
			int32 Steps = 1;
			int32 Released = 0;
			int32 Ahead = 0;
			const bool bBetween = Release == ERelease::BetweenSteps || Release == ERelease::BetweenStepsRoomAhead;
			while (Copy.Step(Seconds, PerStep))
			{
				++Steps;
				if (bBetween && Copy.ReleaseLeftLists()) { ++Released; }
				if (Release == ERelease::BetweenStepsRoomAhead && Copy.ReserveAhead()) { ++Ahead; }
			}
			ASSERT_TRUE(Copy.IsDone()) << Case.Name << ", " << PerStep;
			EXPECT_FALSE(Copy.Error.IsSet()) << Case.Name;
			const int32 ReadingSteps = PerStep == 0 ? 1 : (Elements + PerStep - 1) / PerStep;
			EXPECT_EQ(Steps, ReadingSteps + (Release == ERelease::InSteps ? 0 : 1)) << Case.Name << ": each step reads what it may, steps of " << PerStep
				<< ", and the lists let go in a step of their own when left";
			EXPECT_EQ(Released, bBetween ? 1 : 0) << Case.Name << ": the lists let go once, after the last part";
			EXPECT_FALSE(Copy.ReleaseLeftLists()) << Case.Name << ": nothing is left once the copy is done";
			EXPECT_FALSE(Copy.ReserveAhead()) << Case.Name << ": no room is made once the copy is done";
			if (Release == ERelease::BetweenStepsRoomAhead && PerStep == 1)
			{
				// The vertices' room comes with a part's first step; each of its other four containers gets it ahead, once.
				EXPECT_EQ(Ahead, 4 * Case.Parts.Num()) << Case.Name;
			}
			EXPECT_EQ(Copy.Restarts(), 0) << Case.Name;
			EXPECT_TRUE(StoredBytes(Copy.Mesh) == Expected) << Case.Name << ", steps of " << PerStep << ", lists let go " << (int32)Release;
			EXPECT_FALSE(Copy.Mesh.HasDerivedLinks()) << Case.Name;
			TArray<FString> Slots;
			for (const FTeskuGlbSlot& Slot : Copy.Slots) { Slots.Add(Slot.Name); }
			EXPECT_EQ(Slots, EngineSlots) << Case.Name;
			EXPECT_EQ(Copy.Triangles, Triangles) << Case.Name;
		}
	}
}

TEST_F(FGlbWorkingCopyTest, AnEditBetweenStepsGivesTheEditedMeshsFileOrTheChangedAssetErrorNeverAMix)
{
	struct FCase
	{
		const char* Name;
		/** The edit, made on the game thread after the given step. */
		TFunction<void(UStaticMesh&)> Edit;
		/** After every step from the first on, not just the second. */
		bool bEveryStep = false;
		/** The error expected; none: the file of the mesh as it is after the export. */
		const TCHAR* Code = nullptr;
	};
	auto Raise = [](UStaticMesh& Mesh)
	{
		FMeshDescription& Description = *Mesh.GetMeshDescription(0);
		for (const FVertexID Vertex : Description.Vertices().GetElementIDs()) { FStaticMeshAttributes(Description).GetVertexPositions()[Vertex] += FVector3f(0, 0, 25); }
		Mesh.CommitMeshDescription(0);
	};
	const FCase Cases[] = {
		{"moved and committed", Raise},
		{"a new description", [](UStaticMesh& Mesh) { *Mesh.CreateMeshDescription(0) = FLooksShape::Stool().ToDescription(); Mesh.CommitMeshDescription(0); }},
		{"the description in memory dropped", [](UStaticMesh& Mesh) { Mesh.ClearMeshDescription(0); }},
		{"edited after every step", Raise, true},
		{"no source models left", [](UStaticMesh& Mesh) { Mesh.SetNumSourceModels(0); }, false, TEXT("no_geometry")},
		{"deleted", [](UStaticMesh& Mesh) { Mesh.MarkAsGarbage(); }, false, TEXT("cancelled")},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		UStaticMesh* Mesh = NewMesh(*FString::Printf(TEXT("/Game/GlbCopy/SM_Edited%d"), Index++), UvBox(), {TEXT("Body"), TEXT("Trim")});
		int32 Steps = 0;
		TeskuGlbTesting::SetReadStepElements(5);
		TeskuGlbTesting::SetBetweenReadSteps([&Steps, &Case, Mesh] {
			if (++Steps == 2 || (Case.bEveryStep && IsValid(Mesh))) { Case.Edit(*Mesh); }
		});
		const TValueOrError<FTeskuGlbExport, FTeskuError> Stepped = FTeskuGlbExporter::Export({FTeskuGlbPart(Mesh)}, PlainOptions());
		TeskuGlbTesting::SetBetweenReadSteps(nullptr);
		EXPECT_GE(Steps, 2) << Case.Name;
		if (Case.Code)
		{
			ASSERT_TRUE(Stepped.HasError()) << Case.Name;
			EXPECT_EQ(Stepped.GetError().Code, Case.Code) << Case.Name << ": " << Stepped.GetError().Message.ToUtf8();
			EXPECT_FALSE(AnyExportPackage()) << Case.Name;
			continue;
		}
		ASSERT_TRUE(Stepped.HasValue()) << Case.Name << ": " << Stepped.GetError().Message.ToUtf8();
		const TValueOrError<FTeskuGlbExport, FTeskuError> After = ExportInOneStep({FTeskuGlbPart(Mesh)}, PlainOptions());
		ASSERT_TRUE(After.HasValue()) << Case.Name;
		EXPECT_TRUE(Stepped.GetValue().Bytes == After.GetValue().Bytes) << Case.Name;
		EXPECT_EQ(Stepped.GetValue().Triangles, After.GetValue().Triangles) << Case.Name;
		EXPECT_EQ(Stepped.GetValue().Slots, After.GetValue().Slots) << Case.Name;
	}
	// The message of a part that lost its geometry is the one given before anything is read.
	UStaticMesh* Gone = NewMesh(TEXT("/Game/GlbCopy/SM_Gone"), UvBox());
	TeskuGlbTesting::SetReadStepElements(5);
	TeskuGlbTesting::SetBetweenReadSteps([Gone] { Gone->SetNumSourceModels(0); });
	const TValueOrError<FTeskuGlbExport, FTeskuError> Lost = FTeskuGlbExporter::Export({FTeskuGlbPart(Gone)}, PlainOptions());
	ASSERT_TRUE(Lost.HasError());
	EXPECT_EQ(Lost.GetError().Message, TEXT("'SM_Gone' has no editable source geometry (LOD 0)."));
}

TEST_F(FGlbWorkingCopyTest, OnAWorkerTheStepsAreGameThreadTasksAndACancelOrAnEditBetweenThemIsHeeded)
{
	// 110 x 110 cells: 24,200 triangles, so the repairs go to a worker and the reading is stepped there.
	UStaticMesh* Mesh = LargeGrid(TEXT("/Game/GlbCopy/SM_Grid"), 110);
	const FSHAHash Source = FStaticMeshOperations::ComputeSHAHash(*Mesh->GetMeshDescription(0));
	TeskuGlbTesting::SetReadStepElements(4000);

	// A cancel after the third step: no step follows, and nothing is left behind.
	int32 Steps = 0;
	bool bAllOnGameThread = true;
	TeskuGlbTesting::SetBetweenReadSteps([&Steps, &bAllOnGameThread] {
		bAllOnGameThread &= IsInGameThread() && !GUndo;
		if (++Steps == 3) { CancelTeskuJobsOfKind(FTeskuGlbExporter::WorkJobKind()); }
	});
	const TValueOrError<FTeskuGlbExport, FTeskuError> Cancelled = FTeskuGlbExporter::Export({FTeskuGlbPart(Mesh)}, PlainOptions());
	ASSERT_TRUE(Cancelled.HasError());
	EXPECT_EQ(Cancelled.GetError().Kind, ETeskuErrorKind::Cancelled);
	EXPECT_EQ(Steps, 3);
	EXPECT_TRUE(bAllOnGameThread);
	EXPECT_FALSE(AnyExportPackage());
	EXPECT_EQ(FStaticMeshOperations::ComputeSHAHash(*Mesh->GetMeshDescription(0)), Source);

	// Each step in a pass of the loop of its own, even when other tasks queued behind a step give the worker time to ask for the next in the same pass.
	TArray<uint64> Frames;
	TeskuGlbTesting::SetBetweenReadSteps([&Frames] {
		Frames.Add(GFrameCounter.load());
		AsyncTask(ENamedThreads::GameThread, [] { FPlatformProcess::Sleep(0.002f); });
	});
	const TValueOrError<FTeskuGlbExport, FTeskuError> Whole = FTeskuGlbExporter::Export({FTeskuGlbPart(Mesh)}, PlainOptions());
	ASSERT_TRUE(Whole.HasValue()) << Whole.GetError().Message.ToUtf8();
	ASSERT_GT(Frames.Num(), 10);
	int32 SharedPasses = 0;
	for (int32 Index = 1; Index < Frames.Num(); ++Index) { SharedPasses += Frames[Index] == Frames[Index - 1] ? 1 : 0; }
	EXPECT_EQ(SharedPasses, 0) << "of " << Frames.Num() << " steps";

	// An edit after the third step: the copy starts again and the file is the edited mesh's.
	Steps = 0;
	TeskuGlbTesting::SetBetweenReadSteps([&Steps, Mesh] {
		if (++Steps != 3) { return; }
		FMeshDescription& Description = *Mesh->GetMeshDescription(0);
		for (const FVertexID Vertex : Description.Vertices().GetElementIDs()) { FStaticMeshAttributes(Description).GetVertexPositions()[Vertex] *= 1.5f; }
		Mesh->CommitMeshDescription(0);
	});
	const TValueOrError<FTeskuGlbExport, FTeskuError> Edited = FTeskuGlbExporter::Export({FTeskuGlbPart(Mesh)}, PlainOptions());
	ASSERT_TRUE(Edited.HasValue()) << Edited.GetError().Message.ToUtf8();
	EXPECT_GT(Steps, 3);
	const TValueOrError<FTeskuGlbExport, FTeskuError> After = ExportInOneStep({FTeskuGlbPart(Mesh)}, PlainOptions());
	ASSERT_TRUE(After.HasValue());
	EXPECT_TRUE(Edited.GetValue().Bytes == After.GetValue().Bytes);
	EXPECT_EQ(Edited.GetValue().Triangles, 24200);
}
