/*
 * Selects the triangles whose normals lie within an angle of a direction, keeps them as triangle,
 * polygroup or vertex ids, and turns such a selection back into triangles. The selection is
 * cleared before the mesh is checked, so a null mesh leaves it empty. The way back can return more
 * than was matched: one matching triangle picks its whole polygroup, and a vertex selection yields
 * any triangle whose three corners are chosen.
 */
#include "GeometryScript/MeshSelectionFunctions.h"

#include "UDynamicMesh.h"

using namespace UE::Geometry;

IMPLEMENT_CLASS(UGeometryScriptLibrary_MeshSelectionFunctions)

UDynamicMesh* UGeometryScriptLibrary_MeshSelectionFunctions::SelectMeshElementsByNormalAngle(UDynamicMesh* TargetMesh, FGeometryScriptMeshSelection& Selection,
	FVector Normal, double MaxAngleDeg, EGeometryScriptMeshSelectionType SelectionType, bool bInvert, int32 MinNumTrianglePoints, UGeometryScriptDebug* Debug)
{
	Selection.ClearSelection();
	if (!TargetMesh)
	{
		AppendError(Debug, EGeometryScriptErrorType::InvalidInputs, FText::FromString(TEXT("The target mesh is null.")));
		return TargetMesh;
	}
	const FVector3d Direction = Normal.GetSafeNormal();
	// Comparing cosines spares an arc cosine per triangle: 60 degrees gives 0.5, and a dot product
	// of at least 0.5 is within the cone.
	const double MinDot = FMath::Cos(FMath::DegreesToRadians(FMath::Clamp(MaxAngleDeg, 0.0, 180.0)));
	TargetMesh->ProcessMesh([&](const FDynamicMesh3& Mesh)
	{
		TSet<int32> Chosen;
		for (const int32 Tid : Mesh.TriangleIndices())
		{
			// A zero Normal faces nothing, so the selection is empty, or the whole mesh with
			// bInvert.
			const bool bFacing = !Direction.IsZero() && FVector3d::DotProduct(Mesh.GetTriNormal(Tid), Direction) >= MinDot;
			if (bFacing == bInvert) { continue; }
			if (SelectionType == EGeometryScriptMeshSelectionType::Triangles) { Chosen.Add(Tid); }
			else if (SelectionType == EGeometryScriptMeshSelectionType::Polygroups) { Chosen.Add(Mesh.GetTriangleGroup(Tid)); }
			else
			{
				const FIndex3i Tri = Mesh.GetTriangle(Tid);
				Chosen.Add(Tri.A); Chosen.Add(Tri.B); Chosen.Add(Tri.C);
			}
		}
		TArray<int32> Ids = Chosen.Array();
		Ids.Sort();
		Selection.SetSelection(SelectionType, MoveTemp(Ids));
	});
	return TargetMesh;
}

namespace UE::Geometry
{
	TArray<int32> SelectedTriangles(const FDynamicMesh3& Mesh, const FGeometryScriptMeshSelection& Selection)
	{
		TArray<int32> Result;
		if (Selection.GetSelectionType() == EGeometryScriptMeshSelectionType::Triangles)
		{
			// Ids the mesh no longer has are dropped; the selection's own order is kept.
			for (const int32 Tid : Selection.GetIds()) { if (Mesh.IsTriangle(Tid)) { Result.Add(Tid); } }
			return Result;
		}
		const TSet<int32> Ids(Selection.GetIds());
		for (const int32 Tid : Mesh.TriangleIndices())
		{
			if (Selection.GetSelectionType() == EGeometryScriptMeshSelectionType::Polygroups)
			{
				if (Ids.Contains(Mesh.GetTriangleGroup(Tid))) { Result.Add(Tid); }
				continue;
			}
			const FIndex3i Tri = Mesh.GetTriangle(Tid);
			if (Ids.Contains(Tri.A) && Ids.Contains(Tri.B) && Ids.Contains(Tri.C)) { Result.Add(Tid); }
		}
		return Result;
	}
}
