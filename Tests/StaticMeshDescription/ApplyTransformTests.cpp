/*
 * Checks that transforming a mesh description in place moves its points and keeps normals,
 * tangents, binormal signs and triangle winding consistent with each other. Each test builds a
 * mesh, applies one transform and compares the result with values worked out by hand or straight
 * from the matrix. Three kinds of transform behave differently: a pure move leaves directions
 * alone, a turn or scale gives unit directions, and a mirror also flips the winding and the
 * binormal signs. The last test repeats this on a mesh large enough to be split between threads.
 */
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
		// The dot product of two unit vectors exceeds 0.99 only when they are within about 8
		// degrees. That suits flat faces whose corners carry the face's own normal; a smoothed
		// mesh would fail here even with correct winding.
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
	// The tests below compare winding with normals after a transform, which means nothing unless
	// the untouched box already agrees.
	ExpectWindingMatchesNormals(MakeBox(FVector3f(-1, -1, -1), FVector3f(1, 1, 1)), "box");
}

TEST(FStaticMeshOperations, ApplyTransformMovesPointsNormalsAndWinding)
{
	struct FCase
	{
		const char* Name;
		FTransform Transform;
		// Where the box corner (1, 1, 1) should end up, written out by hand. Zero means no such
		// value is given, and only the comparison with TransformPosition applies.
		FVector MovedCorner;
		// Expected sign on instance 0. The box starts at -1, and a transform with a negative
		// determinant turns it to 1: scale (2, -3, 1) has the product -6, so it mirrors.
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
		// The box comes with normals but no tangents. Without this step the tangents would be
		// zero, and the perpendicularity check at the end would pass whatever the transform did.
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
			// Normals go through the inverse transpose and tangents through the matrix itself,
			// which keeps their dot product at zero even under uneven scale. Using the same matrix
			// for both would break this in the non-uniform case.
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
	// The inverse transpose of scale (3, 1, 1) is (1/3, 1, 1), so (-1, 0, 1) becomes (-1/3, 0, 1),
	// which points along (-1, 0, 3). The slope's direction (1, 0, 1) becomes (3, 0, 1), and -1 * 3
	// + 3 * 1 = 0 shows the two are still perpendicular. Scaling the normal like a point would
	// give (-3, 0, 1), which is not.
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
		// The tangent gets a length other than 1 as well, and a different one from the normal, so
		// that both show whether they were normalized.
		Attributes.GetVertexInstanceTangents()[FVertexInstanceID(0)] = FVector3f(3, 0, 0);
		FStaticMeshOperations::ApplyTransform(Mesh, Case.Transform);
		const FVector3f Normal = Attributes.GetVertexInstanceNormals()[FVertexInstanceID(0)];
		const FVector3f Tangent = Attributes.GetVertexInstanceTangents()[FVertexInstanceID(0)];
		EXPECT_TRUE(FVector(Attributes.GetVertexPositions()[FVertexID(0)]).Equals(Case.Transform.TransformPosition(FVector::ZeroVector), 1e-4)) << Case.Name;
		if (Case.bDirectionsKept)
		{
			// Compared exactly, with no tolerance: a move must not even rewrite these through a
			// rounding step.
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

TEST(FStaticMeshOperations, EveryCornerAndTriangleDirectionIsTurnedOnceAndFreedSlotsAreLeftAlone)
{
	// Enough quads that the corners and triangles span several ranges of the threads, each element's
	// values made different, with a freed corner slot holding a marker that must stay as it is.
	struct FCase
	{
		const char* Name;
		FTransform Transform;
	};
	const FCase Cases[] = {
		{"turn and scale", FTransform(FRotator(20, 35, -70), FVector(5, 6, 7), FVector(2, 0.5, 3))},
		{"mirror", FTransform(FRotator(0, 30, 0), FVector::ZeroVector, FVector(-1, 2, 1))},
		{"move", FTransform(FVector(-3, 4, 100))},
	};
	for (const FCase& Case : Cases)
	{
		FMeshDescription Mesh;
		FStaticMeshAttributes(Mesh).Register();
		const FPolygonGroupID Group = AddSlot(Mesh, TEXT("Floor"));
		// 2600 quads in rows of 50 make 52 rows, 10400 corners and 5200 triangles. Shrinking this
		// could leave all the work in a single range and stop testing the split.
		for (int32 Quad = 0; Quad < 2600; ++Quad)
		{
			const float X = float(Quad % 50), Y = float(Quad / 50);
			const FVector3f Corners[4] = {FVector3f(X, Y, 0), FVector3f(X, Y + 1, 0), FVector3f(X + 1, Y + 1, 0), FVector3f(X + 1, Y, 0)};
			AddQuad(Mesh, Group, Corners, FVector3f(0, 0, 1));
		}
		// This also stores the triangle normals, tangents and binormals, which ApplyTransform must
		// turn too and which are compared further down.
		FStaticMeshOperations::ComputeTriangleAndInstanceTangentsAndNormals(Mesh, EComputeNTBsFlags::Tangents);
		FStaticMeshAttributes Attributes(Mesh);
		TVertexInstanceAttributesRef<FVector3f> Normals = Attributes.GetVertexInstanceNormals();
		TVertexInstanceAttributesRef<FVector3f> Tangents = Attributes.GetVertexInstanceTangents();
		TVertexInstanceAttributesRef<float> Signs = Attributes.GetVertexInstanceBinormalSigns();
		for (const FVertexInstanceID Instance : Mesh.VertexInstances().GetElementIDs())
		{
			// Tilt runs from 0 to 0.8 in 17 steps and the sign follows a cycle of 3, so
			// neighbouring corners differ. An element that is skipped, turned twice or given its
			// neighbour's value then shows up as a mismatch.
			const float Tilt = float(Instance.GetValue() % 17) * 0.05f;
			Normals[Instance] = FVector3f(Tilt, 0.2f, 1.0f).GetSafeNormal();
			Tangents[Instance] = FVector3f(1.0f, Tilt, -0.1f).GetSafeNormal();
			Signs[Instance] = Instance.GetValue() % 3 == 0 ? -1.0f : 1.0f;
		}
		// Creating an instance and deleting it at once leaves a slot in the arrays that no live ID
		// refers to. The markers are written through the raw arrays, and their lengths are far
		// from 1, so normalizing them would be noticed.
		const FVertexInstanceID Freed = Mesh.CreateVertexInstance(FVertexID(0));
		Mesh.DeleteVertexInstance(Freed);
		Normals.GetRawArray()[Freed.GetValue()] = FVector3f(7, 7, 7);
		Tangents.GetRawArray()[Freed.GetValue()] = FVector3f(8, 8, 8);
		Signs.GetRawArray()[Freed.GetValue()] = 5.0f;
		// The copy has to be taken after the values are filled in and before the transform, as the
		// expected results are worked out from it.
		const FMeshDescription Before = Mesh;

		FStaticMeshOperations::ApplyTransform(Mesh, Case.Transform, true);

		const FMatrix Matrix = Case.Transform.ToMatrixWithScale();
		const FMatrix InverseTranspose = Matrix.Inverse().GetTransposed();
		// A negative determinant means the transform mirrors: scale (-1, 2, 1) gives -2, while (2,
		// 0.5, 3) gives 3.
		const bool bMirrors = Matrix.RotDeterminant() < 0.0;
		// The tolerance is 0, so a scale that is only close to one does not count as a pure move.
		const bool bMoveOnly = Case.Transform.GetRotation().IsIdentity() && Case.Transform.GetScale3D().Equals(FVector::OneVector, 0.0);
		// A row vector times the matrix's 3 x 3 part.
		auto Times = [](const FMatrix& M, const FVector3f& V) {
			// The translation row M[3] is left out on purpose, since directions must not shift
			// with the mesh.
			return FVector(V.X * M.M[0][0] + V.Y * M.M[1][0] + V.Z * M.M[2][0], V.X * M.M[0][1] + V.Y * M.M[1][1] + V.Z * M.M[2][1],
				V.X * M.M[0][2] + V.Y * M.M[1][2] + V.Z * M.M[2][2]);
		};
		auto TurnedNormal = [&](const FVector3f& Value) { return bMoveOnly ? FVector(Value) : Times(InverseTranspose, Value).GetSafeNormal(); };
		auto TurnedTangent = [&](const FVector3f& Value) { return bMoveOnly ? FVector(Value) : Times(Matrix, Value).GetSafeNormal(); };
		FStaticMeshConstAttributes Old(Before);
		// Misses are counted and checked once per case. There are three comparisons per corner and
		// three per triangle, 46800 in all, and a check on each could bury the case's name in
		// output.
		int32 Wrong = 0;
		for (const FVertexInstanceID Instance : Mesh.VertexInstances().GetElementIDs())
		{
			Wrong += !FVector(Normals[Instance]).Equals(TurnedNormal(Old.GetVertexInstanceNormals()[Instance]), 1e-4);
			Wrong += !FVector(Tangents[Instance]).Equals(TurnedTangent(Old.GetVertexInstanceTangents()[Instance]), 1e-4);
			Wrong += Signs[Instance] != (bMirrors ? -1.0f : 1.0f) * Old.GetVertexInstanceBinormalSigns()[Instance];
		}
		const TTriangleAttributesRef<FVector3f> TriangleNormals = Mesh.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Normal);
		const TTriangleAttributesRef<FVector3f> TriangleTangents = Mesh.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Tangent);
		const TTriangleAttributesRef<FVector3f> TriangleBinormals = Mesh.TriangleAttributes().GetAttributesRef<FVector3f>(MeshAttribute::Triangle::Binormal);
		const auto OldTriangle = [&Before](const FName Name) { return Before.TriangleAttributes().GetAttributesRef<FVector3f>(Name); };
		ASSERT_TRUE(TriangleNormals.IsValid() && TriangleTangents.IsValid() && TriangleBinormals.IsValid()) << Case.Name;
		for (const FTriangleID Triangle : Mesh.Triangles().GetElementIDs())
		{
			Wrong += !FVector(TriangleNormals[Triangle]).Equals(TurnedNormal(OldTriangle(MeshAttribute::Triangle::Normal)[Triangle]), 1e-4);
			Wrong += !FVector(TriangleTangents[Triangle]).Equals(TurnedTangent(OldTriangle(MeshAttribute::Triangle::Tangent)[Triangle]), 1e-4);
			// The binormal lies in the surface like the tangent, so it is expected to go through
			// the matrix and not the inverse transpose.
			Wrong += !FVector(TriangleBinormals[Triangle]).Equals(TurnedTangent(OldTriangle(MeshAttribute::Triangle::Binormal)[Triangle]), 1e-4);
		}
		EXPECT_EQ(Wrong, 0) << Case.Name;
		EXPECT_EQ(Normals.GetRawArray()[Freed.GetValue()], FVector3f(7, 7, 7)) << Case.Name;
		EXPECT_EQ(Tangents.GetRawArray()[Freed.GetValue()], FVector3f(8, 8, 8)) << Case.Name;
		EXPECT_EQ(Signs.GetRawArray()[Freed.GetValue()], 5.0f) << Case.Name;
	}
}
