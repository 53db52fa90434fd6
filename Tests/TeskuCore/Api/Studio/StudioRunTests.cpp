// Studio runs against the fake service: starts sent once with their bodies (also when their
// answer is lost), polls, waits with their time-outs and cancellation on the test clock, node
// outputs, download addresses and mints.
#include "CoreMinimal.h"

#include <chrono>
#include <gtest/gtest.h>
#include "KeptConnections.h"
#include "StudioTestSupport.h"
#include "TeskuTestHelpers.h"

// Gives each test a project "proj" with one node in its graph "root". Google Test makes a new
// fixture object for every test, so runs, nodes and recorded state set up here are not carried
// over through its members.
class FTeskuStudioRunTest : public FTeskuStudioTest
{
protected:
	void SetUp() override
	{
		// Google Test calls only the overriding SetUp, so the base one has to be called by hand,
		// before Fake is used.
		FTeskuStudioTest::SetUp();
		Fake.AddProject("Runs", 1, "root", "proj");
		Node = FString(Fake.AddNode("proj", "root", "generate-3d", "{}", "n1"));
	}

	/** Starts a run on the node (one that succeeds unless scripted otherwise). */
	FString StartRun()
	{
		const auto Started = OffGameThread([&]() { return Studio().RunImageTo3d(Graph, Node, TEXT("img")); });
		// EXPECT rather than ASSERT, because a fatal assertion returns void and cannot stand in a
		// function that returns a string. A failed start is recorded and the caller goes on with
		// an empty id.
		EXPECT_TRUE(Started.HasValue());
		return Started.HasValue() ? Started.GetValue() : FString();
	}

	/** Every kind of run start on the node. */
	TArray<TFunction<TValueOrError<FString, FTeskuError>(const FTeskuStudioApi&)>> RunStarts() const
	{
		// The lambdas capture the fixture, so they must not outlive the test. They take the API as
		// an argument, which lets each call run on a new Studio(). The empty braces stand for no
		// image or reference ids.
		return {
			[this](const FTeskuStudioApi& Api) { return Api.RunImageGeneration(Graph, Node, TEXT("chair"), {}, {}); },
			[this](const FTeskuStudioApi& Api) { return Api.RunImageEdit(Graph, Node, TEXT("src"), TEXT("bluer"), {}, {}); },
			[this](const FTeskuStudioApi& Api) { return Api.RunImageTo3d(Graph, Node, TEXT("img")); },
			[this](const FTeskuStudioApi& Api) { return Api.RunProjectPbr(Graph, Node, FString()); },
		};
	}

	// Must name the same project and graph that SetUp adds, or the node would not be found.
	const FTeskuGraphRef Graph{TEXT("proj"), TEXT("root")};
	FString Node;
};

