// Readable failures for the maths suites: vectors, rotators and transforms print their engine text.
#pragma once

#include <ostream>
#include <gtest/gtest.h>
#include "CoreMinimal.h"

namespace UE::Math
{
	// These overloads sit in the namespace of the types because GoogleTest finds PrintTo through
	// argument-dependent lookup; elsewhere it would fall back to another form of output.
	template <typename T> void PrintTo(const TVector<T>& V, std::ostream* Out) { *Out << V.ToString().ToUtf8(); }
	template <typename T> void PrintTo(const TRotator<T>& R, std::ostream* Out) { *Out << R.ToString().ToUtf8(); }
	template <typename T> void PrintTo(const TQuat<T>& Q, std::ostream* Out) { *Out << Q.ToString().ToUtf8(); }
	template <typename T> void PrintTo(const TTransform<T>& X, std::ostream* Out) { *Out << X.ToString().ToUtf8(); }
	template <typename T> void PrintTo(const TBox<T>& B, std::ostream* Out) { *Out << B.ToString().ToUtf8(); }
}

// Used inside EXPECT_TRUE, which prints the message of a failed AssertionResult. The components
// are also written as plain numbers, since the engine text has its own fixed format.
inline ::testing::AssertionResult VectorsNear(const FVector& Actual, const FVector& Expected, double Tolerance = 1e-6)
{
	if (Actual.Equals(Expected, Tolerance)) { return ::testing::AssertionSuccess(); }
	return ::testing::AssertionFailure() << "got " << Actual.ToString().ToUtf8() << " (" << Actual.X << ", " << Actual.Y << ", " << Actual.Z
		<< "), expected " << Expected.ToString().ToUtf8();
}

// Closeness is decided by FTransform's Equals, which accepts a negated quaternion as the same
// rotation, so a sign difference there is no failure.
inline ::testing::AssertionResult TransformsNear(const FTransform& Actual, const FTransform& Expected, double Tolerance = 1e-6)
{
	if (Actual.Equals(Expected, Tolerance)) { return ::testing::AssertionSuccess(); }
	return ::testing::AssertionFailure() << "got " << Actual.ToString().ToUtf8() << ", expected " << Expected.ToString().ToUtf8();
}

// Tolerance is handed to Equals unchanged, so callers comparing large entries should choose it
// with their size in mind.
inline ::testing::AssertionResult MatricesNear(const FMatrix& Actual, const FMatrix& Expected, double Tolerance = 1e-6)
{
	if (Actual.Equals(Expected, Tolerance)) { return ::testing::AssertionSuccess(); }
	return ::testing::AssertionFailure() << "got " << Actual.ToString().ToUtf8() << ", expected " << Expected.ToString().ToUtf8();
}
