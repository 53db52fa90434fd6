// A Static Mesh's source geometry copied into a dynamic mesh keeps each triangle's id order, its
// section, its corners' UVs and normals: corners of one vertex share an element exactly when their
// values match, faces across a hard edge or a seam stay apart, and freed slots are skipped.
#include <gtest/gtest.h>

#include "Engine/StaticMesh.h"
#include "GeometryScript/MeshAssetFunctions.h"
#include "GeometryTestSupport.h"
#include "MeshDescription.h"
#include "PackageProjectTest.h"
#include "StaticMeshAttributes.h"
#include "UDynamicMesh.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

#include <string>

using namespace UE::Geometry;
using namespace Tesku::GeometryTests;

namespace
{
	class FGeometryCopyBackTest : public FPackageProjectTest
	{
	};

	struct FFixture
	{
		const TCHAR* Name;
		int32 Columns = 4;
		int32 Sections = 1;
		int32 UVChannels = 1;
		bool bHardEdges = false;
		bool bFreeSlots = false;
		bool bNonManifold = false;
		uint64 Expected = 0;
		/** A lone face given twice. */
		bool bDuplicate = false;
	};

	/**
	 * A folded grid of quads, each face with instances of its own: UVs per channel from the position
	 * (a seam down the middle of channel 1), normals smooth or, with hard edges, the face's own.
	 */
	FMeshDescription MakeDescription(const FFixture& Fixture)
	{
		FMeshDescription Description;
		FStaticMeshAttributes Attributes(Description);
		Attributes.Register();
		Attributes.GetVertexInstanceUVs().SetNumChannels(Fixture.UVChannels);
		TArray<FPolygonGroupID> Groups;
		for (int32 Section = 0; Section < Fixture.Sections; ++Section)
		{
			Groups.Add(Description.CreatePolygonGroup());
			Attributes.GetPolygonGroupMaterialSlotNames()[Groups.Last()] = FName(*FString::Printf(TEXT("Slot_%d"), Section));
		}
		const int32 Columns = Fixture.Columns;
		const int32 Rows = 3;
		TArray<FVertexID> Vertices;
		for (int32 Row = 0; Row <= Rows; ++Row)
		{
			for (int32 Column = 0; Column <= Columns; ++Column)
			{
				const FVertexID Vertex = Description.CreateVertex();
				// A fold along the middle column makes the edge there hard.
				const float Height = FMath::Abs(Column - Columns / 2) * 10.0f;
				Attributes.GetVertexPositions()[Vertex] = FVector3f(Column * 10.0f, Row * 10.0f, Height);
				Vertices.Add(Vertex);
			}
		}
		auto Corner = [&](int32 Row, int32 Column, const FVector3f& FaceNormal)
		{
			const FVertexInstanceID Instance = Description.CreateVertexInstance(Vertices[Row * (Columns + 1) + Column]);
			for (int32 Channel = 0; Channel < Fixture.UVChannels; ++Channel)
			{
				FVector2f UV(Column / float(Columns), Row / float(Rows));
				if (Channel == 1 && Column == Columns / 2) { UV.X += FaceNormal.X > 0 ? 0.25f : -0.25f; }
				Attributes.GetVertexInstanceUVs().Set(Instance, Channel, UV * float(Channel + 1));
			}
			const FVector3f Smooth = FVector3f(0, 0, 1);
			Attributes.GetVertexInstanceNormals()[Instance] = Fixture.bHardEdges ? FaceNormal : Smooth;
			return Instance;
		};
		int32 Face = 0;
		for (int32 Row = 0; Row < Rows; ++Row)
		{
			for (int32 Column = 0; Column < Columns; ++Column, ++Face)
			{
				const FVector3f FaceNormal = FVector3f(Column < Columns / 2 ? 0.7f : -0.7f, 0, 0.7f);
				const FPolygonGroupID Group = Groups[Face % Fixture.Sections];
				const FVertexInstanceID A = Corner(Row, Column, FaceNormal), B = Corner(Row, Column + 1, FaceNormal);
				const FVertexInstanceID C = Corner(Row + 1, Column + 1, FaceNormal), D = Corner(Row + 1, Column, FaceNormal);
				Description.CreateTriangle(Group, {A, C, B});
				Description.CreateTriangle(Group, {A, D, C});
			}
		}
		if (Fixture.bNonManifold)
		{
			// A third face on the first quad's diagonal cannot join the surface.
			const FVertexID Apex = Description.CreateVertex();
			Attributes.GetVertexPositions()[Apex] = FVector3f(5, 5, -20);
			const FVector3f Down(0, 0, -1);
			const FVertexInstanceID A = Corner(0, 0, Down), C = Corner(1, 1, Down);
			const FVertexInstanceID E = Description.CreateVertexInstance(Apex);
			Attributes.GetVertexInstanceNormals()[E] = Down;
			Description.CreateTriangle(Groups[0], {A, C, E});
		}
		if (Fixture.bDuplicate)
		{
			// A lone face and the same face again on instances of its own: the copy refuses it as a repeat.
			FVertexID Lone[3];
			for (int32 Index = 0; Index < 3; ++Index)
			{
				Lone[Index] = Description.CreateVertex();
				Attributes.GetVertexPositions()[Lone[Index]] = FVector3f(100.0f + Index * 10.0f, Index == 2 ? 10.0f : 0.0f, 0);
			}
			for (int32 Copy = 0; Copy < 2; ++Copy)
			{
				FVertexInstanceID Instances[3];
				for (int32 Index = 0; Index < 3; ++Index)
				{
					Instances[Index] = Description.CreateVertexInstance(Lone[Index]);
					Attributes.GetVertexInstanceNormals()[Instances[Index]] = FVector3f(0, 0, Copy == 0 ? 1.0f : -1.0f);
					for (int32 Channel = 0; Channel < Fixture.UVChannels; ++Channel) { Attributes.GetVertexInstanceUVs().Set(Instances[Index], Channel, FVector2f(Index * 0.5f, 0)); }
				}
				Description.CreateTriangle(Groups[Fixture.Sections - 1], {Instances[0], Instances[2], Instances[1]});
			}
		}
		if (Fixture.bFreeSlots)
		{
			TArray<FTriangleID> Doomed;
			int32 Index = 0;
			for (const FTriangleID Triangle : Description.Triangles().GetElementIDs()) { if (Index++ % 3 == 1) { Doomed.Add(Triangle); } }
			for (const FTriangleID Triangle : Doomed) { Description.DeleteTriangle(Triangle); }
			// A vertex nothing uses any more leaves a gap in the vertices too.
			const FVertexID Loose = Description.CreateVertex();
			Attributes.GetVertexPositions()[Loose] = FVector3f(-1, -1, -1);
			Description.DeleteVertex(FVertexID(1));
		}
		return Description;
	}