TEST_F(FTeskuStudioRunTest, EachRunKindPostsItsBodyOnce)
{
	struct FCase
	{
		const char* Path;
		const char* Body;
		TFunction<TValueOrError<FString, FTeskuError>(const FTeskuStudioApi&)> Start;
	};
	// Left without its closing brace on purpose: each case's Body continues the object and closes
	// it. With "}" the first pbr case becomes
	// {"project_id":"proj","graph_id":"root","node_id":"n1"}.
	const std::string Target = "{\"project_id\":\"proj\",\"graph_id\":\"root\",\"node_id\":\"n1\"";
	const TArray<FString> Images = {TEXT("i1"), TEXT("i2")};
	const TArray<FString> References = {TEXT("r1")};
	const TArray<FString> None;
	// Empty lists and an empty conditioning id are left out of the body, not sent as [] or "".
	// Generation takes a list, image_asset_ids, while an edit names its single source as
	// image_asset_id. The order of the fields counts too, since whole bodies are compared as text.
	const FCase Cases[] = {
		{"image-generation", ",\"prompt\":\"a red chair\",\"image_asset_ids\":[\"i1\",\"i2\"],\"reference_asset_ids\":[\"r1\"]}",
			[&](const FTeskuStudioApi& Api) { return Api.RunImageGeneration(Graph, Node, TEXT("a red chair"), Images, References); }},
		{"image-generation", ",\"prompt\":\"a red chair\"}", [&](const FTeskuStudioApi& Api) { return Api.RunImageGeneration(Graph, Node, TEXT("a red chair"), None, None); }},
		{"image-edit", ",\"image_asset_id\":\"src\",\"prompt\":\"bluer\",\"reference_asset_ids\":[\"r1\"]}",
			[&](const FTeskuStudioApi& Api) { return Api.RunImageEdit(Graph, Node, TEXT("src"), TEXT("bluer"), None, References); }},
		{"generate-3d-mesh-image", ",\"image_asset_id\":\"img\"}", [&](const FTeskuStudioApi& Api) { return Api.RunImageTo3d(Graph, Node, TEXT("img")); }},
		{"pbr", "}", [&](const FTeskuStudioApi& Api) { return Api.RunProjectPbr(Graph, Node, FString()); }},
		{"pbr", ",\"conditioning_image_asset_id\":\"cond\"}", [&](const FTeskuStudioApi& Api) { return Api.RunProjectPbr(Graph, Node, TEXT("cond")); }},
	};
	for (const FCase& Case : Cases)
	{
		Service.ClearRequests();
		const auto Started = OffGameThread([&]() { return Case.Start(Studio()); });
		ASSERT_TRUE(Started.HasValue()) << Case.Path << ": " << Utf8(Started.GetError().Message);
		// rfind with position 0 can match only at the start, which makes this a prefix test.
		EXPECT_TRUE(Utf8(Started.GetValue()).rfind("exec-", 0) == 0);
		const FFakeRequest Request = Only("POST", "/mcp/executions/:kind");
		EXPECT_EQ(Request.Path, FFakeStudio::Api(std::string("/mcp/executions/") + Case.Path));
		EXPECT_EQ(Request.Body, Target + Case.Body) << Case.Path;
	}
}

TEST_F(FTeskuStudioRunTest, ARunStartIsNeverSentTwice)
{
	// A server error may come after the service took the run; sending it again would pay twice.
	for (const int Status : {500, 502, 503, 504})
	{
		// Every status is tried with every kind of start, so 4 by 4 gives 16 runs of this block.
		for (const auto& Start : RunStarts())
		{
			Service.ClearRequests();
			// Only one error is queued. A second send would get past it to the fake's ordinary
			// answer, and the start could then look like a success.
			Service.Enqueue("POST", FFakeStudio::Api("/mcp/executions/:kind"), FFakeResponse::Error(Status, "UPSTREAM", "try later"));
			const auto Started = OffGameThread([&]() { return Start(Studio()); });
			ASSERT_TRUE(Started.HasError());
			EXPECT_EQ(Started.GetError().Status, Status);
			EXPECT_EQ(Utf8(Started.GetError().Code), "UPSTREAM");
			// Counts requests of every verb and path, so a repeat sent in another form would show
			// as well.
			EXPECT_EQ(Service.Count(), 1u) << "HTTP " << Status;
		}
	}
}

TEST_F(FTeskuStudioRunTest, ARunStartWhoseAnswerIsLostIsSentOnceAndFailsAsLost)
{
	// The service took the run, then the connection closed before any answer; the connection
	// may have served a read just before, which is when the transport would send it again.
	struct FCase
	{
		const char* Name;
		bool bAfterARead;
		/** The start goes on the connection the read kept, where the transport's send again is refused. */
		bool bOnTheKeptConnection;
	};
	const FCase Cases[] = {{"first request", false, false}, {"after a read", true, false}, {"on the connection a read kept", true, true}};
	for (const FCase& Case : Cases)
	{
		for (const auto& Start : RunStarts())
		{
			SCOPED_TRACE(Case.Name);
			// Lives for one pass of the loop, so the setting for kept connections is made anew for
			// each case and start.
			const FRequestsOnKeptConnections Reuse(Case.bOnTheKeptConnection);
			Service.ClearRequests();
			// The read comes before the lost answer is arranged. It gives the client a connection
			// that has already served a request, the state the last two cases are about.
			if (Case.bAfterARead) { ASSERT_TRUE(OffGameThread([&]() { return Studio().FetchNode(Graph, Node); }).HasValue()); }
			Fake.LoseNextAnswer("POST", "/mcp/executions/:kind", FFakeResponse::Dropped());
			const auto Started = OffGameThread([&]() { return Start(Studio()); });
			ASSERT_TRUE(Started.HasError());
			EXPECT_EQ(Started.GetError().Kind, ETeskuErrorKind::Network);
			const std::vector<FFakeRequest> Sent = Seen("POST", "/mcp/executions/:kind");
			ASSERT_EQ(Sent.size(), 1u);
			// Checks that the case ran on the connection it claims to. Without this the third case
			// could pass on a new connection and prove nothing about the kept one.
			EXPECT_EQ(CameOnAKeptConnection(Service, Sent[0]), Case.bOnTheKeptConnection);
		}
	}
}

