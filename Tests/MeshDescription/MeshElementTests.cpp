/*
 * Builds small meshes and checks the connectivity that the description derives from them: edges,
 * triangles, polygons and the lists linking them. The earlier tests follow one mesh through
 * splitting, deleting, compacting and reversing. The later ones build the same mesh twice, once an
 * element at a time and once in blocks, and compare stored bytes and connectivity lists through
 * ExpectSameElements. That comparison only works when both meshes hand out the same IDs, so each
 * pair is built by the same steps in the same order.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "MeshDescriptionTestMeshes.h"
#include "Serialization/MemoryWriter.h"

#include <string>

TEST(FMeshDescription, AQuadPolygonIsTwoTrianglesWithFiveEdges)
{
	FTestMesh Test;
	const FPolygonID Polygon = Test.AddPolygon({FVector3f(0, 0, 0), FVector3f(1, 0, 0), FVector3f(1, 1, 0), FVector3f(0, 1, 0)});
	const FMeshDescription& Mesh = Test.Mesh;
	EXPECT_EQ(Mesh.Vertices().Num(), 4);
	EXPECT_EQ(Mesh.VertexInstances().Num(), 4);
	EXPECT_EQ(Mesh.Triangles().Num(), 2);
	EXPECT_EQ(Mesh.Polygons().Num(), 1);
	// Four outline edges plus the diagonal, which the two triangles share instead of each making
	// its own.
	EXPECT_EQ(Mesh.Edges().Num(), 5);
	EXPECT_EQ(Mesh.GetNumPolygonTriangles(Polygon), 2);
	EXPECT_EQ(Mesh.GetPolygonVertexInstances(Polygon).Num(), 4);
	EXPECT_EQ(Mesh.GetPolygonPerimeterEdges(Polygon).Num(), 4);
	EXPECT_EQ(Mesh.GetPolygonInternalEdges(Polygon).Num(), 1);
	EXPECT_EQ(Mesh.GetPolygonPolygonGroup(Polygon), Test.Group);
	EXPECT_EQ(Mesh.GetNumPolygonGroupPolygons(Test.Group), 1);
	EXPECT_EQ(Mesh.GetNumPolygonGroupTriangles(Test.Group), 2);
	for (const FTriangleID Triangle : Mesh.Triangles().GetElementIDs())
	{
		EXPECT_EQ(Mesh.GetTrianglePolygon(Triangle), Polygon);
		EXPECT_EQ(Mesh.GetTrianglePolygonGroup(Triangle), Test.Group);
		// Triangles keep the outline's winding.
		EXPECT_GT(Test.TriangleArea(Triangle, FVector::UpVector), 0.0);
		// The diagonal is the only edge with a triangle on both sides, so each triangle has
		// exactly one neighbour.
		EXPECT_EQ(Mesh.GetTriangleAdjacentTriangles(Triangle).Num(), 1);
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			EXPECT_EQ(Mesh.GetVertexInstanceVertex(Mesh.GetTriangleVertexInstance(Triangle, Corner)), Mesh.GetTriangleVertices(Triangle)[Corner]);
		}
	}
	// Asked for as 1 to 0 although the outline runs from 0 to 1: the lookup has to find the edge
	// from either end.
	const FEdgeID Edge = Mesh.GetVertexPairEdge(FVertexID(1), FVertexID(0));
	ASSERT_NE(Edge, INDEX_NONE);
	EXPECT_EQ(Mesh.GetNumEdgeConnectedTriangles(Edge), 1);
	EXPECT_FALSE(Mesh.IsEdgeInternal(Edge));
	EXPECT_EQ(Mesh.GetVertexAdjacentVertices(FVertexID(0)).Num(), Mesh.GetNumVertexConnectedEdges(FVertexID(0)));
}

TEST(FMeshDescription, ConcaveOutlinesSplitIntoTrianglesInsideThem)
{
	struct FCase
	{
		const char* Name;
		TArray<FVector3f> Points;
		// The plain area worked out by hand, or 0 to skip that check. The L is a 2 x 2 square less
		// a unit square, 3; the arrow is a triangle of 8 less a notch of 2, 6.
		double Area;
	};
	const FCase Cases[] = {
		{"L shape", {FVector3f(0, 0, 0), FVector3f(2, 0, 0), FVector3f(2, 1, 0), FVector3f(1, 1, 0), FVector3f(1, 2, 0), FVector3f(0, 2, 0)}, 3.0},
		{"arrow", {FVector3f(0, 0, 0), FVector3f(4, 2, 0), FVector3f(0, 4, 0), FVector3f(1, 2, 0)}, 6.0},
		{"tilted pentagon", {FVector3f(0, 0, 0), FVector3f(2, 0, 2), FVector3f(3, 1, 3), FVector3f(1, 2, 1), FVector3f(-1, 1, -1)}, 0.0},
	};
	for (const FCase& Case : Cases)
	{
		FTestMesh Test;
		const FPolygonID Polygon = Test.AddPolygon(Case.Points);
		EXPECT_EQ(Test.Mesh.GetNumPolygonTriangles(Polygon), Case.Points.Num() - 2) << Case.Name;
		// Every triangle turns the outline's way and together they cover exactly its area.
		FVector Normal = FVector::ZeroVector;
		for (int32 Index = 0; Index < Case.Points.Num(); ++Index)
		{
			// The cross products of neighbouring points, with the last wrapping round to the
			// first, add up to a vector along the normal whose length is twice the enclosed area.
			// It works for concave outlines too, as the parts outside cancel.
			Normal += FVector(Case.Points[Index]) ^ FVector(Case.Points[(Index + 1) % Case.Points.Num()]);
		}
		// Taken before Normalize, which reduces the length to 1. It is a doubled area, as
		// TriangleArea returns, so the two can be compared directly: 12 for the arrow.
		const double OutlineArea = Normal.Size();
		Normal.Normalize();
		double Sum = 0.0;
		for (const FTriangleID Triangle : Test.Mesh.GetPolygonTriangles(Polygon))
		{
			const double Area = Test.TriangleArea(Triangle, Normal);
			// The sum alone can't tell a good split from a bad one. Cutting the arrow from corner
			// 0 to corner 2 gives doubled areas of 16 and -4, which still add up to 12; only the
			// sign of each triangle shows that one lies outside.
			EXPECT_GT(Area, 0.0) << Case.Name;
			Sum += Area;
		}
		EXPECT_NEAR(Sum, OutlineArea, 1e-4) << Case.Name;
		if (Case.Area > 0.0) { EXPECT_NEAR(Sum * 0.5, Case.Area, 1e-4) << Case.Name; }
	}
}

TEST(FMeshDescription, DeletingATriangleReportsWhatItLeavesUnused)
{
	FTestMesh Test;
	FMeshDescription& Mesh = Test.Mesh;
	Test.AddPolygon({FVector3f(0, 0, 0), FVector3f(1, 0, 0), FVector3f(0, 1, 0)});
	const FTriangleID Triangle(0);
	TArray<FEdgeID> Edges;
	TArray<FVertexInstanceID> Instances;
	TArray<FPolygonGroupID> Groups;
	// The three arrays collect the edges, instances and groups that no triangle uses any more. The
	// polygon isn't among them because it goes away together with its last triangle.
	Mesh.DeleteTriangle(Triangle, &Edges, &Instances, &Groups);
	EXPECT_FALSE(Mesh.IsTriangleValid(Triangle));
	EXPECT_EQ(Mesh.Polygons().Num(), 0);
	EXPECT_EQ(Edges.Num(), 3);
	EXPECT_EQ(Instances.Num(), 3);
	// An assert, since Groups[0] is read further down and an empty array must stop the test here.
	ASSERT_EQ(Groups.Num(), 1);
	// Reported, not deleted: the caller decides.
	EXPECT_EQ(Mesh.Edges().Num(), 3);
	// Deletion runs from the users to the used: edges and instances first, then the vertices they
	// stood on, then the group. An element still in use stays in place, so another order could
	// leave some behind.
	for (const FEdgeID Edge : Edges) { Mesh.DeleteEdge(Edge); }
	TArray<FVertexID> Vertices;
	for (const FVertexInstanceID Instance : Instances) { Mesh.DeleteVertexInstance(Instance, &Vertices); }
	EXPECT_EQ(Vertices.Num(), 3);
	for (const FVertexID Vertex : Vertices) { Mesh.DeleteVertex(Vertex); }
	Mesh.DeletePolygonGroup(Groups[0]);
	EXPECT_TRUE(Mesh.IsEmpty());
}

TEST(FMeshDescription, ElementsInUseCannotBeDeleted)
{
	FTestMesh Test;
	FMeshDescription& Mesh = Test.Mesh;
	Test.AddPolygon({FVector3f(0, 0, 0), FVector3f(1, 0, 0), FVector3f(0, 1, 0)});
	// The single triangle keeps all four of these in use, directly or through its instances and
	// edges. Each call returns normally and leaves its element valid, so a caller has to check
	// validity to learn that nothing was deleted.
	Mesh.DeleteVertex(FVertexID(0));
	Mesh.DeleteVertexInstance(FVertexInstanceID(0));
	Mesh.DeleteEdge(FEdgeID(0));
	Mesh.DeletePolygonGroup(Test.Group);
	EXPECT_TRUE(Mesh.IsVertexValid(FVertexID(0)));
	EXPECT_TRUE(Mesh.IsVertexInstanceValid(FVertexInstanceID(0)));
	EXPECT_TRUE(Mesh.IsEdgeValid(FEdgeID(0)));
	EXPECT_TRUE(Mesh.IsPolygonGroupValid(Test.Group));
}

TEST(FMeshDescription, FreedSlotsAreReusedUntilCompactRenumbers)
{
	FTestMesh Test;
	FMeshDescription& Mesh = Test.Mesh;
	// This ref is taken once and read after a delete and after Compact, so it must keep reaching
	// the values when the slots move.
	const TVertexAttributesRef<FVector3f> Positions = FMeshAttributes(Mesh).GetVertexPositions();
	for (int32 Index = 0; Index < 4; ++Index) { Positions[Mesh.CreateVertex()] = FVector3f((float)Index, 0, 0); }
	Mesh.DeleteVertex(FVertexID(1));
	EXPECT_EQ(Positions[FVertexID(1)], FVector3f::ZeroVector) << "a freed slot goes back to the default";
	EXPECT_TRUE(Mesh.NeedsCompact());
	const FVertexID Reused = Mesh.CreateVertex();
	EXPECT_EQ(Reused, FVertexID(1));
	Mesh.DeleteVertex(FVertexID(0));
	// Num counts live elements while GetArraySize counts slots, freed ones included: four slots
	// with slot 0 empty give 3 and 4. Compact makes the two equal.
	EXPECT_EQ(Mesh.Vertices().Num(), 3);
	EXPECT_EQ(Mesh.Vertices().GetArraySize(), 4);
	FElementIDRemappings Remappings;
	Mesh.Compact(Remappings);
	EXPECT_FALSE(Mesh.NeedsCompact());
	EXPECT_EQ(Mesh.Vertices().GetArraySize(), 3);
	// A deleted element has no new ID. Slot 0 was the only gap, so vertex 3 moves down by one to 2
	// and takes its position (3, 0, 0) along.
	EXPECT_EQ(Remappings.GetRemappedVertexID(FVertexID(0)), INDEX_NONE);
	EXPECT_EQ(Remappings.GetRemappedVertexID(FVertexID(3)), FVertexID(2));
	EXPECT_EQ(Positions[FVertexID(2)], FVector3f(3, 0, 0));
}

TEST(FMeshDescription, CompactKeepsConnectivityAndAttributes)
{
	FTestMesh Test;
	FMeshDescription& Mesh = Test.Mesh;
	Test.AddPolygon({FVector3f(9, 9, 9), FVector3f(8, 9, 9), FVector3f(9, 8, 9)});
	const FPolygonID Kept = Test.AddPolygon({FVector3f(0, 0, 0), FVector3f(1, 0, 0), FVector3f(1, 1, 0), FVector3f(0, 1, 0)});
	// Corner positions are recorded instead of IDs, because Compact renumbers the IDs while
	// positions and their order must survive.
	const TArray<FVector3f> Before = [&]()
	{
		TArray<FVector3f> Points;
		for (const FVertexInstanceID Instance : Mesh.GetPolygonVertexInstances(Kept)) { Points.Add(FMeshAttributes(Mesh).GetVertexPositions()[Mesh.GetVertexInstanceVertex(Instance)]); }
		return Points;
	}();
	TArray<FEdgeID> Edges;
	TArray<FVertexInstanceID> Instances;
	// Removing the first polygon and all it leaves unused opens gaps at the low end of the arrays,
	// so the quad's elements have to move when the mesh is compacted.
	Mesh.DeletePolygon(FPolygonID(0), &Edges, &Instances);
	for (const FEdgeID Edge : Edges) { Mesh.DeleteEdge(Edge); }
	TArray<FVertexID> Vertices;
	for (const FVertexInstanceID Instance : Instances) { Mesh.DeleteVertexInstance(Instance, &Vertices); }
	for (const FVertexID Vertex : Vertices) { Mesh.DeleteVertex(Vertex); }
	FElementIDRemappings Remappings;
	Mesh.Compact(Remappings);
	// Kept is out of date once Compact has run; the remapping is the way from the old ID to the
	// new one, here from 1 to 0.
	const FPolygonID Moved = Remappings.GetRemappedPolygonID(Kept);
	ASSERT_EQ(Moved, FPolygonID(0));
	EXPECT_EQ(Mesh.Vertices().GetArraySize(), 4);
	EXPECT_EQ(Mesh.Edges().GetArraySize(), 5);
	EXPECT_EQ(Mesh.Triangles().GetArraySize(), 2);
	TArray<FVector3f> After;
	for (const FVertexInstanceID Instance : Mesh.GetPolygonVertexInstances(Moved)) { After.Add(FMeshAttributes(Mesh).GetVertexPositions()[Mesh.GetVertexInstanceVertex(Instance)]); }
	EXPECT_EQ(After, Before);
	for (const FTriangleID Triangle : Mesh.Triangles().GetElementIDs())
	{
		EXPECT_EQ(Mesh.GetTrianglePolygon(Triangle), Moved);
		// The link is stored or found from both ends. A triangle's edges and an edge's triangles
		// must be renumbered alike, or one side would point at the wrong element.
		for (const FEdgeID Edge : Mesh.GetTriangleEdges(Triangle)) { EXPECT_TRUE(Mesh.GetEdgeConnectedTriangleIDs(Edge).Contains(Triangle)); }
	}
}

TEST(FMeshDescription, ReversingAPolygonReversesItsTriangles)
{
	FTestMesh Test;
	const FPolygonID Polygon = Test.AddPolygon({FVector3f(0, 0, 0), FVector3f(1, 0, 0), FVector3f(1, 1, 0), FVector3f(0, 1, 0)});
	Test.Mesh.ReversePolygonFacing(Polygon);
	for (const FTriangleID Triangle : Test.Mesh.GetPolygonTriangles(Polygon))
	{
		EXPECT_LT(Test.TriangleArea(Triangle, FVector::UpVector), 0.0);
		const TArrayView<const FVertexID> Corners = Test.Mesh.GetTriangleVertices(Triangle);
		const TArrayView<const FEdgeID> Edges = Test.Mesh.GetTriangleEdges(Triangle);
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			// Edge slot N of a triangle joins corner N to corner N + 1, wrapping at 3. Reversing
			// the corners without reordering the edges would break this pairing even though the
			// same three edges remain.
			EXPECT_EQ(Edges[Corner], Test.Mesh.GetVertexPairEdge(Corners[Corner], Corners[(Corner + 1) % 3]));
		}
	}
	// The outline 0, 1, 2, 3 is now read backwards, so it starts at what was its last instance.
	EXPECT_EQ(Test.Mesh.GetPolygonVertexInstances(Polygon)[0], FVertexInstanceID(3));
}

namespace
{
	/** A strip of quads (two triangles each) over a row of points, two groups taking turns, made one element at a time or in blocks. */
	void MakeStrip(FTestMesh& Test, int32 Quads, bool bBlocks)
	{
		FMeshDescription& Mesh = Test.Mesh;
		// Attributes of other types, channels and defaults: new slots take each default.
		Mesh.VertexInstanceAttributes().RegisterAttribute<FVector2f>(TEXT("Uv"), 2, FVector2f(0.5f, 0.25f));
		Mesh.VertexInstanceAttributes().RegisterAttribute<float>(TEXT("Sign"), 1, -1.0f);
		Mesh.EdgeAttributes().RegisterAttribute<bool>(TEXT("Hard"), 1, true);
		Mesh.TriangleAttributes().RegisterAttribute<int32>(TEXT("Mark"), 1, 7);
		const FPolygonGroupID Other = Mesh.CreatePolygonGroup();
		// Each column has two points and there is one more column than quads: 7 quads take 16
		// points.
		const int32 NumPoints = (Quads + 1) * 2;
		// A block's IDs are consecutive, so the first one is enough to work out the rest. The
		// INDEX_NONE value is just a filler that the one-at-a-time path doesn't read.
		const FVertexID First = bBlocks ? Mesh.CreateVertices(NumPoints) : FVertexID(INDEX_NONE);
		TArray<FVertexID> Vertices;
		for (int32 Point = 0; Point < NumPoints; ++Point) { Vertices.Add(bBlocks ? FVertexID(First.GetValue() + Point) : Mesh.CreateVertex()); }
		for (int32 Point = 0; Point < NumPoints; ++Point) { FMeshAttributes(Mesh).GetVertexPositions()[Vertices[Point]] = FVector3f(float(Point / 2), float(Point % 2), 0.0f); }
		// Each quad's own four corners, so instances and vertices differ.
		TArray<FVertexID> CornerVertices;
		for (int32 Quad = 0; Quad < Quads; ++Quad)
		{
			// Even points lie on y = 0 and odd ones on y = 1, so quad 0 goes round as 0, 2, 3, 1.
			// Neighbouring quads share vertices but not instances: 7 quads have 28 instances over
			// 16 vertices.
			CornerVertices.Append({Vertices[Quad * 2], Vertices[Quad * 2 + 2], Vertices[Quad * 2 + 3], Vertices[Quad * 2 + 1]});
		}
		TArray<FVertexInstanceID> Instances;
		const FVertexInstanceID FirstInstance = bBlocks ? Mesh.CreateVertexInstances(CornerVertices) : FVertexInstanceID(INDEX_NONE);
		for (int32 Index = 0; Index < CornerVertices.Num(); ++Index)
		{
			Instances.Add(bBlocks ? FVertexInstanceID(FirstInstance.GetValue() + Index) : Mesh.CreateVertexInstance(CornerVertices[Index]));
		}
		// Runs of three quads a group.
		for (int32 Run = 0; Run * 3 < Quads; ++Run)
		{
			// With 7 quads the runs are 0-2, 3-5 and 6, in the first group, the other and the
			// first again. The Min below cuts the last run short.
			const FPolygonGroupID Group = Run % 2 == 0 ? Test.Group : Other;
			TArray<FVertexInstanceID> Corners;
			for (int32 Quad = Run * 3; Quad < FMath::Min(Quads, Run * 3 + 3); ++Quad)
			{
				const FVertexInstanceID* Q = &Instances[Quad * 4];
				// Both triangles start at corner 0 and share the diagonal from 0 to 2.
				Corners.Append({Q[0], Q[1], Q[2], Q[0], Q[2], Q[3]});
			}
			if (bBlocks)
			{
				const FTriangleID FirstTriangle = Mesh.CreateTriangles(Group, Corners);
				EXPECT_EQ(Mesh.GetTrianglePolygonGroup(FirstTriangle), Group);
				continue;
			}
			for (int32 Corner = 0; Corner < Corners.Num(); Corner += 3) { Mesh.CreateTriangle(Group, TArrayView<const FVertexInstanceID>(&Corners[Corner], 3)); }
		}
	}

	// Writes the whole description to memory, so that one comparison of bytes covers everything
	// Serialize stores.
	TArray<uint8> Stored(FMeshDescription& Mesh)
	{
		TArray<uint8> Bytes;
		FMemoryWriter Writer(Bytes);
		Mesh.Serialize(Writer);
		return Bytes;
	}

	/** The same stored bytes, and the same lists found from the connectivity, in their order. */
	void ExpectSameElements(FMeshDescription& A, FMeshDescription& B, const std::string& Label)
	{
		EXPECT_EQ(B.Edges().Num(), A.Edges().Num()) << Label;
		EXPECT_TRUE(Stored(A) == Stored(B)) << "the same stored bytes, " << Label;
		for (const FVertexID Vertex : A.Vertices().GetElementIDs())
		{
			// These arrays are compared in order, so the block calls must list links in the same
			// sequence as single calls, not merely find the same set.
			EXPECT_TRUE(A.GetVertexVertexInstanceIDs(Vertex).ToArray() == B.GetVertexVertexInstanceIDs(Vertex).ToArray()) << Label << ", vertex " << Vertex.GetValue();
			EXPECT_TRUE(A.GetVertexConnectedEdgeIDs(Vertex).ToArray() == B.GetVertexConnectedEdgeIDs(Vertex).ToArray()) << Label << ", vertex " << Vertex.GetValue();
		}
		for (const FEdgeID Edge : A.Edges().GetElementIDs())
		{
			EXPECT_TRUE(A.GetEdgeConnectedTriangleIDs(Edge).ToArray() == B.GetEdgeConnectedTriangleIDs(Edge).ToArray()) << Label << ", edge " << Edge.GetValue();
		}
		for (const FVertexInstanceID Instance : A.VertexInstances().GetElementIDs())
		{
			EXPECT_TRUE(A.GetVertexInstanceConnectedTriangleIDs(Instance).ToArray() == B.GetVertexInstanceConnectedTriangleIDs(Instance).ToArray()) << Label << ", instance " << Instance.GetValue();
		}
		for (const FPolygonGroupID Group : A.PolygonGroups().GetElementIDs()) { EXPECT_TRUE(A.GetPolygonGroupPolygonIDs(Group).ToArray() == B.GetPolygonGroupPolygonIDs(Group).ToArray()) << Label; }
		for (const FPolygonID Polygon : A.Polygons().GetElementIDs()) { EXPECT_TRUE(A.GetPolygonTriangles(Polygon).ToArray() == B.GetPolygonTriangles(Polygon).ToArray()) << Label; }
	}
}

