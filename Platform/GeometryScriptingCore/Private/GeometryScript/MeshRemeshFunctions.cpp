/*
 * Rebuilds a mesh with triangles of roughly equal size by splitting evenly, collapsing to a target
 * count, then sliding vertices along the surface. The target count and edge length are derived
 * from each other through the surface area, so either can drive the result. Splitting and
 * collapsing work on a soup copied from the mesh, which is written back only once both are
 * finished. Relaxing comes after that because it needs the mesh's connectivity, and normals come
 * last because they depend on final positions.
 */
#include "GeometryScript/MeshRemeshFunctions.h"

#include "Operations/MeshSoup.h"
#include "Simplify/WedgeSimplifier.h"
#include "UDynamicMesh.h"
#include "Util/ProgressCancel.h"

using namespace UE::Geometry;

IMPLEMENT_CLASS(UGeometryScriptLibrary_RemeshingFunctions)

namespace Tesku::Private::MeshRemeshFunctions
{
	/** A vertex may slide when it is inside one chart: no border, one group, one material, one UV element. */
	bool IsFree(const FDynamicMesh3& Mesh, int32 Vid, TArray<int32>& Around)
	{
		if (Mesh.IsBoundaryVertex(Vid)) { return false; }
		Mesh.GetVtxTriangles(Vid, Around);
		if (Around.Num() == 0) { return false; }
		const FDynamicMeshMaterialAttribute* IDs = Mesh.HasAttributes() ? Mesh.Attributes()->GetMaterialID() : nullptr;
		const FDynamicMeshUVOverlay* UVs = Mesh.HasAttributes() ? Mesh.Attributes()->PrimaryUV() : nullptr;
		const int32 Group = Mesh.GetTriangleGroup(Around[0]);
		const int32 Material = IDs ? IDs->GetValue(Around[0]) : 0;
		int32 Element = INDEX_NONE;
		for (const int32 Tid : Around)
		{
			if (Mesh.GetTriangleGroup(Tid) != Group || (IDs && IDs->GetValue(Tid) != Material)) { return false; }
			// Triangles without UVs put no constraint on the vertex; two different elements among
			// the others mean a UV seam passes through it.
			if (UVs && UVs->IsSetTriangle(Tid))
			{
				const int32 Here = UVs->GetTriangle(Tid)[Mesh.GetTriangle(Tid).IndexOf(Vid)];
				if (Element != INDEX_NONE && Here != Element) { return false; }
				Element = Here;
			}
		}
		return true;
	}

	/** Moves free vertices toward their neighbours' centre along the surface; false when stopped between two passes. */
	bool Relax(FDynamicMesh3& Mesh, double Rate, int32 Iterations, FProgressCancel* Progress)
	{
		TArray<int32> Around, Neighbours;
		TArray<int32> Free;
		// Collected once, since relaxing moves positions but changes no connectivity, groups or UV
		// elements.
		for (const int32 Vid : Mesh.VertexIndices()) { if (IsFree(Mesh, Vid, Around)) { Free.Add(Vid); } }
		TArray<FVector3d> Next;
		Next.SetNum(Free.Num());
		for (int32 Iteration = 0; Iteration < Iterations; ++Iteration)
		{
			if (FProgressCancel::StopBefore(Progress, 0.8f + 0.2f * Iteration / Iterations, TEXT("Relaxing the vertices"))) { return false; }
			for (int32 Index = 0; Index < Free.Num(); ++Index)
			{
				const int32 Vid = Free[Index];
				const FVector3d P = Mesh.GetVertex(Vid);
				Mesh.GetVtxNeighbours(Vid, Neighbours);
				Mesh.GetVtxTriangles(Vid, Around);
				FVector3d Normal = FVector3d::ZeroVector;
				// Weighting by area keeps sliver triangles from tilting the vertex normal.
				for (const int32 Tid : Around) { Normal += Mesh.GetTriNormal(Tid) * Mesh.GetTriArea(Tid); }
				Normal = Normal.GetSafeNormal();
				FVector3d Mean = FVector3d::ZeroVector;
				for (const int32 N : Neighbours) { Mean += Mesh.GetVertex(N); }
				Mean /= double(FMath::Max(Neighbours.Num(), 1));
				FVector3d Step = (Mean - P) * Rate;
				// Removing the part along the normal keeps the step in the tangent plane, so
				// smoothing evens out spacing without shrinking the shape much.
				Step -= Normal * FVector3d::DotProduct(Step, Normal);
				Next[Index] = P + Step;
			}
			// Positions are written only after the whole pass is computed, so the result does not
			// depend on vertex order.
			for (int32 Index = 0; Index < Free.Num(); ++Index) { Mesh.SetVertex(Free[Index], Next[Index]); }
		}
		return true;
	}
}

