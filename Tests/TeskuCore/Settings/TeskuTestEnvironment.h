// Each test of the settings and storage gets its own user settings, documents and project
// folders, no TESKU_* variables, a fresh config cache, fresh settings objects and no overrides.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include "CoreMinimal.h"
#include "Misc/Guid.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuProjectSettings.h"
#include "Settings/TeskuProjectUserState.h"
#include "Settings/TeskuSettings.h"
#include "Testing/ConfigTesting.h"
#include "Testing/ObjectTesting.h"
#include "Testing/PathsTesting.h"

// Redirects the process to a throwaway directory tree for the length of a test. SetUp creates the
// tree, saves and replaces the XDG variables, sets the project directory and calls Reset; TearDown
// undoes this and deletes the tree. The path helpers build on Root, so they are valid only between
// the two. Environment and default objects belong to the whole process, so these tests cannot
// share one process in parallel threads. A derived fixture that overrides SetUp or TearDown must
// call the ones here.
class FTeskuTest : public testing::Test
{
protected:
	void SetUp() override
	{
		const char* Base = std::getenv("TESKU_TEST_HOME");
		Root = std::filesystem::path(Base ? Base : "/tmp") / ("s-" + FGuid::NewGuid().ToString().ToUtf8());
		for (const char* Folder : {"config", "documents", "project"}) { std::filesystem::create_directories(Root / Folder); }
		for (const char* Name : {"XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"})
		{
			const char* Value = std::getenv(Name);
			Previous.emplace_back(Name, Value ? Value : "");
		}
		setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
		setenv("XDG_DOCUMENTS_DIR", (Root / "documents").c_str(), 1);
		for (const char* Name : Variables()) { unsetenv(Name); }
		UE::Testing::SetProjectDir(FString((Root / "project").string()));
		// Reset comes last so that whatever it rebuilds is built with the temporary folders and
		// project directory already in place.
		Reset();
	}

	void TearDown() override
	{
		for (const char* Name : Variables()) { unsetenv(Name); }
		Reset();
		UE::Testing::ResetProjectDir();
		for (const auto& [Name, Value] : Previous) { setenv(Name.c_str(), Value.c_str(), 1); }
		// The error_code overloads record a failure instead of throwing a filesystem exception.
		// Permissions on Root come back first, because a folder its owner cannot write to cannot
		// be emptied.
		std::error_code Ignored;
		std::filesystem::permissions(Root, std::filesystem::perms::owner_all, Ignored);
		std::filesystem::remove_all(Root, Ignored);
	}

	static void Reset()
	{
		// Overrides and cached config go before the objects are recreated, so that the new objects
		// do not start from values a previous test left behind.
		FTeskuConfig::ClearRuntimeOverrides();
		UE::Testing::ResetConfigSystem();
		UE::Testing::RecreateDefaultObject(UTeskuSettings::StaticClass());
		UE::Testing::RecreateDefaultObject(UTeskuProjectSettings::StaticClass());
		UE::Testing::RecreateDefaultObject(UTeskuProjectUserState::StaticClass());
	}

	// SetUp and TearDown both unset this list, so a variable added here is cleared on both sides
	// of a test.
	static const std::vector<const char*>& Variables()
	{
		static const std::vector<const char*> Names = {"TESKU_API_KEY", "TESKU_API_ENDPOINT", "TESKU_CACHE_DIR", "TESKU_DOWNLOADS_DIR"};
		return Names;
	}

	std::filesystem::path Config(const std::string& Relative = std::string()) const { return Root / "config" / Relative; }
	std::filesystem::path Documents(const std::string& Relative = std::string()) const { return Root / "documents" / Relative; }
	std::filesystem::path Project(const std::string& Relative = std::string()) const { return Root / "project" / Relative; }
	std::filesystem::path EditorSettingsIni() const { return Config("Unreal Engine/Editor/EditorSettings.ini"); }
	std::filesystem::path CredentialsFile() const { return Config("Tesku/Unreal/credentials.json"); }
	static FString Str(const std::filesystem::path& Path) { return FString(Path.string()); }

	static void WriteText(const std::filesystem::path& Path, const std::string& Text)
	{
		std::filesystem::create_directories(Path.parent_path());
		// The temporary stream closes at the end of the statement, so the file is complete on
		// return. Binary mode and std::string keep NUL bytes and line breaks as given.
		std::ofstream(Path, std::ios::binary | std::ios::trunc) << Text;
	}

	static std::string ReadText(const std::filesystem::path& Path)
	{
		std::ifstream Stream(Path, std::ios::binary);
		std::stringstream Buffer;
		// A missing or unreadable file gives an empty string, the same as an empty file.
		Buffer << Stream.rdbuf();
		return Buffer.str();
	}

	static mode_t ModeOf(const std::filesystem::path& Path)
	{
		struct stat Info;
		// The mask drops the file type bits. A failed stat gives 0, which no expected mode such as
		// 0600 equals.
		return stat(Path.c_str(), &Info) == 0 ? (Info.st_mode & 0777) : 0;
	}

	/** Every file under the test's folders whose text contains Needle. */
	std::vector<std::string> FilesContaining(const std::string& Needle) const
	{
		std::vector<std::string> Found;
		for (const auto& Entry : std::filesystem::recursive_directory_iterator(Root))
		{
			if (Entry.is_regular_file() && ReadText(Entry.path()).find(Needle) != std::string::npos) { Found.push_back(Entry.path().string()); }
		}
		return Found;
	}

	/** File names in a folder that end with ".tmp". */
	static std::vector<std::string> Temporaries(const std::filesystem::path& Folder)
	{
		std::vector<std::string> Found;
		std::error_code Ignored;
		// With the error code, a missing folder gives an empty list instead of an exception.
		for (const auto& Entry : std::filesystem::directory_iterator(Folder, Ignored))
		{
			if (Entry.path().extension() == ".tmp") { Found.push_back(Entry.path().filename().string()); }
		}
		return Found;
	}

	std::filesystem::path Root;
	std::vector<std::pair<std::string, std::string>> Previous;
};
