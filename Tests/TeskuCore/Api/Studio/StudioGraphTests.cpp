// Studio graphs and nodes against the fake service: reading, finding, creating, linking and
// setting node inputs, with ids that need encoding in the path.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "StudioTestSupport.h"
#include "TeskuTestHelpers.h"

namespace
{
	// The encoded form of project "p 1" and graph "g/2". A raw slash in the graph id would split
	// it into two path segments and address something else.
	const std::string GraphPath = "/mcp/projects/p%201/graphs/g%2F2";
}

// Puts one project on the fake service, whose ids hold a space and a slash, with a graph that
// starts with a single image node. Every case that builds a path from them therefore tests the
// encoding too.
class FTeskuStudioGraphTest : public FTeskuStudioTest
{
protected:
	void SetUp() override
	{
		// The override replaces the base version, so it has to be called by hand, and before the
		// fake is filled.
		FTeskuStudioTest::SetUp();
		Fake.AddProject("Graphs", 1, "g/2", "p 1");
		ImageNode = Fake.AddNode("p 1", "g/2", "image", "{\"image_asset_id\":\"img-1\"}", "Node A");
	}

	// Must name the same project and graph ids that SetUp adds, or the calls would end in a 404.
	const FTeskuGraphRef Graph{TEXT("p 1"), TEXT("g/2")};
	std::string ImageNode;
};

TEST_F(FTeskuStudioGraphTest, ReadsTheGraphAndFindsANodeIgnoringCase)
{
	const auto GraphObject = OffGameThread([&]() { return Studio().GetGraph(Graph); });
	ASSERT_TRUE(GraphObject.HasValue()) << Utf8(GraphObject.GetError().Message);
	EXPECT_EQ(FTeskuStudioApi::CountNodes(GraphObject.GetValue()), 1);
	// The recorded path still has its percent escapes, so this comparison shows that each id was
	// sent as one encoded segment.
	EXPECT_EQ(Only("GET", "/mcp/projects/:p/graphs/:g").Path, FFakeStudio::Api(GraphPath));

	// FetchNode has three outcomes: a value with the node, a value holding a null pointer when the
	// graph lacks the node, and an error when the graph itself cannot be read. Callers must check
	// HasValue first and IsValid second.
	const auto Node = OffGameThread([&]() { return Studio().FetchNode(Graph, TEXT("node a")); });
	ASSERT_TRUE(Node.HasValue());
	ASSERT_TRUE(Node.GetValue().IsValid());
	EXPECT_EQ(Utf8(FTeskuStudioApi::NodeImageAsset(Node.GetValue())), "img-1");

	const auto Gone = OffGameThread([&]() { return Studio().FetchNode(Graph, TEXT("Node B")); });
	ASSERT_TRUE(Gone.HasValue()) << "a node that is gone is no error here";
	EXPECT_FALSE(Gone.GetValue().IsValid());

	const auto NoGraph = OffGameThread([&]() { return Studio().FetchNode(FTeskuGraphRef(TEXT("p 1"), TEXT("other")), TEXT("Node A")); });
	ASSERT_TRUE(NoGraph.HasError());
	EXPECT_EQ(NoGraph.GetError().Status, 404);
}

