/*
 * Starts the running binary again with a filter and a widened environment, then waits for it, so
 * the caller blocks until the child has ended.
 */
#include "ChildProcess.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

int RunThisTestBinary(const std::string& Filter, const std::vector<std::string>& ExtraEnvironment)
{
	std::vector<std::string> Env;
	for (char** Entry = environ; *Entry; ++Entry) { Env.emplace_back(*Entry); }
	for (const std::string& Value : ExtraEnvironment) { Env.push_back(Value); }
	// The child lives in a folder of this binary's home, removed with it whatever way the child ends.
	if (const char* Home = std::getenv("TESKU_TEST_HOME"); Home && *Home)
	{
		static std::atomic<int> Children{0};
		const std::filesystem::path ChildHome = std::filesystem::path(Home) / ("child-" + std::to_string(++Children));
		std::error_code Ignored;
		std::filesystem::create_directories(ChildHome, Ignored);
		Env.push_back("TESKU_CHILD_HOME=" + ChildHome.string());
	}
	// The pointers are taken once Env is complete, since a later push_back could move the strings
	// they point into. Env must outlive the spawn call.
	std::vector<char*> EnvPointers;
	for (std::string& Value : Env) { EnvPointers.push_back(Value.data()); }
	EnvPointers.push_back(nullptr);
	std::string Self = "/proc/self/exe";
	std::string FilterArg = "--gtest_filter=" + Filter;
	std::string Brief = "--gtest_brief=1";
	std::vector<char*> Args = {Self.data(), FilterArg.data(), Brief.data(), nullptr};
	pid_t Child = 0;
	if (posix_spawn(&Child, Self.c_str(), nullptr, nullptr, Args.data(), EnvPointers.data()) != 0) { return -1; }
	int Status = 0;
	if (waitpid(Child, &Status, 0) != Child) { return -1; }
	// A child killed by a signal has no exit code and gives -1, the same as one that could not be
	// started.
	return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}
