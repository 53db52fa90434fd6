/*
 * Checks FMatrix and the matrices built from scale, rotation and translation: the order of
 * multiplication, the inverse, the split into parts, and axes built from directions. Points are
 * row vectors, so a product applies its left factor first. Comparisons go through the tolerance
 * helpers wherever trigonometry rounds the result.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "MathTestHelpers.h"

TEST(FMatrix, RowVectorsMeanTheLeftMatrixAppliesFirst)
{
	const FMatrix Scale = FScaleMatrix(FVector(2, 2, 2));
	const FMatrix Move = FTranslationMatrix(FVector(10, 0, 0));
	// Scaling first takes 1 to 2 and then to 12; the other order takes 1 to 11 and then to 22.
	EXPECT_TRUE(VectorsNear(FVector((Scale * Move).TransformPosition(FVector(1, 0, 0))), FVector(12, 0, 0)));
	EXPECT_TRUE(VectorsNear(FVector((Move * Scale).TransformPosition(FVector(1, 0, 0))), FVector(22, 0, 0)));
	// A direction ignores translation, unlike a position.
	EXPECT_TRUE(VectorsNear(FVector(Move.TransformVector(FVector(1, 0, 0))), FVector(1, 0, 0)));
}

TEST(FMatrix, InverseDeterminantAndScale)
{
	const FMatrix M = FScaleRotationTranslationMatrix(FVector(1, 2, 3), FRotator(20, 30, 40), FVector(5, 6, 7));
	EXPECT_TRUE(MatricesNear(M * M.Inverse(), FMatrix::Identity, 1e-9));
	// A rotation has determinant 1 and translation adds nothing, which leaves 1 * 2 * 3 = 6.
	EXPECT_NEAR(M.Determinant(), 6.0, 1e-9);
	EXPECT_NEAR(M.RotDeterminant(), 6.0, 1e-9);
	EXPECT_TRUE(VectorsNear(M.GetScaleVector(), FVector(1, 2, 3), 1e-9));
	EXPECT_NEAR(M.GetMaximumAxisScale(), 3.0, 1e-9);
	EXPECT_TRUE(VectorsNear(M.GetOrigin(), FVector(5, 6, 7)));
	EXPECT_TRUE(VectorsNear(M.InverseTransformPosition(FVector(M.TransformPosition(FVector(1, 2, 3)))), FVector(1, 2, 3), 1e-9));
	// ExtractScaling takes the scale out of the matrix it is called on, so it works on a copy; M
	// is used again below.
	FMatrix Unscaled = M;
	EXPECT_TRUE(VectorsNear(Unscaled.ExtractScaling(), FVector(1, 2, 3), 1e-9));
	EXPECT_TRUE(MatricesNear(Unscaled, FRotationTranslationMatrix(FRotator(20, 30, 40), FVector(5, 6, 7)), 1e-9));
	EXPECT_TRUE(M.GetMatrixWithoutScale().Rotator().Equals(FRotator(20, 30, 40), 1e-9));
	// A negative determinant is the sign of a mirroring matrix.
	EXPECT_LT(FScaleMatrix(FVector(-1, 1, 1)).Determinant(), 0.0);
	// A singular matrix has no inverse; the identity comes back rather than infinities.
	EXPECT_EQ(FScaleMatrix(FVector(1, 0, 1)).Inverse(), FMatrix::Identity);
	EXPECT_TRUE(FQuat(FScaleMatrix(FVector(1, 0, 1))).IsIdentity());
}

TEST(FMatrix, AxisBuildersKeepTheGivenAxis)
{
	const FVector Direction = FVector(1, 2, 3).GetSafeNormal();
	const FMatrix FromX = FRotationMatrix::MakeFromX(Direction);
	// One direction leaves the turn about it open, so only the given axis is compared; a
	// determinant of 1 shows that the other two are unit length, square to it and not mirrored.
	EXPECT_TRUE(VectorsNear(FromX.GetScaledAxis(EAxis::X), Direction));
	EXPECT_NEAR(FromX.Determinant(), 1.0, 1e-9);
	// Up crossed with itself is zero, so the other two axes need a different reference direction
	// here.
	const FMatrix FromZ = FRotationMatrix::MakeFromZ(FVector::UpVector);
	EXPECT_TRUE(VectorsNear(FromZ.GetScaledAxis(EAxis::Z), FVector::UpVector));
	EXPECT_NEAR(FromZ.Determinant(), 1.0, 1e-9);
	const FMatrix FromXZ = FRotationMatrix::MakeFromXZ(FVector(0, 1, 0), FVector(0, 0, 1));
	EXPECT_TRUE(FromXZ.Rotator().Equals(FRotator(0, 90, 0), 1e-9));
}
