// The headless editor as the real program: started on a copy of the sample project, it loads
// every module of the plug-in, runs their start-up and stops in order on SIGTERM or quit.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include "EditorProcess.h"
#include "Support/HttpTestClient.h"
#include "TempFolder.h"
#include "TeskuTestHelpers.h"
#include "TestDataFiles.h"

namespace
{
	// Listed in start order. The first test keeps the same names reversed in an array of its own
	// and also looks for the count 6 in the log, so a new module has to be added in all three
	// places.
	const char* const PluginModules[] = {"TeskuRuntime", "TeskuWebP", "TeskuCore", "TeskuRecipes", "TeskuEditor", "TeskuRecipesEditor"};

	// googletest builds a new fixture for each test, so no two tests share a project copy, port or
	// log. The tests construct the editor themselves, because their command lines differ, and pass
	// it Output and Environment from here.
	class FHeadlessEditorTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			// A fatal failure in SetUp keeps googletest from running the test body, so a program
			// that was not built shows up here with its path instead of as a failed start.
			ASSERT_TRUE(std::filesystem::exists(FEditorProcess::Program())) << FEditorProcess::Program();
			const std::filesystem::path Root(Folder.Path().ToUtf8());
			Project = Root / "Project";
			// The editor works on this copy, so an import cannot change the sample itself. Without
			// the recursive option the content of subfolders would be left out.
			std::filesystem::copy(std::filesystem::path(TESKU_SAMPLE_PROJECT), Project, std::filesystem::copy_options::recursive);
			// The servers start with the editor: on a port of this test's own, never the default one.
			Port = FindFreePort();
			// The child process gets the same port and token that Call uses; the two sides agree
			// only because both read these members.
			Environment = {{"XDG_CONFIG_HOME", (Root / "config").string()}, {"XDG_DOCUMENTS_DIR", (Root / "documents").string()},
				{"TESKU_API_KEY", ""}, {"TESKU_MCP_PORT", std::to_string(Port)}, {"TESKU_MCP_TOKEN", Token}};
			Output = Root / "editor.log";
		}

		/** One request to the editor's local host; an empty reply when none came in time. */
		FTestResponse Call(const std::string& Verb, const std::string& Target, const std::string& Body = std::string()) const
		{
			std::vector<std::string> Headers = {"Authorization: Bearer " + Token};
			// A request without a body, such as GET /ping, carries the authorization header alone.
			if (!Body.empty()) { Headers.push_back("Content-Type: application/json"); }
			// Each call opens its own connection, so no call depends on what an earlier one left
			// behind.
			FTestClient Client(Port);
			if (!Client.IsConnected()) { return FTestResponse(); }
			Client.Send(MakeRequest(Verb, Target, Headers, Body));
			// The limit covers the whole reply, not each wait, so a server that keeps trickling
			// bytes cannot hold the test for longer.
			const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
			while (std::chrono::steady_clock::now() < Deadline && !Client.PeerClosed())
			{
				Client.WaitAndPump(50);
				// Asked straight after the pump and before the loop tests PeerClosed again, so a
				// reply that arrives together with the close is still returned.
				if (std::optional<FTestResponse> Response = Client.TakeResponse()) { return *Response; }
			}
			return FTestResponse();
		}

		// Long and distinctive on purpose: one test searches the whole log for it, and a short
		// word could turn up there by chance.
		static inline const std::string Token = "headless-editor-test-token-0001";
		uint16_t Port = 0;
		// The project copy and the log lie in this folder. An editor declared in a test body is
		// destroyed before the fixture, so the folder outlives it.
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
	// The signal must wait for this line; sent earlier, it would test an interrupted start-up
	// instead of an orderly stop.
	ASSERT_TRUE(Editor.WaitForOutput("The headless editor is up", 120.0)) << Editor.Output();
	const std::string Started = Editor.Output();
	for (const char* Module : PluginModules)
	{
		// The closing " (" ends the name. Without it, TeskuRecipes would also be found in the line
		// of TeskuRecipesEditor, and its own missing line would go unnoticed.
		EXPECT_NE(Find(Started, std::string("Started module ") + Module + " ("), std::string::npos) << Module << "\n" << Started;
	}
	EXPECT_NE(Find(Started, "with 6 plug-in modules"), std::string::npos) << Started;

	// Taken before the signal, so the measured time covers the whole stop.
	const auto SignalledAt = std::chrono::steady_clock::now();
	Editor.Signal(SIGTERM);
	// Waits far longer than the 2 seconds allowed below, so a slow stop still yields its exit code
	// and is reported with the time it took.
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
		// The newline ends the name here. Without it, the search for TeskuRecipes would hit the
		// earlier line of TeskuRecipesEditor, a position before that of TeskuEditor, and a correct
		// order would be reported as wrong.
		const size_t At = Find(Log, std::string("Shutting down module ") + Module + "\n");
		// Has to come before the comparison: npos is the largest size_t, so a module with no line
		// at all would count as stopping late enough.
		ASSERT_NE(At, std::string::npos) << Module << "\n" << Log;
		EXPECT_GT(At, Previous) << Module << " stopped out of order";
		Previous = At;
	}
	EXPECT_GT(Find(Log, "The headless editor has stopped."), Previous);
	EXPECT_EQ(Find(Log, "unsaved package(s)"), std::string::npos) << "nothing was changed, so nothing is dropped";
}

