/*
 * Checks that physics settings are read from a project's DefaultEngine.ini, with built-in values
 * where it says nothing. A test calls Use with the ini text before it asks for the settings, and
 * the teardown returns the shared project folder, config and default object to their usual state.
 */
#include "CoreMinimal.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include "Misc/Guid.h"
#include "PhysicsEngine/PhysicsSettings.h"
#include "Testing/ConfigTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"

namespace
{
	/** A project whose DefaultEngine.ini holds the given text, and fresh physics settings read from it. */
	class FPhysicsSettingsTest : public testing::Test
	{
	protected:
		void Use(const char* Ini)
		{
			Root = std::filesystem::temp_directory_path() / ("ps-" + FGuid::NewGuid().ToString().ToUtf8());
			std::filesystem::create_directories(Root / "Config");
			// The stream is a temporary that closes at the end of this statement, so the text is
			// on disk before the config is read.
			std::ofstream(Root / "Config" / "DefaultEngine.ini") << Ini;
			// The order matters: the folder first, then the config cache, then the default object
			// that takes its values from the config.
			UE::Testing::SetProjectDir(FString(Root.string()));
			UE::Testing::ResetConfigSystem();
			UE::Testing::RecreateDefaultObject(UPhysicsSettings::StaticClass());
		}
		void TearDown() override
		{
			UE::Testing::ResetProjectDir();
			UE::Testing::ResetConfigSystem();
			UE::Testing::RecreateDefaultObject(UPhysicsSettings::StaticClass());
			// With an error code remove_all does not throw if the folder cannot be deleted.
			std::error_code Ignored;
			std::filesystem::remove_all(Root, Ignored);
		}
		std::filesystem::path Root;
	};
}

TEST_F(FPhysicsSettingsTest, TheProjectNamesItsSurfacesInDefaultEngineIni)
{
	Use("[/Script/Engine.PhysicsSettings]\n"
		"DefaultGravityZ=-500.0\n"
		"+PhysicalSurfaces=(Type=SurfaceType1,Name=\"Wood\")\n"
		"+PhysicalSurfaces=(Type=SurfaceType2,Name=\"Metal\")\n");
	const UPhysicsSettings* Settings = UPhysicsSettings::Get();
	EXPECT_FLOAT_EQ(Settings->DefaultGravityZ, -500.0f);
	ASSERT_EQ(Settings->PhysicalSurfaces.Num(), 2);
	EXPECT_EQ(Settings->PhysicalSurfaces[1].Type, SurfaceType2);
	EXPECT_EQ(Settings->GetSurfaceName(SurfaceType1), FName(TEXT("Wood")));
	EXPECT_EQ(Settings->GetSurfaceName(SurfaceType_Default), FName(TEXT("Default")));
	EXPECT_TRUE(Settings->GetSurfaceName(SurfaceType9).IsNone());
	// The lookup ignores case; a name that is not listed gives SurfaceType_Max.
	EXPECT_EQ(Settings->FindSurfaceType(TEXT("metal")), SurfaceType2);
	EXPECT_EQ(Settings->FindSurfaceType(TEXT("Glass")), SurfaceType_Max);
}

TEST_F(FPhysicsSettingsTest, ANewProjectNamesNoSurfaces)
{
	Use("");
	EXPECT_TRUE(UPhysicsSettings::Get()->PhysicalSurfaces.IsEmpty());
	EXPECT_FLOAT_EQ(UPhysicsSettings::Get()->DefaultGravityZ, -980.0f);
}
