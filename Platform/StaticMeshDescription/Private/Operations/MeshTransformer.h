// How one transform moves a mesh's positions, normals and tangents, shared by ApplyTransform and appending.
#pragma once

#include "CoreMinimal.h"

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

	FVector3f Position(const FVector3f& Point) const { return FVector3f(FVector(Matrix.TransformPosition(FVector(Point)))); }
	FVector3f Normal(const FVector3f& Normal) const { return FVector3f(FVector(NormalMatrix.TransformVector(FVector(Normal))).GetSafeNormal()); }
	FVector3f Tangent(const FVector3f& Tangent) const { return FVector3f(FVector(Matrix.TransformVector(FVector(Tangent))).GetSafeNormal()); }
	float BinormalSign(float Sign) const { return bMirrors ? -Sign : Sign; }

	FMatrix Matrix;
	FMatrix NormalMatrix;
	bool bMirrors;
};
