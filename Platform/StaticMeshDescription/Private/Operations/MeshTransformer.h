// How one transform moves a mesh's positions, normals and tangents, shared by ApplyTransform and appending.
#pragma once

#include "CoreMinimal.h"

#include <cmath>
#include <emmintrin.h>

struct FMeshTransformer
{
	explicit FMeshTransformer(const FMatrix& InMatrix)
		: Matrix(InMatrix)
		, NormalMatrix(InMatrix.TransposeAdjoint())
		, bMirrors(InMatrix.RotDeterminant() < 0.0)
	{
		// The cofactor matrix is the inverse transpose times the determinant; the determinant's sign
		// would turn mirrored normals inside out, so it is taken back out.
		if (bMirrors) { NormalMatrix *= -1.0; }
	}

	// Called for every element of a large mesh: inlined whatever the build's inlining limit.
	FORCEINLINE FVector3f Position(const FVector3f& Point) const
	{
		const FVector Turned = Direction(Matrix, Point);
		return FVector3f(FVector(Turned.X + Matrix.M[3][0], Turned.Y + Matrix.M[3][1], Turned.Z + Matrix.M[3][2]));
	}
	FORCEINLINE FVector3f Normal(const FVector3f& Normal) const { return Unit(Direction(NormalMatrix, Normal)); }
	FORCEINLINE FVector3f Tangent(const FVector3f& Tangent) const { return Unit(Direction(Matrix, Tangent)); }
	FORCEINLINE float BinormalSign(float Sign) const { return bMirrors ? -Sign : Sign; }
	/** Whether the matrix only moves points: its 3 x 3 part is exactly the identity. */
	bool IsMoveOnly() const
	{
		for (int32 Row = 0; Row < 3; ++Row)
		{
			for (int32 Col = 0; Col < 3; ++Col)
			{
				if (Matrix.M[Row][Col] != (Row == Col ? 1.0 : 0.0)) { return false; }
			}
		}
		return true;
	}

	/** The matrix's 3 x 3 part times the vector, summed in the order the matrix's own transform sums. */
	static FORCEINLINE FVector Direction(const FMatrix& In, const FVector3f& Value)
	{
		const double X = Value.X, Y = Value.Y, Z = Value.Z;
		return FVector(X * In.M[0][0] + Y * In.M[1][0] + Z * In.M[2][0], X * In.M[0][1] + Y * In.M[1][1] + Z * In.M[2][1],
			X * In.M[0][2] + Y * In.M[1][2] + Z * In.M[2][2]);
	}

	/** The vector made unit as FVector::GetSafeNormal makes it, operation for operation, then narrowed: out of line, the call costs more than the arithmetic. */
	static FORCEINLINE FVector3f Unit(const FVector& Value)
	{
		const double SquareSum = Value.X * Value.X + Value.Y * Value.Y + Value.Z * Value.Z;
		if (SquareSum == 1.0) { return FVector3f(float(Value.X), float(Value.Y), float(Value.Z)); }
		if (SquareSum < double(UE_SMALL_NUMBER)) { return FVector3f::ZeroVector; }
		const double Scale = 1.0 / std::sqrt(SquareSum);
		return FVector3f(float(Value.X * Scale), float(Value.Y * Scale), float(Value.Z * Scale));
	}

	/**
	 * Unit(Direction(In, A)) and the same of B at once, in two lanes: lane for lane the operations and
	 * order of the one-value form, so the same values to the bit, with the square root and the division
	 * (most of the time) made for both by one instruction.
	 */
	static FORCEINLINE void UnitDirections(const FMatrix& In, const FVector3f& A, const FVector3f& B, FVector3f& OutA, FVector3f& OutB)
	{
		const __m128d X = _mm_set_pd(double(B.X), double(A.X));
		const __m128d Y = _mm_set_pd(double(B.Y), double(A.Y));
		const __m128d Z = _mm_set_pd(double(B.Z), double(A.Z));
		const __m128d TurnedX = _mm_add_pd(_mm_add_pd(_mm_mul_pd(X, _mm_set1_pd(In.M[0][0])), _mm_mul_pd(Y, _mm_set1_pd(In.M[1][0]))), _mm_mul_pd(Z, _mm_set1_pd(In.M[2][0])));
		const __m128d TurnedY = _mm_add_pd(_mm_add_pd(_mm_mul_pd(X, _mm_set1_pd(In.M[0][1])), _mm_mul_pd(Y, _mm_set1_pd(In.M[1][1]))), _mm_mul_pd(Z, _mm_set1_pd(In.M[2][1])));
		const __m128d TurnedZ = _mm_add_pd(_mm_add_pd(_mm_mul_pd(X, _mm_set1_pd(In.M[0][2])), _mm_mul_pd(Y, _mm_set1_pd(In.M[1][2]))), _mm_mul_pd(Z, _mm_set1_pd(In.M[2][2])));
		const __m128d SquareSum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(TurnedX, TurnedX), _mm_mul_pd(TurnedY, TurnedY)), _mm_mul_pd(TurnedZ, TurnedZ));
		const __m128d Scale = _mm_div_pd(_mm_set1_pd(1.0), _mm_sqrt_pd(SquareSum));
		// A lane whose square sum is exactly one keeps its vector; one below the tolerance is zero; the rest are scaled.
		const __m128d IsUnit = _mm_cmpeq_pd(SquareSum, _mm_set1_pd(1.0));
		const __m128d Kept = _mm_or_pd(IsUnit, _mm_cmplt_pd(SquareSum, _mm_set1_pd(double(UE_SMALL_NUMBER))));
		alignas(16) float Narrowed[3][4];
		_mm_store_ps(Narrowed[0], _mm_cvtpd_ps(_mm_or_pd(_mm_and_pd(IsUnit, TurnedX), _mm_andnot_pd(Kept, _mm_mul_pd(TurnedX, Scale)))));
		_mm_store_ps(Narrowed[1], _mm_cvtpd_ps(_mm_or_pd(_mm_and_pd(IsUnit, TurnedY), _mm_andnot_pd(Kept, _mm_mul_pd(TurnedY, Scale)))));
		_mm_store_ps(Narrowed[2], _mm_cvtpd_ps(_mm_or_pd(_mm_and_pd(IsUnit, TurnedZ), _mm_andnot_pd(Kept, _mm_mul_pd(TurnedZ, Scale)))));
		OutA = FVector3f(Narrowed[0][0], Narrowed[1][0], Narrowed[2][0]);
		OutB = FVector3f(Narrowed[0][1], Narrowed[1][1], Narrowed[2][1]);
	}

	FMatrix Matrix;
	FMatrix NormalMatrix;
	bool bMirrors;
};
