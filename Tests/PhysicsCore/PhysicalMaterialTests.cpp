/*
 * Checks a physical material's default values, that its properties survive a trip through a saved
 * package, and that the engine's own default material can be loaded but not saved. Each test runs
 * on a fixture that points the project at a fresh temporary folder, so saving under /Game stays
 * out of real content. Loaded packages are state shared by the whole process, so the tests unload
 * them between saving or changing a material and loading it again.
 */
#include "CoreMinimal.h"

#include <filesystem>
#include <gtest/gtest.h>
#include "Misc/Guid.h"
#include "PhysicalMaterials/PhysicalMaterial.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"
#include "UObject/Package.h"
#include "UObject/SavePackage.h"
#include "UObject/UObjectGlobals.h"

namespace
{
	/** A project folder of its own, and no packages left loaded afterwards. */
	class FPhysicalMaterialTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			// The GUID gives each test its own folder, so parallel or repeated runs never meet
			// each other's packages.
			Root = std::filesystem::temp_directory_path() / ("pm-" + FGuid::NewGuid().ToString().ToUtf8());
			std::filesystem::create_directories(Root);
			UE::Testing::SetProjectDir(FString(Root.string()));
		}
		void TearDown() override
		{
			// Unloading comes first, while the project folder is still set and its files still
			// exist.
			UE::Testing::UnloadPackages();
			UE::Testing::ResetProjectDir();
			std::error_code Ignored;
			// The error code overload does not throw, so a folder that cannot be deleted does not
			// fail the test.
			std::filesystem::remove_all(Root, Ignored);
		}
		std::filesystem::path Root;
	};
}

TEST_F(FPhysicalMaterialTest, DefaultsAreTheEngineDefaults)
{
	const UPhysicalMaterial* Material = GetDefault<UPhysicalMaterial>();
	EXPECT_FLOAT_EQ(Material->Friction, 0.7f);
	EXPECT_FLOAT_EQ(Material->StaticFriction, 0.0f);
	EXPECT_FLOAT_EQ(Material->Restitution, 0.3f);
	EXPECT_FLOAT_EQ(Material->Density, 1.0f);
	EXPECT_FLOAT_EQ(Material->RaiseMassToPower, 0.75f);
	EXPECT_EQ(Material->SurfaceType, SurfaceType_Default);
	EXPECT_FLOAT_EQ(Material->Strength.TensileStrength, 2.0f);
	EXPECT_FLOAT_EQ(Material->Strength.CompressionStrength, 20.0f);
	EXPECT_FLOAT_EQ(Material->Strength.ShearStrength, 6.0f);
	EXPECT_FLOAT_EQ(Material->DamageModifier.DamageThresholdMultiplier, 1.0f);
	// A null material is valid input here and yields the default surface.
	EXPECT_EQ(UPhysicalMaterial::DetermineSurfaceType(nullptr), SurfaceType_Default);
	EXPECT_EQ((int32)SurfaceType62, 62);
	EXPECT_EQ((int32)SurfaceType_Max, 63);
}

TEST_F(FPhysicalMaterialTest, AMaterialSurvivesSaveAndLoad)
{
	UPackage* Package = CreatePackage(TEXT("/Game/Physics/PM_Oak"));
	UPhysicalMaterial* Oak = NewObject<UPhysicalMaterial>(Package, TEXT("PM_Oak"), RF_Public | RF_Standalone | RF_Transactional);
	// These numbers differ from the defaults checked above, so a property dropped on saving shows
	// up as a mismatch.
	Oak->Friction = 0.55f;
	Oak->StaticFriction = 0.62f;
	Oak->Restitution = 0.12f;
	Oak->Density = 0.75f;
	Oak->RaiseMassToPower = 1.0f;
	Oak->SurfaceType = SurfaceType7;
	Oak->FrictionCombineMode = EFrictionCombineMode::Max;
	Oak->bOverrideFrictionCombineMode = true;
	Oak->Strength.TensileStrength = 90.0f;
	Oak->DamageModifier.DamageThresholdMultiplier = 2.5f;
	FSavePackageArgs Args;
	ASSERT_TRUE(UPackage::SavePackage(Package, Oak, nullptr, Args));
	// Without this, LoadObject would find the material still in memory and the file would go
	// unread.
	UE::Testing::UnloadPackages();

	const UPhysicalMaterial* Loaded = LoadObject<UPhysicalMaterial>(nullptr, TEXT("/Game/Physics/PM_Oak.PM_Oak"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_FLOAT_EQ(Loaded->Friction, 0.55f);
	EXPECT_FLOAT_EQ(Loaded->StaticFriction, 0.62f);
	EXPECT_FLOAT_EQ(Loaded->Restitution, 0.12f);
	EXPECT_FLOAT_EQ(Loaded->Density, 0.75f);
	EXPECT_FLOAT_EQ(Loaded->RaiseMassToPower, 1.0f);
	EXPECT_EQ(Loaded->SurfaceType, SurfaceType7);
	EXPECT_EQ(Loaded->FrictionCombineMode, EFrictionCombineMode::Max);
	EXPECT_TRUE(Loaded->bOverrideFrictionCombineMode);
	EXPECT_FLOAT_EQ(Loaded->Strength.TensileStrength, 90.0f);
	// Never set above: 6 is the default, so storing a changed TensileStrength must leave its
	// neighbour in the struct intact.
	EXPECT_FLOAT_EQ(Loaded->Strength.ShearStrength, 6.0f);
	EXPECT_FLOAT_EQ(Loaded->DamageModifier.DamageThresholdMultiplier, 2.5f);
}

TEST_F(FPhysicalMaterialTest, TheEngineDefaultMaterialLoadsFromEngineContentAndCannotBeSaved)
{
	UPhysicalMaterial* Default = LoadObject<UPhysicalMaterial>(nullptr, TEXT("/Engine/EngineMaterials/DefaultPhysicalMaterial.DefaultPhysicalMaterial"));
	ASSERT_NE(Default, nullptr);
	EXPECT_FLOAT_EQ(Default->Friction, 0.7f);
	EXPECT_FLOAT_EQ(Default->Restitution, 0.3f);
	EXPECT_FLOAT_EQ(Default->Density, 1.0f);
	EXPECT_EQ(Default->SurfaceType, SurfaceType_Default);
	// Loading alone must not mark the package as changed.
	EXPECT_FALSE(Default->GetPackage()->IsDirty());

	Default->Friction = 0.1f;
	// Writing a field directly does not mark the package, so the test does it before trying to
	// save.
	Default->MarkPackageDirty();
	FSavePackageArgs Args;
	EXPECT_FALSE(UPackage::SavePackage(Default->GetPackage(), Default, nullptr, Args));

	// A fresh load builds it again from code: the change above was never stored.
	UE::Testing::UnloadPackages();
	const UPhysicalMaterial* Again = LoadObject<UPhysicalMaterial>(nullptr, TEXT("/Engine/EngineMaterials/DefaultPhysicalMaterial.DefaultPhysicalMaterial"));
	ASSERT_NE(Again, nullptr);
	EXPECT_FLOAT_EQ(Again->Friction, 0.7f);
}