TEST_F(FTeskuStudioGraphTest, CreatesNodesAndLinks)
{
	const auto Node = OffGameThread([&]() { return Studio().CreateNode(Graph, FTeskuStudioApi::NodeGenerate3d(), 400.0, 800.5); });
	ASSERT_TRUE(Node.HasValue()) << Utf8(Node.GetError().Message);
	const FFakeRequest Create = Only("POST", "/mcp/projects/:p/graphs/:g/nodes");
	EXPECT_EQ(Create.Path, FFakeStudio::Api(GraphPath + "/nodes"));
	// The whole body is compared as text, which also fixes the key order and the number format:
	// 400.0 is sent as 400, and 800.5 keeps its fraction.
	EXPECT_EQ(Create.Body, "{\"type\":\"generate-3d\",\"position\":{\"x\":400,\"y\":800.5}}");
	// Looking the returned id up in the fake shows that it belongs to a node that was really made.
	EXPECT_FALSE(Fake.NodeJson("p 1", "g/2", Utf8(Node.GetValue())).empty());

	const auto Link = OffGameThread([&]() { return Studio().CreateLink(Graph, TEXT("Node A"), Node.GetValue(), TEXT("out"), TEXT("image")); });
	ASSERT_TRUE(Link.HasValue());
	EXPECT_FALSE(Link.GetValue().IsEmpty());
	// Empty socket ids must leave their keys out of the body altogether, as the second expected
	// body shows, and not send empty strings.
	const auto Bare = OffGameThread([&]() { return Studio().CreateLink(Graph, TEXT("Node A"), Node.GetValue(), FString(), FString()); });
	ASSERT_TRUE(Bare.HasValue());
	const std::vector<FFakeRequest> Links = Seen("POST", "/mcp/projects/:p/graphs/:g/links");
	ASSERT_EQ(Links.size(), 2u);
	EXPECT_EQ(Links[0].Body, "{\"source_id\":\"Node A\",\"target_id\":\"" + Utf8(Node.GetValue()) + "\",\"source_socket_id\":\"out\",\"target_socket_id\":\"image\"}");
	EXPECT_EQ(Links[1].Body, "{\"source_id\":\"Node A\",\"target_id\":\"" + Utf8(Node.GetValue()) + "\"}");
}

TEST_F(FTeskuStudioGraphTest, CreateAnswersAreReadByTheStudioTextRule)
{
	// The two node answers are used up in order: the first create gets the number 17, the second
	// gets true. A number is turned into text, while a boolean reads as empty and so counts as no
	// id.
	Service.Enqueue("POST", FFakeStudio::Api("/mcp/projects/:p/graphs/:g/nodes"), FFakeResponse::Json(201, "{\"id\":17}"));
	Service.Enqueue("POST", FFakeStudio::Api("/mcp/projects/:p/graphs/:g/nodes"), FFakeResponse::Json(201, "{\"id\":true}"));
	Service.Enqueue("POST", FFakeStudio::Api("/mcp/projects/:p/graphs/:g/links"), FFakeResponse::Json(201, "{}"));
	const auto Numbered = OffGameThread([&]() { return Studio().CreateNode(Graph, TEXT("image"), 0, 0); });
	ASSERT_TRUE(Numbered.HasValue());
	EXPECT_EQ(Utf8(Numbered.GetValue()), "17");
	const auto NoId = OffGameThread([&]() { return Studio().CreateNode(Graph, TEXT("image"), 0, 0); });
	ASSERT_TRUE(NoId.HasError());
	// The service answered 201, so this is not an API error: the failure lies in the content of
	// the answer, hence the Json kind.
	EXPECT_EQ(NoId.GetError().Kind, ETeskuErrorKind::Json);
	EXPECT_EQ(Utf8(NoId.GetError().Message), "Node create response missing id.");
	const auto LinkWithoutId = OffGameThread([&]() { return Studio().CreateLink(Graph, TEXT("a"), TEXT("b"), FString(), FString()); });
	ASSERT_TRUE(LinkWithoutId.HasValue()) << "a link answer without id is no error";
	// Success does not promise an id here, so code that stores link ids has to cope with an empty
	// one.
	EXPECT_TRUE(LinkWithoutId.GetValue().IsEmpty());
}

TEST_F(FTeskuStudioGraphTest, StudioCreatesAreRetriedOnServerErrors)
{
	// Deliberate: the studio's own creates retry, so a create whose first answer was lost after
	// the service made the node leaves a second node behind.
	const FSleepClock Clock;
	// Only one failure is queued, so the second attempt reaches the fake's normal handling and
	// succeeds. The count of 2 below is the failed request plus its retry.
	Service.Enqueue("POST", FFakeStudio::Api("/mcp/projects/:p/graphs/:g/nodes"), FFakeResponse::Error(503, "UNAVAILABLE", "busy"));
	const auto Node = OffGameThread([&]() { return Studio().CreateNode(Graph, TEXT("image"), 0, 0); });
	ASSERT_TRUE(Node.HasValue()) << Utf8(Node.GetError().Message);
	EXPECT_EQ(CountSeen("POST", "/mcp/projects/:p/graphs/:g/nodes"), 2u);
}