// An "id" field is not taken in place of execution_id, so the first answer fails although its
// status is 200. The second holds the id as the number 99, which is accepted and read as the text
// "99".
TEST_F(FTeskuStudioRunTest, AStartAnswerWithoutAnExecutionIdIsAJsonError)
{
	Service.Enqueue("POST", FFakeStudio::Api("/mcp/executions/:kind"), FFakeResponse::Json(200, "{\"id\":\"e1\"}"));
	Service.Enqueue("POST", FFakeStudio::Api("/mcp/executions/:kind"), FFakeResponse::Json(200, "{\"execution_id\":99}"));
	const auto Missing = OffGameThread([&]() { return Studio().RunImageTo3d(Graph, Node, TEXT("img")); });
	ASSERT_TRUE(Missing.HasError());
	EXPECT_EQ(Missing.GetError().Kind, ETeskuErrorKind::Json);
	EXPECT_EQ(Utf8(Missing.GetError().Message), "Run response missing execution_id.");
	const auto Numbered = OffGameThread([&]() { return Studio().RunImageTo3d(Graph, Node, TEXT("img")); });
	ASSERT_TRUE(Numbered.HasValue());
	EXPECT_EQ(Utf8(Numbered.GetValue()), "99");
}

// The status keeps its letter case, here "Failed" and "RUNNING". An id in the answer replaces the
// asked one. Code and message are read only from an error object: the plain string in the second
// answer leaves both empty.
TEST_F(FTeskuStudioRunTest, APollReadsTheStateAsSent)
{
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/executions/:id"),
		FFakeResponse::Json(200, "{\"status\":\"Failed\",\"error\":{\"code\":\"NSFW\",\"message\":\"Refused.\"}}"));
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/executions/:id"), FFakeResponse::Json(200, "{\"id\":\"other\",\"status\":\"RUNNING\",\"error\":\"text\"}"));
	const auto First = OffGameThread([&]() { return Studio().PollExecution(TEXT("e 1/x")); });
	ASSERT_TRUE(First.HasValue());
	EXPECT_EQ(Utf8(First.GetValue().ExecutionId), "e 1/x") << "no id in the answer keeps the asked one";
	EXPECT_EQ(Utf8(First.GetValue().Status), "Failed");
	EXPECT_EQ(Utf8(First.GetValue().ErrorCode), "NSFW");
	EXPECT_EQ(Utf8(First.GetValue().ErrorMessage), "Refused.");
	// The asked id "e 1/x" is encoded, so that its slash does not add a path segment.
	EXPECT_EQ(Seen("GET", "/mcp/executions/:id").at(0).Path, FFakeStudio::Api("/mcp/executions/e%201%2Fx"));
	const auto Second = OffGameThread([&]() { return Studio().PollExecution(TEXT("e1")); });
	ASSERT_TRUE(Second.HasValue());
	EXPECT_EQ(Utf8(Second.GetValue().ExecutionId), "other");
	EXPECT_TRUE(Second.GetValue().ErrorCode.IsEmpty());
	EXPECT_TRUE(Second.GetValue().ErrorMessage.IsEmpty());
}

TEST_F(FTeskuStudioRunTest, AWaitPollsAtTheIntervalUntilTheRunEnds)
{
	const FSleepClock Clock;
	FFakeStudio::FRunScript Script;
	// Each poll takes the next status. The first two are passed to the callback and the third ends
	// the wait, in lower case here and in upper case in other tests. That makes three polls with
	// two gaps of at least 5 seconds.
	Script.Statuses = {"QUEUED", "RUNNING", "succeeded"};
	Fake.ScriptNextRun(Script);
	const FString Run = StartRun();
	TArray<FString> Statuses;
	const auto Ended = OffGameThread([&]() { return Studio().WaitForExecution(Run, 5.0, 900.0, [&](const FString& Status) { Statuses.Add(Status); }); });
	ASSERT_TRUE(Ended.HasValue()) << Utf8(Ended.GetError().Message);
	EXPECT_TRUE(Ended.GetValue().Succeeded());
	EXPECT_EQ(Statuses, (TArray<FString>{TEXT("QUEUED"), TEXT("RUNNING")})) << "the terminal status is not reported as progress";
	const std::vector<FFakeRequest> Polls = Seen("GET", "/mcp/executions/:id");
	ASSERT_EQ(Polls.size(), 3u);
	for (const double Gap : Gaps(Polls)) { EXPECT_GE(Gap, 5.0); }
}

