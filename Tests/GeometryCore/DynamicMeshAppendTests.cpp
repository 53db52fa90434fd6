// Many triangles appended at once leave the mesh exactly as appending them one at a time does: the
// same answers, vertex, triangle and edge ids, each vertex's edge list in order, groups, and the
// same refusals; overlays set in one pass match their one-at-a-time twins too.
#include <gtest/gtest.h>

#include "DynamicMesh/DynamicMesh3.h"

#include <string>

using namespace UE::Geometry;

namespace
{
	using ERefused = FDynamicMesh3::ERefusedTriangle;

	/** A mesh to start from and a batch to append to it. */
	struct FAppendCase
	{
		const char* Name;
		int32 Vertices = 15;
		TArray<FIndex3i> Before;
		/** Triangles of Before removed again (with their lone vertices), leaving freed slots. */
		TArray<int32> Removed;
		bool bGroups = true;
		TArray<FIndex3i> Batch;
		/** Empty, or one group a triangle. */
		TArray<int32> Groups;
		ERefused Refused = ERefused::Skip;
	};

	FDynamicMesh3 MakeStart(const FAppendCase& Case)
	{
		FDynamicMesh3 Mesh;
		if (Case.bGroups) { Mesh.EnableTriangleGroups(); }
		for (int32 Vertex = 0; Vertex < Case.Vertices; ++Vertex) { Mesh.AppendVertex(FVector3d(Vertex % 5, Vertex / 5, Vertex * 0.125)); }
		for (const FIndex3i& Tri : Case.Before) { EXPECT_GE(Mesh.AppendTriangle(Tri, 7), 0); }
		for (const int32 Tid : Case.Removed) { EXPECT_EQ(Mesh.RemoveTriangle(Tid), EMeshResult::Ok); }
		return Mesh;
	}

	/** The batch one triangle at a time, a refused one put on corners of its own when asked. */
	TArray<int32> AppendOneByOne(FDynamicMesh3& Mesh, const FAppendCase& Case)
	{
		TArray<int32> Answers;
		for (int32 Index = 0; Index < Case.Batch.Num(); ++Index)
		{
			const int32 Group = Case.Groups.Num() > 0 ? Case.Groups[Index] : 0;
			int32 Answer = Mesh.AppendTriangle(Case.Batch[Index], Group);
			if (Case.Refused == ERefused::GiveOwnCorners && (Answer == FDynamicMesh3::NonManifoldID || Answer == FDynamicMesh3::DuplicateTriangleID))
			{
				FIndex3i Own;
				for (int32 Corner = 0; Corner < 3; ++Corner) { Own[Corner] = Mesh.AppendVertex(Mesh.GetVertex(Case.Batch[Index][Corner])); }
				Answer = Mesh.AppendTriangle(Own, Group);
			}
			Answers.Add(Answer);
		}
		return Answers;
	}

