// The control routes over real loopback sockets: ping, capabilities, command calls, job listing
// and cancel, binding and re-binding when the host moves.
#include <gtest/gtest.h>

#include "Commands/TeskuCommandRegistry.h"
#include "IHttpRouter.h"
#include "Jobs/TeskuJobManager.h"
#include "Server/ServerTestSupport.h"
#include "Server/TeskuControlServer.h"
#include "Server/TeskuHttpHost.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/LogCapture.h"
#include "TeskuVersion.h"

using namespace ServerTest;

namespace
{
	class FControlServerTest : public FServerTest
	{
	protected:
		// The base comes first: the control routes are bound on the host's router, and starting
		// them fails while the host is stopped.
		void SetUp() override
		{
			FServerTest::SetUp();
			StartControl();
		}
	};
}

TEST_F(FControlServerTest, PingNamesTheSystemAndCountsTheCommands)
{
	const FTestResponse Response = Get("/ping");
	ASSERT_EQ(Response.Status, 200);
	EXPECT_EQ(Response.Header("Cache-Control"), "no-store");
	// The whole body is compared as text, so a reordered, renamed or extra field fails the test as
	// well. Version, engine and command count are read from their sources, so they need no edit
	// here when they change.
	const std::string Expected = "{\"name\":\"tesku\",\"app\":\"unreal\",\"version\":\"" + Utf8(FTeskuVersion::Get()) + "\",\"engine\":\""
		+ Utf8(FTeskuVersion::Engine()) + "\",\"protocol\":1,\"commands\":" + std::to_string(FTeskuCommandRegistry::Get().Num()) + "}";
	EXPECT_EQ(Response.Body, Expected);
}

TEST_F(FControlServerTest, CapabilitiesIsTheRegistrysDocument)
{
	const FTestResponse Response = Get("/capabilities");
	ASSERT_EQ(Response.Status, 200);
	// The registry builds the document a second time here, so this also relies on it giving the
	// same text, in the same order, for an unchanged registry.
	EXPECT_EQ(Response.Body, Condensed(FTeskuCommandRegistry::Get().Capabilities(FTeskuVersion::Get())));
}

TEST_F(FControlServerTest, CallRunsTheCommandOrSaysWhatIsWrong)
{
	// One call and its expected answer. An empty Reply means that the body is not compared, just
	// the status.
	struct FCase
	{
		const char* Name;
		std::string Body;
		int Status;
		std::string Reply;
	};
	const std::vector<FCase> Cases = {
		{"echo", "{\"command\":\"test_echo\",\"params\":{\"a\":1}}", 200, "{\"ok\":true,\"result\":{\"echo\":{\"a\":1}}}"},
		{"name in another case", "{\"command\":\"TEST_ECHO\"}", 200, "{\"ok\":true,\"result\":{\"echo\":{}}}"},
		{"params an array", "{\"command\":\"test_echo\",\"params\":[1,2]}", 400,
			"{\"ok\":false,\"error\":{\"code\":\"bad_request\",\"message\":\"'params' must be a JSON object of the command's parameters.\"}}"},
		{"params as JSON text", "{\"command\":\"test_echo\",\"params\":\"{\\\"a\\\":1}\"}", 400,
			"{\"ok\":false,\"error\":{\"code\":\"bad_request\",\"message\":\"'params' must be a JSON object of the command's parameters.\"}}"},
		{"params null", "{\"command\":\"test_echo\",\"params\":null}", 200, "{\"ok\":true,\"result\":{\"echo\":{}}}"},
		{"wait without a job", "{\"command\":\"test_echo\",\"wait\":true}", 200, "{\"ok\":true,\"result\":{\"echo\":{}}}"},
		{"unknown command", "{\"command\":\"no_such_thing\"}", 404, ""},
		{"no command", "{\"params\":{}}", 400, "{\"ok\":false,\"error\":{\"code\":\"bad_request\",\"message\":\"'command' is required.\"}}"},
		{"empty command", "{\"command\":\"\"}", 400, "{\"ok\":false,\"error\":{\"code\":\"bad_request\",\"message\":\"'command' is required.\"}}"},
		{"empty body", "", 400, "{\"ok\":false,\"error\":{\"code\":\"bad_request\",\"message\":\"'command' is required.\"}}"},
		{"not json", "{nope", 400, "{\"ok\":false,\"error\":{\"code\":\"bad_request\",\"message\":\"The body is not valid JSON.\"}}"},
		{"not an object", "[\"test_echo\"]", 400, "{\"ok\":false,\"error\":{\"code\":\"bad_request\",\"message\":\"The body must be a JSON object.\"}}"},
	};
	// The cases fix some less obvious rules. Command names match in any letter case, and null
	// params count as absent, so the echo is {}. Params sent as JSON text are refused rather than
	// parsed. An empty body is reported as a missing command, not as invalid JSON, and "wait"
	// makes no difference to a command that starts no job.
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		const FTestResponse Response = Post("/call", Case.Body);
		EXPECT_EQ(Response.Status, Case.Status);
		if (!Case.Reply.empty()) { EXPECT_EQ(Response.Body, Case.Reply); }
	}

	const TSharedPtr<FJsonObject> Unknown = BodyObject(Post("/call", "{\"command\":\"no_such_thing\"}"));
	ASSERT_TRUE(Unknown.IsValid());
	// For an unknown command the error code is checked and the wording of its message is left
	// free.
	EXPECT_EQ(Utf8(Unknown->GetObjectField(TEXT("error"))->GetStringField(TEXT("code"))), "unknown_command");
}

