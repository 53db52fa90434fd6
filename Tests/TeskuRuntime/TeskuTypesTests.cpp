// The value records of the asset metadata: defaults, the term test, the class mask lookup and the
// stored enum numbers.
#include <gtest/gtest.h>
#include <limits>
#include "CoreMinimal.h"
#include "TeskuTestHelpers.h"
#include "TeskuTypes.h"

namespace
{
	// Builds the metadata records by hand and compares their answers with fixed ones. Mask lookups
	// use two kinds of slot: one whose bytes equal their own cell numbers, so that the answer
	// tells which cell was read, and one with chosen bytes, so that sizes that do not fit and
	// special byte values can be tried. The other tests settle when a mask or a term counts as
	// present, and pin default values and enum numbers.
	TArray<uint8> TypesTestBytes(int32 Count)
	{
		TArray<uint8> Bytes;
		// The cast wraps after 255, and a 255 byte stands for the slot's own index, so cells can
		// be told apart up to a side of 15.
		for (int32 Index = 0; Index < Count; ++Index) { Bytes.Add((uint8)Index); }
		return Bytes;
	}

	/** A slot whose mask bytes are their own index (0 .. N*N-1), with a chosen MaterialIndex. */
	FTeskuSlotMaterial TypesTestIndexMask(int32 Side, int32 MaterialIndex)
	{
		FTeskuSlotMaterial Slot;
		Slot.MaterialIndex = MaterialIndex;
		Slot.ClassMaskSize = Side;
		Slot.ClassMask = TypesTestBytes(Side * Side);
		return Slot;
	}

	// Side and Bytes are deliberately not checked against each other, so a test can build a mask
	// that does not fit its size. The default index 3 differs from the 0 and 1 used as mask bytes
	// below, which makes a fallback visible.
	FTeskuSlotMaterial TypesTestMask(int32 Side, TArray<uint8> Bytes, int32 MaterialIndex = 3)
	{
		FTeskuSlotMaterial Slot;
		Slot.MaterialIndex = MaterialIndex;
		Slot.ClassMaskSize = Side;
		Slot.ClassMask = MoveTemp(Bytes);
		return Slot;
	}
}

TEST(TeskuSlotMaterial, MaterialIndexAtUVReadsTheMaskCellOrFallsBack)
{
	const double NaN = std::numeric_limits<double>::quiet_NaN();
	const double Inf = std::numeric_limits<double>::infinity();
	struct FCase
	{
		const char* What;
		FTeskuSlotMaterial Slot;
		FVector2D UV;
		int32 Expected;
	};
	// The cell is row * N + column, taken from the fractional parts of V and U: -0.25 wraps to
	// 0.75, column 3, and 0.5 is row 2, so 2 * 4 + 3 = 11. In the NaN and infinity rows the other
	// coordinate selects row 2 or column 2, neither of which holds a 5, so 5 can only be the
	// slot's own index. The square of 65536 is 0 in 32 bits, which would match an empty array, and
	// -2 squared matches four bytes.
	const FCase Cases[] = {
		{"N=4, (-0.25, 0.5) wraps to row 2, column 3", TypesTestIndexMask(4, 9), FVector2D(-0.25, 0.5), 11},
		{"N=4, (1, 1) wraps to the first cell", TypesTestIndexMask(4, 9), FVector2D(1.0, 1.0), 0},
		{"N=4, (0.999, 0.999) is the last cell", TypesTestIndexMask(4, 9), FVector2D(0.999, 0.999), 15},
		{"a 255 byte is the slot's own entry", TypesTestMask(1, {255}, 6), FVector2D(0.5, 0.5), 6},
		{"a 254 byte is 254", TypesTestMask(1, {254}, 6), FVector2D(0.5, 0.5), 254},
		{"15 bytes for N=4 are no mask", TypesTestMask(4, TypesTestBytes(15), 2), FVector2D(0.1, 0.1), 2},
		{"the default slot answers -1", FTeskuSlotMaterial(), FVector2D(0.3, 0.7), -1},
		{"a NaN U reads no mask", TypesTestIndexMask(4, 5), FVector2D(NaN, 0.5), 5},
		{"an infinite V reads no mask", TypesTestIndexMask(4, 5), FVector2D(0.5, Inf), 5},
		{"a negative infinite U reads no mask", TypesTestIndexMask(4, 5), FVector2D(-Inf, 0.5), 5},
		{"N=65536 with an empty mask is no mask (the square does not wrap)", TypesTestMask(65536, {}, 4), FVector2D(0.5, 0.5), 4},
		{"a negative size is no mask", TypesTestMask(-2, {1, 1, 1, 1}, 4), FVector2D(0.5, 0.5), 4},
	};
	for (const FCase& Case : Cases)
	{
		EXPECT_EQ(Case.Slot.MaterialIndexAtUV(Case.UV), Case.Expected) << Case.What;
	}
}