// A failed run is still a successful wait: the result holds a value, and callers have to ask
// Succeeded() as well as look for an error. The first poll already brings the terminal status, so
// there is no progress call and no second poll.
TEST_F(FTeskuStudioRunTest, AFailedRunEndsTheWaitAsAState)
{
	FFakeStudio::FRunScript Script;
	Script.Statuses = {"FAILED"};
	Script.ErrorCode = "BAD_IMAGE";
	Script.ErrorMessage = "The image shows no object.";
	Fake.ScriptNextRun(Script);
	const FString Run = StartRun();
	int Calls = 0;
	const auto Ended = OffGameThread([&]() { return Studio().WaitForExecution(Run, 5.0, 900.0, [&](const FString&) { ++Calls; }); });
	ASSERT_TRUE(Ended.HasValue());
	EXPECT_FALSE(Ended.GetValue().Succeeded());
	EXPECT_EQ(Utf8(Ended.GetValue().Failure()), "The image shows no object. (BAD_IMAGE)");
	EXPECT_EQ(Calls, 0);
	EXPECT_EQ(CountSeen("GET", "/mcp/executions/:id"), 1u);
}

TEST_F(FTeskuStudioRunTest, AWaitTimesOutOnTheClock)
{
	FFakeStudio::FRunScript Script;
	// The last scripted status is repeated on further polls, so this run never ends by itself.
	Script.Statuses = {"RUNNING"};
	Fake.ScriptNextRun(Script);
	const FString Run = StartRun();
	int Calls = 0;
	// With no time at all the wait still polls once, reports that status as progress and then
	// gives up without pausing.
	const auto Zero = OffGameThread([&]() { return Studio().WaitForExecution(Run, 5.0, 0.0, [&](const FString&) { ++Calls; }); });
	ASSERT_TRUE(Zero.HasError());
	EXPECT_EQ(Zero.GetError().Kind, ETeskuErrorKind::Timeout);
	EXPECT_EQ(Utf8(Zero.GetError().Code), "timeout");
	EXPECT_EQ(Utf8(Zero.GetError().Message), "Timed out waiting for run " + Utf8(Run) + ".");
	EXPECT_EQ(Calls, 1);
	EXPECT_EQ(CountSeen("GET", "/mcp/executions/:id"), 1u) << "a time-out of 0 still polls once";

	// The second wait is on the same run, so the poll above must be cleared before the polls are
	// counted again.
	Service.ClearRequests();
	const FSleepClock Clock;
	// With 12 seconds at an interval of 5, polls fall at about 0, 5 and 10, hence at least three.
	// The missing callback also shows that progress reports are optional.
	const auto Later = OffGameThread([&]() { return Studio().WaitForExecution(Run, 5.0, 12.0, nullptr); });
	ASSERT_TRUE(Later.HasError());
	EXPECT_EQ(Later.GetError().Kind, ETeskuErrorKind::Timeout);
	const std::vector<FFakeRequest> Polls = Seen("GET", "/mcp/executions/:id");
	ASSERT_GE(Polls.size(), 3u);
	for (const double Gap : Gaps(Polls)) { EXPECT_GE(Gap, 5.0); }
	// Looks at the last poll but one, because the final one may land past the limit. For polls at
	// 0, 5, 10 and 15 the value checked is 10. The size check above keeps the index in range.
	EXPECT_LE(Polls[Polls.size() - 2].ArrivedSeconds - Polls.front().ArrivedSeconds, 12.0) << "it kept polling while there was time";
}

