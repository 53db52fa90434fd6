// The texture API's requests against the fake service: project graphs, node reads and edits, and
// every run start with its body, sent once whatever the answer and when there is none.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Api/Studio/StudioTestSupport.h"
#include "KeptConnections.h"
#include "TeskuTestHelpers.h"

// API calls run through the real client against the fake service, and each test checks both the
// value returned and the request that was logged. The fixture gives every test one project with a
// named graph and two nodes, whose ids hold a slash and a space so that paths must be escaped.
// Answers queued on the service come ahead of those of the fake studio, which is how odd or failed
// answers are brought about. Reads may be repeated after a failure, but starts and creates must go
// out once, because a repeat could start or create something twice.
class FTeskuTextureTest : public FTeskuStudioTest
{
protected:
	// The base SetUp must come first: it makes TheClient, which Texture() dereferences. "Mesh" has
	// a texture asset and "Bare" has no properties, so tests can tell a filled node from an empty
	// one.
	void SetUp() override
	{
		FTeskuStudioTest::SetUp();
		Fake.AddProject("Texture work", 1, "main graph", "proj/1");
		Fake.AddNode("proj/1", "main graph", "original-3d-asset", "{\"texture_asset_id\":\"mesh-1\"}", "Mesh");
		Fake.AddNode("proj/1", "main graph", "image", "", "Bare");
	}

	// The ids are kept unescaped, as callers hold them; escaping is the API's work.
	const FTeskuGraphRef Graph{TEXT("proj/1"), TEXT("main graph")};
	// The same ids escaped by hand, "/" as %2F and the space as %20, so the expected path does not
	// rest on the API's own escaping.
	const std::string GraphPath = "/mcp/projects/proj%2F1/graphs/main%20graph";
};

TEST_F(FTeskuTextureTest, FetchesAProjectsActiveGraphAndName)
{
	// An empty active graph is the case behind the "root" answer below.
	Fake.AddProject("No active graph", 2, "", "p2");
	FString Name;
	const auto Found = OffGameThread([&]() { return Texture().FetchProjectGraph(TEXT("proj/1"), &Name); });
	ASSERT_TRUE(Found.HasValue()) << Utf8(Found.GetError().Message);
	EXPECT_TRUE(Found.GetValue() == Graph);
	EXPECT_EQ(Utf8(Name), "Texture work");
	// This has to stand before the other two fetches. They match the same pattern, and Only fails
	// unless it finds exactly one request.
	EXPECT_EQ(Only("GET", "/mcp/projects/:id").Path, FFakeStudio::Api("/mcp/projects/proj%2F1"));

	// The name pointer is left out here, as callers may do when they need only the graph.
	const auto Root = OffGameThread([&]() { return Texture().FetchProjectGraph(TEXT("p2")); });
	ASSERT_TRUE(Root.HasValue());
	EXPECT_EQ(Utf8(Root.GetValue().GraphId), "root");

	const auto Gone = OffGameThread([&]() { return Texture().FetchProjectGraph(TEXT("deleted")); });
	ASSERT_TRUE(Gone.HasError());
	// The code is compared with the API's own constant, the one callers use to tell a deleted
	// project from other failures.
	EXPECT_EQ(Utf8(Gone.GetError().Code), Utf8(FTeskuTextureApi::ProjectNotFoundCode()));
}

