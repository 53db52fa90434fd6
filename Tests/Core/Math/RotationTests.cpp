/*
 * Checks that FRotator, FQuat and the rotation matrices describe the same turns and convert into
 * one another. Fixed cases first pin down the sign and axis of yaw, pitch and roll, and the later
 * tests build on that by comparing the forms with each other. Two facts shape the comparisons: a
 * quaternion and its negation are one rotation, and angles a full turn apart are equal. Near a
 * pitch of 90 degrees yaw and roll can no longer be told apart, so there the orientation is
 * compared and not the angles.
 */
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "MathTestHelpers.h"
#include "TeskuTestHelpers.h"

namespace
{
	// The sine and cosine of 45 degrees. A quaternion stores half the angle, so this is the value
	// for a quarter turn.
	const double HalfSqrt2 = 0.70710678118654752;
}

TEST(FRotator, EachAxisTurnsTheWayTheEngineTurnsIt)
{
	struct FCase
	{
		FRotator Rotator;
		FQuat Quat;
		FVector Forward;
		FVector Right;
		FVector Up;
	};
	// Rotators are written as pitch, yaw, roll, and quaternions as X, Y, Z, W. Positive yaw has a
	// positive Z part, while positive pitch and roll have negative Y and X parts, so the signs
	// cannot be carried over from one axis to another.
	const FCase Cases[] = {
		// Yaw turns forward to the right, about Z.
		{FRotator(0, 90, 0), FQuat(0, 0, HalfSqrt2, HalfSqrt2), FVector(0, 1, 0), FVector(-1, 0, 0), FVector(0, 0, 1)},
		// Pitch raises the nose.
		{FRotator(90, 0, 0), FQuat(0, -HalfSqrt2, 0, HalfSqrt2), FVector(0, 0, 1), FVector(0, 1, 0), FVector(-1, 0, 0)},
		// Roll drops the right side.
		{FRotator(0, 0, 90), FQuat(-HalfSqrt2, 0, 0, HalfSqrt2), FVector(1, 0, 0), FVector(0, 0, -1), FVector(0, 1, 0)},
		{FRotator(0, 180, 0), FQuat(0, 0, 1, 0), FVector(-1, 0, 0), FVector(0, -1, 0), FVector(0, 0, 1)},
	};
	for (const FCase& Case : Cases)
	{
		// The quaternion, the rotator's own Vector and the matrix are held to the same expected
		// axes, so a sign error in one of them cannot hide behind the others.
		const FQuat Quat = Case.Rotator.Quaternion();
		EXPECT_TRUE(Quat.Equals(Case.Quat, 1e-9)) << Case.Rotator.ToString().ToUtf8() << " gave " << Quat.ToString().ToUtf8();
		EXPECT_TRUE(VectorsNear(Quat.GetForwardVector(), Case.Forward)) << Case.Rotator.ToString().ToUtf8();
		EXPECT_TRUE(VectorsNear(Quat.GetRightVector(), Case.Right)) << Case.Rotator.ToString().ToUtf8();
		EXPECT_TRUE(VectorsNear(Quat.GetUpVector(), Case.Up)) << Case.Rotator.ToString().ToUtf8();
		EXPECT_TRUE(VectorsNear(Case.Rotator.Vector(), Case.Forward)) << Case.Rotator.ToString().ToUtf8();
		const FMatrix M = FRotationMatrix(Case.Rotator);
		EXPECT_TRUE(VectorsNear(M.GetScaledAxis(EAxis::X), Case.Forward)) << Case.Rotator.ToString().ToUtf8();
		EXPECT_TRUE(VectorsNear(M.GetScaledAxis(EAxis::Y), Case.Right)) << Case.Rotator.ToString().ToUtf8();
		EXPECT_TRUE(VectorsNear(M.GetScaledAxis(EAxis::Z), Case.Up)) << Case.Rotator.ToString().ToUtf8();
	}
}