// Makes no FSleepClock and measures with steady_clock, so the 30 second pause has to be broken off
// in real time.
TEST_F(FTeskuStudioRunTest, ACancelEndsTheWaitDuringAPause)
{
	FFakeStudio::FRunScript Script;
	Script.Statuses = {"RUNNING"};
	Fake.ScriptNextRun(Script);
	const FString Run = StartRun();
	const auto Began = std::chrono::steady_clock::now();
	std::thread Canceller([&]()
		{
			// The two requests are the run start and the first poll. The further 50 ms let the
			// wait take in that answer and enter its pause before the flag is set.
			Service.WaitForRequests(2, 10.0);
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
			bCancel = true;
		});
	const auto Ended = OffGameThread([&]() { return Studio().WaitForExecution(Run, 30.0, 1800.0, nullptr); });
	// Joined before any assertion: a failing ASSERT returns from the test, and destroying a thread
	// that is still joinable ends the process. The thread also uses locals and members by
	// reference.
	Canceller.join();
	const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count();
	ASSERT_TRUE(Ended.HasError());
	EXPECT_EQ(Ended.GetError().Kind, ETeskuErrorKind::Cancelled);
	EXPECT_EQ(Utf8(Ended.GetError().Message), "Cancelled.");
	EXPECT_LT(Seconds, 10.0) << "the 30 s pause was cut short";
	// The cancel ends the wait directly, with no closing poll to look at the run once more.
	EXPECT_EQ(CountSeen("GET", "/mcp/executions/:id"), 1u);
}

// An error answer to a poll is final. The wait hands it on with its own code and does not go on
// until the 900 second limit.
TEST_F(FTeskuStudioRunTest, AFailingPollEndsTheWait)
{
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/executions/:id"), FFakeResponse::Error(404, "EXECUTION_NOT_FOUND", "No such run"));
	const auto Ended = OffGameThread([&]() { return Studio().WaitForExecution(TEXT("e9"), 5.0, 900.0, nullptr); });
	ASSERT_TRUE(Ended.HasError());
	EXPECT_EQ(Utf8(Ended.GetError().Code), "EXECUTION_NOT_FOUND");
}

TEST_F(FTeskuStudioRunTest, TheOutputOfAFinishedRunIsReadWhenItShows)
{
	const FSleepClock Clock;
	FFakeStudio::FRunScript Script;
	Script.Statuses = {"RUNNING", "SUCCEEDED"};
	Script.OutputAssetId = "mesh-7";
	// The first two graph reads show no output and the third does. That gives three reads with two
	// pauses of 2 seconds, and two of the five attempts asked for below stay unused.
	Script.OutputAfterGraphReads = 2;
	Fake.ScriptNextRun(Script);
	const FString Run = StartRun();
	// The return type is spelled out because the two return statements have different types,
	// MakeError's and the result of ReadNodeOutput, and the lambda could not deduce one.
	const auto Output = OffGameThread([&]() -> TValueOrError<FString, FTeskuError>
		{
			const FTeskuStudioApi Api = Studio();
			auto Ended = Api.WaitForExecution(Run, 0.5, 60.0, nullptr);
			// The output is read only after the wait has ended without error. A failed wait is
			// passed on by moving its error out.
			if (Ended.HasError()) { return MakeError(Ended.StealError()); }
			return Api.ReadNodeOutput(Graph, Node, FTeskuStudioApi::TextureAssetProperty(), 5, 2.0);
		});
	ASSERT_TRUE(Output.HasValue()) << Utf8(Output.GetError().Message);
	EXPECT_EQ(Utf8(Output.GetValue()), "mesh-7");
	const std::vector<FFakeRequest> Reads = Seen("GET", "/mcp/projects/:p/graphs/:g");
	ASSERT_EQ(Reads.size(), 3u);
	for (const double Gap : Gaps(Reads)) { EXPECT_GE(Gap, 2.0); }
}

