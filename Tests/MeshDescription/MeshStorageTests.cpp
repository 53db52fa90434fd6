#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "MeshDescriptionTestMeshes.h"
#include "Serialization/MemoryReader.h"
#include "Serialization/MemoryWriter.h"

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
			for (const FVertexInstanceID Instance : Read.GetTriangleVertexInstances(Triangle)) { EXPECT_TRUE(Read.IsVertexInstanceValid(Instance)); }
		}
	}
	EXPECT_GT(Refused, 0);
}
