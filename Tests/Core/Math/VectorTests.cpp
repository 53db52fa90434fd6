/*
 * Checks the vector types against hand-worked numbers: products and lengths, normalising, turning
 * and mirroring, text forms, conversions and use as container keys. The tests build their own
 * values and share no state, so they can run in any order. Where rounding may creep in, as after a
 * rotation, results are compared with VectorsNear instead of ==.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "MathTestHelpers.h"
#include "TeskuTestHelpers.h"

TEST(FVector, ProductsAndLengthsFollowTheLeftHandedZUpSpace)
{
	// X forward cross Y right is Z up.
	EXPECT_EQ(FVector::ForwardVector ^ FVector::RightVector, FVector::UpVector);
	// By components: 2*6-3*5 = -3, 3*4-1*6 = 6, 1*5-2*4 = -3. Swapping the operands would flip the
	// signs.
	EXPECT_EQ(FVector::CrossProduct(FVector(1, 2, 3), FVector(4, 5, 6)), FVector(-3, 6, -3));
	EXPECT_DOUBLE_EQ(FVector(1, 2, 3) | FVector(4, 5, 6), 32.0);
	EXPECT_DOUBLE_EQ(FVector(3, 4, 12).Size(), 13.0);
	// Z is left out: sqrt(9+16) = 5, against sqrt(9+16+144) = 13 for Size.
	EXPECT_DOUBLE_EQ(FVector(3, 4, 12).Size2D(), 5.0);
	EXPECT_DOUBLE_EQ(FVector::Dist(FVector(1, 1, 1), FVector(4, 5, 1)), 5.0);
	EXPECT_EQ(2.0 * FVector(1, 2, 3), FVector(2, 4, 6));
	EXPECT_EQ(FVector(1, 2, 3) * 2, FVector(2, 4, 6));
	EXPECT_EQ(FVector(2, 4, 6) / 2.0f, FVector(1, 2, 3));
	// A zero component counts as positive, so the sign vector can be used as a factor without
	// wiping out an axis.
	EXPECT_EQ(FVector(-1, 0, 2).GetSignVector(), FVector(-1, 1, 1));
	EXPECT_EQ(FVector(1, 5, 3).ComponentMin(FVector(2, 4, 3)), FVector(1, 4, 3));
	EXPECT_DOUBLE_EQ(FVector(-7, 2, 3).GetAbsMax(), 7.0);
}

TEST(FVector, NormalsOfShortVectorsFallBackInsteadOfDividingByZero)
{
	EXPECT_TRUE(VectorsNear(FVector(0, 3, 4).GetSafeNormal(), FVector(0, 0.6, 0.8)));
	EXPECT_EQ(FVector::ZeroVector.GetSafeNormal(), FVector::ZeroVector);
	// The tolerance is held against the squared length: 1e-6 is above UE_SMALL_NUMBER (1e-8), but
	// its square, 1e-12, is below it, so the given fallback comes back.
	EXPECT_EQ(FVector(1e-6, 0, 0).GetSafeNormal(UE_SMALL_NUMBER, FVector::UpVector), FVector::UpVector);
	FVector Tiny(1e-6, 0, 0);
	EXPECT_FALSE(Tiny.Normalize());
	// A refused Normalize leaves the vector as it was, unlike GetSafeNormal, which hands back the
	// fallback.
	EXPECT_EQ(Tiny, FVector(1e-6, 0, 0));
	FVector Long(0, 0, 5);
	EXPECT_TRUE(Long.Normalize());
	EXPECT_EQ(Long, FVector::UpVector);
	EXPECT_TRUE(FVector(0, 0, 1).IsNormalized());
	EXPECT_FALSE(FVector(0, 0, 1.1).IsNormalized());
}

TEST(FVector, RotationsAboutAnAxisAndMirrors)
{
	EXPECT_TRUE(VectorsNear(FVector(1, 0, 0).RotateAngleAxis(90, FVector::UpVector), FVector(0, 1, 0)));
	EXPECT_TRUE(VectorsNear(FVector(0, 1, 0).RotateAngleAxis(90, FVector::ForwardVector), FVector(0, 0, 1)));
	EXPECT_TRUE(VectorsNear(FVector(1, 1, 0).MirrorByVector(FVector(1, 0, 0)), FVector(-1, 1, 0)));
	// The point lies 3 above the plane at Z=2, so it moves down twice that: 5-6 = -1.
	EXPECT_TRUE(VectorsNear(FVector(1, 1, 5).MirrorByPlane(FPlane(FVector(0, 0, 2), FVector::UpVector)), FVector(1, 1, -1)));
	EXPECT_DOUBLE_EQ(FPlane(FVector(0, 0, 2), FVector::UpVector).PlaneDot(FVector(7, 7, 5)), 3.0);
}

TEST(FVector, TextFormsReadBack)
{
	const FVector V(1.5, -2.25, 300);
	EXPECT_EQ(Utf8(V.ToString()), "X=1.500 Y=-2.250 Z=300.000");
	FVector Read;
	EXPECT_TRUE(Read.InitFromString(V.ToString()));
	EXPECT_EQ(Read, V);
	// A missing component fails the read and also clears the target: Read held V until here and is
	// zero afterwards.
	EXPECT_FALSE(Read.InitFromString(TEXT("X=1 Y=2")));
	EXPECT_EQ(Read, FVector::ZeroVector);
	// The compact form skips zero components and keeps two decimals, so it can't stand in for
	// ToString when the text must be read back.
	EXPECT_EQ(Utf8(FVector(1, 0, 3).ToCompactString()), "V(X=1.00, Z=3.00)");
	EXPECT_EQ(Utf8(FVector::ZeroVector.ToCompactString()), "V(0)");
	EXPECT_EQ(Utf8(FVector2D(1, 2).ToString()), "X=1.000 Y=2.000");
	EXPECT_EQ(Utf8(FIntVector(1, -2, 3).ToString()), "X=1 Y=-2 Z=3");
}

TEST(FVector, FloatAndDoubleFormsConvertExplicitly)
{
	const FVector3f Small(1.5f, 2.5f, 3.5f);
	const FVector Wide(Small);
	EXPECT_EQ(Wide, FVector(1.5, 2.5, 3.5));
	EXPECT_EQ(FVector3f(Wide), Small);
	EXPECT_EQ(FVector(FVector2D(1, 2), 3), FVector(1, 2, 3));
	EXPECT_EQ(FVector(FVector4(1, 2, 3, 4)), FVector(1, 2, 3));
	EXPECT_EQ(FVector2D(FVector(1, 2, 3)), FVector2D(1, 2));
	// Conversion to integers cuts towards zero: -1.9 becomes -1, where a floor would give -2.
	EXPECT_EQ(FIntVector(FVector(1.9, -1.9, 0.5)), FIntVector(1, -1, 0));
	EXPECT_EQ(FVector(FIntVector(1, 2, 3)), FVector(1, 2, 3));
}

TEST(FVector, EqualVectorsHashAlikeAsMapKeys)
{
	TMap<FVector, int32> Cells;
	Cells.Add(FVector(1, 2, 3), 7);
	Cells.Add(FVector(0, 0, 0), 1);
	// -0 and 0 are equal, so they must land in the same key.
	ASSERT_NE(Cells.Find(FVector(-0.0, 0, -0.0)), nullptr);
	EXPECT_EQ(*Cells.Find(FVector(1, 2, 3)), 7);
	TSet<FIntVector> Grid;
	Grid.Add(FIntVector(1, 2, 3));
	EXPECT_TRUE(Grid.Contains(FIntVector(1, 2, 3)));
}
