// The exact values of smooth normals, tangents and binormal signs, and of a transform bake over them,
// pinned by digests of the arrays: the digests were taken before the loops that make them were made
// faster, and a change of a single bit in any value shows.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Misc/SecureHash.h"
#include "StaticMeshOperations.h"
#include "StaticMeshTestMeshes.h"
#include "Testing/MeshFrameDigest.h"

using namespace UE::Testing;

namespace
{
	std::string FrameDigest(const FMeshDescription& Mesh) { return TCHAR_TO_UTF8(*MeshFrameDigest(Mesh)); }

	std::string NormalsDigest(const TArray<FVector3f>& Normals)
	{
		const FSHAHash Hash = FSHA1::HashBuffer(Normals.GetData(), Normals.Num() * sizeof(FVector3f));
		return std::string(TCHAR_TO_UTF8(*Hash.ToString().ToLower().Left(16)));
	}

	/** A welded, bumpy grid of Side x Side quads split into triangles, one instance per vertex (shared by up to six triangles), UVs along it. */
	FMeshDescription SharedInstanceGrid(int32 Side)
	{
		FMeshDescription Mesh;
		FStaticMeshAttributes Attributes(Mesh);
		Attributes.Register();
		const FPolygonGroupID Group = Mesh.CreatePolygonGroup();
		TArray<FVertexInstanceID> Instances;
		for (int32 Y = 0; Y <= Side; ++Y)
		{
			for (int32 X = 0; X <= Side; ++X)
			{
				const FVertexID Vertex = Mesh.CreateVertex();
				Attributes.GetVertexPositions()[Vertex] = FVector3f(X * 1.1f, Y * 0.9f, FMath::Sin(X * 0.8f) * FMath::Cos(Y * 0.6f));
				Instances.Add(Mesh.CreateVertexInstance(Vertex));
				Attributes.GetVertexInstanceUVs()[Instances.Last()] = FVector2f(X * 0.3f, Y * 0.25f);
			}
		}
		for (int32 Y = 0; Y < Side; ++Y)
		{
			for (int32 X = 0; X < Side; ++X)
			{
				const FVertexInstanceID Quad[4] = {Instances[Y * (Side + 1) + X], Instances[(Y + 1) * (Side + 1) + X], Instances[(Y + 1) * (Side + 1) + X + 1], Instances[Y * (Side + 1) + X + 1]};
				Mesh.CreatePolygon(Group, TArrayView<const FVertexInstanceID>(Quad, 4));
			}
		}
		return Mesh;
	}

	/** The import's kind of grid: welded vertices, every corner an instance of its own. */
	FMeshDescription CornerInstanceGrid(int32 Side)
	{
		FMeshDescription Mesh;
		FStaticMeshAttributes Attributes(Mesh);
		Attributes.Register();
		const FPolygonGroupID Group = Mesh.CreatePolygonGroup();
		const int32 Row = Side + 1;
		for (int32 Y = 0; Y < Row; ++Y)
		{
			for (int32 X = 0; X < Row; ++X)
			{
				Attributes.GetVertexPositions()[Mesh.CreateVertex()] = FVector3f(X * 1.3f, Y * 1.7f, FMath::Cos(X * 0.7f) * FMath::Sin(Y * 0.5f) * 2.0f);
			}
		}
		for (int32 Y = 0; Y < Side; ++Y)
		{
			for (int32 X = 0; X < Side; ++X)
			{
				const int32 A = Y * Row + X, B = (Y + 1) * Row + X, C = (Y + 1) * Row + X + 1, D = Y * Row + X + 1;
				for (const int32 Triangle : {0, 1})
				{
					FVertexInstanceID Corners[3];
					const int32 Vertices[2][3] = {{A, B, C}, {A, C, D}};
					for (int32 Corner = 0; Corner < 3; ++Corner)
					{
						const FVertexID Vertex(Vertices[Triangle][Corner]);
						Corners[Corner] = Mesh.CreateVertexInstance(Vertex);
						const FVector3f Position = Attributes.GetVertexPositions()[Vertex];
						Attributes.GetVertexInstanceUVs()[Corners[Corner]] = FVector2f(Position.X * 0.1f, Position.Y * 0.1f);
					}
					Mesh.CreateTriangle(Group, TArrayView<const FVertexInstanceID>(Corners, 3));
				}
			}
		}
		return Mesh;
	}