TEST(FMeshDescription, ElementsMadeInBlocksAreTheElementsMadeOneAtATime)
{
	for (const int32 Quads : {1, 7, 200, 10000})
	for (const bool bFreedEdge : {false, true})
	{
		FTestMesh OneByOne;
		FTestMesh InBlocks;
		// Something made before, so the blocks start after it; with a freed edge slot waiting to be taken again.
		for (FTestMesh* Test : {&OneByOne, &InBlocks})
		{
			// Without a freed edge, this triangle is all that comes before the strip, and it
			// accounts for the extra 1 in the triangle count below.
			Test->AddPolygon({FVector3f(0, 0, 5), FVector3f(1, 0, 5), FVector3f(1, 1, 5)});
			if (!bFreedEdge) { continue; }
			const FVertexID Loose0 = Test->Mesh.CreateVertex();
			const FVertexID Loose1 = Test->Mesh.CreateVertex();
			// The triangle has edges 0 to 2, so these two get 3 and 4, and deleting the first
			// leaves a hole under a live edge. Only an edge slot is freed: vertices made in a
			// block skip free slots while single ones reuse them, so a freed vertex would give the
			// two meshes different IDs.
			const FEdgeID Loose = Test->Mesh.CreateEdge(Loose0, Loose1);
			Test->Mesh.CreateEdge(Loose0, Loose1);
			Test->Mesh.DeleteEdge(Loose);
		}
		MakeStrip(OneByOne, Quads, false);
		MakeStrip(InBlocks, Quads, true);
		EXPECT_EQ(InBlocks.Mesh.Triangles().Num(), 1 + Quads * 2) << Quads;
		ExpectSameElements(OneByOne.Mesh, InBlocks.Mesh, std::to_string(Quads) + " quads" + (bFreedEdge ? ", a freed edge slot waiting" : ""));
	}
}