	/** Every query's answer on the two meshes, id by id. */
	void ExpectSameMesh(const FDynamicMesh3& Expected, const FDynamicMesh3& Actual)
	{
		ASSERT_EQ(Actual.MaxVertexID(), Expected.MaxVertexID());
		EXPECT_EQ(Actual.VertexCount(), Expected.VertexCount());
		for (int32 Vid = 0; Vid < Expected.MaxVertexID(); ++Vid)
		{
			ASSERT_EQ(Actual.IsVertex(Vid), Expected.IsVertex(Vid)) << "vertex " << Vid;
			if (!Expected.IsVertex(Vid)) { continue; }
			EXPECT_EQ(Actual.GetVertex(Vid), Expected.GetVertex(Vid)) << "vertex " << Vid;
			EXPECT_EQ(Actual.GetVtxEdges(Vid), Expected.GetVtxEdges(Vid)) << "edges of vertex " << Vid;
			EXPECT_EQ(Actual.IsBoundaryVertex(Vid), Expected.IsBoundaryVertex(Vid)) << "vertex " << Vid;
			TArray<int32> ExpectedAround, ActualAround;
			Expected.GetVtxTriangles(Vid, ExpectedAround);
			Actual.GetVtxTriangles(Vid, ActualAround);
			EXPECT_EQ(ActualAround, ExpectedAround) << "triangles of vertex " << Vid;
			for (int32 Other = 0; Other < Expected.MaxVertexID(); ++Other)
			{
				EXPECT_EQ(Actual.FindEdge(Vid, Other), Expected.FindEdge(Vid, Other)) << "edge " << Vid << "-" << Other;
			}
		}
		ASSERT_EQ(Actual.MaxTriangleID(), Expected.MaxTriangleID());
		EXPECT_EQ(Actual.TriangleCount(), Expected.TriangleCount());
		for (int32 Tid = 0; Tid < Expected.MaxTriangleID(); ++Tid)
		{
			ASSERT_EQ(Actual.IsTriangle(Tid), Expected.IsTriangle(Tid)) << "triangle " << Tid;
			if (!Expected.IsTriangle(Tid)) { continue; }
			EXPECT_EQ(Actual.GetTriangle(Tid), Expected.GetTriangle(Tid)) << "triangle " << Tid;
			EXPECT_EQ(Actual.GetTriEdges(Tid), Expected.GetTriEdges(Tid)) << "triangle " << Tid;
			EXPECT_EQ(Actual.GetTriangleGroup(Tid), Expected.GetTriangleGroup(Tid)) << "triangle " << Tid;
		}
		ASSERT_EQ(Actual.MaxEdgeID(), Expected.MaxEdgeID());
		EXPECT_EQ(Actual.EdgeCount(), Expected.EdgeCount());
		for (int32 Eid = 0; Eid < Expected.MaxEdgeID(); ++Eid)
		{
			ASSERT_EQ(Actual.IsEdge(Eid), Expected.IsEdge(Eid)) << "edge " << Eid;
			if (!Expected.IsEdge(Eid)) { continue; }
			EXPECT_EQ(Actual.GetEdgeV(Eid), Expected.GetEdgeV(Eid)) << "edge " << Eid;
			EXPECT_EQ(Actual.GetEdgeT(Eid), Expected.GetEdgeT(Eid)) << "edge " << Eid;
		}
		EXPECT_EQ(Actual.HasTriangleGroups(), Expected.HasTriangleGroups());
		EXPECT_EQ(Actual.MaxGroupID(), Expected.MaxGroupID());
		EXPECT_EQ(Actual.IsClosed(), Expected.IsClosed());
		EXPECT_TRUE(Actual.CheckValidity());
	}

	/** Two triangles a quad of the 5-wide grid, facing the same way. */
	TArray<FIndex3i> GridQuads(int32 Columns, int32 Rows)
	{
		TArray<FIndex3i> Tris;
		for (int32 Row = 0; Row < Rows; ++Row)
		{
			for (int32 Column = 0; Column < Columns; ++Column)
			{
				const int32 A = Row * 5 + Column, B = A + 1, C = A + 6, D = A + 5;
				Tris.Add(FIndex3i(A, B, C));
				Tris.Add(FIndex3i(A, C, D));
			}
		}
		return Tris;
	}

	TArray<int32> Sequence(int32 Count, int32 First)
	{
		TArray<int32> Values;
		for (int32 Index = 0; Index < Count; ++Index) { Values.Add(First + Index * 3 % 5); }
		return Values;
	}

	/**
	 * Triangles AppendTriangle turns away, mixed among ones it takes: the 4 x 2 grid's quads on
	 * vertices 0-14, then a triangle of its own on 15-17 and its repeats. A corner past the last
	 * vertex is left out where refused triangles get corners of their own, as the batch would then
	 * be appended one at a time.
	 */
	TArray<FIndex3i> Refusals(bool bPastTheEnd = false)
	{
		TArray<FIndex3i> Tris = GridQuads(4, 2);
		Tris.Append({
			FIndex3i(15, 16, 17), // taken
			FIndex3i(15, 16, 17), // again
			FIndex3i(16, 17, 15), // again, turned round
			FIndex3i(15, 17, 16), // again, wound the other way
			FIndex3i(0, 1, 6),    // the grid's first triangle again: its edge 1-6 has two already
			FIndex3i(0, 6, 10),   // a third triangle on the edge 0-6
			FIndex3i(3, 3, 4),    // a repeated corner
			bPastTheEnd ? FIndex3i(2, 99, 3) : FIndex3i(2, 1, 2), // a vertex that is not there, or a corner twice
			FIndex3i(-1, 2, 3),
			FIndex3i(17, 16, 18), // taken: joins the triangle on 15-17
			FIndex3i(16, 17, 19), // a third on the edge 16-17
		});
		return Tris;
	}
}