	/** A welded box (eight vertices, each face's corners instances of their own) whose side edges are hard and the rest soft. */
	FMeshDescription HardEdgedCube()
	{
		FMeshDescription Mesh;
		FStaticMeshAttributes Attributes(Mesh);
		Attributes.Register();
		const FPolygonGroupID Group = AddSlot(Mesh, TEXT("Cube"));
		for (int32 Corner = 0; Corner < 8; ++Corner)
		{
			Attributes.GetVertexPositions()[Mesh.CreateVertex()] = FVector3f(Corner & 1 ? 2.0f : -1.0f, Corner & 2 ? 1.5f : -0.5f, Corner & 4 ? 3.0f : 0.0f);
		}
		// Corners of each face, clockwise seen from outside.
		const int32 Faces[6][4] = {{4, 6, 7, 5}, {0, 1, 3, 2}, {1, 5, 7, 3}, {0, 2, 6, 4}, {2, 3, 7, 6}, {0, 4, 5, 1}};
		const FVector2f UVs[4] = {FVector2f(0, 0), FVector2f(1, 0), FVector2f(1, 1), FVector2f(0, 1)};
		for (const auto& Face : Faces)
		{
			TArray<FVertexInstanceID> Instances;
			for (int32 Corner = 0; Corner < 4; ++Corner)
			{
				Instances.Add(Mesh.CreateVertexInstance(FVertexID(Face[Corner])));
				Attributes.GetVertexInstanceUVs()[Instances.Last()] = UVs[Corner];
			}
			Mesh.CreatePolygon(Group, Instances);
		}
		// The four upright edges are hard: the top and bottom rings stay soft, so each corner has two groups.
		for (const int32 Bottom : {0, 1, 2, 3}) { Attributes.GetEdgeHardnesses()[Mesh.GetVertexPairEdge(FVertexID(Bottom), FVertexID(Bottom + 4))] = true; }
		return Mesh;
	}

	/** A fan of triangles around a centre, corners of their own, and a second fan touching it only at the centre. */
	FMeshDescription Fans()
	{
		FMeshDescription Mesh;
		FStaticMeshAttributes Attributes(Mesh);
		Attributes.Register();
		const FPolygonGroupID Group = Mesh.CreatePolygonGroup();
		const FVertexID Centre = Mesh.CreateVertex();
		Attributes.GetVertexPositions()[Centre] = FVector3f(0, 0, 0.5f);
		auto Fan = [&](int32 Spokes, float Height, float Sweep)
		{
			TArray<FVertexID> Rim;
			for (int32 Spoke = 0; Spoke < Spokes; ++Spoke)
			{
				const float Angle = Sweep * Spoke / (Spokes - 1);
				Rim.Add(Mesh.CreateVertex());
				Attributes.GetVertexPositions()[Rim.Last()] = FVector3f(FMath::Cos(Angle) * (1.0f + 0.1f * Spoke), FMath::Sin(Angle), Height * (Spoke % 2));
			}
			for (int32 Spoke = 0; Spoke + 1 < Spokes; ++Spoke)
			{
				const FVertexID Vertices[3] = {Centre, Rim[Spoke + 1], Rim[Spoke]};
				FVertexInstanceID Corners[3];
				for (int32 Corner = 0; Corner < 3; ++Corner)
				{
					Corners[Corner] = Mesh.CreateVertexInstance(Vertices[Corner]);
					const FVector3f Position = Attributes.GetVertexPositions()[Vertices[Corner]];
					Attributes.GetVertexInstanceUVs()[Corners[Corner]] = FVector2f(Position.X, Position.Y);
				}
				Mesh.CreateTriangle(Group, TArrayView<const FVertexInstanceID>(Corners, 3));
			}
		};
		Fan(9, 0.4f, 5.5f);
		Fan(4, -0.3f, -1.2f);
		return Mesh;
	}

	/** A shared-instance grid with triangles of no area: one flattened onto a line, one whose corners are one point, one with a corner twice. */
	FMeshDescription DegenerateGrid()
	{
		FMeshDescription Mesh = SharedInstanceGrid(4);
		FStaticMeshAttributes Attributes(Mesh);
		const TVertexAttributesRef<FVector3f> Positions = Attributes.GetVertexPositions();
		// Vertex 6 onto the line through 5 and 7: the triangles between them on that row lose their area.
		Positions[FVertexID(6)] = (Positions[FVertexID(5)] + Positions[FVertexID(7)]) * 0.5f;
		const FVertexID Lone = Mesh.CreateVertex();
		Positions[Lone] = Positions[FVertexID(12)];
		const FVertexInstanceID Point[3] = {Mesh.CreateVertexInstance(FVertexID(12)), Mesh.CreateVertexInstance(Lone), Mesh.CreateVertexInstance(FVertexID(12))};
		Mesh.CreateTriangle(FPolygonGroupID(0), TArrayView<const FVertexInstanceID>(Point, 3));
		const FVertexInstanceID Twice[3] = {FVertexInstanceID(18), FVertexInstanceID(19), FVertexInstanceID(18)};
		Mesh.CreateTriangle(FPolygonGroupID(0), TArrayView<const FVertexInstanceID>(Twice, 3));
		return Mesh;
	}

