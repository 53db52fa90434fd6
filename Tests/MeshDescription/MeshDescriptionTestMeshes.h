// Small meshes built by hand for the mesh description suites.
#pragma once

#include "CoreMinimal.h"
#include "MeshAttributes.h"
#include "MeshDescription.h"

/** A description with positions registered and one polygon group. */
struct FTestMesh
{
	FMeshDescription Mesh;
	FPolygonGroupID Group;

	FTestMesh()
	{
		FMeshAttributes(Mesh).Register();
		Group = Mesh.CreatePolygonGroup();
	}

	/** One vertex and one instance per point; the outline becomes one polygon. */
	FPolygonID AddPolygon(const TArray<FVector3f>& Points)
	{
		TArray<FVertexInstanceID> Instances;
		for (const FVector3f& Point : Points)
		{
			const FVertexID Vertex = Mesh.CreateVertex();
			FMeshAttributes(Mesh).GetVertexPositions()[Vertex] = Point;
			Instances.Add(Mesh.CreateVertexInstance(Vertex));
		}
		return Mesh.CreatePolygon(Group, Instances);
	}

	/** Twice the area of the triangle, signed along Normal. */
	double TriangleArea(FTriangleID Triangle, const FVector& Normal) const
	{
		const TVertexAttributesConstRef<FVector3f> Positions = static_cast<const FMeshDescription&>(Mesh).VertexAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Vertex::Position);
		const TArrayView<const FVertexID> Vertices = Mesh.GetTriangleVertices(Triangle);
		const FVector A(Positions[Vertices[0]]);
		const FVector B(Positions[Vertices[1]]);
		const FVector C(Positions[Vertices[2]]);
		return ((B - A) ^ (C - A)) | Normal;
	}
};
