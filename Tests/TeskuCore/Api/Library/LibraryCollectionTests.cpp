// Collections against the fake library account: listing, create (sent once), rename, delete,
// adding in batches with the counts merged, and removing one asset.
#include "CoreMinimal.h"

#include <gtest/gtest.h>
#include "Dom/JsonObject.h"
#include "KeptConnections.h"
#include "LibraryTestSupport.h"
#include "TeskuTestHelpers.h"

namespace
{
	using LibraryTest::BatchSizes;
	using LibraryTest::Root;

	// Returns Count ids numbered upwards from From. Each holds a space and a slash, as in "lib
	// 0/x", characters that a path would need escaped but that must arrive unchanged in a JSON
	// body.
	TArray<FString> NumberedIds(int32 Count, int32 From = 0)
	{
		TArray<FString> Ids;
		for (int32 Index = From; Index < From + Count; ++Index) { Ids.Add(FString::Printf(TEXT("lib %d/x"), Index)); }
		return Ids;
	}

}

TEST_F(FTeskuLibraryTest, CollectionsAreListedAsViewRecords)
{
	// 150 collections exceed the page size of 100, so the listing has to follow the cursor to a
	// second page.
	for (int Index = 0; Index < 150; ++Index) { Library.AddCollection({"c" + std::to_string(Index), "Set " + std::to_string(Index), {}, {"a", "b"}}); }
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);
	const auto Result = OffGameThread([&]() { return TheApi.FetchCollections(); });
	ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);
	ASSERT_EQ(Result.GetValue().Num(), 150);
	const FTeskuProjectModel& First = Result.GetValue()[0];
	// The view record's id carries the prefix "collection:", and CollectionId gives back the
	// service's own id without it. Requests need the bare form.
	EXPECT_EQ(Utf8(First.Id), "collection:c0");
	EXPECT_EQ(Utf8(First.CollectionId()), "c0");
	EXPECT_EQ(Utf8(First.Name), "Set 0");
	EXPECT_EQ(First.AssetCount, 2);
	// Listing brings only the count. The assets themselves are not fetched, so an empty Assets
	// array here does not mean an empty collection.
	EXPECT_FALSE(First.bAssetsLoaded);
	EXPECT_EQ(First.Assets.Num(), 0);
	const std::vector<FFakeRequest> Sent = Seen("GET", "/mcp/collections");
	ASSERT_EQ(Sent.size(), 2u);
	EXPECT_EQ(Sent[0].Target, Root + "/mcp/collections?limit=100");
	// The cursor is the one the first page handed out, and the limit is repeated with it.
	EXPECT_EQ(Sent[1].Target, Root + "/mcp/collections?limit=100&cursor=o100");

	// Rows without an id are left out, duplicates are not, a missing count is unknown.
	Service.ClearRoutes();
	// Hand-written rows replace the fake account's listing here, because they need shapes such as
	// a missing id or a count that is not a whole number.
	FakeLibraryJson::ServePages(Service, "GET", Api("/mcp/collections"),
		{{"", FakeLibraryJson::Page({LibraryRows::Collection("d", "\"asset_count\":7.9,\"thumbnail_url\":\"https://cdn.example/d.webp\""),
				  "{\"name\":\"no id\",\"asset_count\":3}", LibraryRows::Collection("d"), LibraryRows::Collection("e", "\"asset_count\":\"4\"")},
			  false, "")}});
	const auto Rows = OffGameThread([&]() { return TheApi.FetchCollections(); });
	ASSERT_TRUE(Rows.HasValue());
	// Four rows were sent: the one without an id is gone, and both "d" rows remain.
	ASSERT_EQ(Rows.GetValue().Num(), 3);
	// A fractional count is cut, not rounded: 7.9 becomes 7.
	EXPECT_EQ(Rows.GetValue()[0].AssetCount, 7);
	EXPECT_EQ(Utf8(Rows.GetValue()[0].ThumbnailUrl), "https://cdn.example/d.webp");
	EXPECT_EQ(Rows.GetValue()[1].AssetCount, FTeskuProjectModel::AssetCountUnknown);
	EXPECT_EQ(Rows.GetValue()[2].AssetCount, FTeskuProjectModel::AssetCountUnknown) << "a count sent as text is no number";
}

