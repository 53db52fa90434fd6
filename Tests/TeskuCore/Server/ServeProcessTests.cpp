// The serve commandlet as the real program: the command-line editor beside this test binary is
// started as a child process on a free port and driven over loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include "EditorProcess.h"
#include "Server/ServerTestSupport.h"

namespace
{
	/** One request to a server in another process: the client is pumped without the engine loop. */
	FTestResponse Remote(uint16_t Port, const std::string& Text, double TimeoutSeconds = 10.0)
	{
		// A refused connection, a peer that closes early and a timeout all give a default
		// response. Callers tell them from an answer by the status alone, which lets AwaitPing
		// call this before the server listens.
		FTestClient Client(Port);
		if (!Client.IsConnected()) { return FTestResponse(); }
		Client.Send(Text);
		// The steady clock is not moved by changes to the system time, so the limit holds.
		const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(TimeoutSeconds);
		while (std::chrono::steady_clock::now() < Deadline)
		{
			Client.Pump();
			// Asked before PeerClosed, so a reply whose sender closes the connection straight
			// after it is still returned.
			if (std::optional<FTestResponse> Response = Client.TakeResponse()) { return *Response; }
			if (Client.PeerClosed()) { break; }
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		return FTestResponse();
	}

	// The fixture's port and token are handed to the child process here. No server is started in
	// the test process itself, where it would compete for the same port.
	class FServeProcessTest : public FServerTest
	{
	protected:
		void SetUp() override
		{
			FServerTest::SetUp();
			ASSERT_TRUE(std::filesystem::exists(FEditorProcess::Program())) << FEditorProcess::Program();
			// The child gets this folder as its -project, so it has to exist before Launch.
			std::filesystem::create_directories(Project());
		}

		/** The serve commandlet on this test's port; the token goes in the environment, since a
		 *  command line is readable by every local user. */
		std::unique_ptr<FEditorProcess> Launch()
		{
			const std::vector<std::string> Arguments = {"-project=" + Project().string(), "-run=TeskuServe", "port=" + std::to_string(Port)};
			return std::make_unique<FEditorProcess>(Arguments, Root / "serve.log", std::vector<std::pair<std::string, std::string>>{{"TESKU_MCP_TOKEN", TokenUtf8}});
		}

		std::string Request(const std::string& Verb, const std::string& Target, const std::string& Body = std::string()) const
		{
			return Authed(Verb, Target, Body);
		}

		/** Pings until the program answers or has ended. */
		bool AwaitPing(FEditorProcess& Process, double TimeoutSeconds = 60.0) const
		{
			const auto Deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(TimeoutSeconds);
			// Checking HasExited ends the wait at once when the child fails during its start,
			// instead of using up the whole limit.
			while (std::chrono::steady_clock::now() < Deadline && !Process.HasExited())
			{
				// The deadline is checked between tries, and a try may take 2 seconds, so the
				// default wait of 60 seconds can run over by about that much.
				if (Remote(Port, Request("GET", "/ping"), 2.0).Status == 200) { return true; }
				std::this_thread::sleep_for(std::chrono::milliseconds(50));
			}
			return false;
		}
	};
}

TEST_F(FServeProcessTest, AnswersRunsCommandsAndStopsOnShutdown)
{
	std::unique_ptr<FEditorProcess> Serve = Launch();
	ASSERT_TRUE(Serve->IsStarted());
	ASSERT_TRUE(AwaitPing(*Serve)) << Serve->Output();

	const FTestResponse Ping = Remote(Port, Request("GET", "/ping"));
	const TSharedPtr<FJsonObject> PingBody = ServerTest::BodyObject(Ping);
	ASSERT_TRUE(PingBody.IsValid());
	EXPECT_EQ(Utf8(PingBody->GetStringField(TEXT("name"))), "tesku");
	// More than one command means that others are registered besides shutdown.
	EXPECT_GT(PingBody->GetNumberField(TEXT("commands")), 1.0);

	// The Host header is the correct one, so the 401 can be put down to the wrong token alone.
	const std::string Local = "Host: 127.0.0.1:" + std::to_string(Port);
	EXPECT_EQ(Remote(Port, ServerTest::RawRequest("GET", "/ping", {Local, "Authorization: Bearer wrong"})).Status, 401);

	const FTestResponse State = Remote(Port, Request("POST", "/call", "{\"command\":\"get_state\"}"));
	EXPECT_EQ(State.Status, 200) << State.Body;
	const TSharedPtr<FJsonObject> StateBody = ServerTest::BodyObject(State);
	ASSERT_TRUE(StateBody.IsValid());
	EXPECT_TRUE(StateBody->GetBoolField(TEXT("ok")));

	// The full reply has to reach the client although the command ends the server that sends it. A
	// stop that dropped open connections would show up here as status 0.
	const FTestResponse Shutdown = Remote(Port, Request("POST", "/call", "{\"command\":\"shutdown\"}"));
	EXPECT_EQ(Shutdown.Status, 200);
	EXPECT_EQ(Shutdown.Body, "{\"ok\":true,\"result\":{\"shutting_down\":true}}");
	EXPECT_EQ(Serve->WaitForExit(20.0), 0) << Serve->Output();
	EXPECT_NE(Serve->Output().find("TeskuServe stopped."), std::string::npos) << Serve->Output();
	EXPECT_EQ(Serve->Output().find(TokenUtf8), std::string::npos) << "the token was written to the output";
}

TEST_F(FServeProcessTest, StopsInOrderOnSigterm)
{
	std::unique_ptr<FEditorProcess> Serve = Launch();
	ASSERT_TRUE(Serve->IsStarted());
	ASSERT_TRUE(AwaitPing(*Serve)) << Serve->Output();
	// The default action of SIGTERM kills a process on the spot. An exit code of 0 together with
	// the stopped line shows that the signal was turned into an ordinary shutdown.
	Serve->Signal(SIGTERM);
	EXPECT_EQ(Serve->WaitForExit(20.0), 0) << Serve->Output();
	EXPECT_NE(Serve->Output().find("TeskuServe stopped."), std::string::npos) << Serve->Output();
}

TEST_F(FServeProcessTest, ExitsWithOneAndItsErrorLineWhenThePortIsBusy)
{
	// Held by the test process, so the child meets a port that belongs to another program.
	FPortHolder Holder(Port);
	ASSERT_TRUE(Holder.IsHolding());
	std::unique_ptr<FEditorProcess> Serve = Launch();
	ASSERT_TRUE(Serve->IsStarted());
	// The child has to start up before it can meet the busy port, hence the same limit as
	// AwaitPing and not the 20 seconds given to a mere stop.
	EXPECT_EQ(Serve->WaitForExit(60.0), 1) << Serve->Output();
	EXPECT_NE(Serve->Output().find("TeskuServe: Port " + std::to_string(Port) + " is already in use."), std::string::npos) << Serve->Output();
	EXPECT_EQ(Serve->Output().find("TeskuServe listening"), std::string::npos);
}