TEST(FDynamicMesh3AppendTest, AppendingMany_EqualsAppendingOneAtATime)
{
	TArray<FIndex3i> Fan;
	for (int32 Spoke = 1; Spoke < 14; ++Spoke) { Fan.Add(FIndex3i(0, Spoke, Spoke + 1)); }
	TArray<FIndex3i> Joining = GridQuads(4, 2);
	Joining.Append({FIndex3i(0, 1, 6), FIndex3i(1, 2, 7), FIndex3i(6, 1, 0)});
	TArray<FIndex3i> PastTheEnd = {FIndex3i(0, 1, 6), FIndex3i(0, 1, 6), FIndex3i(15, 17, 16), FIndex3i(16, 18, 15), FIndex3i(1, 2, 16)};

	const FAppendCase Cases[] = {
		{"empty batch", 15, {}, {}, true, {}, {}},
		{"a grid onto nothing", 15, {}, {}, true, GridQuads(4, 2), Sequence(16, 2)},
		{"a fan round one vertex", 15, {}, {}, true, Fan, Sequence(13, 1)},
		{"onto a mesh with freed slots", 15, GridQuads(2, 1), {1, 2}, true, Joining, Sequence(Joining.Num(), 0)},
		{"onto a mesh with a lone vertex removed", 15, {FIndex3i(4, 3, 9), FIndex3i(14, 13, 12)}, {1}, true,
			{FIndex3i(3, 4, 8), FIndex3i(13, 14, 12), FIndex3i(12, 13, 7)}, {}},
		{"refusals skipped", 20, {}, {}, true, Refusals(true), Sequence(Refusals().Num(), 3)},
		{"refusals on corners of their own", 20, {}, {}, true, Refusals(), Sequence(Refusals().Num(), 3), ERefused::GiveOwnCorners},
		{"refusals against a mesh already there", 20, GridQuads(4, 1), {}, true, Refusals(), Sequence(Refusals().Num(), 1), ERefused::GiveOwnCorners},
		{"without groups", 20, GridQuads(1, 1), {}, false, Refusals(), Sequence(Refusals().Num(), 4), ERefused::GiveOwnCorners},
		{"groups on but none given", 20, {}, {}, true, Refusals(), {}, ERefused::GiveOwnCorners},
		// Vertex 15 onwards only exists once the refused second triangle has corners of its own.
		{"naming a vertex that own corners make", 15, {}, {}, true, PastTheEnd, Sequence(5, 0), ERefused::GiveOwnCorners},
		{"naming a vertex past the end, skipped", 15, {}, {}, true, PastTheEnd, Sequence(5, 0), ERefused::Skip},
	};
	for (const FAppendCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FDynamicMesh3 Expected = MakeStart(Case);
		FDynamicMesh3 Actual = MakeStart(Case);
		const TArray<int32> ExpectedAnswers = AppendOneByOne(Expected, Case);
		TArray<int32> Answers = {42};
		Actual.AppendTriangles(Case.Batch, Case.Groups, Answers, Case.Refused);
		EXPECT_EQ(Answers, ExpectedAnswers);
		ExpectSameMesh(Expected, Actual);

		// Both keep working the same afterwards.
		const FIndex3i Later(2, 7, 8);
		EXPECT_EQ(Actual.AppendTriangle(Later, 1), Expected.AppendTriangle(Later, 1));
		if (Expected.IsTriangle(0)) { EXPECT_EQ(Actual.RemoveTriangle(0), Expected.RemoveTriangle(0)); }
		ExpectSameMesh(Expected, Actual);
		Expected.CompactInPlace();
		Actual.CompactInPlace();
		ExpectSameMesh(Expected, Actual);
	}
}

