// The dynamic mesh: ids that keep their gaps until compacted, edges and closedness, refused
// triangles, and overlays whose elements live apart from the vertices.
#include <gtest/gtest.h>

#include "DynamicMesh/DynamicMesh3.h"

using namespace UE::Geometry;

namespace
{
	/** A tetrahedron facing out, with a UV seam: triangle 0 has elements of its own. */
	FDynamicMesh3 MakeTetrahedron()
	{
		FDynamicMesh3 Mesh;
		Mesh.EnableTriangleGroups();
		// The attribute set has to exist before the next line reaches through `Attributes()` to
		// add material ids to it.
		Mesh.EnableAttributes();
		Mesh.Attributes()->EnableMaterialID();
		const int32 V0 = Mesh.AppendVertex(FVector3d(0, 0, 0));
		const int32 V1 = Mesh.AppendVertex(FVector3d(1, 0, 0));
		const int32 V2 = Mesh.AppendVertex(FVector3d(0, 1, 0));
		const int32 V3 = Mesh.AppendVertex(FVector3d(0, 0, 1));
		// Neighbouring faces run along their common edge in opposite directions: the first goes
		// from V2 to V1, the third from V1 to V2. Turning one face round would break this and the
		// signed volume below.
		const FIndex3i Tris[4] = {{V0, V2, V1}, {V0, V1, V3}, {V1, V2, V3}, {V2, V0, V3}};
		FDynamicMeshUVOverlay* UVs = Mesh.Attributes()->PrimaryUV();
		TArray<int32> Shared;
		// One element per vertex, in vertex order, so `Shared` can be indexed by vertex id as long
		// as the ids are 0 to 3.
		for (int32 V = 0; V < 4; ++V) { Shared.Add(UVs->AppendElement(FVector2f(float(V) * 0.25f, 0.5f))); }
		for (int32 Index = 0; Index < 4; ++Index)
		{
			const int32 Tid = Mesh.AppendTriangle(Tris[Index], Index);
			EXPECT_EQ(Tid, Index);
			FIndex3i Elements(Shared[Tris[Index].A], Shared[Tris[Index].B], Shared[Tris[Index].C]);
			if (Index == 0)
			{
				// C++ leaves the order of these three calls open, so the new element ids are not
				// fixed. Each corner still gets its own value, which is why the tests find these
				// elements through the triangle's corners.
				Elements = FIndex3i(UVs->AppendElement(FVector2f(0, 0)), UVs->AppendElement(FVector2f(1, 0)), UVs->AppendElement(FVector2f(0, 1)));
			}
			UVs->SetTriangle(Tid, Elements, Tris[Index]);
			// Material ids start at 10 so that they can't be mistaken for the triangle ids and
			// groups, which both equal `Index`.
			Mesh.Attributes()->GetMaterialID()->SetValue(Tid, 10 + Index);
		}
		return Mesh;
	}

	double SignedVolume(const FDynamicMesh3& Mesh)
	{
		double Volume = 0.0;
		for (const int32 Tid : Mesh.TriangleIndices())
		{
			FVector3d A, B, C;
			Mesh.GetTriVertices(Tid, A, B, C);
			// Adds the signed volume of the tetrahedron between the origin and the face, positive
			// when the face looks away from the origin. In the fixture three faces touch the
			// origin and add 0, and the slanted one adds 1/6.
			Volume += FVector3d::DotProduct(A, FVector3d::CrossProduct(B, C)) / 6.0;
		}
		return Volume;
	}
}

TEST(FDynamicMesh3Test, ATetrahedronIsClosedWithSixEdgesAndFacesOut)
{
	const FDynamicMesh3 Mesh = MakeTetrahedron();
	EXPECT_EQ(Mesh.VertexCount(), 4);
	EXPECT_EQ(Mesh.TriangleCount(), 4);
	// Four triangles have twelve sides, and each edge is shared by two of them.
	EXPECT_EQ(Mesh.EdgeCount(), 6);
	EXPECT_TRUE(Mesh.IsClosed());
	EXPECT_TRUE(Mesh.CheckValidity());
	EXPECT_NEAR(SignedVolume(Mesh), 1.0 / 6.0, 1e-12);
	EXPECT_NEAR(Mesh.GetTriNormal(0).Z, -1.0, 1e-12);
	const FAxisAlignedBox3d Bounds = Mesh.GetBounds();
	EXPECT_EQ(Bounds.Min, FVector3d(0, 0, 0));
	EXPECT_EQ(Bounds.Max, FVector3d(1, 1, 1));
	// With no edges there is none left open, so an empty mesh counts as closed.
	EXPECT_TRUE(FDynamicMesh3().IsClosed());
	EXPECT_TRUE(FDynamicMesh3().GetBounds().IsEmpty());
}

