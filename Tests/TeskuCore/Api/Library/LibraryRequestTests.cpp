// The library API's requests as the service sees them (verbs, paths, query strings with their
// ids encoded, bodies, headers) and the records it reads back from the fake library account.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "LibraryTestSupport.h"
#include "TeskuLog.h"
#include "TeskuTestHelpers.h"

namespace
{
	using LibraryTest::AssetIds;
	using LibraryTest::Root;

	// Cuts Root off by its length without comparing it, so it suits only requests below that root.
	std::vector<std::string> Targets(const std::vector<FFakeRequest>& Requests)
	{
		std::vector<std::string> Out;
		for (const FFakeRequest& Request : Requests) { Out.push_back(Request.Verb + " " + Request.Target.substr(Root.size())); }
		return Out;
	}

	// ProjectIds left empty makes an asset that belongs to no project. Extra is raw JSON members
	// without the surrounding braces.
	FFakeLibraryAsset MakeAsset(const std::string& Id, std::vector<std::string> ProjectIds = {}, const std::string& Extra = "")
	{
		FFakeLibraryAsset Asset;
		Asset.Id = Id;
		Asset.Name = "Asset " + Id;
		Asset.ProjectIds = std::move(ProjectIds);
		Asset.ExtraJson = Extra;
		return Asset;
	}
}

TEST_F(FTeskuLibraryTest, TheProjectListingReadsEveryPageWithItsAssetsAndTheUngroupedOnes)
{
	// The listing asks for 25 groups at a time, so 30 projects need two pages and p30 can only
	// come from the second.
	for (int Index = 1; Index <= 30; ++Index) { Library.AddProject({"p" + std::to_string(Index), "Project " + std::to_string(Index), ""}); }
	// The display name differs from the plain name "Asset a1", so the check below shows which of
	// the two is used.
	Library.AddAsset(MakeAsset("a1", {"p1"}, "\"enriched_status\":\"succeeded\",\"enrichment\":{\"display_name\":\"Oak Chair\"}"));
	// Belongs to two projects whose groups lie on different pages, so it must appear in both
	// groups.
	Library.AddAsset(MakeAsset("a2", {"p1", "p30"}));
	Library.AddAsset(MakeAsset("loose"));
	// Unlike the other fixture client, Keyless(), this one is expected to send the test key, which
	// the header checks need.
	const FTeskuHttpClient TheClient = Client();
	const FTeskuLibraryApi TheApi(TheClient);

	TArray<FTeskuProjectModel> Projects;
	TArray<FTeskuAssetModel> Ungrouped;
	const auto Result = OffGameThread([&]() { return TheApi.FetchAllProjects(Projects, Ungrouped); });
	ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);

	// The first request carries no cursor parameter at all, rather than an empty one.
	EXPECT_EQ(Targets(Seen("GET", "/assets")), (std::vector<std::string>{
		"GET /assets?type=pbr&group_by=projects&limit=25", "GET /assets?type=pbr&group_by=projects&limit=25&cursor=o25"}));
	for (const FFakeRequest& Request : Service.Requests())
	{
		EXPECT_EQ(Request.Header("Authorization"), std::string("Bearer ") + Utf8(TestKey));
		EXPECT_EQ(Request.Header("Accept"), "application/json");
	}
	// Asserted so that indices 0 and 29 are valid in the checks that follow.
	ASSERT_EQ(Projects.Num(), 30);
	EXPECT_EQ(Utf8(Projects[0].Id), "p1");
	EXPECT_EQ(Utf8(Projects[0].Name), "Project 1");
	EXPECT_EQ(Utf8(Projects[0].ThumbnailUrl), "https://cdn.example/p1.webp");
	EXPECT_TRUE(Projects[0].bAssetsLoaded);
	EXPECT_EQ(Projects[0].AssetCount, 2);
	// The group's assets came as a map: each took its key as its id.
	ASSERT_EQ(Projects[0].Assets.Num(), 2);
	EXPECT_EQ(Utf8(Projects[0].Assets[0].AssetId), "a1");
	EXPECT_EQ(Utf8(Projects[0].Assets[0].Name), "Oak Chair");
	// Comes from the enriched_status given to a1 as "succeeded".
	EXPECT_TRUE(Projects[0].Assets[0].IsMinted());
	EXPECT_EQ(Utf8(Projects[29].Id), "p30");
	EXPECT_EQ(AssetIds(Projects[29].Assets), (std::vector<std::string>{"a2"}));
	// An asset without projects is in no group and is delivered through the second array.
	EXPECT_EQ(AssetIds(Ungrouped), (std::vector<std::string>{"loose"}));
}

