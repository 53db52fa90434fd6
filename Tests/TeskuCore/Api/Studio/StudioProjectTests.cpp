// Studio projects against the fake service: the paged listing with its order and bound, creation,
// and reading a project by an id that needs encoding.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "StudioTestSupport.h"
#include "TeskuTestHelpers.h"

namespace
{
	// Builds the rows p<First> to p<First + Count - 1> without the enclosing brackets, so that a
	// caller can append odd rows of its own. ProjectRows(0, 2) gives {"id":"p0"},{"id":"p1"}, and
	// a Count of 0 gives an empty string. Extra lands inside each object after the id, so it has
	// to start with a comma.
	std::string ProjectRows(int First, int Count, const std::string& Extra = "")
	{
		std::string Rows;
		for (int Index = First; Index < First + Count; ++Index)
		{
			if (!Rows.empty()) { Rows += ","; }
			Rows += "{\"id\":\"p" + std::to_string(Index) + "\"" + Extra + "}";
		}
		return Rows;
	}
}

// A page holds 100 rows, and only a shorter one ends the listing. 99 projects take one request.
// 100 fill the first page, so a second request at skip 100 has to find the end with no rows. 250
// are read as 100, 100 and 50.
TEST_F(FTeskuStudioTest, ListingPagesOnWhileAPageIsFull)
{
	struct FCase
	{
		int Projects;
		std::vector<std::string> Skips;
	};
	const FCase Cases[] = {
		{0, {"0"}},
		{99, {"0"}},
		{100, {"0", "100"}},
		{150, {"0", "100"}},
		{250, {"0", "100", "200"}},
	};
	for (const FCase& Case : Cases)
	{
		Service.ClearRequests();
		// Each case has its own service, so the projects of earlier cases don't add up and the
		// request log holds this case's pages alone.
		FFakeService Own;
		ASSERT_NE(Own.Start(), 0);
		FFakeStudio OwnFake(Own);
		for (int Index = 0; Index < Case.Projects; ++Index) { OwnFake.AddProject("Project " + std::to_string(Index)); }
		const FTeskuHttpClient Keyless(TEXT(""), FString(Own.ApiRoot()));
		const auto Listed = OffGameThread([&]() { return FTeskuStudioApi(Keyless, nullptr).ListProjects(); });
		// The streamed message is evaluated only when the assertion fails, so GetError() is not
		// called on a result that holds a value.
		ASSERT_TRUE(Listed.HasValue()) << Utf8(Listed.GetError().Message);
		EXPECT_EQ(Listed.GetValue().Num(), Case.Projects);
		std::vector<std::string> Skips;
		for (const FFakeRequest& Request : Own.Requests("GET", FFakeStudio::Api("/mcp/projects")))
		{
			EXPECT_EQ(Request.QueryParam("limit"), "100");
			Skips.push_back(Request.QueryParam("skip"));
		}
		EXPECT_EQ(Skips, Case.Skips) << Case.Projects << " projects";
	}
}

// The first page has 97 usable rows and 3 unusable ones: no id, an empty id and a bare number.
// Counted as received that is 100, a full page, so the second request goes out and brings "late":
// 97 + 1 = 98. Counting only the kept rows would end the listing at 97 and lose the rest.
TEST_F(FTeskuStudioTest, ListingCountsRowsWithoutIdTowardsAFullPageButDropsThem)
{
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/projects"),
		FFakeResponse::Json(200, "{\"projects\":[" + ProjectRows(0, 97) + ",{\"name\":\"no id\"},{\"id\":\"\"},7]}"));
	// This row carries its id as project_id, which the listing accepts as well as id.
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/projects"), FFakeResponse::Json(200, "{\"projects\":[{\"project_id\":\"late\"}]}"));
	const auto Listed = OffGameThread([&]() { return Studio().ListProjects(); });
	ASSERT_TRUE(Listed.HasValue()) << Utf8(Listed.GetError().Message);
	EXPECT_EQ(Listed.GetValue().Num(), 98);
	EXPECT_EQ(CountSeen("GET", "/mcp/projects"), 2u);
	for (const FTeskuStudioProject& Project : Listed.GetValue()) { EXPECT_FALSE(Project.ProjectId.IsEmpty()); }
	EXPECT_EQ(Utf8(Listed.GetValue().Last().ProjectId), "late");
}

TEST_F(FTeskuStudioTest, ListingIsNewestFirstAndKeepsTheServiceOrderOfEqualTimes)
{
	// The arguments are name, update time, graph id and project id, as the checks on the first row
	// below show.
	Fake.AddProject("five", 5, "root", "a");
	Fake.AddProject("nine", 9, "root", "b");
	Fake.AddProject("seven", 7.9, "root", "c");
	Fake.AddProject("seven too", 7, "root", "d");
	const auto Listed = OffGameThread([&]() { return Studio().ListProjects(); });
	ASSERT_TRUE(Listed.HasValue());
	std::vector<std::string> Ids;
	for (const FTeskuStudioProject& Project : Listed.GetValue()) { Ids.push_back(Utf8(Project.ProjectId)); }
	EXPECT_EQ(Ids, (std::vector<std::string>{"b", "c", "d", "a"})) << "7.9 reads as 7, after 9 and in the service's order";
	EXPECT_EQ(Listed.GetValue()[0].UpdatedAt, 9);
	EXPECT_EQ(Utf8(Listed.GetValue()[0].Name), "nine");
	EXPECT_EQ(Utf8(Listed.GetValue()[0].GraphId), "root");
}