TEST(FDynamicMesh3Test, TrianglesThatWouldBreakTheSurfaceAreRefused)
{
	FDynamicMesh3 Mesh = MakeTetrahedron();
	const int32 Extra = Mesh.AppendVertex(FVector3d(2, 2, 2));
	// Edge 0-1 already has triangles 0 and 1 on it, so a third cannot join.
	EXPECT_EQ(Mesh.AppendTriangle(FIndex3i(0, 1, Extra)), FDynamicMesh3::NonManifoldID);
	EXPECT_EQ(Mesh.AppendTriangle(FIndex3i(0, 0, Extra)), FDynamicMesh3::InvalidID);
	EXPECT_EQ(Mesh.AppendTriangle(FIndex3i(0, 99, Extra)), FDynamicMesh3::InvalidID);
	EXPECT_EQ(Mesh.TriangleCount(), 4);

	FDynamicMesh3 Open;
	for (int32 Index = 0; Index < 3; ++Index) { Open.AppendVertex(FVector3d(Index, Index * Index, 0)); }
	EXPECT_EQ(Open.AppendTriangle(0, 1, 2), 0);
	// Every edge here has just one triangle, so the refusal comes from the repeated vertices and
	// not from a full edge.
	EXPECT_EQ(Open.AppendTriangle(0, 1, 2), FDynamicMesh3::DuplicateTriangleID);
	EXPECT_FALSE(Open.IsClosed());
}

TEST(FDynamicMesh3Test, RemovedTrianglesLeaveGapsUntilCompacted)
{
	FDynamicMesh3 Mesh = MakeTetrahedron();
	ASSERT_EQ(Mesh.RemoveTriangle(1), EMeshResult::Ok);
	EXPECT_EQ(Mesh.RemoveTriangle(1), EMeshResult::Failed_NotATriangle);
	EXPECT_FALSE(Mesh.IsTriangle(1));
	EXPECT_EQ(Mesh.TriangleCount(), 3);
	// This is one past the highest id in use, not a count: triangle 3 is still there, so it stays
	// at 4.
	EXPECT_EQ(Mesh.MaxTriangleID(), 4);
	EXPECT_FALSE(Mesh.IsClosed());
	EXPECT_FALSE(Mesh.IsCompact());
	EXPECT_FALSE(Mesh.Attributes()->PrimaryUV()->IsSetTriangle(1));

	Mesh.CompactInPlace();
	EXPECT_TRUE(Mesh.IsCompact());
	EXPECT_TRUE(Mesh.CheckValidity());
	EXPECT_EQ(Mesh.MaxTriangleID(), 3);
	// Old triangles 0, 2, 3 are now 0, 1, 2, with their groups, material ids and UVs.
	EXPECT_EQ(Mesh.GetTriangleGroup(1), 2);
	// Old triangle 3 was given 10 + 3.
	EXPECT_EQ(Mesh.Attributes()->GetMaterialID()->GetValue(2), 13);
	const FDynamicMeshUVOverlay* UVs = Mesh.Attributes()->PrimaryUV();
	EXPECT_EQ(UVs->GetElement(UVs->GetTriangle(0).B), FVector2f(1, 0));
	// Four shared elements and three of triangle 0's own. Removing triangle 1 frees none, because
	// triangles 2 and 3 still use all the shared ones.
	EXPECT_EQ(UVs->ElementCount(), 7);
	// The three edges around the hole remain, each with one triangle left.
	EXPECT_EQ(Mesh.EdgeCount(), 6);
}

TEST(FDynamicMesh3Test, UVElementsLiveApartFromVerticesAndCopiesAreDeep)
{
	const FDynamicMesh3 Mesh = MakeTetrahedron();
	const FDynamicMeshUVOverlay* UVs = Mesh.Attributes()->PrimaryUV();
	// Vertex 0 carries two elements: the shared one and triangle 0's own.
	const int32 Own = UVs->GetTriangle(0).A;
	// Corner A of triangle 1 is vertex 0 as well, but takes its element from the shared set.
	const int32 Shared = UVs->GetTriangle(1).A;
	EXPECT_NE(Own, Shared);
	EXPECT_EQ(UVs->GetParentVertex(Own), 0);
	EXPECT_EQ(UVs->GetParentVertex(Shared), 0);

	FDynamicMesh3 Copy = Mesh;
	// Changes an overlay value and a vertex position in the copy, so that storage shared with the
	// original would show up in either check below.
	Copy.Attributes()->PrimaryUV()->SetElement(Own, FVector2f(9, 9));
	Copy.SetVertex(0, FVector3d(-1, -1, -1));
	EXPECT_EQ(UVs->GetElement(Own), FVector2f(0, 0));
	EXPECT_EQ(Mesh.GetVertex(0), FVector3d(0, 0, 0));
	EXPECT_TRUE(Copy.CheckValidity());

	FDynamicMeshAttributeSet Layers;
	EXPECT_EQ(Layers.NumUVLayers(), 1);
	Layers.SetNumUVLayers(3);
	EXPECT_EQ(Layers.NumUVLayers(), 3);
	Layers.SetNumUVLayers(2);
	// Two layers have indices 0 and 1, so index 2 gives null.
	EXPECT_EQ(Layers.GetUVLayer(2), nullptr);
	EXPECT_FALSE(Layers.HasMaterialID());
}
