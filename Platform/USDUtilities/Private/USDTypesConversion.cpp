#include "USDTypesConversion.h"

namespace UsdTypesConversionPrivate
{
	/** The stage's axes as engine axes: both changes swap handedness and are their own inverse. */
	FVector ChangeBasis(const FUsdStageInfo& StageInfo, double X, double Y, double Z)
	{
		return StageInfo.UpAxis == EUsdUpAxis::ZAxis ? FVector(X, -Y, Z) : FVector(X, Z, Y);
	}
}

FString UsdToUnreal::ConvertString(const std::string& InString)
{
	return FString(InString);
}

FString UsdToUnreal::ConvertString(const char* InString)
{
	return InString ? FString(std::string(InString)) : FString();
}

FString UsdToUnreal::ConvertToken(const pxr::TfToken& Token)
{
	return FString(Token.GetString());
}

FString UsdToUnreal::ConvertPath(const pxr::SdfPath& Path)
{
	return FString(Path.GetString());
}

FVector UsdToUnreal::ConvertVector(const pxr::GfVec3d& InValue)
{
	return FVector(InValue[0], InValue[1], InValue[2]);
}

FVector UsdToUnreal::ConvertVector(const pxr::GfVec3f& InValue)
{
	return FVector(InValue[0], InValue[1], InValue[2]);
}

FVector UsdToUnreal::ConvertVector(const FUsdStageInfo& StageInfo, const pxr::GfVec3d& InValue)
{
	return UsdTypesConversionPrivate::ChangeBasis(StageInfo, InValue[0], InValue[1], InValue[2]) * StageInfo.CentimetersPerUnit();
}

FVector UsdToUnreal::ConvertVector(const FUsdStageInfo& StageInfo, const pxr::GfVec3f& InValue)
{
	return ConvertVector(StageInfo, pxr::GfVec3d(InValue[0], InValue[1], InValue[2]));
}

FVector UsdToUnreal::ConvertDirection(const FUsdStageInfo& StageInfo, const pxr::GfVec3d& InValue)
{
	return UsdTypesConversionPrivate::ChangeBasis(StageInfo, InValue[0], InValue[1], InValue[2]);
}

FMatrix UsdToUnreal::ConvertMatrixToMatrix(const FUsdStageInfo& StageInfo, const pxr::GfMatrix4d& InMatrix)
{
	// With B the basis change (a signed axis permutation that is its own inverse), the engine's
	// linear part is B * L * B: entry (i, j) is L(p(i), p(j)) times the signs of axes i and j.
	const bool bZUp = StageInfo.UpAxis == EUsdUpAxis::ZAxis;
	const int32 Axis[3] = {0, bZUp ? 1 : 2, bZUp ? 2 : 1};
	const double Sign[3] = {1.0, bZUp ? -1.0 : 1.0, 1.0};
	FMatrix Out = FMatrix::Identity;
	for (int32 Row = 0; Row < 3; ++Row)
	{
		for (int32 Col = 0; Col < 3; ++Col)
		{
			Out.M[Row][Col] = Sign[Row] * Sign[Col] * InMatrix[Axis[Row]][Axis[Col]];
		}
	}
	const FVector Translation = ConvertVector(StageInfo, pxr::GfVec3d(InMatrix[3][0], InMatrix[3][1], InMatrix[3][2]));
	Out.M[3][0] = Translation.X;
	Out.M[3][1] = Translation.Y;
	Out.M[3][2] = Translation.Z;
	return Out;
}

FTransform UsdToUnreal::ConvertMatrix(const FUsdStageInfo& StageInfo, const pxr::GfMatrix4d& InMatrix)
{
	return FTransform(ConvertMatrixToMatrix(StageInfo, InMatrix));
}