TEST_F(FTeskuLibraryTest, ACollectionIsCreatedRenamedAndDeleted)
{
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);
	// The quotes in the name check that the body is built as proper JSON, with the name escaped.
	const auto Created = OffGameThread([&]() { return TheApi.CreateCollection(TEXT("Kitchen \"props\""), {TEXT("wood"), TEXT("set")}); });
	ASSERT_TRUE(Created.HasValue()) << Utf8(Created.GetError().Message);
	// The service's answer is handed back as it came, and the id it assigned is what the rename
	// and the delete below work with.
	const FString Id = Created.GetValue()->GetStringField(TEXT("collection_id"));
	EXPECT_EQ(Utf8(Id), "col-1");
	const auto Untagged = OffGameThread([&]() { return TheApi.CreateCollection(TEXT("Bare"), {}); });
	ASSERT_TRUE(Untagged.HasValue());
	const std::vector<FFakeRequest> Creates = Seen("POST", "/mcp/collections");
	ASSERT_EQ(Creates.size(), 2u);
	EXPECT_EQ(Creates[0].Body, "{\"name\":\"Kitchen \\\"props\\\"\",\"tags\":[\"wood\",\"set\"]}");
	// An empty tag list is left out of the body instead of being sent as an empty array.
	EXPECT_EQ(Creates[1].Body, "{\"name\":\"Bare\"}");

	const auto Renamed = OffGameThread([&]() { return TheApi.RenameCollection(Id, TEXT("Kitchen")); });
	ASSERT_TRUE(Renamed.HasValue()) << Utf8(Renamed.GetError().Message);
	EXPECT_EQ(Utf8(Renamed.GetValue()->GetStringField(TEXT("name"))), "Kitchen");
	const std::vector<FFakeRequest> Renames = Seen("PATCH", "/mcp/collections/:id");
	ASSERT_EQ(Renames.size(), 1u);
	EXPECT_EQ(Renames[0].Body, "{\"name\":\"Kitchen\"}");
	EXPECT_EQ(Library.Collections()[0].Name, "Kitchen");

	// The service answers a delete with no body at all.
	const auto Deleted = OffGameThread([&]() { return TheApi.DeleteCollection(Id); });
	// An empty answer must count as success here, although there is no JSON in it to parse.
	ASSERT_TRUE(Deleted.HasValue()) << Utf8(Deleted.GetError().Message);
	ASSERT_EQ(Library.Collections().size(), 1u);
	EXPECT_EQ(Library.Collections()[0].Name, "Bare");
	// Deleting twice is not smoothed over: the second call reaches the service, and its 404 and
	// code come back to the caller.
	const auto Again = OffGameThread([&]() { return TheApi.DeleteCollection(Id); });
	ASSERT_TRUE(Again.HasError());
	EXPECT_EQ(Again.GetError().Status, 404);
	EXPECT_EQ(Utf8(Again.GetError().Code), "COLLECTION_NOT_FOUND");

	// A delete answered with something other than JSON fails as any JSON request does.
	Service.Enqueue("DELETE", Api("/mcp/collections/:id"), FFakeResponse::Text(200, "deleted"));
	EXPECT_EQ(OffGameThread([&]() { return TheApi.DeleteCollection(TEXT("col-2")); }).GetError().Kind, ETeskuErrorKind::Json);
}