TEST_F(FTeskuLibraryTest, AProjectPageKeepsOnlyGroupsAndAssetsWithIds)
{
	// Of the three entries in data only g1 is a group with an id. Among the ungrouped assets u1
	// takes its key as its id, and u3 is a number and is skipped.
	FakeLibraryJson::ServePages(Service, "GET", Api("/assets"),
		{{"", "{\"data\":[{\"group_id\":\"g1\",\"assets\":[{\"id\":\"x\"},{\"name\":\"no id\"},7]},{\"name\":\"no id\"},\"text\"],"
			  "\"ungrouped_assets\":{\"u1\":{\"name\":\"Loose\"},\"u2\":{\"asset_id\":\"\"},\"u3\":5},"
			  "\"pagination\":{\"has_more\":true,\"next_cursor\":\"n 1/2\"}}"}});
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);
	TArray<FTeskuProjectModel> Projects;
	TArray<FTeskuAssetModel> Ungrouped;
	FString Next;
	bool bMore = false;
	ASSERT_TRUE(OffGameThread([&]() { return TheApi.FetchProjectsPage(TEXT(""), Projects, Ungrouped, Next, bMore); }).HasValue());
	ASSERT_EQ(Projects.Num(), 1);
	// The group has no name of its own, so its id is shown instead.
	EXPECT_EQ(Utf8(Projects[0].Name), "g1");
	// Two object entries counted, one kept: the other has no id.
	EXPECT_EQ(Projects[0].AssetCount, 2);
	EXPECT_EQ(AssetIds(Projects[0].Assets), (std::vector<std::string>{"x"}));
	// "u2" carries an empty id of its own, so its key does not stand in for it.
	EXPECT_EQ(AssetIds(Ungrouped), (std::vector<std::string>{"u1"}));
	// The cursor is handed out exactly as received; encoding happens only when it is sent.
	EXPECT_EQ(Utf8(Next), "n 1/2");
	EXPECT_TRUE(bMore);

	// The cursor goes back encoded; a failed page leaves every output as it was.
	Service.Enqueue(FFakeResponse::Error(404, "NOT_FOUND", "gone"));
	// Next is both the cursor asked with and the output for the following one. Because a failure
	// leaves it untouched, the caller can ask for the same page again.
	const auto Failed = OffGameThread([&]() { return TheApi.FetchProjectsPage(Next, Projects, Ungrouped, Next, bMore); });
	ASSERT_TRUE(Failed.HasError());
	EXPECT_EQ(Failed.GetError().Status, 404);
	EXPECT_EQ(Service.Requests().back().Target, Root + "/assets?type=pbr&group_by=projects&limit=25&cursor=n%201%2F2");
	EXPECT_EQ(Projects.Num(), 1);
	EXPECT_EQ(Ungrouped.Num(), 1);
	EXPECT_EQ(Utf8(Next), "n 1/2");
	EXPECT_TRUE(bMore);
}