TEST_F(FTeskuTextureTest, ReadsNodePropertiesOrTellsTheNodeIsGone)
{
	// The node was added as "Mesh" and is asked for as "mesh": node ids are matched without regard
	// to case.
	const auto Properties = OffGameThread([&]() { return Texture().FetchNodeProperties(Graph, TEXT("mesh")); });
	ASSERT_TRUE(Properties.HasValue()) << Utf8(Properties.GetError().Message);
	EXPECT_EQ(JsonText(Properties.GetValue()), "{\"texture_asset_id\":\"mesh-1\"}");
	EXPECT_EQ(Only("GET", "/mcp/projects/:p/graphs/:g").Path, FFakeStudio::Api(GraphPath));

	// The queued answer serves one read in place of the fake's graph, to send "properties" as an
	// array.
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/projects/:p/graphs/:g"), FFakeResponse::Json(200, "{\"nodes\":[{\"id\":\"Bare\",\"properties\":[]}]}"));
	const auto Empty = OffGameThread([&]() { return Texture().FetchNodeProperties(Graph, TEXT("Bare")); });
	ASSERT_TRUE(Empty.HasValue());
	EXPECT_EQ(JsonText(Empty.GetValue()), "{}") << "properties of another type read as an empty object";

	// Only the first round gets this answer, which has no node list at all. The second reads the
	// fake's graph, which has nodes but not this one. Both must end in the same error.
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/projects/:p/graphs/:g"), FFakeResponse::Json(200, "{}"));
	for (int Round = 0; Round < 2; ++Round)
	{
		const auto Gone = OffGameThread([&]() { return Texture().FetchNodeProperties(Graph, TEXT("Vanished")); });
		ASSERT_TRUE(Gone.HasError());
		EXPECT_EQ(Gone.GetError().Kind, ETeskuErrorKind::Api);
		// The service answered the first round with 200, so this status is set by the API and not
		// taken from the response.
		EXPECT_EQ(Gone.GetError().Status, 404);
		EXPECT_EQ(Utf8(Gone.GetError().Code), "NODE_NOT_FOUND");
		EXPECT_EQ(Utf8(Gone.GetError().Message), "Node Vanished is no longer in the graph.");
	}
}

TEST_F(FTeskuTextureTest, EditsNodesAndReadsCreateAnswers)
{
	// The edits run as one chain because the id from CreateNode is needed for the link and the
	// texture. Each step returns at the first error, so a failure shows its own message in the
	// assert below.
	const auto Result = OffGameThread([&]() -> TValueOrError<FString, FTeskuError>
		{
			const FTeskuTextureApi Api = Texture();
			auto Node = Api.CreateNode(Graph, FTeskuTextureApi::Node3dRetexture(), 800.0, -400.0);
			if (Node.HasError()) { return Node; }
			auto Link = Api.CreateLink(Graph, TEXT("Mesh"), Node.GetValue(), FString(), FTeskuTextureApi::SocketMesh());
			if (Link.HasError()) { return Link; }
			auto Image = Api.SetNodeImage(Graph, TEXT("Bare"), TEXT("img 1"));
			// SetNodeImage has a different value type from the lambda, so its error is moved into
			// a new result instead of being returned as it is.
			if (Image.HasError()) { return MakeError(Image.StealError()); }
			auto Textured = Api.SetNodeTexture(Graph, Node.GetValue(), TEXT("tex-9"));
			if (Textured.HasError()) { return MakeError(Textured.StealError()); }
			return Node;
		});
	ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);
	const std::string Node = Utf8(Result.GetValue());
	// Positions are passed as doubles, but whole numbers are written without a decimal part.
	EXPECT_EQ(Only("POST", "/mcp/projects/:p/graphs/:g/nodes").Body, "{\"type\":\"3d-retexture\",\"position\":{\"x\":800,\"y\":-400}}");
	// The empty source socket is left out of the body instead of being sent as an empty string.
	EXPECT_EQ(Only("POST", "/mcp/projects/:p/graphs/:g/links").Body, "{\"source_id\":\"Mesh\",\"target_id\":\"" + Node + "\",\"target_socket_id\":\"mesh\"}");
	const FFakeRequest Image = Only("PUT", "/mcp/projects/:p/graphs/:g/nodes/Bare/image");
	EXPECT_EQ(Image.Body, "{\"image_asset_id\":\"img 1\"}");
	EXPECT_EQ(Only("PUT", "/mcp/projects/:p/graphs/:g/nodes/:n/texture").Body, "{\"texture_asset_id\":\"tex-9\"}");
	// The fake's own state is read back as well, which shows that the edits reached the right
	// nodes.
	EXPECT_EQ(Fake.NodeProperty("proj/1", "main graph", "Bare", "image_asset_id"), "img 1");
	EXPECT_EQ(Fake.NodeProperty("proj/1", "main graph", Node, "texture_asset_id"), "tex-9");

	// The two creates treat a missing id differently. A node without an id is an error, and an
	// empty string counts as missing, since later calls need the id. A link without one is a
	// success with an empty value.
	Service.Enqueue("POST", FFakeStudio::Api("/mcp/projects/:p/graphs/:g/nodes"), FFakeResponse::Json(201, "{\"id\":\"\"}"));
	Service.Enqueue("POST", FFakeStudio::Api("/mcp/projects/:p/graphs/:g/links"), FFakeResponse::Json(201, "{\"ok\":true}"));
	const auto NoNode = OffGameThread([&]() { return Texture().CreateNode(Graph, TEXT("image"), 0, 0); });
	ASSERT_TRUE(NoNode.HasError());
	EXPECT_EQ(Utf8(NoNode.GetError().Message), "Node create response missing id.");
	const auto NoLink = OffGameThread([&]() { return Texture().CreateLink(Graph, TEXT("a"), TEXT("b"), TEXT("out"), FString()); });
	ASSERT_TRUE(NoLink.HasValue());
	EXPECT_TRUE(NoLink.GetValue().IsEmpty());
}