TEST(FRotator, QuaternionAndMatrixAgreeAndConvertBack)
{
	// Pitch stays short of 90 degrees either way, which keeps the split into yaw and roll unique,
	// so the angles themselves can be compared. Values such as yaw 359 come back as an equal
	// angle, not always as the same number.
	const FRotator Cases[] = {
		FRotator(10, 20, 30), FRotator(-45, 170, -120), FRotator(89, -90, 45), FRotator(-30, 0, 179),
		FRotator(0, -179.5, 0), FRotator(60, 359, 1), FRotator(-89.5, 12, -33),
	};
	// Three unequal lengths with mixed signs, so a swapped or flipped axis changes the result.
	const FVector Probe(3, -7, 11);
	for (const FRotator& Rotator : Cases)
	{
		const FQuat Quat = Rotator.Quaternion();
		EXPECT_NEAR(Quat.Size(), 1.0, 1e-12);
		EXPECT_TRUE(VectorsNear(Quat.RotateVector(Probe), FVector(FRotationMatrix(Rotator).TransformVector(Probe)), 1e-9)) << Rotator.ToString().ToUtf8();
		EXPECT_TRUE(VectorsNear(Quat.UnrotateVector(Quat.RotateVector(Probe)), Probe, 1e-9));
		// Looser than the vector checks: near straight up or down, a tiny rounding error in the
		// quaternion becomes a larger one in the angles.
		EXPECT_TRUE(Quat.Rotator().Equals(Rotator, 1e-6)) << Rotator.ToString().ToUtf8() << " came back as " << Quat.Rotator().ToString().ToUtf8();
		EXPECT_TRUE(FRotationMatrix(Rotator).Rotator().Equals(Rotator, 1e-6)) << Rotator.ToString().ToUtf8();
		// Equals allows either sign, so it does not matter which of the two equal quaternions the
		// matrix conversion picks.
		EXPECT_TRUE(FQuat(FRotationMatrix(Rotator)).Equals(Quat, 1e-9)) << Rotator.ToString().ToUtf8();
		EXPECT_TRUE(FQuatRotationMatrix(Quat).Equals(FRotationMatrix(Rotator), 1e-9)) << Rotator.ToString().ToUtf8();
	}
}

TEST(FRotator, StraightUpOrDownGivesTheSameOrientationBack)
{
	// At pitch +-90 yaw and roll turn about the same axis; the quaternion keeps the orientation, not the split.
	const FRotator Cases[] = {FRotator(90, 30, 10), FRotator(-90, -45, 20), FRotator(90, 0, 0)};
	for (const FRotator& Rotator : Cases)
	{
		const FRotator Back = Rotator.Quaternion().Rotator();
		EXPECT_DOUBLE_EQ(Back.Pitch, Rotator.Pitch);
		// Yaw and roll may come back divided differently, so they are turned into a quaternion
		// again before comparing.
		EXPECT_TRUE(Back.Quaternion().Equals(Rotator.Quaternion(), 1e-6)) << Back.ToString().ToUtf8();
	}
}

TEST(FRotator, AxesNormalizeAndCompareAsAngles)
{
	// ClampAxis brings an angle into 0 up to 360, so 725 loses two turns and becomes 5.
	EXPECT_DOUBLE_EQ(FRotator::ClampAxis(-90), 270.0);
	EXPECT_DOUBLE_EQ(FRotator::ClampAxis(725), 5.0);
	EXPECT_DOUBLE_EQ(FRotator::NormalizeAxis(270), -90.0);
	EXPECT_DOUBLE_EQ(FRotator::NormalizeAxis(180), 180.0);
	// NormalizeAxis leaves out -180 and keeps 180, so a half turn has a single form.
	EXPECT_DOUBLE_EQ(FRotator::NormalizeAxis(-180), 180.0);
	EXPECT_TRUE(FRotator(0, 360, -720).Equals(FRotator::ZeroRotator));
	// 190 and -170 are a full turn apart, and Equals compares angles, not stored numbers.
	EXPECT_TRUE(FRotator(10, -170, 0).Equals(FRotator(10, 190, 0)));
	EXPECT_EQ(FRotator(370, -190, 0).GetNormalized(), FRotator(10, 170, 0));
	// The Euler vector is ordered roll, pitch, yaw, so (1, 2, 3) becomes pitch 2, yaw 3, roll 1.
	EXPECT_EQ(FRotator::MakeFromEuler(FVector(1, 2, 3)), FRotator(2, 3, 1));
	EXPECT_EQ(FRotator(2, 3, 1).Euler(), FVector(1, 2, 3));
	// Length plays no part in the direction. Straight up leaves yaw undefined, and it comes out as
	// 0.
	EXPECT_TRUE(FVector(0, 0, 5).Rotation().Equals(FRotator(90, 0, 0)));
	EXPECT_TRUE(FVector(-1, 1, 0).Rotation().Equals(FRotator(0, 135, 0)));
	const FRotator R(10, 20, 30);
	EXPECT_TRUE(VectorsNear(R.UnrotateVector(R.RotateVector(FVector(1, 2, 3))), FVector(1, 2, 3), 1e-9));
	// Checked by composition, because negating the three angles does not in general undo a turn
	// about several axes.
	EXPECT_TRUE((R.GetInverse().Quaternion() * R.Quaternion()).IsIdentity(1e-9));
}

