// How one transform moves a mesh's positions, normals and tangents, shared by ApplyTransform and appending.
#pragma once

#include "CoreMinimal.h"

#include <cmath>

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

	FMatrix Matrix;
	FMatrix NormalMatrix;
	bool bMirrors;
};