TEST_F(FHeadlessEditorTest, RunsExecCmdsAndStopsOnTheConsolesQuit)
{
	// No signal is sent in this test: the process has to end by itself, so the single wait covers
	// start-up, both commands and the stop. The unknown command stands first to show that it does
	// not keep quit from running.
	FEditorProcess Editor({"-project=" + Project.string(), "-ExecCmds=Tesku.NoSuchCommand; quit"}, Output, Environment);
	ASSERT_TRUE(Editor.IsStarted());
	ASSERT_EQ(Editor.WaitForExit(120.0), 0) << Editor.Output();
	const std::string Log = Editor.Output();
	const size_t Unknown = Find(Log, "Command not recognized: Tesku.NoSuchCommand");
	ASSERT_NE(Unknown, std::string::npos) << Log;
	EXPECT_GT(Find(Log, "Running the console command: quit"), Unknown) << "the commands run in their order";
	EXPECT_NE(Find(Log, "The headless editor has stopped."), std::string::npos) << Log;
}

TEST_F(FHeadlessEditorTest, ServesAgentsOnTheSampleLevelWhenAskedTo)
{
	const std::string Settings = "[/Script/TeskuCore.TeskuSettings]";
	// Each key repeats the section, separated by a comma:
	// "[section]:bAutostartServers=True,[section]:bControlServerEnabled=True". The second key is
	// needed for /ping and /call; without these overrides /ping answers 404, as a later test
	// checks.
	FEditorProcess Editor({"-project=" + Project.string(),
		"-ini:EditorSettings:" + Settings + ":bAutostartServers=True," + Settings + ":bControlServerEnabled=True"}, Output, Environment);
	ASSERT_TRUE(Editor.IsStarted());
	ASSERT_TRUE(Editor.WaitForOutput("The headless editor is up", 120.0)) << Editor.Output();
	EXPECT_NE(Find(Editor.Output(), "Opened the startup map /Game/Maps/SampleLevel"), std::string::npos) << Editor.Output();

	EXPECT_EQ(Call("GET", "/ping").Status, 200) << "the control routes are served";
	const FTestResponse Actors = Call("POST", "/call", R"({"command": "list_actors"})");
	ASSERT_EQ(Actors.Status, 200) << Actors.Body;
	for (const char* Label : {"Floor", "Backdrop", "Table", "Chair", "Lamp", "Ball"})
	{
		// The quotes around the label make it match a whole name. The text also relies on the
		// reply being written without a space after the colon.
		EXPECT_NE(Find(Actors.Body, std::string("\"name\":\"") + Label + "\""), std::string::npos) << Label << "\n" << Actors.Body;
	}
	const FTestResponse State = Call("POST", "/call", R"({"command": "get_state"})");
	EXPECT_NE(Find(State.Body, "\"level\":\"/Game/Maps/SampleLevel\""), std::string::npos) << State.Body;
	EXPECT_NE(Find(State.Body, "\"servers\":\"MCP + control on 127.0.0.1:" + std::to_string(Port) + "\""), std::string::npos) << State.Body;
	// The token never reaches the log.
	EXPECT_EQ(Find(Editor.Output(), Token), std::string::npos);

	// A real package imported and left unsaved: the stop names what it drops, as the unattended editor saves nothing.
	const std::string Package = Utf8(UE::Testing::SharedTestDataFile(TEXT("usd/BoxAnimated.usdz")));
	// The path is pasted into the JSON text unescaped, so it must hold no quote or backslash.
	const FTestResponse Imported = Call("POST", "/call", "{\"command\": \"import_file\", \"params\": {\"path\": \"" + Package + "\"}}");
	ASSERT_EQ(Imported.Status, 200) << Imported.Body;
	EXPECT_NE(Find(Imported.Body, "\"/Game/Imported/BoxAnimated.BoxAnimated\""), std::string::npos) << Imported.Body;

	Editor.Signal(SIGTERM);
	ASSERT_EQ(Editor.WaitForExit(30.0), 0) << Editor.Output();
	EXPECT_NE(Find(Editor.Output(), "Tesku local server on port " + std::to_string(Port) + " stopped"), std::string::npos) << Editor.Output();
	const std::string Log = Editor.Output();
	const size_t Warning = Find(Log, "unsaved package(s); their changes are not saved: ");
	ASSERT_NE(Warning, std::string::npos) << Log;
	// The search starts one character past the first hit, so it cannot find that same warning
	// again.
	EXPECT_EQ(Log.find("unsaved package(s)", Warning + 1), std::string::npos) << "one warning";
	// Searched from the warning onwards, because a mention of the package earlier in the log, such
	// as one from the import, would prove nothing about the warning.
	EXPECT_NE(Log.find("/Game/Imported/BoxAnimated", Warning), std::string::npos) << Log;
	// /Game is the project's Content folder, so this is the file a save would have written into
	// the copy.
	EXPECT_FALSE(std::filesystem::exists(Project / "Content/Imported/BoxAnimated.uasset")) << "nothing was saved";
}