	/** A shared-instance grid with a hard edge and a quad made again on instances of its own: holes in the numbering and a seam. */
	FMeshDescription PatchedGrid()
	{
		FMeshDescription Mesh = SharedInstanceGrid(5);
		FStaticMeshAttributes Attributes(Mesh);
		Attributes.GetEdgeHardnesses()[Mesh.GetVertexPairEdge(FVertexID(8), FVertexID(9))] = true;
		const TArray<FVertexInstanceID> Outline(Mesh.GetPolygonVertexInstances(FPolygonID(7)).GetData(), 4);
		Mesh.DeletePolygon(FPolygonID(7));
		TArray<FVertexInstanceID> Own;
		for (const FVertexInstanceID Corner : Outline)
		{
			Own.Add(Mesh.CreateVertexInstance(Mesh.GetVertexInstanceVertex(Corner)));
			Attributes.GetVertexInstanceUVs()[Own.Last()] = Attributes.GetVertexInstanceUVs()[Corner] + FVector2f(0.5f, 0.0f);
		}
		Mesh.CreatePolygon(FPolygonGroupID(0), TArrayView<const FVertexInstanceID>(Own.GetData(), 4));
		// One instance keeps a normal of its own and a zero tangent: only its tangent is made.
		Attributes.GetVertexInstanceNormals()[FVertexInstanceID(3)] = FVector3f(0.0f, 0.6f, 0.8f);
		return Mesh;
	}

	struct FMeshCase
	{
		const char* Name;
		FMeshDescription (*Make)();
	};

	const FMeshCase MeshCases[] = {
		{"shared-instance grid", [] { return SharedInstanceGrid(6); }},
		{"corner-instance grid", [] { return CornerInstanceGrid(7); }},
		{"hard-edged cube", HardEdgedCube},
		{"fans", Fans},
		{"degenerate triangles", DegenerateGrid},
		{"patched grid", PatchedGrid},
	};

	const EComputeNTBsFlags FlagCases[] = {
		EComputeNTBsFlags::WeightedNTBs,
		EComputeNTBsFlags::None,
		EComputeNTBsFlags::Normals | EComputeNTBsFlags::Tangents | EComputeNTBsFlags::WeightedNTBs,
		EComputeNTBsFlags::WeightedNTBs | EComputeNTBsFlags::IgnoreDegenerateTriangles,
	};

	/** The digests a mesh's frames and its normals alone must give, by flags, with or without the description's lists. */
	struct FExpected
	{
		const char* Frames[UE_ARRAY_COUNT(FlagCases)];
		const char* Normals[UE_ARRAY_COUNT(FlagCases)];
	};

	const FExpected ExpectedFrames[UE_ARRAY_COUNT(MeshCases)] = {
		{{"bfe17e0a0feaa70b", "f2ab97b16b9629ff", "bfe17e0a0feaa70b", "bfe17e0a0feaa70b"}, {"0578e75d6bcde55d", "85d288105ecff82e", "0578e75d6bcde55d", "0578e75d6bcde55d"}},
		{{"42b5487986fafdc4", "a85f30462069a0c9", "42b5487986fafdc4", "42b5487986fafdc4"}, {"62af889c3d240eb1", "5804fbb371373cb7", "62af889c3d240eb1", "62af889c3d240eb1"}},
		{{"3df8200d3b153931", "a98651b0c61c7aac", "3df8200d3b153931", "3df8200d3b153931"}, {"f85da7d7485e3fa8", "643c447984d9bee4", "f85da7d7485e3fa8", "f85da7d7485e3fa8"}},
		{{"1d4724b305ee82fd", "371a1b879d38a3ec", "1d4724b305ee82fd", "1d4724b305ee82fd"}, {"791a5b04fb688f53", "1cef0995f0facc9d", "791a5b04fb688f53", "791a5b04fb688f53"}},
		{{"58fc19fcd241740a", "23e662f9f1bc70fa", "58fc19fcd241740a", "58fc19fcd241740a"}, {"aaa8326903932aa3", "4919ae12eb9a8fa8", "aaa8326903932aa3", "aaa8326903932aa3"}},
		{{"8d72552ec9698d4c", "eaab980a65e0c7ed", "13c3a5f0663d26c1", "8d72552ec9698d4c"}, {"8401e8f8f725f4cc", "4a007c06242fe261", "456c665a1a4e3865", "8401e8f8f725f4cc"}},
	};
}

