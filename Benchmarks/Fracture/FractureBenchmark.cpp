// Cuts a closed sphere of 200,000 triangles into 12, 64 and 200 Voronoi pieces, as the fracture
// of a static mesh does (sites from the seeded stream in the bounding box, cells in the padded
// box). Prints each cut's wall time, the pieces and triangles it made, its cost per output
// triangle beside the first cut's (the reference, measured in the same run; the goal is within
// 1.5x of it) and the process's memory high-water mark; then the same cut by the old path (the
// cut faces' reflex corners in a uniform grid), its time and whether its pieces are the same. Then the editor's fracture of the same
// sphere as a Static Mesh into the first count of pieces, which waits for the mesh's build and
// converts it on a worker, then cuts on a job worker, while the engine loop runs: its time and the
// longest game-thread stall, beside the old path's (the build waited for and the mesh converted on
// the game thread, as inside an open undo step), measured first in the same run.
//   FractureBenchmark [cells...]   (default 12 64 200; the first is the reference)
#include "CoreMinimal.h"
#include "Editor/EditorBoot.h"
#include "Engine/StaticMesh.h"
#include "Fracture/TeskuFracture.h"
#include "GeometryCollection/GeometryCollectionObject.h"
#include "MeshDescription.h"
#include "Misc/Guid.h"
#include "ScopedTransaction.h"
#include "StaticMeshAttributes.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"
#include "GeometryCollection/GeometryCollection.h"
#include "Math/RandomStream.h"
#include "PlanarCut.h"
#include "Testing/PlanarCutTesting.h"
#include "Voronoi/Voronoi.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "../Support/BenchmarkClock.h"
#include "../Support/BenchmarkStallMeter.h"

namespace
{
	/** The collection's one piece as a mesh description, a vertex per position and a corner each. */
	FMeshDescription Description(const FGeometryCollection& Collection)
	{
		FMeshDescription Mesh;
		FStaticMeshAttributes Attributes(Mesh);
		Attributes.Register();
		const FPolygonGroupID Group = Mesh.CreatePolygonGroup();
		TArray<FVertexID> Vertices;
		for (const FVector3f& Position : Collection.Vertex)
		{
			const FVertexID Vertex = Mesh.CreateVertex();
			Attributes.GetVertexPositions()[Vertex] = Position;
			Vertices.Add(Vertex);
		}
		for (const FIntVector& Triangle : Collection.Indices)
		{
			TArray<FVertexInstanceID> Corners;
			for (const int32 Index : {Triangle.X, Triangle.Y, Triangle.Z}) { Corners.Add(Mesh.CreateVertexInstance(Vertices[Index])); }
			Mesh.CreateTriangle(Group, Corners);
		}
		return Mesh;
	}
}

