/*
 * Gives the server tests a client side, jobs they can hold open, and a clean start and end for
 * each test. A request is built as raw text, sent over a real socket, and answered while the
 * engine loop is pumped on the calling thread, so client and server take turns without blocking
 * each other. Gated jobs poll a shared gate until it is released or the job is cancelled. The
 * current gate and the command registry are shared by the whole process, so SetUp replaces the
 * first and fills gaps in the second. TearDown stops the servers before it ends the jobs.
 */
#include "Server/ServerTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "HAL/PlatformProcess.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Guid.h"
#include "Policies/CondensedJsonPrintPolicy.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "Serialization/JsonWriter.h"
#include "Server/TeskuControlServer.h"
#include "Server/TeskuHttpHost.h"
#include "Server/TeskuServers.h"
#include "Testing/EngineLoopTesting.h"

namespace ServerTest
{
	std::string RawRequest(const std::string& Verb, const std::string& Target, const std::vector<std::string>& Headers, const std::string& Body)
	{
		std::string Text = Verb + " " + Target + " HTTP/1.1\r\n";
		for (const std::string& Header : Headers) { Text += Header + "\r\n"; }
		// The length counts the bytes of the UTF-8 text, not its characters. With an empty body
		// the header is left out, for a POST too, and a test that needs one passes it in Headers.
		if (!Body.empty()) { Text += "Content-Length: " + std::to_string(Body.size()) + "\r\n"; }
		Text += "\r\n";
		Text += Body;
		return Text;
	}

	FTestResponse AwaitReply(FTestClient& Client, double TimeoutSeconds)
	{
		std::optional<FTestResponse> Response;
		UE::Testing::PumpUntil([&]()
		{
			// The server answers from the loop that PumpUntil drives, so the client may not block
			// on its socket here. A reply is taken before the closed connection is looked at, so
			// one that arrives together with the close is not lost.
			Client.Pump();
			Response = Client.TakeResponse();
			return Response.has_value() || Client.PeerClosed();
		}, TimeoutSeconds);
		return Response.value_or(FTestResponse());
	}

	FTestResponse Exchange(uint16_t Port, const std::string& RequestText, double TimeoutSeconds)
	{
		FTestClient Client(Port);
		if (!Client.IsConnected()) { return FTestResponse(); }
		Client.Send(RequestText);
		return AwaitReply(Client, TimeoutSeconds);
	}