	/** The number of elements of one vertex's corners that hold the same value as another of its elements. */
	template <typename OverlayType>
	int32 CountNeedlessElements(const FDynamicMesh3& Mesh, const OverlayType& Overlay)
	{
		int32 Needless = 0;
		TMap<int32, TArray<int32>> ElementsOfVertex;
		for (const int32 Tid : Mesh.TriangleIndices())
		{
			const FIndex3i Tri = Mesh.GetTriangle(Tid);
			for (int32 Corner = 0; Corner < 3; ++Corner)
			{
				const int32 Element = Overlay.GetTriangle(Tid)[Corner];
				TArray<int32>& Seen = ElementsOfVertex.FindOrAdd(Tri[Corner]);
				if (Seen.Contains(Element)) { continue; }
				for (const int32 Other : Seen) { if (Overlay.GetElement(Other) == Overlay.GetElement(Element)) { ++Needless; } }
				Seen.Add(Element);
			}
		}
		return Needless;
	}
	/** The fixture made into a built static mesh asset of that name, then copied back into a dynamic mesh. */
	UDynamicMesh* CopiedBack(const FFixture& Fixture, const FString& Name, int32& OutSourceTriangles)
	{
		UStaticMesh* Asset = NewObject<UStaticMesh>(CreatePackage(*(TEXT("/Game/Tests/") + Name)), *Name, RF_Public | RF_Standalone);
		Asset->AddSourceModel();
		FMeshDescription Source = MakeDescription(Fixture);
		OutSourceTriangles = Source.Triangles().Num();
		Asset->CreateMeshDescription(0, MoveTemp(Source));
		Asset->CommitMeshDescription(0);
		Asset->Build(true);

		UDynamicMesh* Back = NewMesh();
		EGeometryScriptOutcomePins Outcome;
		UGeometryScriptLibrary_StaticMeshFunctions::CopyMeshFromStaticMeshV2(Asset, Back, FGeometryScriptCopyMeshFromAssetOptions(), FGeometryScriptMeshReadLOD(), Outcome);
		EXPECT_EQ(Outcome, EGeometryScriptOutcomePins::Success);
		return Outcome == EGeometryScriptOutcomePins::Success ? Back : nullptr;
	}
}