TEST_F(FTeskuLibraryTest, AProjectListingThatFailsLaterKeepsThePagesReadBefore)
{
	// Page A points to B, but no page is served for B, so the third request is refused with
	// INVALID_CURSOR.
	FakeLibraryJson::ServePages(Service, "GET", Api("/assets"),
		{{"", FakeLibraryJson::Page({LibraryRows::Group("g1")}, true, "A")}, {"A", FakeLibraryJson::Page({LibraryRows::Group("g2")}, true, "B")}});
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);
	TArray<FTeskuProjectModel> Projects;
	// One entry held beforehand tells appending from replacing: 1 + g1 + g2 makes the 3 expected
	// below.
	Projects.Add(FTeskuProjectModel::Ungrouped({}, false));
	TArray<FTeskuAssetModel> Ungrouped;
	const auto Result = OffGameThread([&]() { return TheApi.FetchAllProjects(Projects, Ungrouped); });
	ASSERT_TRUE(Result.HasError());
	EXPECT_EQ(Utf8(Result.GetError().Code), "INVALID_CURSOR");
	// Appended to what the caller held, never emptied first.
	ASSERT_EQ(Projects.Num(), 3);
	EXPECT_EQ(Utf8(Projects[1].Id), "g1");
	EXPECT_EQ(Utf8(Projects[2].Id), "g2");
}

TEST_F(FTeskuLibraryTest, ALibraryPageHoldsItsLimitAndReadsKindsDeletionsAndProjects)
{
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);
	struct FLimit
	{
		int32 Asked;
		const char* Sent;
	};
	// The limit is held between 1 and 200: 0 and -5 are sent as 1, 500 is sent as 200, and 37 goes
	// through unchanged.
	for (const FLimit& Limit : {FLimit{0, "1"}, FLimit{-5, "1"}, FLimit{37, "37"}, FLimit{200, "200"}, FLimit{500, "200"}})
	{
		Service.ClearRequests();
		TArray<FTeskuAssetModel> Assets;
		FString Next;
		bool bMore = false;
		ASSERT_TRUE(OffGameThread([&]() { return TheApi.FetchLibraryPage(TEXT(""), Limit.Asked, Assets, Next, bMore); }).HasValue());
		EXPECT_EQ(Service.Requests().back().Target, Root + "/mcp/library/assets?kind=PBR_MATERIAL&limit=" + Limit.Sent) << Limit.Asked;
	}

	Service.ClearRoutes();
	// Six of these ten rows are kept. The kind is compared without regard to case, and a row
	// without one is accepted. Dropped are the MODEL row, the row with deleted set to true, the
	// one without an id, and the array.
	const std::vector<std::string> Rows = {
		LibraryRows::Asset("pbr"),
		LibraryRows::Asset("lower", "pbr_material"),
		LibraryRows::Asset("nokind", ""),
		LibraryRows::Asset("model", "MODEL"),
		LibraryRows::Asset("gone", "PBR_MATERIAL", "\"deleted\":true"),
		LibraryRows::Asset("kept", "PBR_MATERIAL", "\"deleted\":false,\"project_ids\":[\"\",\"p7\",\"p8\"]"),
		LibraryRows::Asset("blanks", "PBR_MATERIAL", "\"project_ids\":[\"\"]"),
		LibraryRows::Asset("pbr"),
		"{\"name\":\"no id\"}",
		"[1,2]",
	};
	// The page is served only for the decoded cursor, so it is found only if the encoding survives
	// the round trip.
	FakeLibraryJson::ServePages(Service, "GET", Api("/mcp/library/assets"), {{"a b/c", FakeLibraryJson::Page(Rows, true, "z")}});
	TArray<FTeskuAssetModel> Assets;
	// A model made from no row has an empty id. It stands for what the caller already held and
	// moves each row of the page up by one index.
	Assets.Add(FTeskuAssetModel::FromLibraryRow(nullptr));
	FString Next;
	bool bMore = false;
	ASSERT_TRUE(OffGameThread([&]() { return TheApi.FetchLibraryPage(TEXT("a b/c"), 50, Assets, Next, bMore); }).HasValue());
	EXPECT_EQ(Service.Requests().back().Target, Root + "/mcp/library/assets?kind=PBR_MATERIAL&limit=50&cursor=a%20b%2Fc");
	// Appended, and this page keeps duplicates.
	EXPECT_EQ(AssetIds(Assets), (std::vector<std::string>{"", "pbr", "lower", "nokind", "kept", "blanks", "pbr"}));
	EXPECT_EQ(Utf8(Assets[1].ProjectId), "__ungrouped__");
	// The first project id that is not empty is taken, so ["","p7","p8"] gives p7. The row after
	// it has only an empty one and counts as ungrouped, like a row with no list at all.
	EXPECT_EQ(Utf8(Assets[4].ProjectId), "p7");
	EXPECT_EQ(Utf8(Assets[5].ProjectId), "__ungrouped__");
	EXPECT_EQ(Utf8(Assets[1].Name), "Asset pbr");
	EXPECT_EQ(Utf8(Next), "z");
	EXPECT_TRUE(bMore);
}