TEST_F(FTeskuTextureTest, EveryRunStartPostsItsBody)
{
	struct FCase
	{
		const char* Path;
		const char* Body;
		TFunction<TValueOrError<FString, FTeskuError>(const FTeskuTextureApi&)> Start;
	};
	// Known mode and workflow words go out in the caller's case, as "BLANK" and "Sequential" do.
	// The unknown mode "paint" becomes "edit" and an empty workflow becomes "multiview". An empty
	// reference or conditioning image drops its key. A batch sends its ids in the order given in a
	// single request, and an empty list is still posted.
	const FCase Cases[] = {
		{"/mcp/executions/3d-retexture",
			"{\"project_id\":\"proj/1\",\"graph_id\":\"main graph\",\"node_id\":\"R\",\"mesh_asset_id\":\"mesh-1\",\"prompt\":\"mossy @wood\",\"mode\":\"BLANK\","
			"\"workflow\":\"Sequential\",\"reference_image_asset_id\":\"ref\"}",
			[&](const FTeskuTextureApi& Api) { return Api.Run3dRetexture(Graph, TEXT("R"), TEXT("mesh-1"), TEXT("mossy @wood"), TEXT("ref"), TEXT("BLANK"), TEXT("Sequential")); }},
		{"/mcp/executions/3d-retexture",
			"{\"project_id\":\"proj/1\",\"graph_id\":\"main graph\",\"node_id\":\"R\",\"mesh_asset_id\":\"mesh-1\",\"prompt\":\"p\",\"mode\":\"edit\",\"workflow\":\"multiview\"}",
			[&](const FTeskuTextureApi& Api) { return Api.Run3dRetexture(Graph, TEXT("R"), TEXT("mesh-1"), TEXT("p"), FString(), TEXT("paint"), FString()); }},
		{"/mcp/executions/pbr", "{\"project_id\":\"proj/1\",\"graph_id\":\"main graph\",\"node_id\":\"P\"}",
			[&](const FTeskuTextureApi& Api) { return Api.RunProjectPbr(Graph, TEXT("P"), FString()); }},
		{"/mcp/executions/pbr", "{\"project_id\":\"proj/1\",\"graph_id\":\"main graph\",\"node_id\":\"P\",\"conditioning_image_asset_id\":\"c\"}",
			[&](const FTeskuTextureApi& Api) { return Api.RunProjectPbr(Graph, TEXT("P"), TEXT("c")); }},
		{"/pbr/execute/image", "{\"asset_id\":\"img\",\"options\":{\"tiling_mode\":\"make_tileable\",\"displacement\":true}}",
			[&](const FTeskuTextureApi& Api) { return Api.ExecuteImage(TEXT("img"), TEXT("make_tileable"), true); }},
		{"/pbr/execute/image", "{\"asset_id\":\"img\"}", [&](const FTeskuTextureApi& Api) { return Api.ExecuteImage(TEXT("img"), TEXT("NON_TILED"), false); }},
		{"/pbr/execute/mesh", "{\"asset_id\":\"mesh-1\"}", [&](const FTeskuTextureApi& Api) { return Api.ExecuteMesh(TEXT("mesh-1"), FString()); }},
		{"/pbr/execute/mesh", "{\"asset_id\":\"mesh-1\",\"conditioning_image_asset_id\":\"c\"}",
			[&](const FTeskuTextureApi& Api) { return Api.ExecuteMesh(TEXT("mesh-1"), TEXT("c")); }},
		{"/batch/pbr/mesh", "{\"asset_ids\":[\"m1\",\"m2\",\"m3\",\"m4\",\"m5\"]}",
			[&](const FTeskuTextureApi& Api) { return Api.ExecuteBatch({TEXT("m1"), TEXT("m2"), TEXT("m3"), TEXT("m4"), TEXT("m5")}); }},
		{"/batch/pbr/mesh", "{\"asset_ids\":[]}", [&](const FTeskuTextureApi& Api) { return Api.ExecuteBatch({}); }},
	};
	for (const FCase& Case : Cases)
	{
		// The log is cleared for each row, so that the count and the request at index 0 belong to
		// this start alone.
		Service.ClearRequests();
		const auto Started = OffGameThread([&]() { return Case.Start(Texture()); });
		ASSERT_TRUE(Started.HasValue()) << Case.Path << ": " << Utf8(Started.GetError().Message);
		EXPECT_FALSE(Started.GetValue().IsEmpty());
		// The count covers all verbs and paths, so an extra read before or after the start would
		// fail here too. It is an assert because the next line reads the first entry.
		ASSERT_EQ(Service.Count(), 1u);
		const FFakeRequest Request = Service.Requests().at(0);
		EXPECT_EQ(Request.Verb, "POST");
		EXPECT_EQ(Request.Path, FFakeStudio::Api(Case.Path));
		EXPECT_EQ(Request.Body, Case.Body);
	}
}

