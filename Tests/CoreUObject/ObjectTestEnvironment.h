// Each test gets its own project folder and user settings folder, a fresh config cache and fresh
// class default objects of the test classes.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "ObjectTestTypes.h"
#include "Testing/ConfigTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"

// Sets the order the isolation depends on: folders and environment first, then Reset, so that
// config and default objects are rebuilt against the temporary tree. gtest makes a new fixture for
// each test, so Root is never shared.
class FObjectTest : public testing::Test
{
protected:
	void SetUp() override
	{
		const char* Base = std::getenv("TESKU_TEST_HOME");
		Root = std::filesystem::path(Base ? Base : "/tmp") / ("o-" + FGuid::NewGuid().ToString().ToUtf8());
		std::filesystem::create_directories(Root / "project");
		std::filesystem::create_directories(Root / "config");
		// Copied into a string at once, because the setenv below may invalidate the pointer.
		const char* Previous = std::getenv("XDG_CONFIG_HOME");
		PreviousConfigHome = Previous ? Previous : "";
		setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
		UE::Testing::SetProjectDir(FString((Root / "project").string()));
		Reset();
	}

	void TearDown() override
	{
		// Runs while the test's project folder is still current, before the folder and the
		// environment are put back.
		Reset();
		UE::Testing::ResetProjectDir();
		setenv("XDG_CONFIG_HOME", PreviousConfigHome.c_str(), 1);
		// With an error code, a failed removal does not throw out of the teardown.
		std::error_code Ignored;
		std::filesystem::remove_all(Root, Ignored);
	}

	static void Reset()
	{
		// Config goes first, since recreated default objects take their values from it.
		UE::Testing::ResetConfigSystem();
		for (UClass* Class : {UTestSettings::StaticClass(), UTestMoreSettings::StaticClass(), UTestProjectSettings::StaticClass(), UTestThing::StaticClass(),
				 UTestDerivedThing::StaticClass()})
		{
			UE::Testing::RecreateDefaultObject(Class);
		}
	}

	std::filesystem::path ProjectPath(const std::string& Relative) const { return Root / "project" / Relative; }

	static void WriteText(const std::filesystem::path& Path, const std::string& Text)
	{
		std::filesystem::create_directories(Path.parent_path());
		// The temporary stream closes at the end of the statement, so the text is complete on
		// return.
		std::ofstream(Path, std::ios::binary) << Text;
	}

	static std::string ReadText(const std::filesystem::path& Path)
	{
		std::ifstream Stream(Path, std::ios::binary);
		std::stringstream Buffer;
		// A file that cannot be opened yields an empty string.
		Buffer << Stream.rdbuf();
		return Buffer.str();
	}

	std::filesystem::path Root;
	std::string PreviousConfigHome;
};