TEST_F(FTeskuLibraryTest, AProjectsAssetsAreReadAcrossPagesOnceEach)
{
	// At 200 assets a page, 450 make pages of 200, 200 and 50, hence the cursors o200 and o400.
	// The space and the slash in the project id test its encoding in the query.
	for (int Index = 0; Index < 450; ++Index) { Library.AddAsset(MakeAsset("a" + std::to_string(Index), {"kitchen set/2"})); }
	// Belongs to another project, so a count of 450 also shows that the project filter was
	// applied.
	Library.AddAsset(MakeAsset("elsewhere", {"p9"}));
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);
	const auto Result = OffGameThread([&]() { return TheApi.FetchProjectAssets(TEXT("kitchen set/2")); });
	ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);
	EXPECT_EQ(Result.GetValue().Num(), 450);
	EXPECT_EQ(Utf8(Result.GetValue()[449].AssetId), "a449");
	const std::string First = "GET /mcp/library/assets?project_id=kitchen%20set%2F2&kind=PBR_MATERIAL&limit=200";
	EXPECT_EQ(Targets(Seen("GET", "/mcp/library/assets")), (std::vector<std::string>{First, First + "&cursor=o200", First + "&cursor=o400"}));
}

TEST_F(FTeskuLibraryTest, PagedAssetListingsFilterKindsAndListEachIdOnce)
{
	struct FCase
	{
		const char* Name;
		std::string Path;
		std::function<TValueOrError<TArray<FTeskuAssetModel>, FTeskuError>(const FTeskuLibraryApi&)> Read;
	};
	const FCase Cases[] = {
		{"a project's assets", "/mcp/library/assets", [](const FTeskuLibraryApi& TheApi) { return TheApi.FetchProjectAssets(TEXT("p1")); }},
		{"a collection's assets", "/mcp/collections/c1/assets", [](const FTeskuLibraryApi& TheApi) { return TheApi.FetchCollectionAssets(TEXT("c1")); }},
	};
	// A1, lower, nokind and flagged are kept; the MODEL row, the row without an id and the string
	// are dropped.
	const std::vector<std::string> FirstPage = {
		LibraryRows::Asset("A1"), LibraryRows::Asset("lower", "pbr_material"), LibraryRows::Asset("nokind", ""),
		LibraryRows::Asset("model", "MODEL"), "{\"name\":\"no id\"}", "\"text\"",
		// These listings do not read deletions or projects.
		LibraryRows::Asset("flagged", "PBR_MATERIAL", "\"deleted\":true")};
	// "a1" and "LOWER" repeat ids of the first page in other letters, so only "last" is new. The
	// spelling seen first is the one that stays.
	const std::vector<std::string> SecondPage = {LibraryRows::Asset("a1"), LibraryRows::Asset("LOWER"), LibraryRows::Asset("last")};
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		Service.ClearRoutes();
		FakeLibraryJson::ServePages(Service, "GET", Api(Case.Path),
			{{"", FakeLibraryJson::Page(FirstPage, true, "next")}, {"next", FakeLibraryJson::Page(SecondPage, false, "")}});
		const auto Result = OffGameThread([&]() { return Case.Read(TheApi); });
		ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);
		EXPECT_EQ(AssetIds(Result.GetValue()), (std::vector<std::string>{"A1", "lower", "nokind", "flagged", "last"}));
		// These listings leave the project id empty, whereas FetchLibraryPage marks such a row as
		// "__ungrouped__".
		EXPECT_EQ(Utf8(Result.GetValue()[0].ProjectId), "");
	}
}

