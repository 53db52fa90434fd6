// The importer makes a mesh's elements in blocks; a description rebuilt from the imported one an
// element at a time must come out with the same ids, edges, links and order, on stages of every
// shape the conversion handles differently.
#include "UsdImportTestSupport.h"

#include "Testing/LogCapture.h"

namespace
{
	// Imports small stages written as text and inspects the resulting mesh descriptions element by
	// element. One test rebuilds each imported description with single create calls in id order
	// and then compares links and their order, looking up the same ids on both sides. The other
	// merges a large part with a smaller one and checks that the smaller has its own points,
	// corners and slots. The stages wrap their prims in a component root, which the importer
	// collapses, so even two mesh prims come back as one static mesh.
	std::string MeshStage(const std::string& Meshes)
	{
		return "#usda 1.0\n(\n    defaultPrim = \"World\"\n    upAxis = \"Z\"\n    metersPerUnit = 1\n)\ndef Xform \"World\" (\n    kind = \"component\"\n)\n{\n" + Meshes + "}\n";
	}

	/** A mesh prim of the given faces over a 4 x 3 grid of points, with more lines inside it. */
	std::string GridMesh(const std::string& Name, const std::string& Counts, const std::string& Indices, const std::string& Extra = std::string())
	{
		std::string Points;
		// Point % 4 is x and Point / 4 is y, so point 6 lies at (2, 1, 0). The indices in the
		// tests refer to this numbering.
		for (int Point = 0; Point < 12; ++Point) { Points += (Point ? ", (" : "(") + std::to_string(Point % 4) + ", " + std::to_string(Point / 4) + ", 0)"; }
		return "    def Mesh \"" + Name + "\"\n    {\n        int[] faceVertexCounts = [" + Counts + "]\n        int[] faceVertexIndices = [" + Indices +
			"]\n        point3f[] points = [" + Points + "]\n" + Extra + "    }\n";
	}

	/** The same elements made one vertex, instance and triangle at a time, in id order. */
	void RebuildOneAtATime(const FMeshDescription& From, FMeshDescription& To)
	{
		// The create calls hand out ids in sequence, so these checks also show that the imported
		// ids have no gaps. Groups and vertices come before instances, and instances before
		// triangles, because the later calls take the earlier ids. A failed ASSERT_ leaves this
		// helper but not the test that called it.
		for (const FPolygonGroupID Group : From.PolygonGroups().GetElementIDs()) { ASSERT_EQ(To.CreatePolygonGroup(), Group); }
		for (const FVertexID Vertex : From.Vertices().GetElementIDs()) { ASSERT_EQ(To.CreateVertex(), Vertex); }
		for (const FVertexInstanceID Instance : From.VertexInstances().GetElementIDs())
		{
			ASSERT_EQ(To.CreateVertexInstance(From.GetVertexInstanceVertex(Instance)), Instance);
		}
		for (const FTriangleID Triangle : From.Triangles().GetElementIDs())
		{
			// Edges are not created by hand: CreateTriangle makes the ones it lacks. Their ids
			// therefore follow from the order of the triangles and their corners, which is what
			// the edge comparisons test.
			ASSERT_EQ(To.CreateTriangle(From.GetTrianglePolygonGroup(Triangle), From.GetTriangleVertexInstances(Triangle)), Triangle);
		}
	}
}