namespace
{
	/** A Side x Side grid of points with one instance each, so neighbouring triangles share instances and edges. */
	TArray<FVertexInstanceID> MakeGrid(FTestMesh& Test, int32 Side)
	{
		TArray<FVertexInstanceID> Instances;
		for (int32 Point = 0; Point < Side * Side; ++Point)
		{
			const FVertexID Vertex = Test.Mesh.CreateVertex();
			// Row by row from the bottom: with Side 6, point 7 lies at (1, 1). On a fresh mesh a
			// point, its vertex and its instance all have the same number, which the cases below
			// use when they name vertices directly.
			FMeshAttributes(Test.Mesh).GetVertexPositions()[Vertex] = FVector3f(float(Point % Side), float(Point / Side), 0.0f);
			Instances.Add(Test.Mesh.CreateVertexInstance(Vertex));
		}
		return Instances;
	}

	/** Two triangles a quad over the grid's rows FirstRow .. EndRow - 1 of quads. */
	TArray<FVertexInstanceID> GridCorners(const TArray<FVertexInstanceID>& Grid, int32 Side, int32 FirstRow, int32 EndRow)
	{
		TArray<FVertexInstanceID> Corners;
		for (int32 Row = FirstRow; Row < EndRow; ++Row)
		{
			for (int32 Column = 0; Column + 1 < Side; ++Column)
			{
				// EndRow may be at most Side - 1, because each row of quads also reads the row of
				// points after it. For Side 12 the first quad is A 0, B 1, C 13, D 12, cut along
				// A-C.
				const FVertexInstanceID A = Grid[Row * Side + Column], B = Grid[Row * Side + Column + 1];
				const FVertexInstanceID C = Grid[(Row + 1) * Side + Column + 1], D = Grid[(Row + 1) * Side + Column];
				Corners.Append({A, B, C, A, C, D});
			}
		}
		return Corners;
	}