TEST_F(FTeskuLibraryTest, CollectionIdsAreEncodedInEveryPathAndEmptyOnesAreNotSent)
{
	// The space, slash and question mark would each break the path if sent raw: the slash would
	// start a new segment and the question mark a query.
	Library.AddCollection({"c 1/x?y", "Odd", {}, {"lib a/b"}});
	FFakeLibraryAsset Mug;
	Mug.Id = "lib a/b";
	Mug.Name = "Mug";
	Library.AddAsset(Mug);
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);
	const FString Odd = TEXT("c 1/x?y");
	ASSERT_TRUE(OffGameThread([&]() { return TheApi.FetchCollectionAssets(Odd); }).HasValue());
	ASSERT_TRUE(OffGameThread([&]() { return TheApi.RenameCollection(Odd, TEXT("Odd 2")); }).HasValue());
	int32 Added = 0;
	int32 Skipped = 0;
	ASSERT_TRUE(OffGameThread([&]() { return TheApi.AddCollectionAssets(Odd, {TEXT("lib c/d")}, Added, Skipped); }).HasValue());
	ASSERT_TRUE(OffGameThread([&]() { return TheApi.RemoveCollectionAsset(Odd, TEXT("lib a/b")); }).HasValue());
	ASSERT_TRUE(OffGameThread([&]() { return TheApi.DeleteCollection(Odd); }).HasValue());
	std::vector<std::string> Targets;
	// Verbs and paths are collected in the order sent, so the comparison also proves that each
	// call made exactly one request.
	for (const FFakeRequest& Request : Service.Requests()) { Targets.push_back(Request.Verb + " " + Request.Target.substr(Root.size())); }
	EXPECT_EQ(Targets, (std::vector<std::string>{
		"GET /mcp/collections/c%201%2Fx%3Fy/assets?limit=100",
		"PATCH /mcp/collections/c%201%2Fx%3Fy",
		"POST /mcp/collections/c%201%2Fx%3Fy/assets",
		"DELETE /mcp/collections/c%201%2Fx%3Fy/assets/lib%20a%2Fb",
		"DELETE /mcp/collections/c%201%2Fx%3Fy",
	}));
	EXPECT_TRUE(Library.Collections().empty());

	// An empty id would leave its segment out and address the collection list itself.
	Service.ClearRequests();
	// The check is made before sending, as the request count of 0 further down confirms.
	EXPECT_EQ(OffGameThread([&]() { return TheApi.DeleteCollection(TEXT("")); }).GetError().Kind, ETeskuErrorKind::InvalidParams);
	EXPECT_EQ(OffGameThread([&]() { return TheApi.RenameCollection(TEXT(""), TEXT("x")); }).GetError().Kind, ETeskuErrorKind::InvalidParams);
	// The asset id is checked as well as the collection id; without it the path would end at the
	// collection's asset list.
	EXPECT_EQ(OffGameThread([&]() { return TheApi.RemoveCollectionAsset(TEXT("c"), TEXT("")); }).GetError().Kind, ETeskuErrorKind::InvalidParams);
	EXPECT_EQ(OffGameThread([&]() { return TheApi.FetchCollectionAssets(TEXT("")); }).GetError().Kind, ETeskuErrorKind::InvalidParams);
	EXPECT_EQ(OffGameThread([&]() { return TheApi.AddCollectionAssets(TEXT(""), {TEXT("a")}, Added, Skipped); }).GetError().Kind, ETeskuErrorKind::InvalidParams);
	EXPECT_EQ(OffGameThread([&]() { return TheApi.FetchProjectAssets(TEXT("")); }).GetError().Kind, ETeskuErrorKind::InvalidParams);
	EXPECT_EQ(Service.Count(), 0u);

	// Ids of dots alone would be folded into the path around them ("/collections/.." is the root).
	(void)OffGameThread([&]() { return TheApi.DeleteCollection(TEXT("..")); });
	(void)OffGameThread([&]() { return TheApi.RemoveCollectionAsset(TEXT("."), TEXT("..")); });
	(void)OffGameThread([&]() { return TheApi.RenameCollection(TEXT("a/../b"), TEXT("x")); });
	// The request log was cleared earlier and the refused calls added nothing to it, so the list
	// now holds just the three requests above, whose results do not matter here.
	Targets.clear();
	for (const FFakeRequest& Request : Service.Requests()) { Targets.push_back(Request.Verb + " " + Request.Target.substr(Root.size())); }
	// Percent-encoding normally leaves dots alone, so an id made only of dots needs them written
	// as %2E. In "a/../b" the slashes become %2F, which keeps the whole id in one segment, and its
	// dots can stay.
	EXPECT_EQ(Targets, (std::vector<std::string>{
		"DELETE /mcp/collections/%2E%2E",
		"DELETE /mcp/collections/%2E/assets/%2E%2E",
		"PATCH /mcp/collections/a%2F..%2Fb",
	}));
}

