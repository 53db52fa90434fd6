// Every test binary runs with its own user settings and documents folders and in a working folder
// of its own, all under one temporary home removed at the end, so no test reads or writes the real
// user's files or leaves files where it was started; and with TESKU_TESTS set to shorten the
// service waits.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include "Testing/PathsTesting.h"

namespace
{
	/** A child started by a test (FTestChildProcess) lives in the folder its parent gives it, so a
	 *  killed child leaves nothing behind that the parent does not remove. */
	constexpr const char* ChildHomeVariable = "TESKU_CHILD_HOME";

	/** A death test in the threadsafe style starts this program again, and the child dies before
	 *  it could clean up: it makes its home inside the parent's, which the parent removes. */
	bool IsDeathTestChild(int argc, char** argv)
	{
		for (int Index = 1; Index < argc; ++Index)
		{
			if (std::string(argv[Index]).rfind("--gtest_internal_run_death_test", 0) == 0) { return true; }
		}
		return false;
	}

	std::filesystem::path MakeTestHome(bool bDeathTestChild)
	{
		if (const char* Given = std::getenv(ChildHomeVariable); Given && *Given) { return std::filesystem::path(Given); }
		const char* ParentHome = bDeathTestChild ? std::getenv("TESKU_TEST_HOME") : nullptr;
		const std::filesystem::path Base = ParentHome && *ParentHome ? std::filesystem::path(ParentHome) : std::filesystem::temp_directory_path();
		std::string Template = (Base / "tesku-tests-XXXXXX").string();
		const char* Made = mkdtemp(Template.data());
		return Made ? std::filesystem::path(Made) : std::filesystem::temp_directory_path();
	}
}

int main(int argc, char** argv)
{
	const bool bDeathTestChild = IsDeathTestChild(argc, argv);
	const std::filesystem::path Home = MakeTestHome(bDeathTestChild);
	std::filesystem::create_directories(Home / "config");
	std::filesystem::create_directories(Home / "documents");
	// Whatever a test writes relative to the current folder (the project of a test that names
	// none is the current folder) lands in its own home, wherever the binary was started from.
	std::filesystem::create_directories(Home / "work");
	std::error_code NoWork;
	std::filesystem::current_path(Home / "work", NoWork);
	UE::Testing::ResetProjectDir();
	setenv("XDG_CONFIG_HOME", (Home / "config").c_str(), 1);
	setenv("XDG_DOCUMENTS_DIR", (Home / "documents").c_str(), 1);
	setenv("TESKU_TEST_HOME", Home.c_str(), 1);
	setenv("TESKU_TESTS", "1", 1);
	for (const char* Name : {"TESKU_API_KEY", "TESKU_API_ENDPOINT", "TESKU_API_REQUESTS_PER_MINUTE", "TESKU_CACHE_DIR",
			 "TESKU_DOWNLOADS_DIR", "TESKU_MCP_PORT", "TESKU_MCP_TOKEN"})
	{
		unsetenv(Name);
	}

	// Mesa keeps the shaders it compiles for the renderer in the build folder, shared by every test
	// binary and run, rather than in the user's cache.
	std::error_code NoExe;
	const std::filesystem::path Exe = std::filesystem::read_symlink("/proc/self/exe", NoExe);
	if (!NoExe && !std::getenv("MESA_SHADER_CACHE_DIR")) { setenv("MESA_SHADER_CACHE_DIR", (Exe.parent_path().parent_path() / "mesa-shader-cache").c_str(), 1); }

	testing::InitGoogleMock(&argc, argv);
	const int Result = RUN_ALL_TESTS();

	std::error_code Ignored;
	if (!std::getenv("TESKU_KEEP_TEST_HOME") && !std::getenv(ChildHomeVariable) && !bDeathTestChild) { std::filesystem::remove_all(Home, Ignored); }
	return Result;
}