TEST(FRotator, TextFormReadsBack)
{
	const FRotator R(10.5, -20.25, 30);
	EXPECT_EQ(Utf8(R.ToString()), "P=10.500000 Y=-20.250000 R=30.000000");
	FRotator Read;
	EXPECT_TRUE(Read.InitFromString(R.ToString()));
	// Exact equality works because these values are written in full with six decimals and have
	// exact binary forms.
	EXPECT_EQ(Read, R);
	// All three parts are needed; the text has no yaw.
	EXPECT_FALSE(Read.InitFromString(TEXT("P=1 R=2")));
}

TEST(FQuat, EqualsTakesTheNegatedQuaternionAsTheSameRotation)
{
	const FQuat Q = FRotator(10, 20, 30).Quaternion();
	EXPECT_TRUE(Q.Equals(-Q));
	// The comparison operator looks at the stored components, so the negated form differs there
	// although it turns vectors the same way.
	EXPECT_FALSE(Q == -Q);
	// One degree of roll moves the components by up to about 0.009, well over the tolerance.
	EXPECT_FALSE(Q.Equals(FRotator(10, 20, 31).Quaternion(), 1e-4));
	EXPECT_TRUE(FQuat::Identity.IsIdentity());
	EXPECT_TRUE(FQuat(0, 0, 0, -1).IsIdentity());
}

TEST(FQuat, CompositionAppliesTheRightOperandFirst)
{
	const FQuat Yaw = FRotator(0, 90, 0).Quaternion();
	const FQuat Pitch = FRotator(90, 0, 0).Quaternion();
	// Pitch first (forward goes up), then yaw (up stays up).
	EXPECT_TRUE(VectorsNear((Yaw * Pitch).RotateVector(FVector::ForwardVector), FVector::UpVector));
	// Yaw first (forward goes right), then pitch about Y (right stays right).
	EXPECT_TRUE(VectorsNear((Pitch * Yaw).RotateVector(FVector::ForwardVector), FVector::RightVector));
	EXPECT_TRUE((Yaw * Yaw.Inverse()).IsIdentity(1e-12));
}

TEST(FQuat, FindBetweenTurnsOneDirectionOntoAnother)
{
	// The awkward pairs are the equal and the opposite ones: their cross product is zero and gives
	// no axis. For opposite directions any perpendicular axis will do, so the test checks only
	// where the vector lands.
	const FVector Pairs[][2] = {
		{FVector::UpVector, FVector(1, 0, 0)},
		{FVector::UpVector, FVector(0, 0.6, 0.8)},
		{FVector::UpVector, FVector::UpVector},
		{FVector::UpVector, FVector::DownVector},
		{FVector(1, 0, 0), FVector(-1, 0, 0)},
	};
	for (const auto& Pair : Pairs)
	{
		const FQuat Q = FQuat::FindBetweenNormals(Pair[0], Pair[1]);
		EXPECT_NEAR(Q.Size(), 1.0, 1e-12);
		EXPECT_TRUE(VectorsNear(Q.RotateVector(Pair[0]), Pair[1], 1e-9)) << Pair[1].ToString().ToUtf8();
		// FindBetweenNormals gets unit vectors, while FindBetweenVectors must ignore length:
		// scaling by 3 and by 0.5 may not change the turn.
		EXPECT_TRUE(VectorsNear(FQuat::FindBetweenVectors(Pair[0] * 3, Pair[1] * 0.5).RotateVector(Pair[0]), Pair[1], 1e-9));
	}
}

TEST(FQuat, AxisAngleSlerpAndText)
{
	const FQuat Q(FVector::UpVector, UE_DOUBLE_HALF_PI);
	EXPECT_NEAR(Q.GetAngle(), UE_DOUBLE_HALF_PI, 1e-12);
	EXPECT_TRUE(VectorsNear(Q.GetRotationAxis(), FVector::UpVector));
	const FQuat Half = FQuat::Slerp(FQuat::Identity, Q, 0.5);
	// Half of a quarter turn about the same axis, 45 degrees.
	EXPECT_TRUE(Half.Equals(FQuat(FVector::UpVector, UE_DOUBLE_HALF_PI / 2), 1e-9));
	// The short way round, even when the second quaternion is the negated form.
	EXPECT_TRUE(FQuat::Slerp(FQuat::Identity, -Q, 0.5).Equals(Half, 1e-9));
	EXPECT_NEAR(FQuat::Identity.AngularDistance(Q), UE_DOUBLE_HALF_PI, 1e-9);
	EXPECT_EQ(Utf8(FQuat::Identity.ToString()), "X=0.000000000 Y=0.000000000 Z=0.000000000 W=1.000000000");
	FQuat Read(ForceInitToZero);
	EXPECT_TRUE(Read.InitFromString(Q.ToString()));
	// The text carries nine decimals, so the value read back can only match to about that
	// precision.
	EXPECT_TRUE(Read.Equals(Q, 1e-8));
}
