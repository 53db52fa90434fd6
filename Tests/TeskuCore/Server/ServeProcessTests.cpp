// The serve commandlet as the real program: the command-line editor beside this test binary is
// started as a child process on a free port and driven over loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include "Server/ServerTestSupport.h"

extern char** environ;

namespace
{
	std::string ReadFile(const std::filesystem::path& Path)
	{
		std::ifstream Stream(Path, std::ios::binary);
		std::stringstream Buffer;
		Buffer << Stream.rdbuf();
		return Buffer.str();
	}

	std::filesystem::path EditorProgram()
	{
		std::error_code Ignored;
		return std::filesystem::read_symlink("/proc/self/exe", Ignored).parent_path() / "UnrealEditor-Cmd";
	}

	/** One run of the program, its output in a file; killed if the test leaves it running. */
	class FServeProcess
	{
	public:
		FServeProcess(const std::filesystem::path& InProject, const std::filesystem::path& InOutput, uint16_t Port, const std::string& Token)
			: Output(InOutput)
		{
			const std::string Program = EditorProgram().string();
			std::vector<std::string> Arguments = {Program, "-project=" + InProject.string(), "-run=TeskuServe", "port=" + std::to_string(Port)};
			std::vector<char*> Argv;
			for (std::string& Argument : Arguments) { Argv.push_back(Argument.data()); }
			Argv.push_back(nullptr);
			// The token goes in the environment: a command line is readable by every local user.
			std::vector<std::string> Environment = {"TESKU_MCP_TOKEN=" + Token};
			for (char** Entry = environ; *Entry; ++Entry)
			{
				if (std::string_view(*Entry).rfind("TESKU_MCP_TOKEN=", 0) != 0) { Environment.push_back(*Entry); }
			}
			std::vector<char*> Envp;
			for (std::string& Entry : Environment) { Envp.push_back(Entry.data()); }
			Envp.push_back(nullptr);

			posix_spawn_file_actions_t Actions;
			posix_spawn_file_actions_init(&Actions);
			posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
			posix_spawn_file_actions_adddup2(&Actions, STDOUT_FILENO, STDERR_FILENO);
			if (posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), Envp.data()) != 0) { Pid = -1; }
			posix_spawn_file_actions_destroy(&Actions);
		}

		~FServeProcess()
		{
			if (Pid > 0 && !bExited)
			{
				kill(Pid, SIGKILL);
				waitpid(Pid, nullptr, 0);
			}
		}

		bool IsStarted() const { return Pid > 0; }

		/** The exit code once the process has ended within the time; -1 when it has not (or died of a signal). */
		int WaitForExit(double TimeoutSeconds)
		{
			const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(TimeoutSeconds);
			while (!bExited && std::chrono::steady_clock::now() < Deadline)
			{
				int Status = 0;
				if (waitpid(Pid, &Status, WNOHANG) == Pid)
				{
					bExited = true;
					ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
					break;
				}
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			}
			return bExited ? ExitCode : -1;
		}

		bool HasExited()
		{
			WaitForExit(0.0);
			return bExited;
		}

		void Signal(int Number) const { kill(Pid, Number); }
		std::string Log() const { return ReadFile(Output); }

	private:
		std::filesystem::path Output;
		pid_t Pid = -1;
		bool bExited = false;
		int ExitCode = -1;
	};

	/** One request to a server in another process: the client is pumped without the engine loop. */
	FTestResponse Remote(uint16_t Port, const std::string& Text, double TimeoutSeconds = 10.0)
	{
		FTestClient Client(Port);
		if (!Client.IsConnected()) { return FTestResponse(); }
		Client.Send(Text);
		const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(TimeoutSeconds);
		while (std::chrono::steady_clock::now() < Deadline)
		{
			Client.Pump();
			if (std::optional<FTestResponse> Response = Client.TakeResponse()) { return *Response; }
			if (Client.PeerClosed()) { break; }
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		return FTestResponse();
	}

	class FServeProcessTest : public FServerTest
	{
	protected:
		void SetUp() override
		{
			FServerTest::SetUp();
			ASSERT_TRUE(std::filesystem::exists(EditorProgram())) << EditorProgram();
			std::filesystem::create_directories(Project());
		}

		std::unique_ptr<FServeProcess> Launch()
		{
			return std::make_unique<FServeProcess>(Project(), Root / "serve.log", Port, TokenUtf8);
		}

		std::string Request(const std::string& Verb, const std::string& Target, const std::string& Body = std::string()) const
		{
			return Authed(Verb, Target, Body);
		}

		/** Pings until the program answers or has ended. */
		bool AwaitPing(FServeProcess& Process, double TimeoutSeconds = 60.0) const
		{
			const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(TimeoutSeconds);
			while (std::chrono::steady_clock::now() < Deadline && !Process.HasExited())
			{
				if (Remote(Port, Request("GET", "/ping"), 2.0).Status == 200) { return true; }
				std::this_thread::sleep_for(std::chrono::milliseconds(50));
			}
			return false;
		}
	};
}