TEST_F(FTeskuLibraryTest, PagedListingsThatFailLaterAnswerTheErrorAlone)
{
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);
	// The first page is good and leads to cursor B, for which nothing is served. The result holds
	// either a value or an error, so c1 is lost; FetchAllProjects differs in that it fills the
	// caller's arrays as it goes.
	FakeLibraryJson::ServePages(Service, "GET", Api("/mcp/collections"), {{"", FakeLibraryJson::Page({LibraryRows::Collection("c1")}, true, "B")}});
	const auto Collections = OffGameThread([&]() { return TheApi.FetchCollections(); });
	ASSERT_TRUE(Collections.HasError());
	EXPECT_EQ(Collections.GetError().Status, 400);
	EXPECT_EQ(Utf8(Collections.GetError().Code), "INVALID_CURSOR");
}

TEST_F(FTeskuLibraryTest, AssetDetailsAreAskedByEncodedIdAndFormat)
{
	// The slash in the id would split the path if it were not encoded. "USDZ" in capitals tests
	// that formats are matched without regard to case.
	Library.AddAsset(MakeAsset("crate 1/b", {}, "\"enriched_status\":\"in_progress\",\"file_name\":\"crate.glb\",\"available_formats\":[\"glb\",\"USDZ\"]"));
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);

	// The detail comes back as the service's JSON object, while FetchAsset below turns the same
	// answer into a record.
	const auto Detail = OffGameThread([&]() { return TheApi.FetchAssetDetail(TEXT("crate 1/b"), TEXT("usdz zip")); });
	ASSERT_TRUE(Detail.HasValue()) << Utf8(Detail.GetError().Message);
	EXPECT_EQ(Utf8(Detail.GetValue()->GetStringField(TEXT("file_name"))), "crate.glb");
	const auto Asset = OffGameThread([&]() { return TheApi.FetchAsset(TEXT("crate 1/b")); });
	ASSERT_TRUE(Asset.HasValue()) << Utf8(Asset.GetError().Message);
	// The format is encoded like the id, and FetchAsset sends no format parameter at all.
	EXPECT_EQ(Targets(Seen("GET", "/assets/:id")), (std::vector<std::string>{"GET /assets/crate%201%2Fb?format=usdz%20zip", "GET /assets/crate%201%2Fb"}));
	EXPECT_EQ(Utf8(Asset.GetValue().AssetId), "crate 1/b");
	EXPECT_EQ(Utf8(Asset.GetValue().FileName), "crate.glb");
	EXPECT_TRUE(Asset.GetValue().IsPending());
	EXPECT_TRUE(Asset.GetValue().bHasUsd);

	// A detail without an id of its own still names the asset asked for.
	Service.Enqueue("GET", Api("/assets/:id"), FFakeResponse::Json(200, "{\"name\":\"Bare\",\"id\":{\"odd\":1}}"));
	// The id in this answer is an object and not text, so it cannot be used and the id asked with
	// takes its place.
	const auto Bare = OffGameThread([&]() { return TheApi.FetchAsset(TEXT("b9")); });
	ASSERT_TRUE(Bare.HasValue()) << Utf8(Bare.GetError().Message);
	EXPECT_EQ(Utf8(Bare.GetValue().AssetId), "b9");
	EXPECT_EQ(Utf8(Bare.GetValue().Name), "Bare");

	// An empty id would ask for the asset listing instead; it is refused before sending.
	Service.ClearRequests();
	const auto Empty = OffGameThread([&]() { return TheApi.FetchAsset(TEXT("")); });
	ASSERT_TRUE(Empty.HasError());
	// The error is raised locally, and the request count of zero confirms that the service was not
	// asked.
	EXPECT_EQ(Empty.GetError().Kind, ETeskuErrorKind::InvalidParams);
	EXPECT_EQ(Service.Count(), 0u);
}

