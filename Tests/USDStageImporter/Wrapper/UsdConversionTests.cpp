// Stage units and axes, conversions into engine space, and resolved asset paths.
#include <gtest/gtest.h>
#include <cmath>
#include "CoreMinimal.h"
#include "TempFolder.h"
#include "UnrealUSDWrapper.h"
#include "USDConversionUtils.h"
#include "UsdFixtureFiles.h"
#include "UsdMemory.h"
#include "pxr/usd/usdShade/shader.h"

namespace
{
	// Checks how stage metadata, vectors, matrices and asset paths come over from USD into the
	// engine. The metadata and path tests write a layer, open it uncached under an
	// FScopedUsdAllocs and read the result; the vector and matrix tests fill an FUsdStageInfo by
	// hand and need no file. The matrix test takes ConvertVector as its reference, so its results
	// mean something only while the vector test passes.
	std::string StageWithUnits(const std::string& Metadata)
	{
		return "#usda 1.0\n(\n" + Metadata + "\n)\ndef Xform \"World\"\n{\n}\n";
	}

	// Gf matrices act on row vectors, so in a product A * B the left factor A moves the point
	// first. The cases below depend on that order.
	pxr::GfMatrix4d Translate(double X, double Y, double Z)
	{
		pxr::GfMatrix4d M(1.0);
		M.SetTranslate(pxr::GfVec3d(X, Y, Z));
		return M;
	}

	// GfRotation takes degrees and normalises the axis, so (1, 2, 3) can be passed as it is.
	pxr::GfMatrix4d Rotate(const pxr::GfVec3d& Axis, double Degrees)
	{
		pxr::GfMatrix4d M(1.0);
		M.SetRotate(pxr::GfRotation(Axis, Degrees));
		return M;
	}

	pxr::GfMatrix4d Scale(double X, double Y, double Z)
	{
		pxr::GfMatrix4d M(1.0);
		M.SetScale(pxr::GfVec3d(X, Y, Z));
		return M;
	}
}

TEST(FUsdConversionTest, StageInfoReadsUpAxisAndUnitsWithTheDefaultsForNonsense)
{
	struct FCase
	{
		const char* Metadata;
		EUsdUpAxis UpAxis;
		double MetersPerUnit;
	};
	// The last three rows parse as numbers but cannot be a unit length, so the units fall back to
	// 0.01 while the Z axis written beside them is kept.
	const FCase Cases[] = {
		{"upAxis = \"Z\"\nmetersPerUnit = 1", EUsdUpAxis::ZAxis, 1.0},
		{"upAxis = \"Y\"\nmetersPerUnit = 0.01", EUsdUpAxis::YAxis, 0.01},
		{"", EUsdUpAxis::YAxis, 0.01},
		{"upAxis = \"Z\"\nmetersPerUnit = 0", EUsdUpAxis::ZAxis, 0.01},
		{"upAxis = \"Z\"\nmetersPerUnit = -2", EUsdUpAxis::ZAxis, 0.01},
		{"upAxis = \"Z\"\nmetersPerUnit = inf", EUsdUpAxis::ZAxis, 0.01},
	};
	FTempFolder Folder;
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Metadata);
		// Each case overwrites the same units.usda, so the open must bypass the stage cache to see
		// the new text.
		const FString Path = WriteUsdFixture(Folder.Path(), TEXT("units"), StageWithUnits(Case.Metadata), EUsdFixtureForm::Text);
		FScopedUsdAllocs Allocs;
		const UE::FUsdStage Stage = UnrealUSDWrapper::OpenStage(*Path, EUsdInitialLoadSet::LoadAll, false);
		ASSERT_TRUE(Stage);
		const FUsdStageInfo Info(Stage.GetUsdStage());
		EXPECT_EQ(Info.UpAxis, Case.UpAxis);
		EXPECT_DOUBLE_EQ(Info.MetersPerUnit, Case.MetersPerUnit);
	}
}