// Returns false only when stopped through Progress. A stop before BuildInto leaves Mesh as it was,
// while a stop during Relax leaves it already rebuilt. Empty and zero-area meshes succeed
// unchanged.
bool UE::Geometry::UniformRemeshMesh(FDynamicMesh3& Mesh, const FGeometryScriptRemeshOptions& RemeshOptions, const FGeometryScriptUniformRemeshOptions& UniformOptions,
	FProgressCancel* Progress)
{
	using namespace Tesku::Private::MeshRemeshFunctions;
	if (Mesh.TriangleCount() == 0) { return true; }
	double Area = 0.0, EdgeSum = 0.0;
	for (const int32 Tid : Mesh.TriangleIndices()) { Area += Mesh.GetTriArea(Tid); }
	for (const int32 Edge : Mesh.EdgeIndices())
	{
		const FIndex2i V = Mesh.GetEdgeV(Edge);
		EdgeSum += FVector3d::Dist(Mesh.GetVertex(V.A), Mesh.GetVertex(V.B));
	}
	if (Area <= 0.0) { return true; }
	// An equilateral triangle of edge L covers sqrt(3)/4 L^2.
	const double EquilateralFactor = FMath::Sqrt(3.0) / 4.0;
	double Length = UniformOptions.TargetEdgeLength;
	if (UniformOptions.TargetType == EGeometryScriptUniformRemeshTargetType::TriangleCount)
	{
		// Solves count * factor * L^2 = Area for L: an area of 433 and 1000 triangles give an edge
		// of about 1.
		Length = FMath::Sqrt(Area / (EquilateralFactor * FMath::Max(UniformOptions.TargetTriangleCount, 1)));
	}
	Length = FMath::Max(Length, 1e-6);
	// The upper bound keeps the cast within int32, and the lower one asks for no fewer than four
	// triangles.
	const int32 Target = int32(FMath::Clamp(Area / (EquilateralFactor * Length * Length), 4.0, 2.0e9));
	const double MeanEdge = EdgeSum / FMath::Max(Mesh.EdgeCount(), 1);
	// Split evenly until edges are about the target, without going past four times the count.
	int32 Segments = FMath::Max(1, FMath::CeilToInt32(MeanEdge / Length));
	// Splitting multiplies the count by Segments squared. With 1000 triangles, a target of 2000
	// and 4 segments, 16000 and then 9000 exceed the limit of 8000, so 2 segments remain.
	while (Segments > 1 && double(Mesh.TriangleCount()) * Segments * Segments > 4.0 * FMath::Max(Target, Mesh.TriangleCount())) { --Segments; }
	if (FProgressCancel::StopBefore(Progress, 0.05f, TEXT("Splitting the edges"))) { return false; }
	FMeshSoup Soup = FMeshSoup::FromMesh(Mesh);
	// Dropping the UVs before tessellating means neither later step has to carry them.
	if (RemeshOptions.bDiscardAttributes) { Soup.NumUVLayers = 0; for (FSoupTriangle& T : Soup.Triangles) { T.UVs.Reset(); T.UVSetMask = 0; } }
	TessellateSoup(Soup, Segments);
	if (FProgressCancel::StopBefore(Progress, 0.3f, TEXT("Collapsing the edges"))) { return false; }
	SimplifySoup(Soup, Target);
	if (FProgressCancel::StopBefore(Progress, 0.7f, TEXT("Building the mesh"))) { return false; }
	Soup.BuildInto(Mesh);
	// A rate of 1 moves a vertex the full tangential way to its neighbours' mean; zero iterations
	// skip the smoothing.
	if (!Relax(Mesh, FMath::Clamp(double(RemeshOptions.SmoothingRate), 0.0, 1.0), FMath::Clamp(RemeshOptions.RemeshIterations, 0, 50), Progress)) { return false; }
	RecomputeGroupNormals(Mesh);
	return true;
}

UDynamicMesh* UGeometryScriptLibrary_RemeshingFunctions::ApplyUniformRemesh(UDynamicMesh* TargetMesh, FGeometryScriptRemeshOptions RemeshOptions,
	FGeometryScriptUniformRemeshOptions UniformOptions, UGeometryScriptDebug* Debug)
{
	if (!TargetMesh)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("The target mesh is null.")));
		return TargetMesh;
	}
	TargetMesh->EditMesh([&](FDynamicMesh3& Mesh) { UniformRemeshMesh(Mesh, RemeshOptions, UniformOptions); },
		EDynamicMeshChangeType::GeneralEdit, EDynamicMeshAttributeChangeFlags::MeshTopology);
	return TargetMesh;
}
