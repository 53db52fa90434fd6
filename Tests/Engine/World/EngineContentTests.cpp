// The engine's built-in content: the basic shapes as built meshes with their material and collision,
// the default materials and textures, the sky cube map; all read-only.
#include "Components/StaticMeshComponent.h"
#include "Engine/EngineContent.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/Texture2D.h"
#include "Engine/TextureCube.h"
#include "ImageCore.h"
#include "Materials/Material.h"
#include "PhysicsEngine/BodySetup.h"
#include "UObject/UObjectGlobals.h"
#include "WorldTestSupport.h"

using FEngineContentTest = FWorldTest;

// Loads the engine's built-in assets by path and checks them against known figures, then uses them
// the way a level or a project would. The shapes are measured as meshes first and then placed in a
// world and hit by line traces, so render bounds and collision are checked separately. Changes are
// made only to a duplicate under /Game, and the loaded original is measured again afterwards to
// show that it did not move. The default materials and textures are checked for presence and for
// the settings that their use depends on.
TEST_F(FEngineContentTest, TheBasicShapesAreBuiltMeshesOfTheirSizeWithTheShapeMaterial)
{
	struct FCase
	{
		const TCHAR* Name;
		FVector Min;
		FVector Max;
		// Collision volume in cubic units, worked out from a radius of 50 and a height of 100:
		// about 523,599 for the sphere, 785,398 for the cylinder and 261,799 for the cone.
		double Volume;
		// Allowed absolute error. The cylinder and cone get 2 percent, which admits a body that
		// only approximates the round shape; the plane gets none, so its volume must be exactly
		// zero.
		double VolumeTolerance;
	};
	const double Pi = UE_DOUBLE_PI;
	const FCase Cases[] = {
		{TEXT("Cube"), FVector(-50), FVector(50), 1.0e6, 1.0},
		{TEXT("Sphere"), FVector(-50), FVector(50), 4.0 / 3.0 * Pi * 125000.0, 1e-4 * 4.0 / 3.0 * Pi * 125000.0},
		{TEXT("Cylinder"), FVector(-50), FVector(50), Pi * 2500.0 * 100.0, 0.02 * Pi * 2500.0 * 100.0},
		{TEXT("Cone"), FVector(-50), FVector(50), Pi * 2500.0 * 100.0 / 3.0, 0.02 * Pi * 2500.0 * 100.0 / 3.0},
		{TEXT("Plane"), FVector(-50, -50, 0), FVector(50, 50, 0), 0.0, 0.0},
	};
	UMaterialInterface* ShapeMaterial = LoadObject<UMaterialInterface>(nullptr, UE::Engine::Content::BasicShapeMaterial);
	ASSERT_NE(ShapeMaterial, nullptr);
	FLinearColor Colour;
	// Only the presence of the Color parameter is checked; the value read is not compared with
	// anything.
	EXPECT_TRUE(ShapeMaterial->GetVectorParameterValue(FMaterialParameterInfo(TEXT("Color")), Colour));
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Case.Name));
		UStaticMesh* Mesh = LoadObject<UStaticMesh>(nullptr, *UE::Engine::Content::BasicShapePath(Case.Name));
		ASSERT_NE(Mesh, nullptr);
		EXPECT_GT(Mesh->GetNumTriangles(0), 0);
		EXPECT_EQ(Mesh->GetNumSections(0), 1);
		const FBox Box = Mesh->GetBoundingBox();
		EXPECT_TRUE(Box.Min.Equals(Case.Min, 0.01)) << TCHAR_TO_UTF8(*Box.Min.ToString());
		EXPECT_TRUE(Box.Max.Equals(Case.Max, 0.01)) << TCHAR_TO_UTF8(*Box.Max.ToString());
		ASSERT_EQ(Mesh->GetStaticMaterials().Num(), 1);
		// Comparing pointers works because loading an object that is already in memory returns
		// that same object.
		EXPECT_EQ(Mesh->GetMaterial(0), ShapeMaterial);
		ASSERT_NE(Mesh->GetBodySetup(), nullptr);
		// A scale of one gives the volume of the collision shapes as they were authored.
		EXPECT_NEAR(Mesh->GetBodySetup()->AggGeom.GetScaledVolume(FVector(1)), Case.Volume, Case.VolumeTolerance);
		FSavePackageArgs Args;
		EXPECT_FALSE(UPackage::SavePackage(Mesh->GetPackage(), Mesh, nullptr, Args)) << "/Engine is read-only";
	}

	// Placed in a level, a shape is hit on its surface, from outside on every side.
	UWorld* World = NewMap(TEXT("/Game/Maps/Shapes"));
	// The height of each shape's upper surface at X = Y = 0, where the vertical traces pass.
	const TPair<const TCHAR*, double> Tops[] = {{TEXT("Cube"), 50.0}, {TEXT("Sphere"), 50.0}, {TEXT("Cylinder"), 50.0}, {TEXT("Plane"), 0.0}};
	for (const TPair<const TCHAR*, double>& Top : Tops)
	{
		SCOPED_TRACE(TCHAR_TO_UTF8(Top.Key));
		AStaticMeshActor* Actor = World->SpawnActor<AStaticMeshActor>(FVector(0, 0, 0), FRotator(0, 0, 0));
		Actor->GetStaticMeshComponent()->SetStaticMesh(LoadObject<UStaticMesh>(nullptr, *UE::Engine::Content::BasicShapePath(Top.Key)));
		// False traces against the simple collision shapes and true against the mesh's triangles,
		// so a fault in either one shows up.
		for (const bool bComplex : {false, true})
		{
			FCollisionQueryParams Params;
			Params.bTraceComplex = bComplex;
			FHitResult Hit;
			ASSERT_TRUE(World->LineTraceSingleByChannel(Hit, FVector(0, 0, 500), FVector(0, 0, -500), ECC_Visibility, Params)) << bComplex;
			EXPECT_NEAR(Hit.ImpactPoint.Z, Top.Value, 0.01) << bComplex;
			// 0.98 is the cosine of about 11.5 degrees, the furthest the hit face may lean from
			// straight up.
			EXPECT_GT(Hit.ImpactNormal.Z, 0.98) << "up, or nearly on the sphere's facets " << bComplex;
			// The plane has no thickness, so it has no separate underside to hit.
			if (FString(Top.Key) != TEXT("Plane"))
			{
				ASSERT_TRUE(World->LineTraceSingleByChannel(Hit, FVector(0, 0, -500), FVector(0, 0, 500), ECC_Visibility, Params)) << bComplex;
				EXPECT_NEAR(Hit.ImpactPoint.Z, -Top.Value, 0.01) << "the underside faces down too";
			}
		}
		// Every shape is spawned at the origin, so the last one must go before the next trace or
		// it would be hit as well.
		World->DestroyActor(Actor);
	}
}

