/*
 * Exercises the attribute storage of a description through the typed refs it hands out. A ref is
 * taken once, then used again after elements or channels have been added, so the tests rely on it
 * following its attribute instead of holding a snapshot. The last test turns to whole
 * descriptions, where a copy must stop sharing values with its source.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "MeshDescriptionTestMeshes.h"

TEST(FMeshAttributes, RegisteredAttributesFollowTheElementsWithTheirDefaults)
{
	FMeshDescription Mesh;
	const FVertexID Early = Mesh.CreateVertex();
	TVertexAttributesRef<float> Weights = Mesh.VertexAttributes().RegisterAttribute<float>(TEXT("Weight"), 1, 0.5f);
	const FVertexID Late = Mesh.CreateVertex();
	EXPECT_FLOAT_EQ(Weights[Early], 0.5f);
	EXPECT_FLOAT_EQ(Weights[Late], 0.5f);
	Weights[Late] = 2.0f;
	EXPECT_EQ(Weights.GetNumElements(), 2);
	// Registering again with the same type keeps the values; another type replaces the attribute.
	Mesh.VertexAttributes().RegisterAttribute<float>(TEXT("Weight"), 1, 9.0f);
	EXPECT_FLOAT_EQ(Mesh.VertexAttributes().GetAttributesRef<float>(TEXT("Weight"))[Late], 2.0f);
	// The lookup with the wrong type gives an invalid ref and leaves the float attribute
	// registered, as the next check finds it, under a name that differs only in case.
	EXPECT_FALSE(Mesh.VertexAttributes().GetAttributesRef<int32>(TEXT("Weight")).IsValid());
	EXPECT_TRUE(Mesh.VertexAttributes().HasAttributeOfType<float>(TEXT("weight")));
	EXPECT_FALSE(Mesh.VertexAttributes().GetAttributesRef<float>(TEXT("Missing")).IsValid());
	TVertexAttributesRef<bool> Flags = Mesh.VertexAttributes().RegisterAttribute<bool>(TEXT("Flag"));
	Flags[Early] = true;
	EXPECT_TRUE(Flags[Early]);
	EXPECT_FALSE(Flags[Late]);
	const FMeshDescription& Const = Mesh;
	TVertexAttributesConstRef<bool> ConstFlags = Const.VertexAttributes().GetAttributesRef<bool>(TEXT("Flag"));
	EXPECT_TRUE(ConstFlags[Early]);
}

TEST(FMeshAttributes, ChannelsCanBeAddedInsertedAndRemovedKeepingTheOthers)
{
	FMeshDescription Mesh;
	const FVertexID Vertex = Mesh.CreateVertex();
	const FVertexInstanceID Instance = Mesh.CreateVertexInstance(Vertex);
	TVertexInstanceAttributesRef<FVector2f> UVs = Mesh.VertexInstanceAttributes().RegisterAttribute<FVector2f>(TEXT("TextureCoordinate"), 2);
	UVs.Set(Instance, 0, FVector2f(0.1f, 0.2f));
	UVs.Set(Instance, 1, FVector2f(0.3f, 0.4f));
	// Inserting at 1 pushes the old channel 1 up to 2 and leaves the default in the gap. Removing
	// channel 0 later brings the same value back down to 1.
	UVs.InsertChannel(1);
	ASSERT_EQ(UVs.GetNumChannels(), 3);
	EXPECT_EQ(UVs.Get(Instance, 0), FVector2f(0.1f, 0.2f));
	EXPECT_EQ(UVs.Get(Instance, 1), FVector2f::ZeroVector);
	EXPECT_EQ(UVs.Get(Instance, 2), FVector2f(0.3f, 0.4f));
	UVs.RemoveChannel(0);
	EXPECT_EQ(Mesh.VertexInstanceAttributes().GetAttributeChannelCount(TEXT("TextureCoordinate")), 2);
	EXPECT_EQ(UVs.Get(Instance, 1), FVector2f(0.3f, 0.4f));
	Mesh.VertexInstanceAttributes().SetAttributeChannelCount(TEXT("TextureCoordinate"), 4);
	EXPECT_EQ(UVs.GetNumChannels(), 4);
	EXPECT_EQ(UVs.Get(Instance, 3), FVector2f::ZeroVector);
}

TEST(FMeshAttributes, CopiesOwnTheirValues)
{
	FTestMesh Test;
	Test.AddPolygon({FVector3f(0, 0, 0), FVector3f(1, 0, 0), FVector3f(0, 1, 0)});
	FMeshDescription Copy = Test.Mesh;
	// Written before the source is read, so storage shared by the two would show up as (5, 5, 5)
	// in Test.Mesh.
	FMeshAttributes(Copy).GetVertexPositions()[FVertexID(0)] = FVector3f(5, 5, 5);
	EXPECT_EQ(FMeshAttributes(Test.Mesh).GetVertexPositions()[FVertexID(0)], FVector3f(0, 0, 0));
	EXPECT_EQ(Copy.Triangles().Num(), 1);
	FMeshDescription Moved = MoveTemp(Copy);
	EXPECT_EQ(FMeshAttributes(Moved).GetVertexPositions()[FVertexID(0)], FVector3f(5, 5, 5));
}