	// The input of one CreateTriangles call, three corners a triangle. The flag picks polygon
	// group 1 instead of 0.
	struct FTriangleBlock
	{
		bool bOtherGroup = false;
		TArray<FVertexInstanceID> Corners;
	};

	// One scenario to be built in both meshes. The functions run once for each mesh, so they must
	// give the same result for the same grid; Before may be null when nothing has to exist
	// beforehand.
	struct FTriangleBlockCase
	{
		const char* Name;
		int32 Side;
		/** Made the same way in both meshes before the blocks. */
		TFunction<void(FMeshDescription&, const TArray<FVertexInstanceID>&)> Before;
		TFunction<TArray<FTriangleBlock>(const TArray<FVertexInstanceID>&)> Blocks;
	};
}

TEST(FMeshDescription, TrianglesMadeInABlockFindAndMakeTheEdgesOneAtATimeWould)
{
	// A side of 130 gives 129 x 129 quads, which is 33,282 triangles and 99,846 corners; a side of
	// 300 gives 536,406 corners.
	const int32 Big = 130;
	// Enough corners that they are put in order over more than one range of work.
	const int32 Huge = 300;
	const FTriangleBlockCase Cases[] = {
		{"a grid whose corners are ordered over several ranges", Huge, nullptr,
			[](const TArray<FVertexInstanceID>& Grid) { return TArray<FTriangleBlock>{{false, GridCorners(Grid, Huge, 0, Huge - 1)}}; }},
		{"a grid in one block, over several ranges of work", Big, nullptr,
			[](const TArray<FVertexInstanceID>& Grid) { return TArray<FTriangleBlock>{{false, GridCorners(Grid, Big, 0, Big - 1)}}; }},
		{"rows made one at a time before share their edges with the block", 12,
			[](FMeshDescription& Mesh, const TArray<FVertexInstanceID>& Grid) {
				// Rows 0 to 3 are made singly and the block starts at row 4, so the edges along
				// points 48 to 59 already exist and must be found, not made again.
				const TArray<FVertexInstanceID> Corners = GridCorners(Grid, 12, 0, 4);
				for (int32 Corner = 0; Corner < Corners.Num(); Corner += 3) { Mesh.CreateTriangle(FPolygonGroupID(0), TArrayView<const FVertexInstanceID>(&Corners[Corner], 3)); }
			},
			[](const TArray<FVertexInstanceID>& Grid) { return TArray<FTriangleBlock>{{false, GridCorners(Grid, 12, 4, 11)}}; }},
		{"two groups, a block each, meeting along a row", 20, nullptr,
			[](const TArray<FVertexInstanceID>& Grid) {
				// The first two blocks meet along point row 9. The third lays rows 3 and 4 down
				// again over existing triangles, so it finds all its edges in place and gives them
				// further triangles.
				return TArray<FTriangleBlock>{{false, GridCorners(Grid, 20, 0, 9)}, {true, GridCorners(Grid, 20, 9, 19)}, {false, GridCorners(Grid, 20, 3, 5)}};
			}},
		{"a pair with two edges either way round before: the first at the corner's start vertex", 6,
			[](FMeshDescription& Mesh, const TArray<FVertexInstanceID>&) {
				// With Side 6, vertex 7 lies above 1 and 8 above 2, so all three pairs are sides
				// of grid triangles. Pairs 0-1 and 2-8 have two edges each, running opposite ways,
				// and the block must settle on the same one as CreateTriangle does.
				Mesh.CreateEdge(FVertexID(1), FVertexID(0));
				Mesh.CreateEdge(FVertexID(0), FVertexID(1));
				Mesh.CreateEdge(FVertexID(7), FVertexID(1));
				Mesh.CreateEdge(FVertexID(2), FVertexID(8));
				Mesh.CreateEdge(FVertexID(8), FVertexID(2));
			},
			[](const TArray<FVertexInstanceID>& Grid) { return TArray<FTriangleBlock>{{false, GridCorners(Grid, 6, 0, 5)}}; }},
		{"corners repeating an instance, a vertex or a whole triangle", 5,
			[](FMeshDescription& Mesh, const TArray<FVertexInstanceID>&) { Mesh.CreateVertexInstance(FVertexID(3)); },
			[](const TArray<FVertexInstanceID>& Grid) {
				// The 5 x 5 grid uses instances 0 to 24, so the one added beforehand on vertex 3
				// is 25.
				const FVertexInstanceID OtherOf3(25);
				// In turn: an instance used twice, two instances of one vertex, an instance
				// returning as the last corner, the same triangle twice and once reversed, and one
				// instance three times. The grid rows added after them use points 10 to 12 again.
				TArray<FVertexInstanceID> Corners = {Grid[0], Grid[0], Grid[1], Grid[3], OtherOf3, Grid[4], Grid[6], Grid[7], Grid[6],
					Grid[10], Grid[11], Grid[12], Grid[10], Grid[11], Grid[12], Grid[12], Grid[11], Grid[10], Grid[2], Grid[2], Grid[2]};
				Corners.Append(GridCorners(Grid, 5, 2, 4));
				return TArray<FTriangleBlock>{{false, Corners}};
			}},
		{"a fan of thousands of triangles round its lowest vertex", 60, nullptr,
			[](const TArray<FVertexInstanceID>& Grid) {
				TArray<FVertexInstanceID> Corners;
				// 3,600 points make 3,598 triangles, and vertex 0 is the lower end of every spoke,
				// so nearly all the searching falls on a single vertex.
				for (int32 Point = 1; Point + 1 < Grid.Num(); ++Point) { Corners.Append({Grid[0], Grid[Point], Grid[Point + 1]}); }
				return TArray<FTriangleBlock>{{false, Corners}};
			}},
		{"a fan round its lowest vertex made from its far end, its pairs' higher vertices coming down", 60, nullptr,
			[](const TArray<FVertexInstanceID>& Grid) {
				TArray<FVertexInstanceID> Corners;
				// The same fan from the other end, starting with 3599, 0, 3598, so the spokes
				// arrive in falling order of their higher vertex.
				for (int32 Point = Grid.Num() - 2; Point >= 1; --Point) { Corners.Append({Grid[Point + 1], Grid[0], Grid[Point]}); }
				return TArray<FTriangleBlock>{{false, Corners}};
			}},
	};
	for (const FTriangleBlockCase& Case : Cases)
	{
		FTestMesh OneByOne;
		FTestMesh InBlocks;
		for (FTestMesh* Test : {&OneByOne, &InBlocks})
		{
			const TArray<FVertexInstanceID> Grid = MakeGrid(*Test, Case.Side);
			// FTestMesh already made group 0, so this one becomes group 1, the ID that bOtherGroup
			// selects.
			Test->Mesh.CreatePolygonGroup();
			if (Case.Before) { Case.Before(Test->Mesh, Grid); }
			for (const FTriangleBlock& Block : Case.Blocks(Grid))
			{
				const FPolygonGroupID Group(Block.bOtherGroup ? 1 : 0);
				if (Test == &InBlocks)
				{
					const FTriangleID First = Test->Mesh.CreateTriangles(Group, Block.Corners);
					// The returned ID must be that of the block's first triangle, so its first
					// corner is the first one passed in.
					EXPECT_EQ(Test->Mesh.GetTriangleVertexInstances(First)[0], Block.Corners[0]) << Case.Name;
					continue;
				}
				for (int32 Corner = 0; Corner < Block.Corners.Num(); Corner += 3) { Test->Mesh.CreateTriangle(Group, TArrayView<const FVertexInstanceID>(&Block.Corners[Corner], 3)); }
			}
		}
		// Two empty meshes would compare equal, so make sure the case built something.
		EXPECT_GT(InBlocks.Mesh.Triangles().Num(), 0) << Case.Name;
		ExpectSameElements(OneByOne.Mesh, InBlocks.Mesh, Case.Name);
	}
}