// The full first page forces a second request. Its error becomes the whole result, and the 100
// rows already read are not handed out as a partial list.
TEST_F(FTeskuStudioTest, ListingFailsAsAWholeWhenAPageFails)
{
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/projects"), FFakeResponse::Json(200, "{\"projects\":[" + ProjectRows(0, 100) + "]}"));
	Service.Enqueue("GET", FFakeStudio::Api("/mcp/projects"), FFakeResponse::Error(400, "BAD_SKIP", "skip out of range"));
	const auto Listed = OffGameThread([&]() { return Studio().ListProjects(); });
	ASSERT_TRUE(Listed.HasError());
	EXPECT_EQ(Listed.GetError().Kind, ETeskuErrorKind::Api);
	EXPECT_EQ(Listed.GetError().Status, 400);
	EXPECT_EQ(Utf8(Listed.GetError().Code), "BAD_SKIP");
}

TEST_F(FTeskuStudioTest, AListingThatNeverEndsStopsAtItsBoundAsAnError)
{
	// A service that answers a full page whatever the skip: the bound ends the listing, and a
	// listing cut short is not passed off as the whole account.
	const std::string FullPage = "{\"projects\":[" + ProjectRows(0, 100) + "]}";
	// Route gives this answer to every request on the path, whereas an answer given to Enqueue
	// serves a single one.
	Service.Route("GET", FFakeStudio::Api("/mcp/projects"), FFakeResponse::Json(200, FullPage));
	const FTeskuHttpClient Keyless = Client(TEXT(""));
	const auto Listed = OffGameThread([&]() { return FTeskuStudioApi(Keyless, nullptr).ListProjects(); });
	ASSERT_TRUE(Listed.HasError());
	EXPECT_EQ(Utf8(Listed.GetError().Message), "The studio project listing never ended.");
	const std::vector<FFakeRequest> Pages = Seen("GET", "/mcp/projects");
	// Skips 0, 100, ... 100000 make 1001 requests, and the one at 100100 is the 1002nd and last.
	ASSERT_EQ(Pages.size(), 1002u) << "skip 0 to 100000, then one page past it";
	EXPECT_EQ(Pages.back().QueryParam("skip"), "100100");
}

TEST_F(FTeskuStudioTest, CreatesAProjectAndReadsItsRecord)
{
	const auto Created = OffGameThread([&]() { return Studio().CreateProject(TEXT("Forest \"kit\"")); });
	ASSERT_TRUE(Created.HasValue()) << Utf8(Created.GetError().Message);
	const FFakeRequest Request = Only("POST", "/mcp/projects");
	// The body is compared as text, so the quotes in the name must arrive escaped.
	EXPECT_EQ(Request.Body, "{\"name\":\"Forest \\\"kit\\\"\"}");
	EXPECT_EQ(Request.Header("Authorization"), "Bearer " + Utf8(TestKey));
	EXPECT_EQ(Utf8(Created.GetValue().Name), "Forest \"kit\"");
	EXPECT_EQ(Utf8(Created.GetValue().GraphId), "root");
	EXPECT_TRUE(Created.GetValue().Graph().IsSet());
	EXPECT_EQ(Fake.ProjectCount(), 1u);
}

// A null id counts as missing. The 201 status does not make the answer usable, since later calls
// need the id to address the project.
TEST_F(FTeskuStudioTest, ACreateAnswerWithoutAnIdIsAJsonError)
{
	Service.Enqueue("POST", FFakeStudio::Api("/mcp/projects"), FFakeResponse::Json(201, "{\"name\":\"x\",\"id\":null}"));
	const auto Created = OffGameThread([&]() { return Studio().CreateProject(TEXT("x")); });
	ASSERT_TRUE(Created.HasError());
	EXPECT_EQ(Created.GetError().Kind, ETeskuErrorKind::Json);
	EXPECT_EQ(Utf8(Created.GetError().Message), "Project create response missing id.");
}

// The id holds a space, a slash and a question mark. Sent raw, the slash would split the path and
// the question mark would start a query, so each is percent-encoded and the id stays one path
// segment.
TEST_F(FTeskuStudioTest, ReadsAProjectByAnEncodedIdAndHandsTheAnswerOverAsReceived)
{
	Fake.AddProject("Odd", 3, "g 2", "a b/c?d");
	const auto Project = OffGameThread([&]() { return Studio().GetProject(TEXT("a b/c?d")); });
	ASSERT_TRUE(Project.HasValue()) << Utf8(Project.GetError().Message);
	EXPECT_EQ(Only("GET", "/mcp/projects/:id").Path, FFakeStudio::Api("/mcp/projects/a%20b%2Fc%3Fd"));
	// The record comes back under the service's own field names, such as active_graph_id, and not
	// as the FTeskuStudioProject that the listing fills.
	EXPECT_EQ(JsonText(Project.GetValue()), "{\"id\":\"a b/c?d\",\"name\":\"Odd\",\"active_graph_id\":\"g 2\",\"updated_at\":3}");

	// No project has this id, so the fake's 404 has to be recognised by IsProjectMissing.
	const auto Missing = OffGameThread([&]() { return Studio().GetProject(TEXT("gone")); });
	ASSERT_TRUE(Missing.HasError());
	EXPECT_TRUE(FTeskuStudioApi::IsProjectMissing(Missing.GetError()));
	EXPECT_EQ(Missing.GetError().Status, 404);
}

TEST_F(FTeskuStudioTest, ReadsTheCapabilities)
{
	const auto Capabilities = OffGameThread([&]() { return Studio().GetCapabilities(); });
	ASSERT_TRUE(Capabilities.HasValue());
	EXPECT_EQ(JsonText(Capabilities.GetValue()), "{\"models\":[{\"id\":\"hunyuan_3d_3_1\"}]}");
	EXPECT_EQ(Only("GET", "/mcp/capabilities").Verb, "GET");
}