TEST_F(FHeadlessEditorTest, ServesNoControlRoutesUnlessTheUserTurnsThemOn)
{
	FEditorProcess Editor({"-project=" + Project.string()}, Output, Environment);
	ASSERT_TRUE(Editor.IsStarted());
	ASSERT_TRUE(Editor.WaitForOutput("The headless editor is up", 120.0)) << Editor.Output();
	// A 404 is an answer: it shows that the server is listening and merely lacks this route, which
	// a failed connection would not.
	EXPECT_EQ(Call("GET", "/ping").Status, 404) << "the MCP route alone";
	EXPECT_NE(Find(Editor.Output(), "MCP server bound at /mcp"), std::string::npos) << Editor.Output();
	Editor.Signal(SIGTERM);
	EXPECT_EQ(Editor.WaitForExit(30.0), 0) << Editor.Output();
}

TEST_F(FHeadlessEditorTest, RecipesDemoFindsTheContentThePlainBuildMade)
{
#if !TESKU_RECIPE_CONTENT
	// The skip returns from the test, so the code after it still compiles in such a build but does
	// not run.
	GTEST_SKIP() << "this build leaves the recipe content to the main build";
#endif
	const std::string Settings = "[/Script/TeskuCore.TeskuSettings]";
	FEditorProcess Editor({"-project=" + Project.string(),
		"-ini:EditorSettings:" + Settings + ":bAutostartServers=True," + Settings + ":bControlServerEnabled=True"}, Output, Environment);
	ASSERT_TRUE(Editor.IsStarted());
	ASSERT_TRUE(Editor.WaitForOutput("The headless editor is up", 120.0)) << Editor.Output();

	const FTestResponse Demo = Call("POST", "/call", R"({"command": "recipes_demo", "params": {"blocks": true, "save": false}})");
	ASSERT_EQ(Demo.Status, 200) << Demo.Body;
	EXPECT_NE(Find(Demo.Body, "\"ok\":true"), std::string::npos) << Demo.Body;
	// A plain word search over the whole reply, so a field or message containing "missing" fails
	// the test wherever it stands.
	EXPECT_EQ(Find(Demo.Body, "missing"), std::string::npos) << Demo.Body;

	Editor.Signal(SIGTERM);
	EXPECT_EQ(Editor.WaitForExit(30.0), 0) << Editor.Output();
}

TEST_F(FHeadlessEditorTest, ImportFileReadsRelativePathsFromTheProjectAndRefusesReadOnlyFolders)
{
	std::filesystem::create_directories(Project / "Incoming");
	{
		// The inner block closes the stream, so the file is completely written before the editor
		// starts.
		std::ofstream Obj(Project / "Incoming" / "Crate.obj");
		// A single triangle: the face line refers to the three vertices by number, counted from 1.
		Obj << "o Crate\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
	}
	const std::string Settings = "[/Script/TeskuCore.TeskuSettings]";
	FEditorProcess Editor({"-project=" + Project.string(),
		"-ini:EditorSettings:" + Settings + ":bAutostartServers=True," + Settings + ":bControlServerEnabled=True"}, Output, Environment);
	ASSERT_TRUE(Editor.IsStarted());
	ASSERT_TRUE(Editor.WaitForOutput("The headless editor is up", 120.0)) << Editor.Output();

	// The program runs from the build's bin folder; the project's folder is where an agent's relative path points.
	const FTestResponse Imported = Call("POST", "/call", R"({"command": "import_file", "params": {"path": "Incoming/Crate.obj"}})");
	ASSERT_EQ(Imported.Status, 200) << Imported.Body;
	EXPECT_NE(Find(Imported.Body, "/Game/Imported/Crate.Crate"), std::string::npos) << Imported.Body;

	// The same file was imported just before, so the destination is the one thing that can cause
	// the refusal.
	const FTestResponse ReadOnly = Call("POST", "/call", R"({"command": "import_file", "params": {"path": "Incoming/Crate.obj", "destination": "/Engine/Imported"}})");
	EXPECT_NE(Find(ReadOnly.Body, "\"code\":\"read_only\""), std::string::npos) << ReadOnly.Body;
	EXPECT_NE(Find(ReadOnly.Body, "/Engine/Imported is read-only content"), std::string::npos) << ReadOnly.Body;

	Editor.Signal(SIGTERM);
	EXPECT_EQ(Editor.WaitForExit(30.0), 0) << Editor.Output();
}
