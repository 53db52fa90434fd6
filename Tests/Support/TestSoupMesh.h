// A grid of triangles each with corners of their own, as an exporter's soup of faces has them: the
// case where nothing joins faces into charts.
#pragma once

#include "CoreMinimal.h"
#include "MeshDescription.h"
#include "StaticMeshAttributes.h"

namespace UE::Tests
{
	/** Side x Side cells of two triangles on a wave of height sin(x * Wave), no UVs. */
	inline FMeshDescription SoupMesh(int32 Side, float Wave)
	{
		FMeshDescription Mesh;
		FStaticMeshAttributes Attributes(Mesh);
		Attributes.Register();
		const FPolygonGroupID Group = Mesh.CreatePolygonGroup();
		auto At = [Wave](int32 X, int32 Y) { return FVector3f(float(X), float(Y), FMath::Sin(X * Wave)); };
		for (int32 X = 0; X < Side; ++X)
		{
			for (int32 Y = 0; Y < Side; ++Y)
			{
				for (int32 Half = 0; Half < 2; ++Half)
				{
					const FVector3f Corners[3] = {At(X, Y), Half ? At(X + 1, Y + 1) : At(X + 1, Y), Half ? At(X, Y + 1) : At(X + 1, Y + 1)};
					TArray<FVertexInstanceID> Instances;
					for (const FVector3f& P : Corners)
					{
						const FVertexID Vertex = Mesh.CreateVertex();
						Attributes.GetVertexPositions()[Vertex] = P;
						Instances.Add(Mesh.CreateVertexInstance(Vertex));
					}
					Mesh.CreateTriangle(Group, Instances);
				}
			}
		}
		return Mesh;
	}
}