TEST_F(FTeskuStudioRunTest, AnOutputThatNeverShowsIsReadAsOftenAsAsked)
{
	const FSleepClock Clock;
	// Pairs of attempts asked for and reads expected. Asking for 0 still reads once, and from 1
	// upwards the numbers agree.
	for (const auto& [Attempts, Reads] : std::vector<std::pair<int32, size_t>>{{0, 1}, {1, 1}, {3, 3}, {5, 5}})
	{
		Service.ClearRequests();
		// A plain copy, because C++17 does not let a lambda capture a structured binding.
		const int32 Asked = Attempts;
		const auto Output = OffGameThread([&]() { return Studio().ReadNodeOutput(Graph, Node, TEXT("image_asset_id"), Asked, 2.0); });
		ASSERT_TRUE(Output.HasError());
		EXPECT_EQ(Output.GetError().Kind, ETeskuErrorKind::Api);
		// Status 0 and an empty code mark an error the client made itself: every read was
		// answered, but the property was not there.
		EXPECT_EQ(Output.GetError().Status, 0);
		EXPECT_TRUE(Output.GetError().Code.IsEmpty());
		EXPECT_EQ(Utf8(Output.GetError().Message), "Run finished but node n1 carries no image_asset_id.");
		EXPECT_EQ(Service.Count(), Reads) << Attempts << " attempts";
	}

	// A node that has left the graph gets its own message, so callers can tell it from a node that
	// is there but has no output yet.
	const auto Gone = OffGameThread([&]() { return Studio().ReadNodeOutput(Graph, TEXT("deleted"), TEXT("image_asset_id"), 5, 2.0); });
	ASSERT_TRUE(Gone.HasError());
	EXPECT_EQ(Utf8(Gone.GetError().Message), "Node deleted is no longer in the graph.");
	EXPECT_EQ(Gone.GetError().Status, 0);
}

// download_url wins over url when both are there, as in a1. An empty download_url counts as
// absent, so a2 falls back to url. a3 has neither and fails in the client, while a4 was never
// added and fails with the service's 404.
TEST_F(FTeskuStudioRunTest, AnImageDownloadAddressFallsBackToItsUrl)
{
	Fake.SetAsset("a1", "{\"download_url\":\"https://cdn/a1.png\",\"url\":\"https://cdn/other\"}");
	Fake.SetAsset("a2", "{\"download_url\":\"\",\"url\":\"https://cdn/a2.png\"}");
	Fake.SetAsset("a3", "{\"name\":\"no address\"}");
	const auto Urls = OffGameThread([&]()
		{
			const FTeskuStudioApi Api = Studio();
			return TArray<TValueOrError<FString, FTeskuError>>{Api.FetchImageDownloadUrl(TEXT("a1")), Api.FetchImageDownloadUrl(TEXT("a2")),
				Api.FetchImageDownloadUrl(TEXT("a3")), Api.FetchImageDownloadUrl(TEXT("a4"))};
		});
	ASSERT_TRUE(Urls[0].HasValue());
	EXPECT_EQ(Utf8(Urls[0].GetValue()), "https://cdn/a1.png");
	ASSERT_TRUE(Urls[1].HasValue());
	EXPECT_EQ(Utf8(Urls[1].GetValue()), "https://cdn/a2.png");
	ASSERT_TRUE(Urls[2].HasError());
	EXPECT_EQ(Utf8(Urls[2].GetError().Message), "Asset a3 carries no download URL.");
	ASSERT_TRUE(Urls[3].HasError());
	EXPECT_EQ(Urls[3].GetError().Status, 404);
}

TEST_F(FTeskuStudioRunTest, MintStatusTellsNotYetMintedAndFailed)
{
	struct FCase
	{
		const char* Asset;
		const char* Word;
	};
	// The null asset is never added and so answers 404, which reads as not yet. A failed or error
	// status wins even over a usdz entry, and a running one holds minted back. Otherwise a mint
	// needs a sign of USDZ: the format in the list, in any letter case and with non-text entries
	// skipped, or a usdz object, which may be empty but not null. "succeeded" with only glb is
	// therefore still not yet.
	const FCase Cases[] = {
		{nullptr, ""},
		{"{\"enriched_status\":\"FAILED\"}", "failed"},
		{"{\"enriched_status\":\"error\",\"usdz\":{}}", "failed"},
		{"{\"available_formats\":[3,\"glb\",\"USDZ\"]}", "minted"},
		{"{\"usdz\":{\"url\":\"x\"}}", "minted"},
		{"{\"usdz\":null}", ""},
		{"{\"enriched_status\":\"Succeeded\",\"usdz\":{}}", "minted"},
		{"{\"enriched_status\":\"succeeded\",\"available_formats\":[\"glb\"]}", ""},
		{"{\"enriched_status\":\"processing\",\"usdz\":{}}", ""},
		{"{}", ""},
	};
	int Index = 0;
	for (const FCase& Case : Cases)
	{
		// A new id for each case, so no case sees an asset stored by an earlier one and the first
		// really meets a 404.
		const std::string Id = "m" + std::to_string(Index++);
		if (Case.Asset) { Fake.SetAsset(Id, Case.Asset); }
		const auto Word = OffGameThread([&]() { return Studio().FetchMintStatus(FString(Id)); });
		ASSERT_TRUE(Word.HasValue()) << (Case.Asset ? Case.Asset : "404") << ": " << Utf8(Word.GetError().Message);
		EXPECT_EQ(Utf8(Word.GetValue()), Case.Word) << (Case.Asset ? Case.Asset : "404");
	}

	Service.Enqueue("GET", FFakeStudio::Api("/assets/:id"), FFakeResponse::Error(400, "BAD", "bad id"));
	const auto Refused = OffGameThread([&]() { return Studio().FetchMintStatus(TEXT("x")); });
	ASSERT_TRUE(Refused.HasError()) << "only a 404 means not yet";
	EXPECT_EQ(Refused.GetError().Status, 400);
}