TEST_F(FGeometryCopyBackTest, TheCopyKeepsIdsSectionsUVsAndNormals)
{
	const FFixture Fixtures[] = {
		{TEXT("plain"), 4, 1, 1, false, false, false, 0x560ed33df036437dull},
		{TEXT("freed_slots"), 4, 1, 1, false, true, false, 0xdfd16ae1b29afdeaull},
		{TEXT("three_sections"), 6, 3, 1, false, false, false, 0xbbe60466c589b8e7ull},
		{TEXT("two_uv_sets"), 4, 1, 2, false, false, false, 0xe79991b784ec93e5ull},
		{TEXT("hard_edges"), 4, 2, 1, true, false, false, 0xd9febf13ae01d3c1ull},
		{TEXT("everything"), 6, 3, 2, true, true, true, 0x7b66b91d1b63ef8aull},
	};
	for (const FFixture& Fixture : Fixtures)
	{
		SCOPED_TRACE(FString(Fixture.Name).ToUtf8());
		int32 SourceTriangles = 0;
		const UDynamicMesh* Back = CopiedBack(Fixture, FString::Printf(TEXT("SM_%s"), Fixture.Name), SourceTriangles);
		ASSERT_NE(Back, nullptr);
		const FDynamicMesh3& M = Back->GetMeshRef();
		EXPECT_EQ(M.TriangleCount(), SourceTriangles);
		EXPECT_EQ(M.MaxTriangleID(), M.TriangleCount());
		EXPECT_EQ(M.Attributes()->NumUVLayers(), Fixture.UVChannels);
		for (int32 Channel = 0; Channel < Fixture.UVChannels; ++Channel)
		{
			EXPECT_EQ(CountNeedlessElements(M, *M.Attributes()->GetUVLayer(Channel)), 0) << "channel " << Channel;
		}
		EXPECT_EQ(CountNeedlessElements(M, *M.Attributes()->PrimaryNormals()), 0);
		TSet<int32> Sections;
		for (const int32 Tid : M.TriangleIndices()) { Sections.Add(M.Attributes()->GetMaterialID()->GetValue(Tid)); }
		EXPECT_EQ(Sections.Num(), Fixture.Sections);
		const uint64 Print = MeshFingerprint(M);
		EXPECT_EQ(Print, Fixture.Expected) << "fingerprint 0x" << std::hex << Print;
	}
}

TEST_F(FGeometryCopyBackTest, TheCopysEdgesAndElementParentsAreAsOneTriangleAtATimeMadeThem)
{
	struct FCase
	{
		FFixture Fixture;
		uint64 Expected;
	};
	// The prints of the copy as it was made appending one triangle and one overlay corner at a time.
	auto With = [](FFixture Fixture, bool bDuplicate) { Fixture.bDuplicate = bDuplicate; return Fixture; };
	const FCase Cases[] = {
		{{TEXT("plain"), 4, 1, 1}, 0xabf49c15c38c05eaull},
		{{TEXT("freed_slots"), 4, 1, 1, false, true}, 0x885ae20fd51f7da9ull},
		{{TEXT("three_sections"), 6, 3, 1}, 0x10d0d251ed14bdbdull},
		{{TEXT("two_uv_sets"), 4, 1, 2}, 0x4366e2bc96a1428aull},
		{{TEXT("hard_edges"), 4, 2, 1, true}, 0xe58e004065448492ull},
		{{TEXT("non_manifold"), 4, 1, 1, false, false, true}, 0xad968e112e66d7faull},
		{With({TEXT("duplicate"), 4, 2, 2}, true), 0x28546c1dd33fe007ull},
		{With({TEXT("everything"), 6, 3, 2, true, true, true}, true), 0x04f0afaf18c1f3eeull},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(FString(Case.Fixture.Name).ToUtf8());
		int32 SourceTriangles = 0;
		const UDynamicMesh* Back = CopiedBack(Case.Fixture, FString::Printf(TEXT("SM_Topology_%s"), Case.Fixture.Name), SourceTriangles);
		ASSERT_NE(Back, nullptr);
		const FDynamicMesh3& M = Back->GetMeshRef();
		EXPECT_TRUE(M.CheckValidity());
		// A refused face comes through on corners of its own.
		EXPECT_EQ(M.TriangleCount(), SourceTriangles);
		const uint64 Print = MeshFingerprint(M) ^ (MeshTopologyFingerprint(M) * 31);
		EXPECT_EQ(Print, Case.Expected) << "fingerprint 0x" << std::hex << Print;
	}
}