TEST_F(FTeskuTextureTest, StartsAndCreatesAreSentOnceWhateverTheAnswer)
{
	// Creating a node or a link belongs in this list with the run starts: each accepted request
	// adds something, so a repeat would leave a duplicate.
	const TFunction<TValueOrError<FString, FTeskuError>(const FTeskuTextureApi&)> Starts[] = {
		[&](const FTeskuTextureApi& Api) { return Api.Run3dRetexture(Graph, TEXT("R"), TEXT("m"), TEXT("p"), FString(), FString(), FString()); },
		[&](const FTeskuTextureApi& Api) { return Api.RunProjectPbr(Graph, TEXT("P"), FString()); },
		[&](const FTeskuTextureApi& Api) { return Api.ExecuteImage(TEXT("img"), FString(), false); },
		[&](const FTeskuTextureApi& Api) { return Api.ExecuteMesh(TEXT("m"), FString()); },
		[&](const FTeskuTextureApi& Api) { return Api.ExecuteBatch({TEXT("m")}); },
		[&](const FTeskuTextureApi& Api) { return Api.CreateNode(Graph, TEXT("image"), 0, 0); },
		[&](const FTeskuTextureApi& Api) { return Api.CreateLink(Graph, TEXT("a"), TEXT("b"), FString(), FString()); },
	};
	for (const auto& Start : Starts)
	{
		Service.ClearRequests();
		// Queued without a verb or path, so it meets whichever start comes next. A 503 is an
		// answer that makes a read try again, as the poll test further down shows; here it must
		// come straight back to the caller.
		Service.Enqueue(FFakeResponse::Error(503, "UNAVAILABLE", "try later"));
		const auto Started = OffGameThread([&]() { return Start(Texture()); });
		ASSERT_TRUE(Started.HasError());
		EXPECT_EQ(Started.GetError().Status, 503);
		EXPECT_EQ(Service.Count(), 1u);

		// No answer at all, after a read that kept its connection: the service may have taken it
		// all the same. Also where the request goes on that connection and the transport would
		// send it again.
		for (const bool bOnTheKeptConnection : {false, true})
		{
			// Names the round in a failure message, as both rounds run the same lines.
			SCOPED_TRACE(bOnTheKeptConnection ? "on the connection a read kept" : "after a read");
			// Lives until the end of the round, so that both the read and the start run under it.
			const FRequestsOnKeptConnections Reuse(bOnTheKeptConnection);
			// Removes the requests of the 503 part or of the round before; otherwise their POST
			// would be counted below.
			Service.ClearRequests();
			// The read opens the connection that the start may then reuse. It must come before the
			// dropped answer is queued, or the read would use that answer up.
			ASSERT_TRUE(OffGameThread([&]() { return Texture().FetchGraph(Graph); }).HasValue());
			Service.Enqueue(FFakeResponse::Dropped());
			const auto Lost = OffGameThread([&]() { return Start(Texture()); });
			ASSERT_TRUE(Lost.HasError());
			EXPECT_EQ(Lost.GetError().Kind, ETeskuErrorKind::Network);
			// Asking for POST on any path leaves out the read and would still catch a repeat of
			// the start.
			const std::vector<FFakeRequest> Sent = Service.Requests("POST", "*");
			ASSERT_EQ(Sent.size(), 1u);
			// Proves that the round tested what it claims to: a start on a new connection would
			// pass the count above without trying the case of the kept one.
			EXPECT_EQ(CameOnAKeptConnection(Service, Sent[0]), bOnTheKeptConnection);
		}
	}
}