TEST_F(FControlServerTest, JobsListsEverySnapshotAndCancelAnswersForKnownJobs)
{
	const std::shared_ptr<FJobGate> Gate = std::make_shared<FJobGate>();
	// The gate is not opened anywhere in this test, so the job is still running when it is listed,
	// and the cancel is what ends it.
	const TSharedRef<FTeskuJob> Running = StartGatedJob(Gate);

	const TSharedPtr<FJsonObject> Listing = BodyObject(Get("/jobs"));
	ASSERT_TRUE(Listing.IsValid());
	bool bListed = false;
	// Looks the job up by id instead of expecting a single entry, as the listing may hold other
	// jobs too.
	for (const TSharedPtr<FJsonValue>& Entry : Listing->GetArrayField(TEXT("jobs")))
	{
		const TSharedPtr<FJsonObject>& Snapshot = Entry->AsObject();
		if (Snapshot->GetStringField(TEXT("id")) == Running->Id)
		{
			bListed = true;
			EXPECT_EQ(Utf8(Snapshot->GetStringField(TEXT("status"))), "running");
		}
	}
	EXPECT_TRUE(bListed);

	const std::string Id = Utf8(Running->Id);
	const FTestResponse Cancel = Post("/jobs/" + Id + "/cancel", "");
	EXPECT_EQ(Cancel.Status, 200);
	// The answer confirms the request, not the end of the job: "cancel_requested" is sent without
	// waiting for the job to wind down.
	EXPECT_EQ(Cancel.Body, "{\"ok\":true,\"result\":{\"job_id\":\"" + Id + "\",\"cancel_requested\":true}}");
	// The job notices the cancel on its own time, so the loop is pumped until it is finalized.
	// Reading the status straight after the answer could still find it running.
	ASSERT_TRUE(UE::Testing::PumpUntil([&]() { return Running->bFinalized.load(); }, 30.0));
	EXPECT_EQ(Running->GetStatus(), ETeskuJobStatus::Cancelled);

	// An ended job is answered the same way and stays as it was.
	const FTestResponse Again = Post("/jobs/" + Id + "/cancel", "");
	EXPECT_EQ(Again.Status, 200);
	EXPECT_EQ(Again.Body, Cancel.Body);
	EXPECT_EQ(Running->GetStatus(), ETeskuJobStatus::Cancelled);

	// Both routes answer an unknown id with 404 and the code "unknown_job", but the messages
	// differ: the cancel route names the id and says that finished jobs are forgotten.
	const FTestResponse Unknown = Post("/jobs/feedfacecafe/cancel", "");
	EXPECT_EQ(Unknown.Status, 404);
	EXPECT_EQ(Unknown.Body, "{\"ok\":false,\"error\":{\"code\":\"unknown_job\",\"message\":\"No job feedfacecafe. Finished jobs are forgotten after a while.\"}}");

	const FTestResponse Missing = Get("/jobs/feedfacecafe");
	EXPECT_EQ(Missing.Status, 404);
	EXPECT_EQ(Missing.Body, "{\"ok\":false,\"error\":{\"code\":\"unknown_job\",\"message\":\"No such job.\"}}");
}

