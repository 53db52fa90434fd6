/*
 * Writes a small mesh description to memory, reads it back and checks that nothing is lost, that
 * damaged streams leave an empty mesh and an error, and that the lists of who uses what come out
 * as before. The tests share one mesh, whose counts and ids they rely on, so a change to it must
 * be carried into the expected numbers. UsersOf turns the derived lists into plain vectors, which
 * lets a loaded mesh, its copies and answers from several threads be compared with the mesh before
 * saving.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "MeshDescriptionTestMeshes.h"
#include "Serialization/MemoryReader.h"
#include "Serialization/MemoryWriter.h"

#include <functional>
#include <thread>
#include <vector>

namespace
{
	TArray<uint8> Store(FMeshDescription& Mesh)
	{
		TArray<uint8> Bytes;
		FMemoryWriter Writer(Bytes);
		Mesh.Serialize(Writer);
		EXPECT_FALSE(Writer.IsError());
		return Bytes;
	}

	FTestMesh TwoPolygonsWithAHole()
	{
		// The quad takes vertices 0 to 3 and the triangle 4 to 6, so the extra vertex made below
		// is number 7. In all there are 2 polygons, 3 triangles and 8 edges: four sides and a
		// diagonal, plus three.
		FTestMesh Test;
		Test.AddPolygon({FVector3f(0, 0, 0), FVector3f(1, 0, 0), FVector3f(1, 1, 0), FVector3f(0, 1, 0)});
		Test.AddPolygon({FVector3f(5, 0, 0), FVector3f(6, 0, 0), FVector3f(5, 1, 0)});
		Test.Mesh.VertexInstanceAttributes().RegisterAttribute<FVector2f>(TEXT("TextureCoordinate"), 2, FVector2f(0.5f, 0.5f));
		Test.Mesh.PolygonGroupAttributes().RegisterAttribute<FName>(TEXT("ImportedMaterialSlotName"))[Test.Group] = TEXT("Wood");
		Test.Mesh.EdgeAttributes().RegisterAttribute<bool>(TEXT("IsHard"))[FEdgeID(2)] = true;
		// A free slot in the middle must come back as a free slot.
		Test.Mesh.CreateVertex();
		Test.Mesh.DeleteVertex(FVertexID(7));
		return Test;
	}

	/** Who uses what, element by element: the lists a description derives from its stored connectivity. */
	std::vector<std::vector<int32>> UsersOf(const FMeshDescription& Mesh)
	{
		std::vector<std::vector<int32>> Users;
		// A list is begun even when the view is empty, so an element without users keeps its
		// place. Results are compared position by position, and the order inside a list counts
		// too.
		auto Take = [&Users](auto View) { Users.emplace_back(); for (const auto ID : View) { Users.back().push_back(ID.GetValue()); } };
		for (const FVertexID Vertex : Mesh.Vertices().GetElementIDs())
		{
			Take(Mesh.GetVertexVertexInstanceIDs(Vertex));
			Take(Mesh.GetVertexConnectedEdgeIDs(Vertex));
		}
		for (const FVertexInstanceID Instance : Mesh.VertexInstances().GetElementIDs()) { Take(Mesh.GetVertexInstanceConnectedTriangleIDs(Instance)); }
		for (const FEdgeID Edge : Mesh.Edges().GetElementIDs()) { Take(Mesh.GetEdgeConnectedTriangleIDs(Edge)); }
		for (const FPolygonID Polygon : Mesh.Polygons().GetElementIDs()) { Take(Mesh.GetPolygonTriangles(Polygon)); }
		for (const FPolygonGroupID Group : Mesh.PolygonGroups().GetElementIDs()) { Take(Mesh.GetPolygonGroupPolygonIDs(Group)); }
		return Users;
	}
}

TEST(FMeshDescriptionStorage, ADescriptionReadsBackAsItWas)
{
	FTestMesh Test = TwoPolygonsWithAHole();
	const TArray<uint8> Bytes = Store(Test.Mesh);
	FMeshDescription Read;
	FMemoryReader Reader(Bytes);
	Read.Serialize(Reader);
	ASSERT_FALSE(Reader.IsError());
	EXPECT_EQ(Read.Vertices().Num(), Test.Mesh.Vertices().Num());
	// Num is 7 and the array size 8. Both are compared, because a load that dropped the free slot
	// would still get Num right.
	EXPECT_EQ(Read.Vertices().GetArraySize(), Test.Mesh.Vertices().GetArraySize());
	EXPECT_EQ(Read.Triangles().Num(), 3);
	EXPECT_EQ(Read.Edges().Num(), 8);
	EXPECT_EQ(Read.GetNumPolygonGroupPolygons(Test.Group), 2);
	EXPECT_EQ(Read.VertexInstanceAttributes().GetAttributeChannelCount(TEXT("TextureCoordinate")), 2);
	EXPECT_EQ(Read.PolygonGroupAttributes().GetAttributesRef<FName>(TEXT("ImportedMaterialSlotName"))[Test.Group], FName(TEXT("Wood")));
	EXPECT_TRUE(Read.EdgeAttributes().GetAttributesRef<bool>(TEXT("IsHard"))[FEdgeID(2)]);
	// Storing what was read gives the same bytes.
	EXPECT_EQ(Store(Read), Bytes);
	EXPECT_EQ(Read.CreateVertex(), FVertexID(7)) << "the free slot is reused first, as before saving";
}

