#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "MeshDescriptionTestMeshes.h"

TEST(FMeshDescription, AQuadPolygonIsTwoTrianglesWithFiveEdges)
{
	FTestMesh Test;
	const FPolygonID Polygon = Test.AddPolygon({FVector3f(0, 0, 0), FVector3f(1, 0, 0), FVector3f(1, 1, 0), FVector3f(0, 1, 0)});
	const FMeshDescription& Mesh = Test.Mesh;
	EXPECT_EQ(Mesh.Vertices().Num(), 4);
	EXPECT_EQ(Mesh.VertexInstances().Num(), 4);
	EXPECT_EQ(Mesh.Triangles().Num(), 2);
	EXPECT_EQ(Mesh.Polygons().Num(), 1);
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
		EXPECT_EQ(Mesh.GetTriangleAdjacentTriangles(Triangle).Num(), 1);
		for (int32 Corner = 0; Corner < 3; ++Corner)
		{
			EXPECT_EQ(Mesh.GetVertexInstanceVertex(Mesh.GetTriangleVertexInstance(Triangle, Corner)), Mesh.GetTriangleVertices(Triangle)[Corner]);
		}
	}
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
			Normal += FVector(Case.Points[Index]) ^ FVector(Case.Points[(Index + 1) % Case.Points.Num()]);
		}
		const double OutlineArea = Normal.Size();
		Normal.Normalize();
		double Sum = 0.0;
		for (const FTriangleID Triangle : Test.Mesh.GetPolygonTriangles(Polygon))
		{
			const double Area = Test.TriangleArea(Triangle, Normal);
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
	Mesh.DeleteTriangle(Triangle, &Edges, &Instances, &Groups);
	EXPECT_FALSE(Mesh.IsTriangleValid(Triangle));
	EXPECT_EQ(Mesh.Polygons().Num(), 0);
	EXPECT_EQ(Edges.Num(), 3);
	EXPECT_EQ(Instances.Num(), 3);
	ASSERT_EQ(Groups.Num(), 1);
	// Reported, not deleted: the caller decides.
	EXPECT_EQ(Mesh.Edges().Num(), 3);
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
	const TVertexAttributesRef<FVector3f> Positions = FMeshAttributes(Mesh).GetVertexPositions();
	for (int32 Index = 0; Index < 4; ++Index) { Positions[Mesh.CreateVertex()] = FVector3f((float)Index, 0, 0); }
	Mesh.DeleteVertex(FVertexID(1));
	EXPECT_EQ(Positions[FVertexID(1)], FVector3f::ZeroVector) << "a freed slot goes back to the default";
	EXPECT_TRUE(Mesh.NeedsCompact());
	const FVertexID Reused = Mesh.CreateVertex();
	EXPECT_EQ(Reused, FVertexID(1));
	Mesh.DeleteVertex(FVertexID(0));
	EXPECT_EQ(Mesh.Vertices().Num(), 3);
	EXPECT_EQ(Mesh.Vertices().GetArraySize(), 4);
	FElementIDRemappings Remappings;
	Mesh.Compact(Remappings);
	EXPECT_FALSE(Mesh.NeedsCompact());
	EXPECT_EQ(Mesh.Vertices().GetArraySize(), 3);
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
	const TArray<FVector3f> Before = [&]()
	{
		TArray<FVector3f> Points;
		for (const FVertexInstanceID Instance : Mesh.GetPolygonVertexInstances(Kept)) { Points.Add(FMeshAttributes(Mesh).GetVertexPositions()[Mesh.GetVertexInstanceVertex(Instance)]); }
		return Points;
	}();
	TArray<FEdgeID> Edges;
	TArray<FVertexInstanceID> Instances;
	Mesh.DeletePolygon(FPolygonID(0), &Edges, &Instances);
	for (const FEdgeID Edge : Edges) { Mesh.DeleteEdge(Edge); }
	TArray<FVertexID> Vertices;
	for (const FVertexInstanceID Instance : Instances) { Mesh.DeleteVertexInstance(Instance, &Vertices); }
	for (const FVertexID Vertex : Vertices) { Mesh.DeleteVertex(Vertex); }
	FElementIDRemappings Remappings;
	Mesh.Compact(Remappings);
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
			EXPECT_EQ(Edges[Corner], Test.Mesh.GetVertexPairEdge(Corners[Corner], Corners[(Corner + 1) % 3]));
		}
	}
	EXPECT_EQ(Test.Mesh.GetPolygonVertexInstances(Polygon)[0], FVertexInstanceID(3));
}