TEST_F(FTeskuLibraryTest, GraphTextureReferencesComeFromThePbrNodesOfEveryGraph)
{
	// Three nodes count: t1 in root, whose type is in capitals, then t2 and t1 again in second.
	// Passed over are the node of another type, the one with an empty texture id, the one without
	// properties, the string, and the graph that is a number.
	Library.AddProject({"studio 1/a", "Studio", R"({
		"root": {"nodes": [
			{"type": "GENERATE-PBR-TEXTURES", "properties": {"texture_asset_id": "t1", "thumbnail_url": "https://cdn.example/t1.webp"}},
			{"type": "generate-3d", "properties": {"texture_asset_id": "not-a-texture"}},
			{"type": "generate-pbr-textures", "properties": {"texture_asset_id": ""}},
			{"type": "generate-pbr-textures"},
			"not a node"]},
		"broken": 5,
		"second": {"nodes": [
			{"type": "generate-pbr-textures", "properties": {"texture_asset_id": "t2"}},
			{"type": "generate-pbr-textures", "properties": {"texture_asset_id": "t1", "thumbnail_url": "https://cdn.example/t1.webp"}}]}})"});
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);
	// Returns a plain array with no error beside it, so an unreadable project looks the same to
	// the caller as one without textures; only the log tells them apart.
	const TArray<TTuple<FString, FString>> Refs = OffGameThread([&]() { return TheApi.FetchGraphAssetRefs(TEXT("studio 1/a")); });
	EXPECT_EQ(Targets(Seen("GET", "/mcp/projects/:id")), (std::vector<std::string>{"GET /mcp/projects/studio%201%2Fa"}));
	// The repeated t1 is kept, so a caller that needs each texture once has to remove duplicates
	// itself.
	ASSERT_EQ(Refs.Num(), 3);
	EXPECT_EQ(Utf8(Refs[0].Get<0>()), "t1");
	EXPECT_EQ(Utf8(Refs[0].Get<1>()), "https://cdn.example/t1.webp");
	EXPECT_EQ(Utf8(Refs[1].Get<0>()), "t2");
	// t2 has no thumbnail, which gives an empty address rather than dropping the reference.
	EXPECT_EQ(Utf8(Refs[1].Get<1>()), "");
	EXPECT_EQ(Utf8(Refs[2].Get<0>()), "t1");

	// A project that cannot be read gives no references and a verbose line, not an error.
	Log->Clear();
	// No project of this id was added, so the request ends in a 404.
	EXPECT_EQ(OffGameThread([&]() { return TheApi.FetchGraphAssetRefs(TEXT("nope")); }).Num(), 0);
	bool bLogged = false;
	for (const FCapturedLogLine& Line : Log->GetLines())
	{
		// One matching line among those captured is enough. Only the start of the message is
		// compared, so the text after the status may vary.
		bLogged |= Line.Verbosity == ELogVerbosity::Verbose && Line.Message.StartsWith(TEXT("Project graph unavailable for nope: Request failed: HTTP 404"));
	}
	EXPECT_TRUE(bLogged);
}

TEST_F(FTeskuLibraryTest, TextSearchSendsItsHeldLimitAndKindsOnlyWhenGiven)
{
	Library.AddAsset(MakeAsset("m1"));
	Library.AddAsset(MakeAsset("m2"));
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);

	// The quotation mark tests the escaping in the body, and the limit of 80 is above the allowed
	// 50.
	const auto Answer = OffGameThread([&]() { return TheApi.SearchText(TEXT("asset \"m"), {}, 80); });
	ASSERT_TRUE(Answer.HasValue()) << Utf8(Answer.GetError().Message);
	// The limit of 0 is raised to 1, and the kinds are sent in the order given.
	const auto WithKinds = OffGameThread([&]() { return TheApi.SearchText(TEXT("m2"), {TEXT("PBR_MATERIAL"), TEXT("MODEL")}, 0); });
	ASSERT_TRUE(WithKinds.HasValue());
	const std::vector<FFakeRequest> Sent = Seen("POST", "/mcp/library/search/text");
	ASSERT_EQ(Sent.size(), 2u);
	// With no kinds the field is left out altogether instead of being sent as an empty list.
	EXPECT_EQ(Sent[0].Body, "{\"query\":\"asset \\\"m\",\"limit\":50}");
	EXPECT_EQ(Sent[1].Body, "{\"query\":\"m2\",\"limit\":1,\"kinds\":[\"PBR_MATERIAL\",\"MODEL\"]}");
	EXPECT_EQ(Sent[0].Header("Content-Type"), "application/json");
	// The answer is the service's own; its rows are those carrying an asset.
	EXPECT_EQ(FTeskuLibraryApi::SearchRows(Answer.GetValue()).Num(), 0) << "the fake matches names only";
	EXPECT_EQ(FTeskuLibraryApi::SearchRows(WithKinds.GetValue()).Num(), 1);
}

