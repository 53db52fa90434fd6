/*
 * Checks FTransform: combining parent and child, inverting, comparing, and converting to and from
 * matrices and text. A transform scales first, then rotates, then translates, and Child * Parent
 * applies the child first. Results are checked against a second route, such as applying the two
 * transforms in turn or multiplying their matrices. Mirrored scales get cases of their own because
 * a quaternion cannot hold a reflection, so the sign has to stay in the scale.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "MathTestHelpers.h"
#include "TeskuTestHelpers.h"

namespace
{
	// World values are what Child * Parent must give; Name appears in the failure message.
	struct FChainCase
	{
		const char* Name;
		FTransform Parent;
		FTransform Child;
		FVector WorldLocation;
		FVector WorldForward;
		FVector WorldScale;
	};

	// Building the table on each call keeps it independent of the order in which static constants
	// such as FQuat::Identity are set up.
	TArray<FChainCase> ChainCases()
	{
		// In the non-uniform case the child's (10, 5, 0) scales to (20, 5, 0), and the quarter
		// turn of yaw takes it to (-5, 20, 0). Where the parent's scale is uneven or mirrored, the
		// child is unrotated or turned by exactly 90 degrees; a tilted child would be sheared,
		// which location, rotation and scale cannot express.
		return {
			{"rotated parent", FTransform(FRotator(0, 90, 0), FVector(100, 0, 0)), FTransform(FVector(10, 0, 0)),
				FVector(100, 10, 0), FVector(0, 1, 0), FVector(1, 1, 1)},
			{"uniform scale", FTransform(FRotator(0, 90, 0), FVector(0, 0, 50), FVector(2, 2, 2)), FTransform(FRotator(0, 90, 0), FVector(10, 0, 0)),
				FVector(0, 20, 50), FVector(-1, 0, 0), FVector(2, 2, 2)},
			{"non-uniform scale", FTransform(FRotator(0, 90, 0), FVector::ZeroVector, FVector(2, 1, 1)), FTransform(FVector(10, 5, 0)),
				FVector(-5, 20, 0), FVector(0, 1, 0), FVector(2, 1, 1)},
			{"roll then yaw", FTransform(FRotator(0, 0, 90), FVector(0, 0, 0)), FTransform(FRotator(0, 90, 0), FVector(0, 10, 0)),
				FVector(0, 0, -10), FVector(0, 0, -1), FVector(1, 1, 1)},
			{"mirrored parent", FTransform(FQuat::Identity, FVector::ZeroVector, FVector(-1, 1, 1)), FTransform(FRotator(0, 90, 0), FVector(10, 0, 0)),
				FVector(-10, 0, 0), FVector(0, 1, 0), FVector(-1, 1, 1)},
			{"mirrored child", FTransform(FRotator(0, 90, 0), FVector(0, 0, 0)), FTransform(FQuat::Identity, FVector(10, 0, 0), FVector(1, -1, 1)),
				FVector(0, 10, 0), FVector(0, 1, 0), FVector(1, -1, 1)},
			{"both mirrored", FTransform(FQuat::Identity, FVector(5, 0, 0), FVector(-1, 1, 1)), FTransform(FQuat::Identity, FVector(10, 0, 0), FVector(-2, 2, 2)),
				FVector(-5, 0, 0), FVector(1, 0, 0), FVector(2, 2, 2)},
		};
	}
}

TEST(FTransform, ChildTimesParentPlacesTheChildInTheWorld)
{
	for (const FChainCase& Case : ChainCases())
	{
		const FTransform World = Case.Child * Case.Parent;
		EXPECT_TRUE(VectorsNear(World.GetLocation(), Case.WorldLocation)) << Case.Name;
		// The forward axis of the world matrix, scale included, then made unit length.
		EXPECT_TRUE(VectorsNear(World.ToMatrixWithScale().GetUnitAxis(EAxis::X), Case.WorldForward)) << Case.Name;
		EXPECT_TRUE(VectorsNear(World.GetScale3D(), Case.WorldScale)) << Case.Name;
		// Every point goes where the two transforms in turn take it, and where the matrix product takes it.
		for (const FVector& Point : {FVector(1, 0, 0), FVector(0, 2, 0), FVector(3, -4, 5)})
		{
			// The reference for the next two checks, found without multiplying any transforms.
			const FVector Nested = Case.Parent.TransformPosition(Case.Child.TransformPosition(Point));
			EXPECT_TRUE(VectorsNear(World.TransformPosition(Point), Nested, 1e-9)) << Case.Name;
			EXPECT_TRUE(VectorsNear(FVector((Case.Child.ToMatrixWithScale() * Case.Parent.ToMatrixWithScale()).TransformPosition(Point)), Nested, 1e-9)) << Case.Name;
		}
		// Takes the parent out of the product again, which has to give back the child, mirrored or
		// not.
		EXPECT_TRUE(TransformsNear(World.GetRelativeTransform(Case.Parent), Case.Child, 1e-9)) << Case.Name;
	}
}

TEST(FTransform, MirroredWorldTransformsKeepAProperRotation)
{
	const FTransform World = FTransform(FRotator(0, 90, 0), FVector(10, 0, 0)) * FTransform(FQuat::Identity, FVector::ZeroVector, FVector(-1, 1, 1));
	EXPECT_TRUE(World.GetRotation().IsNormalized());
	// Mirroring X after a yaw of 90 is the same as mirroring X first and then turning by -90: both
	// send forward to +Y and right to +X. The rotation therefore stays proper and the scale holds
	// the minus sign.
	EXPECT_TRUE(World.GetRotation().Equals(FRotator(0, -90, 0).Quaternion(), 1e-9)) << World.ToString().ToUtf8();
	EXPECT_LT(World.GetDeterminant(), 0.0);
	EXPECT_LT(World.ToMatrixWithScale().Determinant(), 0.0);
}

TEST(FTransform, InverseUndoesTheTransform)
{
	// The case with uneven scale has no rotation, since the inverse of the two together would in
	// general need a shear.
	const FTransform Cases[] = {
		FTransform(FRotator(10, 20, 30), FVector(1, 2, 3), FVector(2, 2, 2)),
		FTransform(FRotator(-80, 170, 5), FVector(-100, 0, 7)),
		FTransform(FQuat::Identity, FVector(4, 5, 6), FVector(1, 2, 3)),
	};
	for (const FTransform& Transform : Cases)
	{
		EXPECT_TRUE(TransformsNear(Transform * Transform.Inverse(), FTransform::Identity, 1e-9)) << Transform.ToString().ToUtf8();
		const FVector Point(7, -8, 9);
		EXPECT_TRUE(VectorsNear(Transform.InverseTransformPosition(Transform.TransformPosition(Point)), Point, 1e-9));
		// Inverse must agree with InverseTransformPosition above; the vector form after it leaves
		// the location out.
		EXPECT_TRUE(VectorsNear(Transform.Inverse().TransformPosition(Transform.TransformPosition(Point)), Point, 1e-9));
		EXPECT_TRUE(VectorsNear(Transform.InverseTransformVector(Transform.TransformVector(Point)), Point, 1e-9));
	}
	// A zero scale has no inverse: the axis collapses to 0 instead of dividing by zero.
	const FTransform Flat(FQuat::Identity, FVector::ZeroVector, FVector(1, 1, 0));
	EXPECT_EQ(Flat.InverseTransformPosition(FVector(1, 1, 1)), FVector(1, 1, 0));
}

TEST(FTransform, EqualsAcceptsEitherSignOfTheRotation)
{
	const FTransform A(FRotator(10, 20, 30), FVector(1, 2, 3));
	FTransform B = A;
	// The same rotation with every component negated: Equals accepts it, while Identical compares
	// the stored values and does not.
	B.SetRotation(-A.GetRotation());
	EXPECT_TRUE(A.Equals(B));
	EXPECT_FALSE(A.Identical(&B, 0));
	B.SetTranslation(FVector(1, 2, 3.1));
	EXPECT_FALSE(A.Equals(B));
	// The Z values differ by 0.1, so the result depends only on the tolerance passed in.
	EXPECT_TRUE(A.Equals(B, 0.2));
}

TEST(FTransform, MatrixFormsRoundTrip)
{
	const FTransform Transform(FRotator(15, -40, 70), FVector(3, 4, 5), FVector(1, 2, 3));
	EXPECT_TRUE(TransformsNear(FTransform(Transform.ToMatrixWithScale()), Transform, 1e-9));
	// A mirroring matrix comes back with the mirror on X.
	const FMatrix Mirror = FTransform(FQuat::Identity, FVector::ZeroVector, FVector(1, -1, 1)).ToMatrixWithScale();
	// The matrix cannot tell which axis was mirrored: a mirror on Y equals a mirror on X with a
	// half turn about Z. The scale may therefore differ from the one that went in, but the matrix
	// built from it must not.
	const FTransform FromMirror(Mirror);
	EXPECT_LT(FromMirror.GetScale3D().X, 0.0);
	EXPECT_TRUE(MatricesNear(FromMirror.ToMatrixWithScale(), Mirror, 1e-9));
	EXPECT_TRUE(MatricesNear(Transform.ToMatrixNoScale(), FRotationTranslationMatrix(FRotator(15, -40, 70), FVector(3, 4, 5)), 1e-9));
}

TEST(FTransform, TextFormReadsBack)
{
	const FTransform Transform(FRotator(10, 20, 30), FVector(1, 2, 3), FVector(1, 1, 2));
	// Location, then pitch, yaw and roll, then scale, with bars between the groups.
	EXPECT_EQ(Utf8(Transform.ToString()), "1.000000,2.000000,3.000000|10.000000,20.000000,30.000000|1.000000,1.000000,2.000000");
	FTransform Read;
	ASSERT_TRUE(Read.InitFromString(Transform.ToString()));
	EXPECT_TRUE(TransformsNear(Read, Transform, 1e-6));
	// Spaces around numbers and exponents are accepted, and 1e2 reads as 100.
	EXPECT_TRUE(Read.InitFromString(TEXT(" -5, 0.5 ,1e2|0,90,0|1,1,1")));
	EXPECT_TRUE(VectorsNear(Read.GetLocation(), FVector(-5, 0.5, 100)));
}

TEST(FTransform, TextThatDoesNotParseLeavesTheTransformAlone)
{
	// The texts have too few or too many groups, a missing or empty number, stray letters, nan, or
	// a number too large for a double. Some fail only at the ninth number, so nothing may be
	// stored until the whole text has been read.
	const TCHAR* const Cases[] = {
		TEXT(""),
		TEXT("1,2,3|4,5,6"),
		TEXT("1,2,3|4,5,6|7,8"),
		TEXT("1,2,3|4,5,6|7,8,9|1,2,3"),
		TEXT("a,2,3|4,5,6|7,8,9"),
		TEXT("1,2,3|4,5,6|7,8,9x"),
		TEXT("1,,3|4,5,6|7,8,9"),
		TEXT("1,2,3|nan,5,6|7,8,9"),
		TEXT("1,2,3|4,5,6|1e999,1,1"),
	};
	for (const TCHAR* Text : Cases)
	{
		// Not the identity, so a failed read that reset the transform would be noticed too.
		const FTransform Before(FVector(9, 9, 9));
		FTransform Transform = Before;
		EXPECT_FALSE(Transform.InitFromString(Text)) << Utf8(Text);
		EXPECT_TRUE(Transform.Identical(&Before, 0)) << Utf8(Text);
	}
}