TEST(FUsdConversionTest, VectorsMoveIntoEngineSpaceByAxisAndUnit)
{
	FUsdStageInfo ZUpMetres;
	ZUpMetres.UpAxis = EUsdUpAxis::ZAxis;
	ZUpMetres.MetersPerUnit = 1.0;
	FUsdStageInfo YUpCentimetres;
	YUpCentimetres.UpAxis = EUsdUpAxis::YAxis;
	YUpCentimetres.MetersPerUnit = 0.01;
	// One metre is 100 cm and Y changes sign to switch handedness: (1, 2, 3) becomes (100, -200,
	// 300).
	EXPECT_EQ(UsdToUnreal::ConvertVector(ZUpMetres, pxr::GfVec3d(1, 2, 3)), FVector(100, -200, 300));
	// For a Y-up stage Y and Z swap places. The swap already switches handedness, so no sign
	// changes, and 0.01 m per unit gives a factor of 1.
	EXPECT_EQ(UsdToUnreal::ConvertVector(YUpCentimetres, pxr::GfVec3d(1, 2, 3)), FVector(1, 3, 2));
	EXPECT_EQ(UsdToUnreal::ConvertVector(pxr::GfVec3f(1, 2, 3)), FVector(1, 2, 3)) << "without stage information nothing changes";
	EXPECT_EQ(UsdToUnreal::ConvertDirection(ZUpMetres, pxr::GfVec3d(0, 1, 0)), FVector(0, -1, 0)) << "directions are not scaled";
	EXPECT_EQ(UsdToUnreal::ConvertPath(pxr::SdfPath("/World/Mesh")), FString(TEXT("/World/Mesh")));
	// The literal is split before the "e" because a hex escape takes in every hex digit that
	// follows it.
	EXPECT_EQ(UsdToUnreal::ConvertToken(pxr::TfToken("Gr\xc3\xb6\xc3\x9f" "e")), FString(TEXT("Gr\u00f6\u00dfe")));
}

// A matrix converted to engine space moves a converted point where the stage's matrix moves the point.
TEST(FUsdConversionTest, ConvertedMatricesAgreeWithConvertedPoints)
{
	struct FCase
	{
		const char* Name;
		pxr::GfMatrix4d Matrix;
		// An FTransform holds scale, rotation and translation but no shear, so a sheared matrix is
		// compared through FMatrix only.
		bool bRepresentableAsTransform;
	};
	const FCase Cases[] = {
		{"translation", Translate(1, 2, 3), true},
		{"rotation about X", Rotate(pxr::GfVec3d(1, 0, 0), 90), true},
		{"rotation about a slant axis and a move", Rotate(pxr::GfVec3d(1, 2, 3), 37) * Translate(-4, 5, 0.5), true},
		{"non-uniform scale then rotation", Scale(2, 0.5, 3) * Rotate(pxr::GfVec3d(0, 1, 0), 30), true},
		{"mirror", Scale(-1, 1, 1) * Translate(0, 0, 2), true},
		{"rotation then non-uniform scale (shear)", Rotate(pxr::GfVec3d(0, 0, 1), 45) * Scale(1, 3, 1), false},
	};
	const pxr::GfVec3d Points[] = {pxr::GfVec3d(0, 0, 0), pxr::GfVec3d(1, -2, 0.5), pxr::GfVec3d(-3, 4, 7)};
	for (const EUsdUpAxis Axis : {EUsdUpAxis::ZAxis, EUsdUpAxis::YAxis})
	{
		for (const double MetersPerUnit : {1.0, 0.01})
		{
			FUsdStageInfo Info;
			Info.UpAxis = Axis;
			Info.MetersPerUnit = MetersPerUnit;
			for (const FCase& Case : Cases)
			{
				SCOPED_TRACE(std::string(Case.Name) + (Axis == EUsdUpAxis::ZAxis ? ", Z up, " : ", Y up, ") + std::to_string(MetersPerUnit) + " m");
				const FMatrix Matrix = UsdToUnreal::ConvertMatrixToMatrix(Info, Case.Matrix);
				const FTransform Transform = UsdToUnreal::ConvertMatrix(Info, Case.Matrix);
				for (const pxr::GfVec3d& Point : Points)
				{
					// Moving then converting must equal converting then moving. For the
					// translation, Z up in metres, (1, -2, 0.5) moves to (2, 0, 3.5) and converts
					// to (200, 0, 350); converted first it is (100, 200, 50), and the engine move
					// (100, -200, 300) leads to the same place.
					const FVector Expected = UsdToUnreal::ConvertVector(Info, Case.Matrix.Transform(Point));
					const FVector Engine = UsdToUnreal::ConvertVector(Info, Point);
					EXPECT_TRUE(Matrix.TransformPosition(Engine).Equals(Expected, 1e-6)) << Matrix.TransformPosition(Engine).ToString().ToUtf8();
					if (Case.bRepresentableAsTransform)
					{
						EXPECT_TRUE(Transform.TransformPosition(Engine).Equals(Expected, 1e-6)) << Transform.TransformPosition(Engine).ToString().ToUtf8();
					}
				}
			}
		}
	}
}