TEST_F(FTeskuLibraryTest, ACreateIsSentOnceAfterAServerErrorOrALostAnswerWhileARenameIsRetried)
{
	const FSleepClock Clock;
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);
	Service.Enqueue("POST", Api("/mcp/collections"), FFakeResponse::Error(503, "UNAVAILABLE", "busy"));
	// The caller's options ask for retries; a create goes once all the same.
	const auto Created = OffGameThread([&]() { return TheApi.CreateCollection(TEXT("Once"), {}, FTeskuRequestOptions()); });
	ASSERT_TRUE(Created.HasError());
	EXPECT_EQ(Created.GetError().Status, 503);
	EXPECT_EQ(Seen("POST", "/mcp/collections").size(), 1u);
	// The queued 503 was given in place of the account's own handling, so no collection was made.
	EXPECT_TRUE(Library.Collections().empty());

	// An answer lost after a read kept its connection alive (also when the create goes on that
	// connection, where the transport would send it again): the create may have been made, and
	// goes once.
	size_t Creates = 1;
	// Both passes expect the same outcome; they differ only in whether the create travels on a
	// connection that a read has already used.
	for (const bool bOnTheKeptConnection : {false, true})
	{
		SCOPED_TRACE(bOnTheKeptConnection ? "on the connection a read kept" : "after a read");
		const FRequestsOnKeptConnections Reuse(bOnTheKeptConnection);
		// The read has to come first, since it is what leaves a connection open for the create to
		// reuse.
		ASSERT_TRUE(OffGameThread([&]() { return TheApi.FetchCollections(); }).HasValue());
		Service.Enqueue("POST", Api("/mcp/collections"), FFakeResponse::Dropped());
		const auto Lost = OffGameThread([&]() { return TheApi.CreateCollection(TEXT("Once"), {}, FTeskuRequestOptions()); });
		ASSERT_TRUE(Lost.HasError());
		EXPECT_EQ(Lost.GetError().Kind, ETeskuErrorKind::Network);
		const std::vector<FFakeRequest> Sent = Seen("POST", "/mcp/collections");
		// Creates starts at 1 for the request answered with 503 and is raised before comparing, so
		// the passes expect 2 and then 3 requests in all. A resend would make the total too high.
		ASSERT_EQ(Sent.size(), ++Creates) << "those before, and this one once";
		// Checks that the intended situation really arose. Otherwise the second pass could succeed
		// without having used a kept connection.
		EXPECT_EQ(CameOnAKeptConnection(Service, Sent.back()), bOnTheKeptConnection);
	}

	Library.AddCollection({"c1", "Old", {}, {}});
	// Only one failure is queued, so the second attempt reaches the account and succeeds.
	// Repeating a rename does no harm, because setting the same name twice ends in the same state.
	Service.Enqueue("PATCH", Api("/mcp/collections/:id"), FFakeResponse::Error(503, "UNAVAILABLE", "busy"));
	const auto Renamed = OffGameThread([&]() { return TheApi.RenameCollection(TEXT("c1"), TEXT("New")); });
	ASSERT_TRUE(Renamed.HasValue()) << Utf8(Renamed.GetError().Message);
	EXPECT_EQ(Seen("PATCH", "/mcp/collections/:id").size(), 2u);
}