TEST_F(FControlServerTest, StartBindsOnceAndStopThenStartBindsAgain)
{
	FTeskuControlServer& Control = FTeskuControlServer::Get();
	// Capturing begins after SetUp has bound the routes, so that first binding's log line is not
	// in it. The same capture runs to the end, and the line found further down therefore comes
	// from the second Start().
	FLogCapture Log;
	EXPECT_TRUE(Control.Start());
	EXPECT_FALSE(Log.Contains(TEXT("Control server routes bound"))) << "already bound: nothing bound again";
	EXPECT_EQ(Get("/ping").Status, 200);

	Control.Stop();
	EXPECT_FALSE(Control.IsRunning());
	// A 404 rather than a failed connection: the host goes on listening, and just the control
	// routes are gone.
	EXPECT_EQ(Get("/ping").Status, 404);

	EXPECT_TRUE(Control.Start());
	EXPECT_TRUE(Log.Contains(TEXT("Control server routes bound (/ping /capabilities /call /jobs)")));
	EXPECT_EQ(Get("/ping").Status, 200);
}

TEST_F(FControlServerTest, StartFailsWhileTheHostIsStopped)
{
	// The control server is stopped first because Start() returns true when the routes are already
	// bound. This way the call below has to try binding and meets the stopped host.
	FTeskuControlServer::Get().Stop();
	FTeskuHttpHost::Get().Stop();
	EXPECT_FALSE(FTeskuControlServer::Get().Start());
	EXPECT_FALSE(FTeskuControlServer::Get().IsRunning());
}

TEST_F(FControlServerTest, RoutesFollowTheHostToItsNewPort)
{
	const uint16_t Other = FindFreePort();
	// Restarts the host on another port without touching the control server, which has to bind its
	// routes there by itself. The token stays the same, so the test's requests are still accepted.
	ASSERT_TRUE(FTeskuHttpHost::Get().Start(Other, Token).HasValue());
	EXPECT_TRUE(FTeskuControlServer::Get().IsRunning());
	// The request helpers take their port from this member; without the change they would go on
	// calling the old one.
	Port = Other;
	EXPECT_EQ(Get("/ping").Status, 200);
	EXPECT_EQ(Post("/call", "{\"command\":\"test_echo\"}").Status, 200);

	// A restart that fails leaves nothing served, and nothing claims otherwise.
	const uint16_t Busy = FindFreePort();
	// Holds the port for the rest of the test, so that the host's attempt to listen on it fails.
	FPortHolder Taken(Busy);
	ASSERT_TRUE(Taken.IsHolding());
	EXPECT_TRUE(FTeskuHttpHost::Get().Start(Busy, Token).HasError());
	EXPECT_FALSE(FTeskuControlServer::Get().IsRunning());

	// The host back on its own: the routes come with it.
	ASSERT_TRUE(FTeskuHttpHost::Get().Start(Port, Token).HasValue());
	EXPECT_TRUE(FTeskuControlServer::Get().IsRunning());
	EXPECT_EQ(Get("/ping").Status, 200);
}

TEST_F(FControlServerTest, ARouteTakenByAnotherOwnerIsReportedNotServed)
{
	// Frees /jobs so that the test can bind it first. The control server then finds one of its own
	// paths taken.
	FTeskuControlServer::Get().Stop();
	const FHttpRouteHandle Squatter = FTeskuHttpHost::Get().GetRouter()->BindRoute(FHttpPath(TEXT("/jobs")), EHttpServerRequestVerbs::VERB_GET,
		FHttpRequestHandler::CreateLambda([](const FHttpServerRequest&, const FHttpResultCallback& OnComplete)
		{
			OnComplete(FTeskuHttpHost::Text(200, TEXT("mine"), TEXT("text/plain")));
			return true;
		}));
	ASSERT_TRUE(Squatter.IsValid());
	EXPECT_FALSE(FTeskuControlServer::Get().Start());
	EXPECT_FALSE(FTeskuControlServer::Get().IsRunning());
	// /ping itself was free, so a 404 here means that Start() gave up the whole set and did not
	// keep the routes it could have bound.
	EXPECT_EQ(Get("/ping").Status, 404) << "no half-bound set is left behind";
	// The control server does not own this route, so the test removes it through its own handle.
	FTeskuHttpHost::Get().GetRouter()->UnbindRoute(Squatter);
}
