/*
 * Checks FBox and FBoxSphereBounds: growing, containment, overlap, transforms and unions. Expected
 * values are small enough to work out by hand, or are built a second way, such as from transformed
 * corners. Exact comparison is used where the arithmetic has no rounding, and a tolerance of 1e-9
 * where rotations or square roots come in. An empty box carries IsValid as false, and the tests
 * follow that flag through adding, overlapping and transforming.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "MathTestHelpers.h"
#include "TeskuTestHelpers.h"

TEST(FBox, StartsEmptyAndGrowsByPointsAndBoxes)
{
	FBox Box(ForceInit);
	EXPECT_FALSE(Box.IsValid);
	// Adding an empty box must change nothing; taking its Min and Max as real corners would make
	// the result valid.
	Box += FBox(ForceInit);
	EXPECT_FALSE(Box.IsValid);
	// The first point sets both corners. Growing from a zeroed box would instead leave Min at the
	// origin.
	Box += FVector(1, 2, 3);
	EXPECT_TRUE(Box.IsValid);
	EXPECT_EQ(Box.Min, FVector(1, 2, 3));
	EXPECT_EQ(Box.Max, FVector(1, 2, 3));
	// Each axis grows on its own: X and Z lower Min, while Y raises Max.
	Box += FVector(-1, 5, 0);
	EXPECT_EQ(Box.Min, FVector(-1, 2, 0));
	EXPECT_EQ(Box.Max, FVector(1, 5, 3));
	Box += FBox(FVector(0, 0, 0), FVector(10, 1, 1));
	EXPECT_EQ(Box, FBox(FVector(-1, 0, 0), FVector(10, 5, 3)));
	// The box runs from (-1, 0, 0) to (10, 5, 3), so the X centre is (-1 + 10) / 2 = 4.5, and the
	// extent is half the size, 11 / 2 = 5.5.
	EXPECT_EQ(Box.GetCenter(), FVector(4.5, 2.5, 1.5));
	EXPECT_EQ(Box.GetExtent(), FVector(5.5, 2.5, 1.5));
	EXPECT_DOUBLE_EQ(Box.GetVolume(), 11.0 * 5.0 * 3.0);
	EXPECT_EQ(Utf8(FBox(FVector(0, 0, 0), FVector(1, 1, 1)).ToString()), "IsValid=true, Min=(X=0.000 Y=0.000 Z=0.000), Max=(X=1.000 Y=1.000 Z=1.000)");
}

TEST(FBox, InsideIsStrictAndIntersectCountsTouching)
{
	const FBox Box(FVector(0, 0, 0), FVector(10, 10, 10));
	EXPECT_TRUE(Box.IsInside(FVector(5, 5, 5)));
	EXPECT_FALSE(Box.IsInside(FVector(10, 5, 5)));
	EXPECT_TRUE(Box.IsInsideOrOn(FVector(10, 5, 5)));
	// The boxes share only the plane X = 10, which counts as meeting; a gap of 0.1 in the next
	// line does not.
	EXPECT_TRUE(Box.Intersect(FBox(FVector(10, 0, 0), FVector(20, 1, 1))));
	EXPECT_FALSE(Box.Intersect(FBox(FVector(10.1, 0, 0), FVector(20, 1, 1))));
	EXPECT_EQ(Box.Overlap(FBox(FVector(5, 5, 5), FVector(20, 20, 20))), FBox(FVector(5, 5, 5), FVector(10, 10, 10)));
	// Boxes that do not meet give an invalid box, not one with Min above Max.
	EXPECT_FALSE(Box.Overlap(FBox(FVector(50, 50, 50), FVector(60, 60, 60))).IsValid);
	// The point is 3 past the box in X, 4 past it in Y and within it in Z: 9 + 16 + 0 = 25.
	EXPECT_DOUBLE_EQ(Box.ComputeSquaredDistanceToPoint(FVector(13, 14, 5)), 25.0);
	// Each coordinate is clamped to the box on its own: 13 to 10, -4 to 0, and 5 stays.
	EXPECT_EQ(Box.GetClosestPointTo(FVector(13, -4, 5)), FVector(10, 0, 5));
}

TEST(FBox, TransformedBoxesHoldTheTransformedCorners)
{
	const FBox Box(FVector(-1, -2, -3), FVector(1, 2, 3));
	const FTransform Cases[] = {
		FTransform(FRotator(0, 45, 0), FVector(10, 0, 0)),
		FTransform(FRotator(30, 60, 90), FVector(0, 5, 0), FVector(2, 1, 0.5)),
		FTransform(FQuat::Identity, FVector::ZeroVector, FVector(-1, 1, 1)),
	};
	for (const FTransform& Transform : Cases)
	{
		FBox Expected(ForceInit);
		// The reference result: move the corners one by one and box them again. TransformBy must
		// agree for rotation, uneven scale and a mirrored axis.
		for (const FVector& Corner : Box.GetVertices()) { Expected += Transform.TransformPosition(Corner); }
		EXPECT_TRUE(Box.TransformBy(Transform).Equals(Expected, 1e-9)) << Transform.ToString().ToUtf8();
	}
	// 45 degrees of yaw turn a 2 x 2 square into one of sqrt(2) half width.
	const FBox Turned = FBox(FVector(-1, -1, 0), FVector(1, 1, 0)).TransformBy(FTransform(FRotator(0, 45, 0)));
	EXPECT_TRUE(VectorsNear(Turned.Max, FVector(UE_DOUBLE_SQRT_2, UE_DOUBLE_SQRT_2, 0), 1e-9));
	// An empty box has no corners to move, so it stays empty wherever the transform would take it.
	EXPECT_FALSE(FBox(ForceInit).TransformBy(FTransform(FVector(1, 1, 1))).IsValid);
}

TEST(FBoxSphereBounds, FromABoxTheSphereGoesThroughItsCorners)
{
	const FBoxSphereBounds Bounds(FBox(FVector(0, 0, 0), FVector(2, 4, 4)));
	EXPECT_EQ(Bounds.Origin, FVector(1, 2, 2));
	EXPECT_EQ(Bounds.BoxExtent, FVector(1, 2, 2));
	// Half the box's diagonal: sqrt(1 + 4 + 4) = 3.
	EXPECT_DOUBLE_EQ(Bounds.SphereRadius, 3.0);
	EXPECT_EQ(Bounds.GetBox(), FBox(FVector(0, 0, 0), FVector(2, 4, 4)));
	const FVector Points[] = {FVector(0, 0, 0), FVector(2, 0, 0), FVector(1, 1, 0)};
	const FBoxSphereBounds FromPoints(Points, 3);
	// The points span (0, 0, 0) to (2, 1, 0), so the centre is (1, 0.5, 0) and the first point
	// lies sqrt(1.25) from it.
	EXPECT_EQ(FromPoints.Origin, FVector(1, 0.5, 0));
	EXPECT_DOUBLE_EQ(FromPoints.SphereRadius, FVector(1, 0.5, 0).Size());
}

TEST(FBoxSphereBounds, TransformsScaleTheSphereByTheLargestAxisButNoMoreThanTheBox)
{
	// A cube with its sphere through the corners, so the starting radius is already the box's half
	// diagonal.
	const FBoxSphereBounds Unit(FVector::ZeroVector, FVector(1, 1, 1), FMath::Sqrt(3.0));
	struct FCase
	{
		FTransform Transform;
		FVector Origin;
		FVector Extent;
		double Radius;
	};
	const FCase Cases[] = {
		{FTransform(FVector(10, 0, 0)), FVector(10, 0, 0), FVector(1, 1, 1), FMath::Sqrt(3.0)},
		{FTransform(FQuat::Identity, FVector::ZeroVector, FVector(2, 2, 2)), FVector::ZeroVector, FVector(2, 2, 2), 2 * FMath::Sqrt(3.0)},
		// Stretched along X: the sphere would be 3 * sqrt(3) but the box's half diagonal is sqrt(11).
		{FTransform(FQuat::Identity, FVector::ZeroVector, FVector(3, 1, 1)), FVector::ZeroVector, FVector(3, 1, 1), FMath::Sqrt(11.0)},
		{FTransform(FRotator(0, 45, 0)), FVector::ZeroVector, FVector(UE_DOUBLE_SQRT_2, UE_DOUBLE_SQRT_2, 1), FMath::Sqrt(3.0)},
		{FTransform(FQuat::Identity, FVector(0, 0, 5), FVector(-1, 1, 1)), FVector(0, 0, 5), FVector(1, 1, 1), FMath::Sqrt(3.0)},
	};
	for (const FCase& Case : Cases)
	{
		// In the yaw case the new box's half diagonal is sqrt(5), but turning does not enlarge a
		// sphere, so sqrt(3) stays the smaller. The mirrored case shows that a negative scale
		// still yields a positive extent and radius.
		const FBoxSphereBounds Moved = Unit.TransformBy(Case.Transform);
		EXPECT_TRUE(VectorsNear(Moved.Origin, Case.Origin, 1e-9)) << Case.Transform.ToString().ToUtf8();
		EXPECT_TRUE(VectorsNear(Moved.BoxExtent, Case.Extent, 1e-9)) << Case.Transform.ToString().ToUtf8();
		EXPECT_NEAR(Moved.SphereRadius, Case.Radius, 1e-9) << Case.Transform.ToString().ToUtf8();
	}
}

TEST(FBoxSphereBounds, UnionHoldsBoth)
{
	const FBoxSphereBounds A(FVector(0, 0, 0), FVector(1, 1, 1), FMath::Sqrt(3.0));
	// The radius is deliberately smaller than this box's half diagonal, which leaves the first
	// sphere reaching farther from the joint centre.
	const FBoxSphereBounds B(FVector(10, 0, 0), FVector(1, 1, 1), 1.0);
	const FBoxSphereBounds Both = A + B;
	EXPECT_EQ(Both.GetBox(), FBox(FVector(-1, -1, -1), FVector(11, 1, 1)));
	// The smaller of the new box's half diagonal (sqrt(38)) and the sphere about the new centre
	// through the farther of the two spheres (5 + sqrt(3)).
	EXPECT_NEAR(Both.SphereRadius, FMath::Sqrt(38.0), 1e-9);
	const FBoxSphereBounds Far = FBoxSphereBounds(FVector(0, 0, 0), FVector(1, 1, 1), 0.5) + FBoxSphereBounds(FVector(10, 0, 0), FVector(1, 1, 1), 0.5);
	// With radii of 0.5 the sphere wins over the box: 5 + 0.5 = 5.5 is less than sqrt(38), about
	// 6.16.
	EXPECT_NEAR(Far.SphereRadius, 5.5, 1e-9);
}