int main(int ArgCount, char** Args)
{
	std::vector<int32> CellCounts;
	for (int Index = 1; Index < ArgCount; ++Index) { CellCounts.push_back(FMath::Max(2, std::atoi(Args[Index]))); }
	if (CellCounts.empty()) { CellCounts = {12, 64, 200}; }
	double Start = UE::Benchmarks::NowSeconds();
	const FGeometryCollection Source = UE::Testing::LatitudeLongitudeSphere(100.0, 251, 400);
	std::printf("%-34s %8.3f s  %10d triangles   peak memory %7.1f MiB\n", "sphere", UE::Benchmarks::NowSeconds() - Start,
		Source.NumElements(FGeometryCollection::FacesGroup), UE::Benchmarks::PeakMiB());


	// Each count is cut twice: with the tree over the outlines' reflex corners that cuts use, then
	// with the uniform grid they used before (the old path's reference, same run), whose pieces
	// must come out the same, triangle for triangle.
	auto CutInto = [&Source](int32 Pieces, UE::Testing::ECapCornerSearch Search, FGeometryCollection& Collection, int32& First)
	{
		UE::Testing::SetCapCornerSearch(Search);
		Collection = Source;
		const double CutStart = UE::Benchmarks::NowSeconds();
		const FBox Box = Collection.BoundingBox;
		FRandomStream Stream(7);
		TArray<FVector> Sites;
		for (int32 Site = 0; Site < Pieces; ++Site)
		{
			const double Z = FMath::Lerp(Box.Min.Z, Box.Max.Z, (double)Stream.GetFraction());
			const double Y = FMath::Lerp(Box.Min.Y, Box.Max.Y, (double)Stream.GetFraction());
			const double X = FMath::Lerp(Box.Min.X, Box.Max.X, (double)Stream.GetFraction());
			Sites.Emplace(X, Y, Z);
		}
		const FVoronoiDiagram Diagram(Sites, Box.ExpandBy(Box.GetSize().GetMax() * 0.1 + 1.0), 0.1, 1e-4);
		FPlanarCells Cells(Sites, Diagram);
		const TArray<int32> Bones = {0};
		First = CutMultipleWithPlanarCells(Cells, Collection, Bones, 0.0, 50.0, 7);
		const double Seconds = UE::Benchmarks::NowSeconds() - CutStart;
		UE::Testing::SetCapCornerSearch(UE::Testing::ECapCornerSearch::Tree);
		return Seconds;
	};
	double ReferencePerTriangle = 0.0;
	for (const int32 Pieces : CellCounts)
	{
		FGeometryCollection Collection;
		int32 First = INDEX_NONE;
		const double Seconds = CutInto(Pieces, UE::Testing::ECapCornerSearch::Tree, Collection, First);
		char Label[64];
		std::snprintf(Label, sizeof(Label), "cut into %d cells", Pieces);
		const int32 Triangles = Collection.NumElements(FGeometryCollection::FacesGroup);
		const double PerTriangle = Seconds * 1e6 / FMath::Max(Triangles, 1);
		if (ReferencePerTriangle <= 0.0) { ReferencePerTriangle = PerTriangle; }
		std::printf("%-34s %8.3f s  %10d triangles   %4d pieces%s   %.2f us a triangle (%.2fx the first cut's, goal <= 1.5x)   peak memory %7.1f MiB\n",
			Label, Seconds, Triangles, Collection.NumElements(FGeometryCollection::GeometryGroup), First < 0 ? " (failed)" : "", PerTriangle,
			PerTriangle / ReferencePerTriangle, UE::Benchmarks::PeakMiB());

		FGeometryCollection Old;
		int32 OldFirst = INDEX_NONE;
		const double OldSeconds = CutInto(Pieces, UE::Testing::ECapCornerSearch::Grid, Old, OldFirst);
		const bool bSame = OldFirst == First && Old.Vertex == Collection.Vertex && Old.Indices == Collection.Indices && Old.MaterialID == Collection.MaterialID
			&& Old.Internal == Collection.Internal && Old.FaceStart == Collection.FaceStart && Old.FaceCount == Collection.FaceCount;
		std::snprintf(Label, sizeof(Label), "  old path (grid), %d cells", Pieces);
		std::printf("%-34s %8.3f s  %10d triangles   %.2f us a triangle (%.2fx the first cut's)   the tree's is %.2fx faster, %s\n", Label, OldSeconds,
			Old.NumElements(FGeometryCollection::FacesGroup), OldSeconds * 1e6 / FMath::Max(Triangles, 1), OldSeconds * 1e6 / FMath::Max(Triangles, 1) / ReferencePerTriangle,
			OldSeconds / FMath::Max(Seconds, 1e-9), bSame ? "same pieces" : "PIECES DIFFER");
	}

	// The editor's fracture of the same sphere as a Static Mesh: one step of the stall meter.
	const std::filesystem::path Root = std::filesystem::temp_directory_path() / ("tesku-fracture-bench-" + FGuid::NewGuid().ToString().ToUtf8());
	std::filesystem::create_directories(Root / "Content");
	UE::Testing::SetProjectDir(FString(Root.string()));
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Bench/SM_Sphere")), TEXT("SM_Sphere"), RF_Public | RF_Standalone);
	Mesh->CreateMeshDescription(0, Description(Source));
	Mesh->GetStaticMaterials().Add(FStaticMaterial(nullptr, FName(TEXT("Default")), FName(TEXT("Default"))));
	Mesh->CommitMeshDescription(0);
	// First by the old path as the same run's reference: inside an open undo step the loop may not
	// run, so the mesh's build is waited for and the mesh converted on the game thread, as they were.
	auto Fracture = [&](UE::Benchmarks::FStallMeter& Meter, const TCHAR* Folder, bool bInUndoStep, FString& Error) -> const UGeometryCollection*
	{
		Mesh->Build(true);
		TOptional<FScopedTransaction> Step;
		if (bInUndoStep) { Step.Emplace(FText::FromString(TEXT("Fracture"))); }
		return Meter.Measure("the editor's fracture", [&] { return TeskuFracture::MakeGeometryCollection(Mesh, CellCounts[0], 7, Folder, Error); });
	};
	char Label[64];
	UE::Benchmarks::FStallMeter OldMeter;
	FString OldError;
	Start = UE::Benchmarks::NowSeconds();
	const UGeometryCollection* Old = Fracture(OldMeter, TEXT("/Game/BenchOld"), true, OldError);
	std::snprintf(Label, sizeof(Label), "  old path (in place), %d", CellCounts[0]);
	std::printf("%-34s %8.3f s  %10d triangles   longest game-thread stall %.3f ms (the reference)\n", Label, UE::Benchmarks::NowSeconds() - Start,
		Old ? Old->NumElements(FGeometryCollection::FacesGroup) : 0, OldMeter.WorstMilliseconds());

	UE::Benchmarks::FStallMeter Meter;
	FString Error;
	Start = UE::Benchmarks::NowSeconds();
	const UGeometryCollection* Made = Fracture(Meter, TEXT("/Game/Bench"), false, Error);
	std::snprintf(Label, sizeof(Label), "editor's fracture into %d", CellCounts[0]);
	std::printf("%-34s %8.3f s  %10d triangles   %4d pieces%s   peak memory %7.1f MiB\n", Label, UE::Benchmarks::NowSeconds() - Start,
		Made ? Made->NumElements(FGeometryCollection::FacesGroup) : 0, Made ? Made->NumElements(FGeometryCollection::GeometryGroup) : 0,
		Made ? "" : (" (failed: " + Error.ToUtf8() + ")").c_str(), UE::Benchmarks::PeakMiB());
	const bool bSame = Old && Made && Old->GetGeometryCollection()->Vertex == Made->GetGeometryCollection()->Vertex
		&& Old->GetGeometryCollection()->Indices == Made->GetGeometryCollection()->Indices
		&& Old->GetGeometryCollection()->MaterialID == Made->GetGeometryCollection()->MaterialID && Old->Materials == Made->Materials;
	std::printf("%-34s %s; stall %.3f ms against the old path's %.3f ms\n", "  against the old path", bSame ? "same collection" : "COLLECTIONS DIFFER",
		Meter.WorstMilliseconds(), OldMeter.WorstMilliseconds());
	Meter.Print();
	UE::Testing::ResetProjectDir();
	std::error_code Ignored;
	std::filesystem::remove_all(Root, Ignored);
	return Made && bSame ? 0 : 1;
}