	TSharedPtr<FJsonObject> ParseObject(const std::string& Text)
	{
		TSharedPtr<FJsonObject> Object;
		const bool bRead = FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(FString(Text)), Object);
		// EXPECT and not ASSERT, because ASSERT needs a function that returns void. Callers may
		// therefore get a null pointer and have to check it before use.
		EXPECT_TRUE(bRead && Object.IsValid()) << "not a JSON object: " << Text;
		return Object;
	}

	TSharedPtr<FJsonObject> BodyObject(const FTestResponse& Response)
	{
		return ParseObject(Response.Body);
	}

	std::string Condensed(const TSharedPtr<FJsonObject>& Object)
	{
		// ToSharedRef below must not be called on a null pointer.
		if (!Object.IsValid()) { return "<null>"; }
		FString Text;
		FJsonSerializer::Serialize(Object.ToSharedRef(), TJsonWriterFactory<TCHAR, TCondensedJsonPrintPolicy<TCHAR>>::Create(&Text));
		return Utf8(Text);
	}

	TSharedRef<FTeskuJob> StartGatedJob(const std::shared_ptr<FJobGate>& Gate, const FString& Kind)
	{
		// The lambda keeps its own shared pointer to the gate, so a job that is still running
		// stays valid after SetUp has put a new gate in place.
		auto Started = FTeskuJobManager::Get().Start(Kind, nullptr, NAME_None, FString(), TEXT("Waiting"),
			[Gate](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
			{
				for (int32 Line = 0; Line < Gate->LogLines; ++Line)
				{
					Context.MutableJob().AddLog(ETeskuJobLogLevel::Info, FString::Printf(TEXT("line %d"), Line));
				}
				while (Gate->Outcome.load() == (int)EGateOutcome::Pending && !Context.Job().IsCancelled())
				{
					FPlatformProcess::Sleep(0.001f);
				}
				// Checked ahead of the outcome: a job that was both released and cancelled ends as
				// cancelled.
				if (Context.Job().IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
				if (Gate->Outcome.load() == (int)EGateOutcome::Fail)
				{
					// FailMessage is a plain string read by the job. Set it before Release, whose
					// atomic store makes the earlier write visible to the thread that sees the new
					// outcome.
					return MakeError(FTeskuError(ETeskuErrorKind::Service, Gate->FailMessage, FString(), 0));
				}
				TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
				Result->SetBoolField(TEXT("done"), true);
				return MakeValue(Result);
			});
		check(Started.HasValue());
		return Started.GetValue();
	}

	std::shared_ptr<FJobGate>& CurrentGate()
	{
		// Returned by reference so that SetUp can swap in a fresh gate.
		static std::shared_ptr<FJobGate> Gate = std::make_shared<FJobGate>();
		return Gate;
	}

	void RegisterTestCommands()
	{
		FTeskuCommandRegistry& Registry = FTeskuCommandRegistry::Get();
		// SetUp runs this for each test while the registry lives on, so a command that is already
		// there is left alone.
		if (!Registry.Contains(FName(GatedJobCommand())))
		{
			FTeskuCommandBuilder(GatedJobCommand())
				.Desc(TEXT("Starts a job that ends when the test releases it."))
				.Group(TEXT("test"))
				.ReturnsJob(true)
				.Handler([](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult
				{
					// Looks up the gate when the command is called. Capturing it at registration
					// would tie the command to the first test's gate, as it is not registered
					// again for later tests.
					const TSharedRef<FTeskuJob> Job = StartGatedJob(CurrentGate());
					TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
					Result->SetStringField(TEXT("job_id"), Job->Id);
					Result->SetStringField(TEXT("kind"), Job->Kind);
					return MakeValue(Result);
				})
				.Register();
		}
		if (!Registry.Contains(FName(EchoCommand())))
		{
			FTeskuCommandBuilder(EchoCommand())
				.Desc(TEXT("Answers its parameters."))
				.Group(TEXT("test"))
				.Params(FTeskuSchema::AnyObject(TEXT("Anything.")))
				.Handler([](const TSharedPtr<FJsonObject>& Params) -> FTeskuCommandResult
				{
					TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
					// A call without parameters is echoed as an empty object, so "echo" is an
					// object either way.
					Result->SetObjectField(TEXT("echo"), Params.IsValid() ? Params : MakeShared<FJsonObject>());
					return MakeValue(Result);
				})
				.Register();
		}
	}
}

void FServerTest::SetUp()
{
	FTeskuTest::SetUp();
	// Cleared so that variables set on the machine cannot change the port or token under test.
	unsetenv("TESKU_MCP_PORT");
	unsetenv("TESKU_MCP_TOKEN");
	// The previous test's gate was released in TearDown, and a job started on it would end at
	// once.
	ServerTest::CurrentGate() = std::make_shared<ServerTest::FJobGate>();
	ServerTest::RegisterTestCommands();
	Port = FindFreePort();
	ASSERT_NE(Port, 0);
	Token = FGuid::NewGuid().ToString(EGuidFormats::DigitsLower);
	TokenUtf8 = Utf8(Token);
}

void FServerTest::TearDown()
{
	// The servers go first, so no request can start another job while the remaining ones are being
	// ended.
	FTeskuServers::StopAll();
	EXPECT_EQ(FTeskuHttpHost::Get().PendingCount(), 0);
	ServerTest::CurrentGate()->Release(ServerTest::EGateOutcome::Succeed);
	// Releasing the current gate does not reach jobs started on a gate of the test's own;
	// cancelling ends those.
	for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(true))
	{
		FTeskuJobManager::Get().Cancel(Job->Id);
	}
	// Jobs notice the release or the cancel on their next poll, so the loop is pumped until the
	// list of running ones is empty.
	EXPECT_TRUE(UE::Testing::PumpUntil([]() { return FTeskuJobManager::Get().List(true).IsEmpty(); }, 30.0));
	unsetenv("TESKU_MCP_PORT");
	unsetenv("TESKU_MCP_TOKEN");
	FTeskuTest::TearDown();
}

void FServerTest::StartHost()
{
	const TValueOrError<void, FTeskuError> Started = FTeskuHttpHost::Get().Start(Port, Token);
	ASSERT_TRUE(Started.HasValue()) << Utf8(Started.GetError().Message);
}

void FServerTest::StartControl()
{
	StartHost();
	ASSERT_TRUE(FTeskuControlServer::Get().Start());
}

std::string FServerTest::Auth() const
{
	// Built from TokenUtf8, so a test that takes over another token has to update this copy along
	// with Token.
	return "Authorization: Bearer " + TokenUtf8;
}

std::string FServerTest::Authed(const std::string& Verb, const std::string& Target, const std::string& Body, const std::vector<std::string>& Extra) const
{
	// Uses the current Port, which lets a test follow a moved host by assigning Port. Headers in
	// Extra come last.
	std::vector<std::string> Headers = {"Host: 127.0.0.1:" + std::to_string(Port), Auth()};
	if (!Body.empty()) { Headers.push_back("Content-Type: application/json"); }
	Headers.insert(Headers.end(), Extra.begin(), Extra.end());
	return ServerTest::RawRequest(Verb, Target, Headers, Body);
}

FTestResponse FServerTest::Get(const std::string& Target, double TimeoutSeconds) const
{
	return ServerTest::Exchange(Port, Authed("GET", Target), TimeoutSeconds);
}

FTestResponse FServerTest::Post(const std::string& Target, const std::string& Body, double TimeoutSeconds) const
{
	return ServerTest::Exchange(Port, Authed("POST", Target, Body), TimeoutSeconds);
}