TEST_F(FUsdImportTest, MeshesMadeInBlocksAreTheMeshesMadeOneElementAtATime)
{
	// The six cells of the grid, listed out of grid order and not all starting from the same
	// corner of their cell. Seven of the grid's edges are shared by two quads, so many triangles
	// meet edges that exist already.
	const std::string Quads = "6, 7, 3, 2, 1, 5, 6, 2, 0, 4, 5, 1, 5, 9, 10, 6, 6, 10, 11, 7, 4, 8, 9, 5";
	const std::string Materials = "    def Material \"Red\"\n    {\n    }\n    def Material \"Blue\"\n    {\n    }\n";
	// The binding is an absolute path, so the material must be a direct child of World, as the
	// Materials text makes it once MeshStage has wrapped it.
	auto Subset = [](const std::string& Name, const std::string& Faces, const std::string& Material) {
		return "        def GeomSubset \"" + Name + "\"\n        {\n            uniform token elementType = \"face\"\n            int[] indices = [" + Faces +
			"]\n            rel material:binding = </World/" + Material + ">\n        }\n";
	};
	struct FCase
	{
		const char* Name;
		std::string Meshes;
		int32 Triangles;
		int32 Groups;
		// Text that must appear in the log, or null when the log is not checked.
		const TCHAR* Logged;
	};
	// A face of n corners gives n - 2 triangles: 5, 3, 6 and 3 corners give 3 + 1 + 4 + 1 = 9.
	// Faces with fewer than three corners give none, but their indices still have to be stepped
	// over, so 4, 1, 4, 2, 0, 4 gives 6. In the subset case face 2 is in neither subset and makes
	// the third group. The last case adds a triangle and a quad to six quads, 12 + 3 = 15.
	const FCase Cases[] = {
		{"quads", GridMesh("Mesh", "4, 4, 4, 4, 4, 4", Quads), 12, 1, nullptr},
		{"n-gons and triangles", GridMesh("Mesh", "5, 3, 6, 3", "0, 1, 2, 6, 5, 2, 3, 7, 4, 5, 6, 10, 9, 8, 6, 7, 11"), 9, 1, nullptr},
		{"faces of one and two corners between the others", GridMesh("Mesh", "4, 1, 4, 2, 0, 4", "0, 1, 5, 4, 3, 1, 2, 6, 5, 7, 11, 5, 6, 10, 9"), 6, 1, nullptr},
		{"subsets in runs", Materials + GridMesh("Mesh", "4, 4, 4, 4, 4, 4", Quads, Subset("A", "0, 1, 4", "Red") + Subset("B", "3, 5", "Blue")), 12, 3, nullptr},
		{"face-varying indexed UVs and normals", GridMesh("Mesh", "4, 4, 4, 4, 4, 4", Quads,
			"        texCoord2f[] primvars:st = [(0, 0), (1, 0), (1, 1), (0, 1)] (\n            interpolation = \"faceVarying\"\n        )\n"
			"        int[] primvars:st:indices = [0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3]\n"
			"        normal3f[] primvars:normals = [(0, 0, 1), (0, 0.6, 0.8)] (\n            interpolation = \"faceVarying\"\n        )\n"
			"        int[] primvars:normals:indices = [0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1]\n"), 12, 1, nullptr},
		{"vertex UVs, a second set and vertex normals", GridMesh("Mesh", "4, 4, 4, 4, 4, 4", Quads,
			"        texCoord2f[] primvars:st = [(0, 0), (0.3, 0), (0.6, 0), (1, 0), (0, 0.5), (0.3, 0.5), (0.6, 0.5), (1, 0.5), (0, 1), (0.3, 1), (0.6, 1), (1, 1)] (\n"
			"            interpolation = \"vertex\"\n        )\n"
			"        texCoord2f[] primvars:lightmap = [(0.5, 0.5)] (\n            interpolation = \"constant\"\n        )\n"
			"        normal3f[] normals = [(0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1), (0, 0, 1)] (\n"
			"            interpolation = \"vertex\"\n        )\n"), 12, 1, nullptr},
		{"uniform colours with opacity", GridMesh("Mesh", "4, 4, 4, 4, 4, 4", Quads,
			"        color3f[] primvars:displayColor = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0), (0, 1, 1), (1, 0, 1)] (\n            interpolation = \"uniform\"\n        )\n"
			"        float[] primvars:displayOpacity = [0.5] (\n            interpolation = \"constant\"\n        )\n"), 12, 1, nullptr},
		{"left-handed, with a damaged UV set left out", GridMesh("Mesh", "4, 4, 4, 4, 4, 4", Quads,
			"        uniform token orientation = \"leftHanded\"\n"
			"        texCoord2f[] primvars:st = [(0, 0), (1, 1)] (\n            interpolation = \"faceVarying\"\n        )\n"), 12, 1, TEXT("Ignoring the UV set st")},
		{"two parts, the second's faces sharing no edge with the first's", GridMesh("A", "4, 4, 4, 4, 4, 4", Quads) + GridMesh("B", "3, 4", "0, 1, 5, 2, 3, 7, 6"), 15, 1,
			nullptr},
	};
	int32 Index = 0;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Must exist before Import runs, or the importer's lines would be missed.
		FLogCapture Log;
		FRun Run;
		// A folder per case keeps an import from meeting the assets of the case before it.
		Run.Folder = FString::Printf(TEXT("/Game/_Staging/Order%d"), Index++);
		const TArray<UStaticMesh*> Meshes = Import(MeshStage(Case.Meshes), Run);
		// One mesh is expected for the two-part case as well, since both prims are collapsed into
		// the component.
		ASSERT_EQ(Meshes.Num(), 1);
		FMeshDescription* Imported = Meshes[0]->GetMeshDescription(0);
		ASSERT_NE(Imported, nullptr);
		EXPECT_EQ(Imported->Triangles().Num(), Case.Triangles);
		EXPECT_EQ(Imported->PolygonGroups().Num(), Case.Groups);
		if (Case.Logged) { EXPECT_TRUE(Log.Contains(Case.Logged)) << "expected a line with: " << FString(Case.Logged).ToUtf8(); }
		FMeshDescription Rebuilt;
		RebuildOneAtATime(*Imported, Rebuilt);
		EXPECT_EQ(Rebuilt.Edges().Num(), Imported->Edges().Num());
		// These counts also catch a rebuild that stopped early, and they have to match before the
		// loops below look up imported ids in the rebuilt mesh.
		ASSERT_EQ(Rebuilt.Vertices().Num(), Imported->Vertices().Num());
		ASSERT_EQ(Rebuilt.VertexInstances().Num(), Imported->VertexInstances().Num());
		for (const FEdgeID Edge : Imported->Edges().GetElementIDs())
		{
			// Comparing arrays makes order count: an edge running from vertex 5 to 1 does not
			// equal one running from 1 to 5.
			EXPECT_TRUE(Imported->GetEdgeVertices(Edge).ToArray() == Rebuilt.GetEdgeVertices(Edge).ToArray()) << Edge.GetValue();
		}
		for (const FVertexID Vertex : Imported->Vertices().GetElementIDs())
		{
			// The lists hold links in the order they were attached, so a block build that links
			// the right instances in another order fails here.
			EXPECT_TRUE(Imported->GetVertexVertexInstanceIDs(Vertex).ToArray() == Rebuilt.GetVertexVertexInstanceIDs(Vertex).ToArray()) << Vertex.GetValue();
			EXPECT_TRUE(Imported->GetVertexConnectedEdgeIDs(Vertex).ToArray() == Rebuilt.GetVertexConnectedEdgeIDs(Vertex).ToArray()) << Vertex.GetValue();
		}
		for (const FEdgeID Edge : Imported->Edges().GetElementIDs())
		{
			EXPECT_TRUE(Imported->GetEdgeConnectedTriangleIDs(Edge).ToArray() == Rebuilt.GetEdgeConnectedTriangleIDs(Edge).ToArray()) << Edge.GetValue();
		}
		for (const FTriangleID Triangle : Imported->Triangles().GetElementIDs())
		{
			// The edges are compared in their order round the triangle, so a correct set that
			// starts at another corner is still a difference.
			EXPECT_TRUE(Imported->GetTriangleEdges(Triangle).ToArray() == Rebuilt.GetTriangleEdges(Triangle).ToArray()) << Triangle.GetValue();
		}
		for (const FPolygonGroupID Group : Imported->PolygonGroups().GetElementIDs())
		{
			EXPECT_TRUE(Imported->GetPolygonGroupPolygonIDs(Group).ToArray() == Rebuilt.GetPolygonGroupPolygonIDs(Group).ToArray());
		}
	}
}