TEST_F(FEngineContentTest, ACopyOfABasicShapeIsBuiltByItsEditAtItsBuildScale)
{
	UStaticMesh* Cube = LoadObject<UStaticMesh>(nullptr, *UE::Engine::Content::BasicShapePath(TEXT("Cube")));
	ASSERT_NE(Cube, nullptr);
	UStaticMesh* Copy = DuplicateObject<UStaticMesh>(Cube, CreatePackage(TEXT("/Game/Meshes/SM_Pane")), FName(TEXT("SM_Pane")));
	ASSERT_NE(Copy, nullptr);
	EXPECT_FALSE(Copy->HasValidRenderData()) << "built data are not copied";
	// The edit notification alone has to trigger the build, since the copy starts with source data
	// but no render data.
	Copy->PostEditChange();
	ASSERT_TRUE(Copy->HasValidRenderData());
	EXPECT_TRUE(Copy->GetBoundingBox().Max.Equals(FVector(50), 0.01));

	// The build scale is applied to the source vertices when the mesh is built, so it shows only
	// after Build: 50 * 0.04 = 2 along X, with Y and Z left at 50.
	Copy->GetSourceModel(0).BuildSettings.BuildScale3D = FVector(0.04f, 1.0f, 1.0f);
	Copy->Build(true);
	EXPECT_TRUE(Copy->GetBoundingBox().Max.Equals(FVector(2, 50, 50), 0.01)) << TCHAR_TO_UTF8(*Copy->GetBoundingBox().Max.ToString());
	EXPECT_TRUE(Cube->GetBoundingBox().Max.Equals(FVector(50), 0.01)) << "the shape itself is untouched";

	UStaticMesh* Empty = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Meshes/SM_Empty")), FName(TEXT("SM_Empty")));
	Empty->PostEditChange();
	EXPECT_EQ(Empty->BuildCount, 0) << "nothing to build from";
}

TEST_F(FEngineContentTest, TheDefaultMaterialsTexturesAndSkyAreThere)
{
	UMaterial* Grid = LoadObject<UMaterial>(nullptr, UE::Engine::Content::WorldGridMaterial);
	ASSERT_NE(Grid, nullptr);
	EXPECT_EQ(UMaterial::GetDefaultMaterial(MD_Surface), Grid);
	EXPECT_NE(LoadObject<UMaterial>(nullptr, UE::Engine::Content::DefaultMaterial), nullptr);

	UTexture2D* Normal = LoadObject<UTexture2D>(nullptr, UE::Engine::Content::DefaultNormal);
	ASSERT_NE(Normal, nullptr);
	// A normal map holds directions, not colours, so it must be read without the sRGB curve.
	EXPECT_FALSE(Normal->SRGB);
	EXPECT_EQ(Normal->CompressionSettings, TC_Normalmap);
	FImage Pixels;
	ASSERT_TRUE(Normal->Source.GetMipImage(Pixels, 0));
	// A channel maps to a direction by c / 255 * 2 - 1: 128 gives about 0 for X and Y, and 255
	// gives 1 for Z.
	EXPECT_EQ(Pixels.AsBGRA8()[0], FColor(128, 128, 255, 255)) << "a flat normal: +Z";

	UTextureCube* Sky = LoadObject<UTextureCube>(nullptr, UE::Engine::Content::DaylightAmbientCubemap);
	ASSERT_NE(Sky, nullptr);
	// One slice for each face of the cube.
	EXPECT_EQ(Sky->Source.GetNumSlices(), 6);
	EXPECT_EQ(Sky->GetSizeX(), 8);
	EXPECT_NE(LoadObject<UTexture2D>(nullptr, UE::Engine::Content::DefaultTexture), nullptr);
}
