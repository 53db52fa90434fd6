/*
 * Smooths a mesh by drawing vertices toward the mean of their neighbours, over a number of passes.
 * The vertices come from the selected triangles or, for an empty selection, from the whole mesh
 * unless the options ask for nothing to be done. Normals are computed anew after the last pass.
 */
#include "GeometryScript/MeshDeformFunctions.h"

#include "GeometryScript/MeshSelectionFunctions.h"
#include "Operations/MeshSoup.h"
#include "UDynamicMesh.h"

using namespace UE::Geometry;

IMPLEMENT_CLASS(UGeometryScriptLibrary_MeshDeformFunctions)

UDynamicMesh* UGeometryScriptLibrary_MeshDeformFunctions::ApplyIterativeSmoothingToMesh(UDynamicMesh* TargetMesh, FGeometryScriptMeshSelection Selection,
	FGeometryScriptIterativeMeshSmoothingOptions Options, UGeometryScriptDebug* Debug)
{
	if (!TargetMesh)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("The target mesh is null.")));
		return TargetMesh;
	}
	if (Selection.IsEmpty() && Options.EmptyBehavior == EGeometryScriptEmptySelectionBehavior::EmptySelection) { return TargetMesh; }
	const double Alpha = FMath::Clamp(double(Options.Alpha), 0.0, 1.0);
	TargetMesh->EditMesh([&](FDynamicMesh3& Mesh)
	{
		TArray<int32> Vertices;
		if (Selection.IsEmpty()) { Vertices = Mesh.VertexIndices(); }
		else
		{
			// A set, because neighbouring triangles share corners and each vertex should be moved
			// once per pass.
			TSet<int32> Chosen;
			for (const int32 Tid : SelectedTriangles(Mesh, Selection))
			{
				const FIndex3i Tri = Mesh.GetTriangle(Tid);
				Chosen.Add(Tri.A); Chosen.Add(Tri.B); Chosen.Add(Tri.C);
			}
			Vertices = Chosen.Array();
		}
		TArray<int32> Neighbours;
		TArray<FVector3d> Next;
		// New positions wait here until the pass is over, so each mean is taken from the old
		// positions and the order of the vertices does not matter.
		Next.SetNum(Vertices.Num());
		for (int32 Iteration = 0; Iteration < FMath::Max(Options.NumIterations, 0); ++Iteration)
		{
			for (int32 Index = 0; Index < Vertices.Num(); ++Index)
			{
				const FVector3d P = Mesh.GetVertex(Vertices[Index]);
				Mesh.GetVtxNeighbours(Vertices[Index], Neighbours);
				if (Neighbours.Num() == 0) { Next[Index] = P; continue; }
				FVector3d Mean = FVector3d::ZeroVector;
				for (const int32 N : Neighbours) { Mean += Mesh.GetVertex(N); }
				Mean /= double(Neighbours.Num());
				// With P at 0, the mean at 4 and Alpha 0.25, the vertex moves to 1.
				Next[Index] = FMath::Lerp(P, Mean, Alpha);
			}
			for (int32 Index = 0; Index < Vertices.Num(); ++Index) { Mesh.SetVertex(Vertices[Index], Next[Index]); }
		}
		RecomputeGroupNormals(Mesh);
	}, EDynamicMeshChangeType::DeformationEdit, EDynamicMeshAttributeChangeFlags::VertexPositions);
	return TargetMesh;
}