TEST_F(FTeskuLibraryTest, SearchRowsAreTheRowsThatCarryAnAsset)
{
	const auto Parse = [](const char* Text) { return FTeskuHttpClient::ParseJsonObject(FString(Text)).GetValue(); };
	// Five rows, of which two have an object as their asset. The row without one, the row whose
	// asset is a string and the number are skipped.
	const TSharedPtr<FJsonObject> Answer = Parse(
		"{\"data\":[{\"asset\":{\"id\":\"a\"},\"score\":0.5},{\"score\":1},{\"asset\":\"a\"},3,{\"asset\":{\"id\":\"b\"}}]}");
	const TArray<TSharedPtr<FJsonObject>> Rows = FTeskuLibraryApi::SearchRows(Answer);
	ASSERT_EQ(Rows.Num(), 2);
	// The whole row is returned, not just its asset, so the score beside it can still be read.
	EXPECT_EQ(Rows[0]->GetNumberField(TEXT("score")), 0.5);
	EXPECT_EQ(Utf8(Rows[1]->GetObjectField(TEXT("asset"))->GetStringField(TEXT("id"))), "b");
	EXPECT_EQ(FTeskuLibraryApi::SearchRows(nullptr).Num(), 0);
	// Data that is not an array gives no rows, the same as a null answer.
	EXPECT_EQ(FTeskuLibraryApi::SearchRows(Parse("{\"data\":{}}")).Num(), 0);
}

TEST_F(FTeskuLibraryTest, ImageSearchPostsOneImagePartWithItsContentType)
{
	Library.AddAsset(MakeAsset("m1"));
	Library.AddAsset(MakeAsset("m2"));
	const FTeskuHttpClient TheClient = Client();
	const FTeskuLibraryApi TheApi(TheClient);
	// The limit of -3 is raised to 1, which is why one row comes back although the account holds
	// two assets.
	const auto Answer = OffGameThread([&]() { return TheApi.SearchImage(Bytes("PNGDATA"), TEXT("chair.PNG"), -3); });
	ASSERT_TRUE(Answer.HasValue()) << Utf8(Answer.GetError().Message);
	EXPECT_EQ(FTeskuLibraryApi::SearchRows(Answer.GetValue()).Num(), 1);
	const std::vector<FFakeRequest> Sent = Seen("POST", "/mcp/library/search/image");
	ASSERT_EQ(Sent.size(), 1u);
	// For an image the limit travels in the query string, while the text search puts it in the
	// JSON body.
	EXPECT_EQ(Sent[0].Query, "limit=1");
	EXPECT_EQ(Sent[0].Header("Authorization"), std::string("Bearer ") + Utf8(TestKey));
	EXPECT_NE(Sent[0].Body.find("name=\"image\""), std::string::npos);
	EXPECT_NE(Sent[0].Body.find("filename=\"chair.PNG\""), std::string::npos);
	// The bytes are not a real PNG, so the type follows from the file name, whose extension is
	// matched although it is in capitals.
	EXPECT_NE(Sent[0].Body.find("Content-Type: image/png"), std::string::npos);
	EXPECT_NE(Sent[0].Body.find("PNGDATA"), std::string::npos);

	// Only the request matters here, so the answer is not kept. The limit of 99 is lowered to 50.
	OffGameThread([&]() { return TheApi.SearchImage(Bytes("x"), TEXT("chair.jpg"), 99); });
	EXPECT_EQ(Seen("POST", "/mcp/library/search/image").back().Query, "limit=50");
}