TEST_F(FUsdImportTest, EachPartOfAMeshKeepsItsOwnPointsSlotsAndCornersAfterALargerPart)
{
	// The first part has more faces and points than the second, and subsets the second lacks: nothing
	// the first part read may show up in the second's elements.
	const std::string Quads = "6, 7, 3, 2, 1, 5, 6, 2, 0, 4, 5, 1, 5, 9, 10, 6, 6, 10, 11, 7, 4, 8, 9, 5";
	const std::string Materials = "    def Material \"Red\"\n    {\n    }\n    def Material \"Blue\"\n    {\n    }\n";
	auto Subset = [](const std::string& Name, const std::string& Faces, const std::string& Material) {
		return "        def GeomSubset \"" + Name + "\"\n        {\n            uniform token elementType = \"face\"\n            int[] indices = [" + Faces +
			"]\n            rel material:binding = </World/" + Material + ">\n        }\n";
	};
	// Moves the second part 10 stage units along X, so that its points cannot coincide with those
	// of the first.
	const std::string Moved = "        double3 xformOp:translate = (10, 0, 0)\n        uniform token[] xformOpOrder = [\"xformOp:translate\"]\n";
	// Part A puts faces 0, 1 and 4 in Red and 3 and 5 in Blue, leaving face 2 unbound. Part B has
	// no subsets; if A's were still in force, B's faces 0 and 1 would both turn up in Red.
	const std::string Stage = MeshStage(Materials + GridMesh("A", "4, 4, 4, 4, 4, 4", Quads, Subset("R", "0, 1, 4", "Red") + Subset("B", "3, 5", "Blue")) +
		GridMesh("B", "3, 4", "0, 1, 5, 2, 3, 7, 6", Moved));
	FRun Run;
	Run.Folder = TEXT("/Game/_Staging/PartScratch");
	const TArray<UStaticMesh*> Meshes = Import(Stage, Run);
	ASSERT_EQ(Meshes.Num(), 1);
	const FMeshDescription* Imported = Meshes[0]->GetMeshDescription(0);
	ASSERT_NE(Imported, nullptr);
	// Twelve grid points for each part. The second part's faces touch seven of its points, and the
	// unused ones are kept.
	ASSERT_EQ(Imported->Vertices().Num(), 24);
	// One instance per face corner: six quads give 24, and the triangle and quad give 3 + 4.
	EXPECT_EQ(Imported->VertexInstances().Num(), 24 + 7);
	EXPECT_EQ(Imported->Triangles().Num(), 12 + 3);

	// The second part's points are the first's moved by one offset: its own, not what the first left.
	const TVertexAttributesConstRef<FVector3f> Positions = FStaticMeshConstAttributes(*Imported).GetVertexPositions();
	// The offset is measured from the mesh instead of being written as 10, because the import may
	// convert the stage's metres to the engine's units. What matters is that it is not near zero
	// and is the same for each point.
	const FVector3f Offset = Positions[FVertexID(12)] - Positions[FVertexID(0)];
	EXPECT_GT(Offset.Size(), 1.0f);
	for (int32 Point = 0; Point < 12; ++Point)
	{
		EXPECT_TRUE((Positions[FVertexID(12 + Point)] - Positions[FVertexID(Point)]).Equals(Offset, 1e-3f)) << Point;
	}

	// Triangles by slot: the second part's three are all in the slot of the first part's face without a subset.
	const TPolygonGroupAttributesConstRef<FName> SlotNames = FStaticMeshConstAttributes(*Imported).GetPolygonGroupMaterialSlotNames();
	TMap<FName, int32> TrianglesBySlot;
	for (const FTriangleID Triangle : Imported->Triangles().GetElementIDs()) { ++TrianglesBySlot.FindOrAdd(SlotNames[Imported->GetTrianglePolygonGroup(Triangle)]); }
	ASSERT_EQ(TrianglesBySlot.Num(), 3);
	// A quad gives two triangles, so triangles 4 and 5 belong to face 2, the one without a subset.
	// This relies on triangles being made in face order.
	const FName FreeSlot = SlotNames[Imported->GetTrianglePolygonGroup(FTriangleID(4))];
	// Two triangles from the first part's free face and the three of the second part.
	EXPECT_EQ(TrianglesBySlot.FindRef(FreeSlot), 2 + 3);
	for (int32 Triangle = 12; Triangle < 15; ++Triangle) { EXPECT_EQ(SlotNames[Imported->GetTrianglePolygonGroup(FTriangleID(Triangle))], FreeSlot) << Triangle; }

	// Each of the second part's triangles uses its own instances, and they use its own vertices.
	for (int32 Triangle = 12; Triangle < 15; ++Triangle)
	{
		for (const FVertexInstanceID Instance : Imported->GetTriangleVertexInstances(FTriangleID(Triangle)))
		{
			// The first part owns instances 0 to 23 and vertices 0 to 11, so a lower id here would
			// mean the second part's triangles point into the first.
			EXPECT_GE(Instance.GetValue(), 24) << Triangle;
			EXPECT_GE(Imported->GetVertexInstanceVertex(Instance).GetValue(), 12) << Triangle;
		}
	}
}