TEST_F(FTeskuLibraryTest, AddingAssetsGoesInBatchesOfAHundredWithTheCountsSummed)
{
	// The two ids already present fall into different batches, 5 into the first and 120 into the
	// second, so a correct total needs the counts of more than one answer.
	Library.AddCollection({"c1", "Set", {}, {"lib 5/x", "lib 120/x"}});
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);
	// Starting at -1 shows that the call sets the counts itself: adding to what was there would
	// give 247 instead of 248.
	int32 Added = -1;
	int32 Skipped = -1;
	const auto Result = OffGameThread([&]() { return TheApi.AddCollectionAssets(TEXT("c1"), NumberedIds(250), Added, Skipped); });
	ASSERT_TRUE(Result.HasValue()) << Utf8(Result.GetError().Message);
	EXPECT_EQ(BatchSizes(TEXT("library_asset_ids"), Seen("POST", "/mcp/collections/:id/assets")), (std::vector<size_t>{100, 100, 50}));
	// The batches add 99, 99 and 50, which makes 248, and the first two skip one id each.
	EXPECT_EQ(Added, 248);
	EXPECT_EQ(Skipped, 2);
	ASSERT_EQ(Library.Collections()[0].AssetIds.size(), 250u);
	// In the given order.
	EXPECT_EQ(Library.Collections()[0].AssetIds[2], "lib 0/x");
	EXPECT_EQ(Library.Collections()[0].AssetIds.back(), "lib 249/x");

	// No ids: nothing is sent and both counts are 0.
	Service.ClearRequests();
	// Added and Skipped still hold 248 and 2 from the call above, so the zeros below prove that
	// they are reset even when there is nothing to send.
	ASSERT_TRUE(OffGameThread([&]() { return TheApi.AddCollectionAssets(TEXT("c1"), {}, Added, Skipped); }).HasValue());
	EXPECT_EQ(Added, 0);
	EXPECT_EQ(Skipped, 0);
	EXPECT_EQ(Service.Count(), 0u);
}

TEST_F(FTeskuLibraryTest, AFailedBatchLeavesTheCountsOfTheBatchesThatWentIn)
{
	Library.AddCollection({"c1", "Set", {}, {}});
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);
	int Batch = 0;
	// This route takes over from the account and counts the batches by reference, which lets the
	// second be refused and shows whether a third was tried.
	Service.Route("POST", Api("/mcp/collections/:id/assets"), [&Batch](const FFakeRequest&)
		{
			++Batch;
			if (Batch == 2) { return FFakeResponse::Error(422, "LIMIT", "Too many assets"); }
			return FFakeResponse::Json(200, "{\"added_count\":99.7,\"skipped_count\":1}");
		});
	int32 Added = 0;
	int32 Skipped = 0;
	// 300 ids make three batches, so the refusal falls in the middle, with one batch already
	// accepted and one still to go.
	const auto Result = OffGameThread([&]() { return TheApi.AddCollectionAssets(TEXT("c1"), NumberedIds(300), Added, Skipped); });
	ASSERT_TRUE(Result.HasError());
	EXPECT_EQ(Result.GetError().Status, 422);
	EXPECT_EQ(Utf8(Result.GetError().Code), "LIMIT");
	// The third batch is never sent; the counts are the first batch's, fractions dropped.
	EXPECT_EQ(Batch, 2);
	// The call returns an error, yet the out counts keep what went in before it. Callers should
	// read them on failure too, since those assets are not taken out again.
	EXPECT_EQ(Added, 99);
	EXPECT_EQ(Skipped, 1);
}

TEST_F(FTeskuLibraryTest, RemovingAnAssetThatIsNotThereIsTheServicesError)
{
	Library.AddCollection({"c1", "Set", {}, {"a1"}});
	const FTeskuHttpClient TheClient = Keyless();
	const FTeskuLibraryApi TheApi(TheClient);
	ASSERT_TRUE(OffGameThread([&]() { return TheApi.RemoveCollectionAsset(TEXT("c1"), TEXT("a1")); }).HasValue());
	EXPECT_TRUE(Library.Collections()[0].AssetIds.empty());
	// The same removal is sent again: an asset already gone is not treated as success, and the
	// service's code reaches the caller.
	const auto Again = OffGameThread([&]() { return TheApi.RemoveCollectionAsset(TEXT("c1"), TEXT("a1")); });
	ASSERT_TRUE(Again.HasError());
	EXPECT_EQ(Utf8(Again.GetError().Code), "ASSET_NOT_IN_COLLECTION");
}