TEST(FDynamicMesh3AppendTest, TheRefusalsAreTheOnesOneAtATimeGives)
{
	FAppendCase Case{"refusals", 20, {}, {}, true, Refusals(true), {}};
	FDynamicMesh3 Mesh = MakeStart(Case);
	TArray<int32> Answers;
	Mesh.AppendTriangles(Case.Batch, {}, Answers);
	const int32 Taken = 16;
	constexpr int32 Dup = FDynamicMesh3::DuplicateTriangleID, Off = FDynamicMesh3::NonManifoldID, Bad = FDynamicMesh3::InvalidID;
	const TArray<int32> Rest = {16, Dup, Dup, Dup, Off, Off, Bad, Bad, Bad, 17, Off};
	ASSERT_EQ(Answers.Num(), Taken + Rest.Num());
	for (int32 Index = 0; Index < Taken; ++Index) { EXPECT_EQ(Answers[Index], Index); }
	for (int32 Index = 0; Index < Rest.Num(); ++Index) { EXPECT_EQ(Answers[Taken + Index], Rest[Index]) << "batch entry " << Taken + Index; }
	EXPECT_EQ(Mesh.TriangleCount(), 18);
	EXPECT_EQ(Mesh.MaxVertexID(), 20);

	FDynamicMesh3 Split = MakeStart(Case);
	Split.AppendTriangles(Refusals(), {}, Answers, ERefused::GiveOwnCorners);
	EXPECT_EQ(Split.TriangleCount(), 18 + 6);
	EXPECT_EQ(Split.MaxVertexID(), 20 + 6 * 3);
	// The first refused triangle stands on new vertices 20, 21 and 22 at its corners' places.
	EXPECT_EQ(Answers[Taken + 1], 17);
	EXPECT_EQ(Split.GetTriangle(17), FIndex3i(20, 21, 22));
	EXPECT_EQ(Split.GetVertex(21), Split.GetVertex(16));
	EXPECT_EQ(Split.GetVtxEdges(21).Num(), 2);
	EXPECT_TRUE(Split.CheckValidity());
}

namespace
{
	/** One SetTriangle: the triangle, its elements and the mesh corners they sit on. */
	struct FOverlayStep
	{
		int32 Triangle;
		FIndex3i Elements;
		FIndex3i Vertices;
	};

	void ExpectSameOverlay(const FDynamicMeshUVOverlay& Expected, const FDynamicMeshUVOverlay& Actual, int32 Triangles)
	{
		ASSERT_EQ(Actual.MaxElementID(), Expected.MaxElementID());
		EXPECT_EQ(Actual.ElementCount(), Expected.ElementCount());
		for (int32 Element = 0; Element < Expected.MaxElementID(); ++Element)
		{
			ASSERT_EQ(Actual.IsElement(Element), Expected.IsElement(Element)) << "element " << Element;
			if (!Expected.IsElement(Element)) { continue; }
			EXPECT_EQ(Actual.GetElement(Element), Expected.GetElement(Element)) << "element " << Element;
			EXPECT_EQ(Actual.GetParentVertex(Element), Expected.GetParentVertex(Element)) << "element " << Element;
		}
		for (int32 Tid = -1; Tid <= Triangles; ++Tid)
		{
			EXPECT_EQ(Actual.IsSetTriangle(Tid), Expected.IsSetTriangle(Tid)) << "triangle " << Tid;
			EXPECT_EQ(Actual.GetTriangle(Tid), Expected.GetTriangle(Tid)) << "triangle " << Tid;
		}
	}
}