TEST_F(FTeskuTextureTest, StartAnswersWithoutTheirIdAreJsonErrors)
{
	// Queued answers are served in order, so the run start gets the first and the batch start the
	// second. Each is a 200 with an id under the wrong key: "id" in place of execution_id, then
	// execution_id in place of batch_id.
	Service.Enqueue(FFakeResponse::Json(200, "{\"id\":\"e1\"}"));
	Service.Enqueue(FFakeResponse::Json(200, "{\"execution_id\":\"e1\"}"));
	const auto Run = OffGameThread([&]() { return Texture().ExecuteMesh(TEXT("m"), FString()); });
	ASSERT_TRUE(Run.HasError());
	EXPECT_EQ(Run.GetError().Kind, ETeskuErrorKind::Json);
	EXPECT_EQ(Utf8(Run.GetError().Message), "Run response missing execution_id.");
	const auto Batch = OffGameThread([&]() { return Texture().ExecuteBatch({TEXT("m")}); });
	ASSERT_TRUE(Batch.HasError());
	EXPECT_EQ(Utf8(Batch.GetError().Message), "Batch response missing batch_id.");
}

TEST_F(FTeskuTextureTest, ReadsARetryingPollAfterAServerError)
{
	// Reads may be sent again: they change nothing on the service.
	const FSleepClock Clock;
	// The two answers are taken in this order: the first poll fails with 503 and the repeat finds
	// the run at work.
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/executions/:id"), FFakeResponse::Error(503, "UNAVAILABLE", "busy"));
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/executions/:id"), FFakeResponse::Json(200, "{\"status\":\"RUNNING\"}"));
	const auto Polled = OffGameThread([&]() { return Texture().PollRun(TEXT("e1")); });
	ASSERT_TRUE(Polled.HasValue()) << Utf8(Polled.GetError().Message);
	EXPECT_EQ(Utf8(Polled.GetValue().Status), "RUNNING");
	// Two requests for one call show that the repeat took place inside PollRun; the caller saw
	// only the second answer.
	EXPECT_EQ(CountSeen("GET", "/mcp/executions/:id"), 2u);
}