TEST(TeskuSlotMaterial, HalvesOfTheMaskFollowUAndV)
{
	// Left half (U < 0.5) holds 1, right half 0; then rows below V = 0.5 hold 1.
	const FTeskuSlotMaterial Columns = TypesTestMask(2, {1, 0, 1, 0});
	EXPECT_EQ(Columns.MaterialIndexAtUV(FVector2D(0.25, 0.5)), 1);
	// Both coordinates wrap, so this is (0.25, 0.5) again: row 1, column 0, byte 2 of the mask.
	EXPECT_EQ(Columns.MaterialIndexAtUV(FVector2D(1.25, -0.5)), 1);
	EXPECT_EQ(Columns.MaterialIndexAtUV(FVector2D(0.75, 0.5)), 0);
	// With U at 0.5 the column is 1, so the two reads are bytes 1 and 3; swapping U and V in the
	// lookup would give other answers.
	const FTeskuSlotMaterial Rows = TypesTestMask(2, {1, 1, 0, 0});
	EXPECT_EQ(Rows.MaterialIndexAtUV(FVector2D(0.5, 0.25)), 1);
	EXPECT_EQ(Rows.MaterialIndexAtUV(FVector2D(0.5, 0.75)), 0);
}

TEST(TeskuSlotMaterial, HasClassMaskOnlyForAFullSquare)
{
	EXPECT_FALSE(FTeskuSlotMaterial().HasClassMask());
	EXPECT_TRUE(TypesTestIndexMask(4, 0).HasClassMask());
	EXPECT_FALSE(TypesTestMask(4, {1, 2, 3}).HasClassMask());
	EXPECT_FALSE(TypesTestMask(65536, {}).HasClassMask());
	// Zero bytes do equal zero squared, so a size of 0 has to be refused apart from the length
	// test.
	EXPECT_FALSE(TypesTestMask(0, {}).HasClassMask());
}

TEST(TeskuTerm, IsSetByValueOrTokenOnly)
{
	FTeskuTerm Term;
	EXPECT_FALSE(Term.IsSet());
	Term.QCode = TEXT("Q11469");
	Term.Source = TEXT("vlm");
	EXPECT_FALSE(Term.IsSet()) << "a Q-code and a source alone are no term";
	Term.Token = TEXT("metal_brass");
	EXPECT_TRUE(Term.IsSet());
	// A fresh term, so that the value is tested without the token set above.
	FTeskuTerm Valued;
	Valued.Value = TEXT("Brass");
	EXPECT_TRUE(Valued.IsSet());
}

TEST(TeskuTypes, DefaultsAndStoredEnumNumbers)
{
	const FTeskuPhysicsInfo Physics;
	// -1 can be told apart from a damping of 0, which is itself a usable setting.
	EXPECT_EQ(Physics.LinearDamping, -1.0f);
	EXPECT_EQ(Physics.AngularDamping, -1.0f);
	EXPECT_EQ(Physics.DensityKgM3, 0.0f);
	EXPECT_EQ(Physics.AuthoredMassKg, 0.0f);
	EXPECT_FALSE(Physics.bHollow || Physics.bRigidBody || Physics.bKinematic || Physics.bCcd);
	EXPECT_TRUE(Physics.Approximations.IsEmpty());
	const FTeskuLineage Lineage;
	EXPECT_EQ(Lineage.ImportVersion, 0);
	EXPECT_EQ(Lineage.GeometryAspect, FVector::ZeroVector);
	EXPECT_EQ(FTeskuSlotMaterial().MaterialIndex, INDEX_NONE);
	EXPECT_EQ(FTeskuSlotMaterial().SlotName, NAME_None);

	static_assert(sizeof(ETeskuSimReadyLevel) == 1 && sizeof(ETeskuColliderApproximation) == 1);
	EXPECT_EQ((int32)ETeskuSimReadyLevel::VisualOnly, 0);
	EXPECT_EQ((int32)ETeskuSimReadyLevel::CollidersOnly, 1);
	EXPECT_EQ((int32)ETeskuSimReadyLevel::SimReady, 2);
	// The numbers are pinned because stored data refers to them. An enumerator inserted before
	// BoundingCube would move it from 4 to 5 and fail the loop below, which must be kept as long
	// as this list.
	const ETeskuColliderApproximation Order[] = {ETeskuColliderApproximation::None, ETeskuColliderApproximation::ConvexHull,
		ETeskuColliderApproximation::ConvexDecomposition, ETeskuColliderApproximation::MeshSimplification,
		ETeskuColliderApproximation::BoundingCube, ETeskuColliderApproximation::BoundingSphere, ETeskuColliderApproximation::Sdf,
		ETeskuColliderApproximation::Unknown};
	for (int32 Index = 0; Index < 8; ++Index) { EXPECT_EQ((int32)Order[Index], Index); }
}
