// A closed latitude-longitude sphere as a mesh description, one vertex per position, so that hulls
// and decompositions have something to split.
#pragma once

#include "CoreMinimal.h"
#include "MeshDescription.h"
#include "StaticMeshAttributes.h"

namespace UE::Tests
{
	/** 2 x Segments x (Rings - 1) triangles facing out, the poles one vertex each. */
	inline FMeshDescription LatLongSphere(float Radius, int32 Rings, int32 Segments)
	{
		FMeshDescription Mesh;
		FStaticMeshAttributes Attributes(Mesh);
		Attributes.Register();
		const FPolygonGroupID Group = Mesh.CreatePolygonGroup();
		// The order is fixed: the north pole at 0, then Rings - 1 rings of Segments vertices, then
		// the south pole. At and the two caps rely on it.
		TArray<FVertexID> Vertices;
		auto Add = [&](const FVector3f& P) { const FVertexID V = Mesh.CreateVertex(); Attributes.GetVertexPositions()[V] = P; Vertices.Add(V); };
		Add(FVector3f(0, 0, Radius));
		// Rings 0 and Rings would be the poles, so they are left out. With Rings = 4 the rings lie
		// at 45, 90 and 135 degrees. Rings must be at least 2.
		for (int32 Ring = 1; Ring < Rings; ++Ring)
		{
			const float Theta = UE_PI * Ring / Rings;
			for (int32 Segment = 0; Segment < Segments; ++Segment)
			{
				const float Phi = 2.0f * UE_PI * Segment / Segments;
				Add(FVector3f(Radius * FMath::Sin(Theta) * FMath::Cos(Phi), Radius * FMath::Sin(Theta) * FMath::Sin(Phi), Radius * FMath::Cos(Theta)));
			}
		}
		Add(FVector3f(0, 0, -Radius));
		auto Triangle = [&](int32 A, int32 B, int32 C)
		{
			TArray<FVertexInstanceID> Corners;
			for (const int32 Index : {A, B, C}) { Corners.Add(Mesh.CreateVertexInstance(Vertices[Index])); }
			Mesh.CreateTriangle(Group, Corners);
		};
		// The remainder closes the seam: with Segments = 8, At(2, 8) is 1 + 8 + 0 = 9, the same
		// vertex as At(2, 0).
		auto At = [Segments](int32 Ring, int32 Segment) { return 1 + (Ring - 1) * Segments + (Segment % Segments); };
		for (int32 Segment = 0; Segment < Segments; ++Segment)
		{
			Triangle(0, At(1, Segment + 1), At(1, Segment));
			for (int32 Ring = 1; Ring + 1 < Rings; ++Ring)
			{
				Triangle(At(Ring, Segment), At(Ring, Segment + 1), At(Ring + 1, Segment));
				Triangle(At(Ring, Segment + 1), At(Ring + 1, Segment + 1), At(Ring + 1, Segment));
			}
			// The corners run the other way round from the north cap's, which keeps this cap
			// facing out as well.
			Triangle(Vertices.Num() - 1, At(Rings - 1, Segment), At(Rings - 1, Segment + 1));
		}
		return Mesh;
	}
}