TEST(FUsdConversionTest, ResolvedAssetPathsStayInsideThePackageOrTheLayersFolder)
{
	FTempFolder Folder;
	const std::string Material = R"(#usda 1.0
def Shader "Tex"
{
    asset inputs:inside = @textures/albedo.png@
    asset inputs:beside = @beside.png@
    asset inputs:climbing = @../outside.png@
    asset inputs:absolute = @/etc/passwd@
    asset inputs:missing = @textures/none.png@
    float inputs:notAnAsset = 1
}
)";
	UsdTestWriter::WriteFile((Folder / TEXT("beside.png")).ToUtf8(), "png");
	// This file exists, so an empty result for the climbing path comes from leaving the folder and
	// not from a missing file.
	UsdTestWriter::WriteFile((Folder / TEXT("../outside.png")).ToUtf8(), "png");
	// The package has its own beside.png, so the expected path names the entry inside it and not
	// the loose file. The text form ignores these entries.
	const std::vector<UsdTestWriter::FZipEntry> Textures{{"textures/albedo.png", "png"}, {"beside.png", "png"}};
	struct FCase
	{
		EUsdFixtureForm Form;
		const char* Input;
		// The end of the resolved path, since the temporary folder in front of it varies; nullptr
		// means the result must be empty.
		const TCHAR* Expected;
	};
	const FCase Cases[] = {
		{EUsdFixtureForm::Package, "inputs:inside", TEXT("tex.usdz[textures/albedo.png]")},
		{EUsdFixtureForm::Package, "inputs:beside", TEXT("tex.usdz[beside.png]")},
		{EUsdFixtureForm::Package, "inputs:climbing", nullptr},
		{EUsdFixtureForm::Package, "inputs:absolute", nullptr},
		{EUsdFixtureForm::Package, "inputs:missing", nullptr},
		{EUsdFixtureForm::Package, "inputs:notAnAsset", nullptr},
		{EUsdFixtureForm::Text, "inputs:beside", TEXT("/beside.png")},
		{EUsdFixtureForm::Text, "inputs:climbing", nullptr},
		{EUsdFixtureForm::Text, "inputs:absolute", nullptr},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(FString(UsdFixtureFormName(Case.Form)).ToUtf8() + " " + Case.Input);
		const FString Path = WriteUsdFixture(Folder.Path(), TEXT("tex"), Material, Case.Form, Textures);
		FScopedUsdAllocs Allocs;
		const UE::FUsdStage Stage = UnrealUSDWrapper::OpenStage(*Path, EUsdInitialLoadSet::LoadAll, false);
		ASSERT_TRUE(Stage);
		const pxr::UsdAttribute Attribute = Stage->GetPrimAtPath(pxr::SdfPath("/Tex")).GetAttribute(pxr::TfToken(Case.Input));
		const FString Resolved = UsdUtils::GetResolvedAssetPath(Attribute);
		if (Case.Expected)
		{
			EXPECT_TRUE(Resolved.EndsWith(Case.Expected)) << Resolved.ToUtf8();
		}
		else
		{
			EXPECT_TRUE(Resolved.IsEmpty()) << Resolved.ToUtf8();
		}
	}
}
