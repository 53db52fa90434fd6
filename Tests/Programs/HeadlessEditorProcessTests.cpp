// The headless editor as the real program: started on a copy of the sample project, it loads
// every module of the plug-in, runs their start-up and stops in order on SIGTERM or quit.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include "EditorProcess.h"
#include "TempFolder.h"

namespace
{
	const char* const PluginModules[] = {"TeskuRuntime", "TeskuWebP", "TeskuCore", "TeskuRecipes", "TeskuEditor", "TeskuRecipesEditor"};

	class FHeadlessEditorTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			ASSERT_TRUE(std::filesystem::exists(FEditorProcess::Program())) << FEditorProcess::Program();
			const std::filesystem::path Root(Folder.Path().ToUtf8());
			Project = Root / "Project";
			std::filesystem::copy(std::filesystem::path(TESKU_SAMPLE_PROJECT), Project, std::filesystem::copy_options::recursive);
			Environment = {{"XDG_CONFIG_HOME", (Root / "config").string()}, {"XDG_DOCUMENTS_DIR", (Root / "documents").string()},
				{"TESKU_API_KEY", ""}};
			Output = Root / "editor.log";
		}

		FTempFolder Folder;
		std::filesystem::path Project;
		std::filesystem::path Output;
		std::vector<std::pair<std::string, std::string>> Environment;
	};

	size_t Find(const std::string& Text, const std::string& What) { return Text.find(What); }
}

TEST_F(FHeadlessEditorTest, StartsEveryModuleAndStopsInOrderOnSigterm)
{
	FEditorProcess Editor({"-project=" + Project.string()}, Output, Environment);
	ASSERT_TRUE(Editor.IsStarted());
	ASSERT_TRUE(Editor.WaitForOutput("The headless editor is up", 120.0)) << Editor.Output();
	const std::string Started = Editor.Output();
	for (const char* Module : PluginModules)
	{
		EXPECT_NE(Find(Started, std::string("Started module ") + Module + " ("), std::string::npos) << Module << "\n" << Started;
	}
	EXPECT_NE(Find(Started, "with 6 plug-in modules"), std::string::npos) << Started;

	const auto SignalledAt = std::chrono::steady_clock::now();
	Editor.Signal(SIGTERM);
	const int ExitCode = Editor.WaitForExit(30.0);
	const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - SignalledAt).count();
	ASSERT_EQ(ExitCode, 0) << Editor.Output();
	EXPECT_LT(Seconds, 2.0) << "the editor took this long to stop";

	// Modules stop in the reverse of their start, then the editor reports it has stopped.
	const std::string Log = Editor.Output();
	size_t Previous = Find(Log, "The headless editor shuts down.");
	ASSERT_NE(Previous, std::string::npos) << Log;
	const char* const Reverse[] = {"TeskuRecipesEditor", "TeskuEditor", "TeskuRecipes", "TeskuCore", "TeskuWebP", "TeskuRuntime"};
	for (const char* Module : Reverse)
	{
		const size_t At = Find(Log, std::string("Shutting down module ") + Module + "\n");
		ASSERT_NE(At, std::string::npos) << Module << "\n" << Log;
		EXPECT_GT(At, Previous) << Module << " stopped out of order";
		Previous = At;
	}
	EXPECT_GT(Find(Log, "The headless editor has stopped."), Previous);
}

TEST_F(FHeadlessEditorTest, RunsExecCmdsAndStopsOnTheConsolesQuit)
{
	FEditorProcess Editor({"-project=" + Project.string(), "-ExecCmds=Tesku.NoSuchCommand; quit"}, Output, Environment);
	ASSERT_TRUE(Editor.IsStarted());
	ASSERT_EQ(Editor.WaitForExit(120.0), 0) << Editor.Output();
	const std::string Log = Editor.Output();
	const size_t Unknown = Find(Log, "Command not recognized: Tesku.NoSuchCommand");
	ASSERT_NE(Unknown, std::string::npos) << Log;
	EXPECT_GT(Find(Log, "Running the console command: quit"), Unknown) << "the commands run in their order";
	EXPECT_NE(Find(Log, "The headless editor has stopped."), std::string::npos) << Log;
}