TEST_F(FTeskuStudioGraphTest, SetsNodeInputsWithPutsOnTheEncodedNode)
{
	const auto Set = OffGameThread([&]()
		{
			const FTeskuStudioApi Api = Studio();
			TArray<FString> Failures;
			// A braced list is evaluated from left to right and in full before the loop body first
			// runs. All five requests are therefore sent even if an early one fails, and their
			// order matches the expected list below.
			for (const TValueOrError<void, FTeskuError>& Result : {Api.SetNodeImage(Graph, TEXT("Node A"), TEXT("img-2")),
					 Api.SetNodeTexture(Graph, TEXT("Node A"), TEXT("tex-1")), Api.SetGenerationMode(Graph, TEXT("Node A"), FTeskuStudioApi::ModeScene()),
					 Api.SetGeneration3dOptions(Graph, TEXT("Node A"), nullptr),
					 Api.SetGeneration3dOptions(Graph, TEXT("Node A"), JsonOf("{\"model\":\"other\",\"polygon_count\":1000}"))})
			{
				if (Result.HasError()) { Failures.Add(Result.GetError().Message); }
			}
			return Failures;
		});
	EXPECT_EQ(Set.Num(), 0) << (Set.Num() ? Utf8(Set[0]) : "");

	const std::vector<FFakeRequest> Puts = Service.Requests("PUT", "*");
	// The loop below indexes Puts by the length of Expected, so a short list has to stop the test
	// here.
	ASSERT_EQ(Puts.size(), 5u);
	const std::string Node = FFakeStudio::Api(GraphPath + "/nodes/Node%20A");
	// The first options request was given null and sends the default model and polygon count; the
	// second sends the caller's object as it is.
	const std::vector<std::pair<std::string, std::string>> Expected = {
		{Node + "/image", "{\"image_asset_id\":\"img-2\"}"},
		{Node + "/texture", "{\"texture_asset_id\":\"tex-1\"}"},
		{Node + "/generation-mode", "{\"mode\":\"scene\"}"},
		{Node + "/generation-3d-options", "{\"model\":\"hunyuan_3d_3_1\",\"polygon_count\":500000}"},
		{Node + "/generation-3d-options", "{\"model\":\"other\",\"polygon_count\":1000}"},
	};
	for (size_t Index = 0; Index < Expected.size(); ++Index)
	{
		EXPECT_EQ(Puts[Index].Path, Expected[Index].first);
		EXPECT_EQ(Puts[Index].Body, Expected[Index].second);
	}
	// Matching requests alone would not show that the service accepted them, so the stored node is
	// checked as well.
	EXPECT_EQ(Fake.NodeProperty("p 1", "g/2", "Node A", "image_asset_id"), "img-2");
	EXPECT_EQ(Fake.NodeProperty("p 1", "g/2", "Node A", "texture_asset_id"), "tex-1");
	EXPECT_EQ(Fake.NodeProperty("p 1", "g/2", "Node A", "generation_mode"), "scene");
}

// Reading a missing node gives an empty result, but writing to one is an error, and the service's
// 404 comes through unchanged.
TEST_F(FTeskuStudioGraphTest, AFailedSetIsTheServiceError)
{
	const auto Set = OffGameThread([&]() { return Studio().SetNodeImage(Graph, TEXT("Missing"), TEXT("img")); });
	ASSERT_TRUE(Set.HasError());
	EXPECT_EQ(Set.GetError().Kind, ETeskuErrorKind::Api);
	EXPECT_EQ(Set.GetError().Status, 404);
}