TEST(FStaticMeshOperations, SmoothFramesKeepTheirExactValues)
{
	for (int32 MeshIndex = 0; MeshIndex < int32(UE_ARRAY_COUNT(MeshCases)); ++MeshIndex)
	{
		for (int32 FlagIndex = 0; FlagIndex < int32(UE_ARRAY_COUNT(FlagCases)); ++FlagIndex)
		{
			SCOPED_TRACE(std::string(MeshCases[MeshIndex].Name) + ", flags " + std::to_string(uint32(FlagCases[FlagIndex])));
			// With the description's own lists and with them let go: the same values either way.
			for (const bool bLetGo : {false, true})
			{
				FMeshDescription Mesh = MeshCases[MeshIndex].Make();
				if (bLetGo) { Mesh.ReleaseDerivedLinks(); }
				else { Mesh.MakeDerivedLinks(); }
				EXPECT_EQ(NormalsDigest(FStaticMeshOperations::ComputeVertexInstanceNormals(Mesh, FlagCases[FlagIndex])), ExpectedFrames[MeshIndex].Normals[FlagIndex]) << bLetGo;
				FStaticMeshOperations::ComputeTriangleAndInstanceTangentsAndNormals(Mesh, FlagCases[FlagIndex]);
				EXPECT_EQ(FrameDigest(Mesh), ExpectedFrames[MeshIndex].Frames[FlagIndex]) << bLetGo;
			}
		}
	}
}

TEST(FStaticMeshOperations, TransformBakesKeepTheirExactValues)
{
	struct FCase
	{
		const char* Name;
		FTransform Transform;
		const char* Digests[UE_ARRAY_COUNT(MeshCases)];
	};
	const FCase Cases[] = {
		{"a Y-up root turned, scaled", FTransform(FQuat(FVector::XAxisVector, UE_DOUBLE_HALF_PI), FVector::ZeroVector, FVector(2.54)), {"7fb9a6e0e6fdd532", "cd15e81be2dec7ec", "9940bb1458684b74", "c914026b010781ee", "499e16233b43b356", "9563c5fd42b54de2"}},
		{"turned, moved, scaled unevenly", FTransform(FRotator(30, 45, 60), FVector(5, -2, 7), FVector(2, 3, 0.5)), {"0ef6b55b89f0aca9", "cd5e98edd148ecbd", "b8328c374bdf95e4", "544f8f31e8d88f12", "ef2d471b93033220", "ad74944194cef84f"}},
		{"mirrored", FTransform(FRotator(0, 20, 0), FVector::ZeroVector, FVector(-1, 1.5, 1)), {"b1922e9319cd975c", "527c40a3c28391b7", "715ddca8a4758f09", "2881061079fbbfb3", "7ac495a57fd8d63a", "ac0eaa5eb56f0681"}},
		{"moved only", FTransform(FVector(1, 2, 3)), {"5549de3bcf303a13", "3078c2ddf1d2b222", "21b7f916da757bad", "ca520d9c3371676a", "e8485bd69134fa96", "52e43b0b9d26cdc3"}},
	};
	for (const FCase& Case : Cases)
	{
		for (int32 MeshIndex = 0; MeshIndex < int32(UE_ARRAY_COUNT(MeshCases)); ++MeshIndex)
		{
			SCOPED_TRACE(std::string(Case.Name) + ", " + MeshCases[MeshIndex].Name);
			FMeshDescription Mesh = MeshCases[MeshIndex].Make();
			FStaticMeshOperations::ComputeTriangleAndInstanceTangentsAndNormals(Mesh, EComputeNTBsFlags::WeightedNTBs);
			FStaticMeshOperations::ApplyTransform(Mesh, Case.Transform, true);
			EXPECT_EQ(FrameDigest(Mesh), Case.Digests[MeshIndex]);
		}
	}
}