TEST(FMeshDescription, BlocksTakeNewSlotsAtTheEndAndLeaveFreeOnesFree)
{
	FTestMesh Test;
	FMeshDescription& Mesh = Test.Mesh;
	// An empty request creates nothing and returns INDEX_NONE, so callers must check before
	// counting up from the result.
	EXPECT_EQ(Mesh.CreateVertices(0), INDEX_NONE);
	EXPECT_EQ(Mesh.CreateVertexInstances(TArrayView<const FVertexID>()), INDEX_NONE);
	EXPECT_EQ(Mesh.CreateTriangles(Test.Group, TArrayView<const FVertexInstanceID>()), INDEX_NONE);
	const FVertexID First = Mesh.CreateVertices(3);
	EXPECT_EQ(First, FVertexID(0));
	Mesh.DeleteVertex(FVertexID(1));
	const FVertexID Next = Mesh.CreateVertices(2);
	// Slot 1 is free, yet the block starts at 3: its IDs have to be consecutive, and a single hole
	// can't hold two. That leaves four live vertices in five slots.
	EXPECT_EQ(Next, FVertexID(3));
	EXPECT_EQ(Mesh.Vertices().Num(), 4);
	EXPECT_EQ(Mesh.Vertices().GetArraySize(), 5);
	EXPECT_FALSE(Mesh.IsVertexValid(FVertexID(1)));
	EXPECT_TRUE(Mesh.NeedsCompact());
	// New slots' attributes hold the default, as an element made alone.
	EXPECT_EQ(FMeshAttributes(Mesh).GetVertexPositions()[FVertexID(4)], FVector3f::ZeroVector);
	// The attribute has a value for each slot, so the freed one is counted too.
	EXPECT_EQ(FMeshAttributes(Mesh).GetVertexPositions().GetNumElements(), 5);
	// Vertex 1 is left out because it is deleted. The instances follow this order, so the third of
	// them, First + 2, stands on vertex 3.
	const FVertexID Corners[] = {FVertexID(0), FVertexID(2), FVertexID(3)};
	const FVertexInstanceID Instance = Mesh.CreateVertexInstances(TArrayView<const FVertexID>(Corners, 3));
	EXPECT_EQ(Mesh.GetVertexInstanceVertex(FVertexInstanceID(Instance.GetValue() + 2)), FVertexID(3));
	EXPECT_EQ(Mesh.CreateVertex(), FVertexID(1)) << "one at a time still takes the free slot first";
}
