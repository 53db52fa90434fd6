// A large mesh for benchmarks: a rolling grid of quads, each with its own four corners' UVs.
#pragma once

#include "CoreMinimal.h"
#include "Engine/StaticMesh.h"
#include "MeshDescription.h"
#include "StaticMeshAttributes.h"
#include "UObject/Package.h"

namespace UE::Benchmarks
{
	/** 708 x 708 quads of two triangles: 1,002,528 triangles. */
	inline constexpr int32 MillionTriangleGridQuads = 708;

	/**
	 * A grid mesh of Quads x Quads quads in one polygon group, scaled by Scale, with one slot "Ground";
	 * with bFull its corners carry normals, tangents, binormal signs, two UV sets and colours too.
	 */
	inline UStaticMesh* GridMesh(const TCHAR* PackageName, const TCHAR* Name, int32 Quads, float Scale, bool bFull = false)
	{
		UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(PackageName), Name, RF_Public | RF_Standalone);
		FMeshDescription& Description = *Mesh->CreateMeshDescription(0);
		FStaticMeshAttributes Attributes(Description);
		if (bFull) { Attributes.GetVertexInstanceUVs().SetNumChannels(2); }
		const FPolygonGroupID Group = Description.CreatePolygonGroup();
		TArray<FVertexID> Vertices;
		for (int32 Y = 0; Y <= Quads; ++Y)
		{
			for (int32 X = 0; X <= Quads; ++X)
			{
				const FVertexID Vertex = Description.CreateVertex();
				Attributes.GetVertexPositions()[Vertex] = FVector3f(X * 10.0f, Y * 10.0f, FMath::Sin(X * 0.1f) * 50.0f) * Scale;
				Vertices.Add(Vertex);
			}
		}
		auto Corner = [&](int32 X, int32 Y) {
			const FVertexInstanceID Instance = Description.CreateVertexInstance(Vertices[Y * (Quads + 1) + X]);
			Attributes.GetVertexInstanceUVs()[Instance] = FVector2f(float(X) / Quads, float(Y) / Quads);
			if (bFull)
			{
				Attributes.GetVertexInstanceUVs().Set(Instance, 1, FVector2f(float(Y) / Quads, float(X) / Quads));
				Attributes.GetVertexInstanceNormals()[Instance] = FVector3f(0, 0, 1);
				Attributes.GetVertexInstanceTangents()[Instance] = FVector3f(1, 0, 0);
				Attributes.GetVertexInstanceBinormalSigns()[Instance] = 1.0f;
				Attributes.GetVertexInstanceColors()[Instance] = FVector4f(float(X % 7) / 7, float(Y % 5) / 5, 0.5f, 1.0f);
			}
			return Instance;
		};
		for (int32 Y = 0; Y < Quads; ++Y)
		{
			for (int32 X = 0; X < Quads; ++X)
			{
				const FVertexInstanceID A = Corner(X, Y), B = Corner(X + 1, Y), C = Corner(X + 1, Y + 1), D = Corner(X, Y + 1);
				const FVertexInstanceID First[3] = {A, C, B};
				const FVertexInstanceID Second[3] = {A, D, C};
				Description.CreateTriangle(Group, TArrayView<const FVertexInstanceID>(First, 3));
				Description.CreateTriangle(Group, TArrayView<const FVertexInstanceID>(Second, 3));
			}
		}
		Mesh->GetStaticMaterials().Add(FStaticMaterial(nullptr, TEXT("Ground"), TEXT("Ground")));
		return Mesh;
	}
}