TEST_F(FServeProcessTest, AnswersRunsCommandsAndStopsOnShutdown)
{
	std::unique_ptr<FServeProcess> Serve = Launch();
	ASSERT_TRUE(Serve->IsStarted());
	ASSERT_TRUE(AwaitPing(*Serve)) << Serve->Log();

	const FTestResponse Ping = Remote(Port, Request("GET", "/ping"));
	const TSharedPtr<FJsonObject> PingBody = ServerTest::BodyObject(Ping);
	ASSERT_TRUE(PingBody.IsValid());
	EXPECT_EQ(Utf8(PingBody->GetStringField(TEXT("name"))), "tesku");
	EXPECT_GT(PingBody->GetNumberField(TEXT("commands")), 1.0);

	const std::string Local = "Host: 127.0.0.1:" + std::to_string(Port);
	EXPECT_EQ(Remote(Port, ServerTest::RawRequest("GET", "/ping", {Local, "Authorization: Bearer wrong"})).Status, 401);

	const FTestResponse State = Remote(Port, Request("POST", "/call", "{\"command\":\"get_state\"}"));
	EXPECT_EQ(State.Status, 200) << State.Body;
	const TSharedPtr<FJsonObject> StateBody = ServerTest::BodyObject(State);
	ASSERT_TRUE(StateBody.IsValid());
	EXPECT_TRUE(StateBody->GetBoolField(TEXT("ok")));

	const FTestResponse Shutdown = Remote(Port, Request("POST", "/call", "{\"command\":\"shutdown\"}"));
	EXPECT_EQ(Shutdown.Status, 200);
	EXPECT_EQ(Shutdown.Body, "{\"ok\":true,\"result\":{\"shutting_down\":true}}");
	EXPECT_EQ(Serve->WaitForExit(20.0), 0) << Serve->Log();
	EXPECT_NE(Serve->Log().find("TeskuServe stopped."), std::string::npos) << Serve->Log();
	EXPECT_EQ(Serve->Log().find(TokenUtf8), std::string::npos) << "the token was written to the output";
}

TEST_F(FServeProcessTest, StopsInOrderOnSigterm)
{
	std::unique_ptr<FServeProcess> Serve = Launch();
	ASSERT_TRUE(Serve->IsStarted());
	ASSERT_TRUE(AwaitPing(*Serve)) << Serve->Log();
	Serve->Signal(SIGTERM);
	EXPECT_EQ(Serve->WaitForExit(20.0), 0) << Serve->Log();
	EXPECT_NE(Serve->Log().find("TeskuServe stopped."), std::string::npos) << Serve->Log();
}

TEST_F(FServeProcessTest, ExitsWithOneAndItsErrorLineWhenThePortIsBusy)
{
	FPortHolder Holder(Port);
	ASSERT_TRUE(Holder.IsHolding());
	std::unique_ptr<FServeProcess> Serve = Launch();
	ASSERT_TRUE(Serve->IsStarted());
	EXPECT_EQ(Serve->WaitForExit(60.0), 1) << Serve->Log();
	EXPECT_NE(Serve->Log().find("TeskuServe: Port " + std::to_string(Port) + " is already in use."), std::string::npos) << Serve->Log();
	EXPECT_EQ(Serve->Log().find("TeskuServe listening"), std::string::npos);
}