TEST(FDynamicMesh3AppendTest, AnOverlaySetInOnePass_EqualsOneTriangleAtATime)
{
	struct FOverlayCase
	{
		const char* Name;
		int32 ElementsBefore;
		TArray<FOverlayStep> Before;
		int32 NewElements;
		TArray<FOverlayStep> Batch;
	};
	const FOverlayCase Cases[] = {
		{"onto an empty overlay", 0, {}, 6, {{0, {0, 1, 2}, {0, 1, 2}}, {1, {0, 2, 3}, {0, 2, 3}}, {2, {4, 5, 3}, {4, 5, 3}}}},
		{"a gap among the triangles", 0, {}, 4, {{3, {0, 1, 2}, {0, 1, 2}}, {1, {1, 2, 3}, {1, 2, 3}}}},
		{"shared elements take the last triangle's vertex", 0, {}, 3, {{0, {0, 1, 2}, {0, 1, 2}}, {1, {0, 1, 2}, {5, 6, 7}}}},
		{"over triangles set already", 4, {{0, {0, 1, 2}, {0, 1, 2}}, {1, {1, 2, 3}, {1, 2, 3}}}, 3,
			{{0, {4, 5, 6}, {0, 1, 2}}, {2, {3, 1, 4}, {3, 1, 0}}, {0, {4, 1, 6}, {0, 1, 2}}}},
		{"elements that are not there", 2, {{0, {0, 1, -1}, {0, 1, 2}}}, 1, {{1, {-1, 2, 7}, {3, 4, 5}}, {2, {0, 2, 1}, {0, 2, 1}}}},
		{"nothing new", 3, {{0, {0, 1, 2}, {0, 1, 2}}}, 0, {}},
	};
	for (const FOverlayCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FDynamicMeshUVOverlay Expected, Actual;
		for (FDynamicMeshUVOverlay* Overlay : {&Expected, &Actual})
		{
			for (int32 Element = 0; Element < Case.ElementsBefore; ++Element) { Overlay->AppendElement(FVector2f(float(Element), float(-Element))); }
			for (const FOverlayStep& Step : Case.Before) { Overlay->SetTriangle(Step.Triangle, Step.Elements, Step.Vertices); }
		}
		TArray<FVector2f> Values;
		for (int32 Element = 0; Element < Case.NewElements; ++Element) { Values.Add(FVector2f(0.5f * Element, 2.0f)); }
		for (const FVector2f& Value : Values) { Expected.AppendElement(Value); }
		for (const FOverlayStep& Step : Case.Batch) { Expected.SetTriangle(Step.Triangle, Step.Elements, Step.Vertices); }

		EXPECT_EQ(Actual.AppendElements(Values), Case.ElementsBefore);
		TArray<int32> Tids;
		TArray<FIndex3i> Elements, Vertices;
		for (const FOverlayStep& Step : Case.Batch) { Tids.Add(Step.Triangle); Elements.Add(Step.Elements); Vertices.Add(Step.Vertices); }
		Actual.SetTriangles(Tids, Elements, Vertices);
		ExpectSameOverlay(Expected, Actual, 5);

		// What the counts of use say shows once unused elements are dropped, and after a triangle goes.
		Expected.UnsetTriangle(0);
		Actual.UnsetTriangle(0);
		Expected.FreeUnusedElements();
		Actual.FreeUnusedElements();
		ExpectSameOverlay(Expected, Actual, 5);
	}
}

TEST(FDynamicMesh3AppendTest, MaterialIdsSetInOnePass_EqualOneTriangleAtATime)
{
	struct FValuesCase
	{
		const char* Name;
		TArray<int32> Before;
		TArray<int32> Triangles;
		TArray<int32> Values;
	};
	const FValuesCase Cases[] = {
		{"onto nothing", {}, {0, 1, 2}, {4, 5, 6}},
		{"a gap keeps the default", {}, {0, 4}, {3, 9}},
		{"over values set already, out of order", {1, 2, 3}, {2, 0, 5, 2}, {7, 8, 9, 10}},
		{"a negative id is ignored", {1}, {-1, 1}, {5, 6}},
		{"nothing new", {1, 2}, {}, {}},
	};
	for (const FValuesCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		FDynamicMeshMaterialAttribute Expected(-7), Actual(-7);
		for (int32 Tid = 0; Tid < Case.Before.Num(); ++Tid) { Expected.SetValue(Tid, Case.Before[Tid]); Actual.SetValue(Tid, Case.Before[Tid]); }
		for (int32 Index = 0; Index < Case.Triangles.Num(); ++Index) { Expected.SetValue(Case.Triangles[Index], Case.Values[Index]); }
		Actual.SetValues(Case.Triangles, Case.Values);
		for (int32 Tid = -1; Tid <= 7; ++Tid) { EXPECT_EQ(Actual.GetValue(Tid), Expected.GetValue(Tid)) << "triangle " << Tid; }
	}
}
