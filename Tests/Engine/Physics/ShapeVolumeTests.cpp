/*
 * Checks the volumes, bounds and convex hulls of collision shapes. Hulls are built by setting the
 * points and calling UpdateElemBox, which works out the triangles and the box. A process-wide
 * count of computed hulls shows when that work is done again, so the tests read it before and
 * after a step and compare the difference.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "PhysicsEngine/AggregateGeom.h"
#include "PhysicsEngine/BodySetup.h"
#include "Testing/PhysicsTesting.h"
#include "UObject/Package.h"

namespace
{
	FKConvexElem Hull(const TArray<FVector>& Points)
	{
		FKConvexElem Convex;
		Convex.VertexData = Points;
		Convex.UpdateElemBox();
		return Convex;
	}

	// The low three bits of Corner choose X, Y and Z, so corner 7 is (Size, Size, Size) and corner
	// 0 the origin.
	TArray<FVector> CubePoints(double Size)
	{
		TArray<FVector> Points;
		for (int32 Corner = 0; Corner < 8; ++Corner) { Points.Add(FVector((Corner & 1) ? Size : 0, (Corner & 2) ? Size : 0, (Corner & 4) ? Size : 0)); }
		return Points;
	}
}

TEST(FKAggregateGeom, ScaledVolumesOfEachShapeAreWhatTheEngineComputes)
{
	// Not 4/3 exactly: for a radius of 10 the two differ by about 0.105 in volume, more than the
	// 0.042 the comparison allows.
	const double Third = 1.3333;
	struct FCase
	{
		const char* Name;
		double Volume;
		double Expected;
	};
	// A capsule's whole length scales and the caps are then taken off. For radius 10 and length
	// 20, doubling Z gives 40 * 2 - 20 = 60 of cylinder; doubling X makes the radius 20, and 40 -
	// 40 leaves 0.
	const FCase Cases[] = {
		{"sphere", FKSphereElem(10).GetScaledVolume(FVector::OneVector), Third * UE_DOUBLE_PI * 1000},
		{"sphere takes the smallest scale", FKSphereElem(10).GetScaledVolume(FVector(2, 3, 4)), Third * UE_DOUBLE_PI * 8000},
		{"box", FKBoxElem(10, 20, 30).GetScaledVolume(FVector::OneVector), 6000},
		{"mirrored box", FKBoxElem(10, 20, 30).GetScaledVolume(FVector(2, 1, -1)), 12000},
		{"capsule", FKSphylElem(10, 20).GetScaledVolume(FVector::OneVector), UE_DOUBLE_PI * 100 * (Third * 10 + 20)},
		{"capsule stretched along its axis", FKSphylElem(10, 20).GetScaledVolume(FVector(1, 1, 2)), UE_DOUBLE_PI * 100 * (Third * 10 + 60)},
		{"capsule widened", FKSphylElem(10, 20).GetScaledVolume(FVector(2, 1, 1)), UE_DOUBLE_PI * 400 * (Third * 20 + 0)},
		{"cube hull", Hull(CubePoints(10)).GetScaledVolume(FVector::OneVector), 1000},
		{"cube hull scaled", Hull(CubePoints(10)).GetScaledVolume(FVector(2, 3, -4)), 24000},
		{"tetrahedron", Hull({FVector(0, 0, 0), FVector(6, 0, 0), FVector(0, 6, 0), FVector(0, 0, 6)}).GetScaledVolume(FVector::OneVector), 36},
		{"flat points", Hull({FVector(0, 0, 0), FVector(1, 0, 0), FVector(0, 1, 0), FVector(1, 1, 0), FVector(2, 2, 0)}).GetScaledVolume(FVector::OneVector), 0},
		{"too few points", Hull({FVector(0, 0, 0), FVector(1, 0, 0), FVector(0, 1, 0)}).GetScaledVolume(FVector::OneVector), 0},
	};
	for (const FCase& Case : Cases)
	{
		// The floor of 1e-3 gives the cases that expect zero a tolerance too.
		EXPECT_NEAR(Case.Volume, Case.Expected, FMath::Max(1e-3, Case.Expected * 1e-5)) << Case.Name;
	}
}

TEST(FKConvexElem, TheHullIsWorkedOutAgainOnlyWhenItsPointsOrTrianglesChanged)
{
	FKConvexElem Convex = Hull(CubePoints(2));
	const TArray<int32> CubeTriangles = Convex.IndexData;
	struct FCase
	{
		const char* Name;
		TFunction<void(FKConvexElem&)> Change;
		int64 HullsExpected;
	};
	const FCase Cases[] = {
		{"nothing changed", [](FKConvexElem&) {}, 0},
		{"a point moved", [](FKConvexElem& Elem) { Elem.VertexData[7] = FVector(4, 4, 4); }, 1},
		{"a point added inside", [](FKConvexElem& Elem) { Elem.VertexData.Add(FVector(1, 1, 1)); }, 1},
		{"its triangles replaced by hand", [](FKConvexElem& Elem) { Elem.IndexData = {0, 1, 2}; }, 1},
		{"copied", [](FKConvexElem& Elem) { const FKConvexElem Copy = Elem; Elem = Copy; }, 0},
	};
	// The changes build on one another in the same element, so the moved corner and the added
	// point are still there in the later cases.
	for (const FCase& Case : Cases)
	{
		Case.Change(Convex);
		// Read after the change and compared straight after the update, so that the hull computed
		// for the comparison below cannot enter the difference.
		const int64 Before = UE::Testing::NumConvexHullsComputed();
		Convex.UpdateElemBox();
		EXPECT_EQ(UE::Testing::NumConvexHullsComputed() - Before, Case.HullsExpected) << Case.Name;
		EXPECT_EQ(Convex.IndexData, UE::PhysicsEngine::ComputeConvexHull(Convex.VertexData)) << Case.Name << ": as if worked out afresh";
		EXPECT_EQ(Convex.ElemBox, FBox(Convex.VertexData)) << Case.Name;
	}
	EXPECT_EQ(Hull(CubePoints(2)).IndexData, CubeTriangles) << "the same points give the same triangles";

	// Cooking the physics meshes of hulls just made finds nothing to work out again.
	UBodySetup* Body = NewObject<UBodySetup>(GetTransientPackage(), NAME_None, RF_Transient);
	Body->AggGeom.ConvexElems.Add(Hull(CubePoints(3)));
	Body->AggGeom.ConvexElems.Add(Hull(CubePoints(5)));
	// Its points are set without UpdateElemBox, so it has no triangles until the body is cooked.
	FKConvexElem Unworked;
	Unworked.VertexData = CubePoints(1);
	Body->AggGeom.ConvexElems.Add(Unworked);
	// Read after the two ready hulls were made, so their own work is not counted.
	const int64 Before = UE::Testing::NumConvexHullsComputed();
	Body->CreatePhysicsMeshes();
	EXPECT_EQ(UE::Testing::NumConvexHullsComputed() - Before, 1) << "only the hull never worked out";
	// Element 2 is the unworked one; a cube has 12 triangles of 3 indices.
	EXPECT_EQ(Body->AggGeom.ConvexElems[2].IndexData.Num(), 36);
}

TEST(FKConvexElem, TheHullIgnoresInnerAndRepeatedPointsAndFacesOutwards)
{
	TArray<FVector> Points = CubePoints(2);
	// Two points inside, a corner given twice, and the middle of the face at Y = 0.
	Points.Append({FVector(1, 1, 1), FVector(0.5, 1.5, 1), FVector(2, 2, 2), FVector(1, 0, 1)});
	const FKConvexElem Convex = Hull(Points);
	EXPECT_EQ(Convex.IndexData.Num(), 12 * 3) << "a cube's hull is twelve triangles; inner, repeated and face points add none";
	EXPECT_NEAR(Convex.GetScaledVolume(FVector::OneVector), 8.0, 1e-9);
	EXPECT_EQ(Convex.ElemBox, FBox(FVector(0, 0, 0), FVector(2, 2, 2)));
	const FVector Centre(1, 1, 1);
	for (int32 Index = 0; Index < Convex.IndexData.Num(); Index += 3)
	{
		const FVector A = Points[Convex.IndexData[Index]];
		const FVector B = Points[Convex.IndexData[Index + 1]];
		const FVector C = Points[Convex.IndexData[Index + 2]];
		// ^ is the cross product and | the dot product. For A (0,0,2), B (0,2,2), C (2,0,2) on the
		// top face, (2,0,0) ^ (0,2,0) points up, away from the centre.
		const FVector Outward = ((C - A) ^ (B - A)).GetSafeNormal();
		EXPECT_GT(Outward | ((A + B + C) / 3.0 - Centre), 0.0) << "triangle " << Index / 3;
	}
	// A sphere's worth of points: the hull's volume approaches the sphere's from below.
	TArray<FVector> Ball;
	// Rings 1 to 11 leave out the poles, where all 24 steps would give the same point; they are
	// added once below, for 11 * 24 + 2 = 266 points.
	for (int32 Ring = 1; Ring < 12; ++Ring)
	{
		for (int32 Step = 0; Step < 24; ++Step)
		{
			const double Theta = UE_DOUBLE_PI * Ring / 12.0;
			const double Phi = UE_DOUBLE_TWO_PI * Step / 24.0;
			Ball.Add(FVector(FMath::Sin(Theta) * FMath::Cos(Phi), FMath::Sin(Theta) * FMath::Sin(Phi), FMath::Cos(Theta)) * 10.0);
		}
	}
	Ball.Append({FVector(0, 0, 10), FVector(0, 0, -10)});
	const double BallVolume = Hull(Ball).GetScaledVolume(FVector::OneVector);
	// The points lie on the sphere, so the hull is inside it and its volume stays under 4188.79;
	// the lower bound is 95% of that.
	EXPECT_LT(BallVolume, 4.0 / 3.0 * UE_DOUBLE_PI * 1000);
	EXPECT_GT(BallVolume, 0.95 * 4.0 / 3.0 * UE_DOUBLE_PI * 1000);
}

TEST(FKAggregateGeom, TotalsOnlyShapesThatAddToMassAndBoundsHoldThemAll)
{
	FKAggregateGeom Geom;
	Geom.BoxElems.Add(FKBoxElem(10, 10, 10));
	Geom.SphereElems.Add(FKSphereElem(5));
	Geom.SphereElems[0].Center = FVector(0, 0, 20);
	FKSphylElem Ghost(1, 1);
	// The capsule still counts as an element, but adds nothing to the volume: 1000 for the box and
	// about 523.6 for the sphere.
	Ghost.SetContributeToMass(false);
	Geom.SphylElems.Add(Ghost);
	EXPECT_EQ(Geom.GetElementCount(), 3);
	EXPECT_EQ(Geom.GetElementCount(EAggCollisionShape::Sphere), 1);
	EXPECT_NEAR(Geom.GetScaledVolume(FVector::OneVector), 1000 + 1.3333 * UE_DOUBLE_PI * 125, 1e-2);

	// Turned by 45 degrees, the box reaches 5 * sqrt(2) = 7.07 along X. The top is the sphere's,
	// 20 + 5 = 25.
	const FBox Bounds = Geom.CalcAABB(FTransform(FRotator(0, 45, 0), FVector(100, 0, 0)));
	EXPECT_NEAR(Bounds.Max.X, 100 + 5 * UE_DOUBLE_SQRT_2, 1e-4);
	EXPECT_NEAR(Bounds.Max.Z, 25, 1e-4);
	// The sphere's radius becomes 5 * 2 = 10 while its centre stays at Z = 20, which gives -10 in
	// Y and 30 in Z; the box reaches 5 * 2 = 10 in X.
	const FBox Stretched = Geom.CalcAABB(FTransform(FQuat::Identity, FVector::ZeroVector, FVector(2, 1, 1)));
	EXPECT_NEAR(Stretched.Max.X, 10, 1e-4) << "boxes take the true scale";
	EXPECT_NEAR(Stretched.Min.Y, -10, 1e-4) << "round shapes take the largest scale";
	EXPECT_NEAR(Stretched.Max.Z, 30, 1e-4);
}

TEST(FKAggregateGeom, CountsEveryKindOfShapeButBuildsNothingFromTheKeptOnes)
{
	FKAggregateGeom Geom;
	Geom.ConvexElems.AddDefaulted();
	Geom.TaperedCapsuleElems.AddDefaulted();
	Geom.LevelSetElems.AddDefaulted(2);
	Geom.SkinnedLevelSetElems.AddDefaulted();
	Geom.MLLevelSetElems.AddDefaulted();
	Geom.SkinnedTriangleMeshElems.AddDefaulted();
	// Two level sets and one each of the five other kinds.
	EXPECT_EQ(Geom.GetElementCount(), 7);
	const struct
	{
		EAggCollisionShape::Type Type;
		int32 Count;
	} Cases[] = {{EAggCollisionShape::Convex, 1}, {EAggCollisionShape::TaperedCapsule, 1}, {EAggCollisionShape::LevelSet, 2},
		{EAggCollisionShape::SkinnedLevelSet, 1}, {EAggCollisionShape::MLLevelSet, 1}, {EAggCollisionShape::SkinnedTriangleMesh, 1},
		{EAggCollisionShape::Sphere, 0}};
	for (const auto& Case : Cases) { EXPECT_EQ(Geom.GetElementCount(Case.Type), Case.Count) << (int32)Case.Type; }
	EXPECT_EQ(Geom.TaperedCapsuleElems[0].GetShapeType(), EAggCollisionShape::TaperedCapsule);
	// The convex element has no points, so it adds no volume either.
	EXPECT_EQ(Geom.GetScaledVolume(FVector::OneVector), 0.0f) << "the kept kinds add no volume";

	Geom.EmptyElements();
	EXPECT_EQ(Geom.GetElementCount(), 0);
}
