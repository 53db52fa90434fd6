#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "StaticMeshOperations.h"
#include "StaticMeshTestMeshes.h"

using namespace UE::Testing;

namespace
{
	/** Every triangle's winding agrees with the normals of its instances. */
	void ExpectWindingMatchesNormals(const FMeshDescription& Mesh, const char* Name)
	{
		const TVertexInstanceAttributesConstRef<FVector3f> Normals = FStaticMeshConstAttributes(Mesh).GetVertexInstanceNormals();
		for (const FTriangleID Triangle : Mesh.Triangles().GetElementIDs())
		{
			const FVector FaceNormal = WindingNormal(Mesh, Triangle);
			for (const FVertexInstanceID Instance : Mesh.GetTriangleVertexInstances(Triangle))
			{
				EXPECT_GT(FaceNormal | FVector(Normals[Instance]), 0.99) << Name;
			}
		}
	}
}

TEST(FStaticMeshOperations, TheBoxFixtureFacesOutwards)
{
	ExpectWindingMatchesNormals(MakeBox(FVector3f(-1, -1, -1), FVector3f(1, 1, 1)), "box");
}

TEST(FStaticMeshOperations, ApplyTransformMovesPointsNormalsAndWinding)
{
	struct FCase
	{
		const char* Name;
		FTransform Transform;
		FVector MovedCorner;
		float BinormalSign;
	};
	const FCase Cases[] = {
		{"translation", FTransform(FVector(10, 20, 30)), FVector(11, 21, 31), -1.0f},
		{"yaw", FTransform(FRotator(0, 90, 0)), FVector(-1, 1, 1), -1.0f},
		{"non-uniform scale", FTransform(FQuat::Identity, FVector::ZeroVector, FVector(4, 1, 0.5)), FVector(4, 1, 0.5), -1.0f},
		{"mirror in X", FTransform(FQuat::Identity, FVector::ZeroVector, FVector(-1, 1, 1)), FVector(-1, 1, 1), 1.0f},
		{"mirror and turn", FTransform(FRotator(30, 45, 60), FVector(5, 0, 0), FVector(2, -3, 1)), FVector::ZeroVector, 1.0f},
	};
	for (const FCase& Case : Cases)
	{
		FMeshDescription Mesh = MakeBox(FVector3f(-1, -1, -1), FVector3f(1, 1, 1));
		FStaticMeshOperations::ComputeTangentsAndNormals(Mesh, EComputeNTBsFlags::Tangents);
		FStaticMeshOperations::ApplyTransform(Mesh, Case.Transform, true);
		const FStaticMeshConstAttributes Attributes(Mesh);
		// Vertex 2 is the top face's (1, 1, 1) corner.
		const FVector Corner(Attributes.GetVertexPositions()[FVertexID(2)]);
		EXPECT_TRUE(Corner.Equals(Case.Transform.TransformPosition(FVector(1, 1, 1)), 1e-4)) << Case.Name;
		if (!Case.MovedCorner.IsZero()) { EXPECT_TRUE(Corner.Equals(Case.MovedCorner, 1e-4)) << Case.Name; }
		ExpectWindingMatchesNormals(Mesh, Case.Name);
		EXPECT_FLOAT_EQ(Attributes.GetVertexInstanceBinormalSigns()[FVertexInstanceID(0)], Case.BinormalSign) << Case.Name;
		// Tangents stay in the surface.
		for (const FVertexInstanceID Instance : Mesh.VertexInstances().GetElementIDs())
		{
			EXPECT_NEAR(Attributes.GetVertexInstanceNormals()[Instance] | Attributes.GetVertexInstanceTangents()[Instance], 0.0f, 1e-4f) << Case.Name;
		}
	}
}

TEST(FStaticMeshOperations, NormalsFollowTheInverseTransposeUnderNonUniformScale)
{
	// A 45 degree slope stretched 3 times along X leans its normal towards Z.
	FMeshDescription Mesh;
	FStaticMeshAttributes(Mesh).Register();
	const FPolygonGroupID Group = AddSlot(Mesh, TEXT("Slope"));
	const FVector3f Normal = FVector3f(-1, 0, 1).GetSafeNormal();
	const FVector3f Corners[4] = {FVector3f(0, 0, 0), FVector3f(0, 1, 0), FVector3f(1, 1, 1), FVector3f(1, 0, 1)};
	AddQuad(Mesh, Group, Corners, Normal);
	FStaticMeshOperations::ApplyTransform(Mesh, FTransform(FQuat::Identity, FVector::ZeroVector, FVector(3, 1, 1)));
	const FVector3f Moved = FStaticMeshAttributes(Mesh).GetVertexInstanceNormals()[FVertexInstanceID(0)];
	EXPECT_TRUE(FVector(Moved).Equals(FVector(-1, 0, 3).GetSafeNormal(), 1e-5)) << FVector(Moved).ToString().ToUtf8();
	EXPECT_GT(WindingNormal(Mesh, FTriangleID(0)) | FVector(Moved), 0.999);
}

TEST(FStaticMeshOperations, AMoveLeavesDirectionsAsTheyAreAndATurnMakesThemUnit)
{
	// A stored normal of length 2 (as a damaged or hand-made mesh may hold): a move does not touch
	// directions, anything that turns them gives unit ones.
	struct FCase
	{
		const char* Name;
		FTransform Transform;
		bool bDirectionsKept;
	};
	const FCase Cases[] = {
		{"move", FTransform(FVector(10, -20, 30)), true},
		{"move and turn", FTransform(FRotator(0, 90, 0), FVector(10, 0, 0)), false},
		{"move and scale", FTransform(FQuat::Identity, FVector(10, 0, 0), FVector(2, 2, 2)), false},
	};
	for (const FCase& Case : Cases)
	{
		FMeshDescription Mesh;
		FStaticMeshAttributes(Mesh).Register();
		const FPolygonGroupID Group = AddSlot(Mesh, TEXT("Floor"));
		const FVector3f Corners[4] = {FVector3f(0, 0, 0), FVector3f(0, 1, 0), FVector3f(1, 1, 0), FVector3f(1, 0, 0)};
		AddQuad(Mesh, Group, Corners, FVector3f(0, 0, 2));
		FStaticMeshAttributes Attributes(Mesh);
		Attributes.GetVertexInstanceTangents()[FVertexInstanceID(0)] = FVector3f(3, 0, 0);
		FStaticMeshOperations::ApplyTransform(Mesh, Case.Transform);
		const FVector3f Normal = Attributes.GetVertexInstanceNormals()[FVertexInstanceID(0)];
		const FVector3f Tangent = Attributes.GetVertexInstanceTangents()[FVertexInstanceID(0)];
		EXPECT_TRUE(FVector(Attributes.GetVertexPositions()[FVertexID(0)]).Equals(Case.Transform.TransformPosition(FVector::ZeroVector), 1e-4)) << Case.Name;
		if (Case.bDirectionsKept)
		{
			EXPECT_EQ(Normal, FVector3f(0, 0, 2)) << Case.Name;
			EXPECT_EQ(Tangent, FVector3f(3, 0, 0)) << Case.Name;
		}
		else
		{
			EXPECT_NEAR(Normal.Size(), 1.0f, 1e-5f) << Case.Name;
			EXPECT_NEAR(Tangent.Size(), 1.0f, 1e-5f) << Case.Name;
		}
	}
}