TEST(FMeshDescriptionStorage, DamagedStreamsLeaveAnEmptyDescriptionAndAnError)
{
	FTestMesh Test = TwoPolygonsWithAHole();
	const TArray<uint8> Bytes = Store(Test.Mesh);
	// Every truncation.
	for (int32 Length = 0; Length < Bytes.Num(); ++Length)
	{
		const TArray<uint8> Cut(Bytes.GetData(), Length);
		FMeshDescription Read;
		FMemoryReader Reader(Cut);
		Read.Serialize(Reader);
		// Stops at the first length that is accepted, since no proper prefix may pass for a whole
		// description.
		ASSERT_TRUE(Reader.IsError()) << Length;
		EXPECT_TRUE(Read.IsEmpty()) << Length;
	}
	// Every byte flipped: either still a consistent description or refused, never a crash.
	int32 Refused = 0;
	for (int32 Index = 0; Index < Bytes.Num(); ++Index)
	{
		TArray<uint8> Damaged = Bytes;
		Damaged[Index] ^= 0xA5;
		FMeshDescription Read;
		FMemoryReader Reader(Damaged);
		Read.Serialize(Reader);
		if (Reader.IsError())
		{
			++Refused;
			EXPECT_TRUE(Read.IsEmpty()) << Index;
			continue;
		}
		for (const FTriangleID Triangle : Read.Triangles().GetElementIDs())
		{
			// An accepted stream may hold changed values, but its triangles must still point to
			// instances that exist.
			for (const FVertexInstanceID Instance : Read.GetTriangleVertexInstances(Triangle)) { EXPECT_TRUE(Read.IsVertexInstanceValid(Instance)); }
		}
		// What was accepted can also say who uses what.
		UsersOf(Read);
	}
	// Without this the loop would also pass if the reader accepted all the damage and never set an
	// error.
	EXPECT_GT(Refused, 0);
}

TEST(FMeshDescriptionStorage, ADescriptionReadBackKnowsWhoUsesWhatInCopiesAndOnEveryThread)
{
	FTestMesh Test = TwoPolygonsWithAHole();
	// Taken from the mesh as built, before any save, so it does not depend on the reader under
	// test.
	const std::vector<std::vector<int32>> Expected = UsersOf(Test.Mesh);
	const TArray<uint8> Bytes = Store(Test.Mesh);
	// Each call loads afresh, so a case starts from a mesh whose lists nobody has asked for yet.
	auto Read = [&Bytes]() {
		FMeshDescription Mesh;
		FMemoryReader Reader(Bytes);
		Mesh.Serialize(Reader);
		EXPECT_FALSE(Reader.IsError());
		return Mesh;
	};
	struct FCase
	{
		const char* Name;
		std::function<std::vector<std::vector<int32>>()> Users;
	};
	const FCase Cases[] = {
		{"read", [&] { return UsersOf(Read()); }},
		{"a copy of what was read", [&] { const FMeshDescription Loaded = Read(); const FMeshDescription Copy(Loaded); return UsersOf(Copy); }},
		{"a copy assigned", [&] { const FMeshDescription Loaded = Read(); FMeshDescription Copy; Copy = Loaded; return UsersOf(Copy); }},
		{"what was read, moved", [&] { FMeshDescription Loaded = Read(); const FMeshDescription Moved(MoveTemp(Loaded)); return UsersOf(Moved); }},
		{"changed after the read", [&] {
			FMeshDescription Loaded = Read();
			// Making an element uses the lists first: they are made before the change.
			Loaded.CreateVertex();
			return UsersOf(Loaded);
		}},
		{"asked from four threads at once", [&] {
			const FMeshDescription Loaded = Read();
			// Sized before the threads start, so each thread writes to its own element and the
			// vector never moves under them.
			std::vector<std::vector<std::vector<int32>>> Answers(4);
			std::vector<std::thread> Threads;
			// The threads ask a mesh that nothing has queried since the load, so the first request
			// can come from several at once. Index is captured by value because the loop goes on
			// changing it.
			for (size_t Index = 0; Index < Answers.size(); ++Index) { Threads.emplace_back([&, Index] { Answers[Index] = UsersOf(Loaded); }); }
			for (std::thread& Thread : Threads) { Thread.join(); }
			for (const auto& Answer : Answers) { EXPECT_EQ(Answer, Answers[0]); }
			return Answers[0];
		}},
	};
	for (const FCase& Case : Cases)
	{
		std::vector<std::vector<int32>> Users = Case.Users();
		if (std::string(Case.Name) == "changed after the read")
		{
			// The new vertex takes the free slot 7 and has no users; every other answer is as before.
			ASSERT_EQ(Users.size(), Expected.size() + 2) << Case.Name;
			// UsersOf gives two lists for each vertex, vertices first. Vertices 0 to 6 fill places
			// 0 to 13, so vertex 7 has 14 and 15; removing them lines the rest up with Expected.
			EXPECT_TRUE(Users[14].empty() && Users[15].empty()) << Case.Name;
			Users.erase(Users.begin() + 14, Users.begin() + 16);
		}
		EXPECT_EQ(Users, Expected) << Case.Name;
	}
}