TEST_F(FTeskuStudioRunTest, AMintWaitEndsOnTheWordOrItsTimeOut)
{
	const FSleepClock Clock;
	// The queued answers are used up before the stored asset is read, so the wait sees a 404, then
	// "processing", then the finished mint.
	Service.Enqueue("GET", FFakeStudio::Api("/assets/:id"), FFakeResponse::Error(404, "NOT_FOUND", "not yet"));
	Service.Enqueue("GET", FFakeStudio::Api("/assets/:id"), FFakeResponse::Json(200, "{\"enriched_status\":\"processing\"}"));
	Fake.SetAsset("asset", "{\"enriched_status\":\"succeeded\",\"usdz\":{}}");
	TArray<double> Elapsed;
	const auto Minted = OffGameThread([&]() { return Studio().WaitForMint(TEXT("asset"), 10.0, 2700.0, [&](double Seconds) { Elapsed.Add(Seconds); }); });
	ASSERT_TRUE(Minted.HasValue());
	EXPECT_EQ(Utf8(Minted.GetValue()), "minted");
	// The callback runs after each poll that leaves the mint open, which is twice, and not for the
	// one that ends the wait.
	ASSERT_EQ(Elapsed.Num(), 2);
	EXPECT_GE(Elapsed[1] - Elapsed[0], 10.0);

	Fake.SetAsset("slow", "{\"enriched_status\":\"in_progress\"}");
	Service.ClearRequests();
	// With 30 seconds at an interval of 10, polls fall at about 0, 10 and 20, and a last one may
	// come at the limit. That is why the check below looks at the last poll but one.
	const auto Late = OffGameThread([&]() { return Studio().WaitForMint(TEXT("slow"), 10.0, 30.0, nullptr); });
	ASSERT_TRUE(Late.HasValue()) << "a mint that runs out of time is a word, not an error";
	EXPECT_EQ(Utf8(Late.GetValue()), "timeout");
	const std::vector<FFakeRequest> Polls = Seen("GET", "/assets/:id");
	ASSERT_GE(Polls.size(), 3u);
	for (const double Gap : Gaps(Polls)) { EXPECT_GE(Gap, 10.0); }
	EXPECT_LT(Polls[Polls.size() - 2].ArrivedSeconds - Polls.front().ArrivedSeconds, 30.0) << "it kept polling while there was time";
}

TEST_F(FTeskuStudioRunTest, SleepHonoursTheCancelFlagAtOnce)
{
	const auto Slept = OffGameThread([&]()
		{
			const FTeskuStudioApi Api = Studio();
			// A sleep of 0 succeeds while nothing is cancelled, and an API made with a null cancel
			// flag can still sleep.
			const bool bQuick = Api.Sleep(0.0).HasValue() && FTeskuStudioApi(*TheClient, nullptr).Sleep(0.01).HasValue();
			bCancel = true;
			// Api was made before the flag was set, so it must read the flag at the time of the
			// call. Even a sleep of no length reports the cancel, which lets a loop with zero
			// pauses be stopped.
			auto Cancelled = Api.Sleep(0.0);
			return bQuick && Cancelled.HasError() && Cancelled.GetError().Kind == ETeskuErrorKind::Cancelled;
		});
	EXPECT_TRUE(Slept);
}
