// The state, view, listing and word-search tools through the registry: what each id opens and
// asks of the service, a view's first 200 rows, ticking, the listing's refusals and the search.
#include "Library/LibraryToolTest.h"

namespace
{
	class FLibraryViewToolsTest : public FLibraryToolTest
	{
	protected:
		// Asks the service itself, so a test sees what was really opened and not only what the
		// answer claims.
		static std::string OpenId() { return Utf8(FTeskuLibraryService::Get().GetOpenProjectId()); }
	};
}

TEST_F(FLibraryViewToolsTest, EachSpellingOpensItsIdAndOnlyAllOrAProjectAsksTheService)
{
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Asset(TEXT("a1"), TEXT("Chair"))})});
	struct FCase
	{
		const char* Given;
		const char* Opened;
		bool bJob;
	};
	// The rows share one service and their order matters. The first "ALL" and the first "p1" start
	// a read; the same ids straight after are expected to start none, because that read has just
	// been made.
	const FCase Cases[] = {
		{"recent", "__recent__", false},
		{"Favorites", "__favourites__", false},
		{"FAVOURITES", "__favourites__", false},
		{"collection-x", "collection:x", true},
		{"ALL", "__all__", true},
		{"all", "__all__", false},
		{"p1", "p1", true},
		{"p1", "p1", false},
	};
	for (const FCase& Case : Cases)
	{
		// Cleared for every row, so that the count below covers this call alone.
		Service.ClearRequests();
		const TSharedPtr<FJsonObject> Answer = Ok(TEXT("open_project"), std::string(R"({"project_id": ")") + Case.Given + R"("})");
		EXPECT_EQ(OpenId(), Case.Opened) << Case.Given;
		// A null job_id reads as an empty string here, so the rows without a job get a separate
		// check that the field is really null.
		EXPECT_EQ(Answer->GetStringField(TEXT("job_id")).IsEmpty(), !Case.bJob) << Case.Given << " " << JsonText(Answer);
		EXPECT_EQ(Answer->HasField(TEXT("job")), Case.bJob) << Case.Given;
		EXPECT_FALSE(Answer->GetStringField(TEXT("message")).IsEmpty()) << Case.Given;
		if (!Case.bJob)
		{
			EXPECT_EQ(Answer->TryGetField(TEXT("job_id"))->Type, EJson::Null) << Case.Given;
			EXPECT_EQ(Service.Count(), 0u) << Case.Given;
		}
		// The job has to end before the next row. Otherwise a repeated id would meet a read still
		// under way, and late requests would land in the next row's count.
		if (Answer->HasField(TEXT("job"))) { Finished(Answer); }
	}
	// The second All within a minute starts no read and says what it knows.
	EXPECT_EQ(Utf8(Ok(TEXT("open_project"), R"({"project_id": "all"})")->GetStringField(TEXT("message"))).rfind("All assets: ", 0), 0u);
	EXPECT_EQ(Code(Run(TEXT("open_project"), R"({"project_id": ""})")), "invalid_params");
}

TEST_F(FLibraryViewToolsTest, AViewListsItsFirstTwoHundredButTicksAndCountsThemAll)
{
	// The ids belong to no cached project; being marked as favourites is enough to give them rows.
	// 250 is chosen to exceed the 200 that a view lists.
	for (int32 Index = 0; Index < 250; ++Index) { FTeskuLibraryService::Get().SetFavourite(FString::Printf(TEXT("fav-%03d"), Index), true); }
	ASSERT_EQ(Code(Run(TEXT("open_project"), R"({"project_id": "favourites"})")), "<ok>");
	// Without parameters select_assets ticks the whole view: all 250, including the 50 that
	// library_state leaves out of its list.
	EXPECT_EQ(Ok(TEXT("select_assets"))->GetArrayField(TEXT("selected")).Num(), 250);

	const TSharedPtr<FJsonObject> State = Ok(TEXT("library_state"));
	EXPECT_EQ(State->GetArrayField(TEXT("assets")).Num(), 200);
	EXPECT_EQ(State->GetIntegerField(TEXT("assets_total")), 250);
	EXPECT_TRUE(State->GetBoolField(TEXT("assets_truncated")));
	EXPECT_EQ(State->GetIntegerField(TEXT("selected_count")), 250);

	// An empty list ticks nothing and answers the selection; one unknown id changes nothing.
	EXPECT_EQ(Ok(TEXT("select_assets"), R"({"asset_ids": [], "select": false})")->GetArrayField(TEXT("selected")).Num(), 250);
	// fav-001 is in the view and could be unticked, but the unknown id beside it refuses the whole
	// call, so the count read afterwards is still 250. The same id alone then brings it to 249.
	const FTeskuEnvelope Unknown = Run(TEXT("select_assets"), R"({"asset_ids": ["fav-001", "nope"], "select": false})");
	EXPECT_EQ(Code(Unknown), "unknown_asset");
	EXPECT_EQ(Message(Unknown), "These assets are not in the open project: nope.");
	EXPECT_EQ(Ok(TEXT("library_state"))->GetIntegerField(TEXT("selected_count")), 250);
	EXPECT_EQ(Ok(TEXT("select_assets"), R"({"asset_ids": ["fav-001"], "select": false})")->GetArrayField(TEXT("selected")).Num(), 249);
}

TEST_F(FLibraryViewToolsTest, TheListingToolsAnswerWhatCannotBeReadAndJoinARunningRead)
{
	// A fresh service has read no listing and has no project open, and the two tools tell these
	// states apart by code.
	EXPECT_EQ(Code(Run(TEXT("load_more_assets"))), "not_read");
	EXPECT_EQ(Code(Run(TEXT("refresh_project_assets"))), "no_project");

	// This job occupies the key that a read of the whole library runs under, so refresh_library
	// finds one already running.
	const TSharedRef<FTeskuJob> Holder = HoldKey(FTeskuLibraryService::AllBusyKey(), FTeskuLibraryService::AllBusyMessage());
	Service.ClearRequests();
	const TSharedPtr<FJsonObject> Joined = Ok(TEXT("refresh_library"));
	// Joining is a successful answer with a null job_id, not an error, so a caller has to look at
	// job_id before waiting for anything.
	EXPECT_EQ(JsonText(Joined), R"({"job_id":null,"message":"Your library is already being read."})");
	FTeskuJobManager::Get().Cancel(Holder->Id);
	// Cancel does not mean that the job is over yet. Until it is finalized the key may still be
	// taken, and the refresh_library further down would join it instead of reading.
	ASSERT_TRUE(UE::Testing::PumpUntil([&Holder]() { return Holder->bFinalized.load(); }, 30.0));
	EXPECT_EQ(Service.Count(), 0u);

	// A read that reaches the oldest asset leaves nothing more to read.
	Fake.AddAsset({"a1", "Chair", "lib-a1"});
	const TSharedPtr<FTeskuJob> Read = Finished(Ok(TEXT("refresh_library")));
	ASSERT_TRUE(Read.IsValid());
	EXPECT_EQ(Read->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Read->GetError().Message);
	// The same call answered not_read at the top of this test; after a complete read it has a
	// different reason to refuse.
	EXPECT_EQ(Code(Run(TEXT("load_more_assets"))), "nothing_to_do");
	EXPECT_TRUE(Ok(TEXT("library_state"))->GetObjectField(TEXT("all_listing"))->GetBoolField(TEXT("complete")));
}

TEST_F(FLibraryViewToolsTest, TheWordSearchListsEachAssetOnceAndNothingForABlankQuery)
{
	// The name Seat contains neither word of the query. This asset can be found only through its
	// SearchText, which shows that the search goes by that field.
	FTeskuAssetModel Tagged = Asset(TEXT("a3"), TEXT("Seat"));
	Tagged.SearchText = TEXT("seat oak chair");
	// a1 stands in both projects, and a3 comes before it in p1. The answer lists a1 once, under
	// p1, and puts it ahead of a3, so it does not follow the order of the cache.
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Tagged, Asset(TEXT("a1"), TEXT("Oak Chair"))}),
		ProjectOf(TEXT("p2"), TEXT("More"), {Asset(TEXT("a1"), TEXT("Oak Chair"))})});
	// The words differ from "Oak Chair" in case and in order, yet both assets match: each word is
	// looked for on its own.
	const TSharedPtr<FJsonObject> Found = Ok(TEXT("search_library"), R"({"query": "CHAIR oak"})");
	EXPECT_EQ(JsonText(Found), R"({"query":"CHAIR oak","matches":[)"
							   R"({"asset_id":"a1","name":"Oak Chair","project_id":"p1","minted":true,"downloaded":false},)"
							   R"({"asset_id":"a3","name":"Seat","project_id":"p1","minted":true,"downloaded":false}]})");
	EXPECT_EQ(JsonText(Ok(TEXT("search_library"), R"({"query": "   "})")), R"({"query":"   ","matches":[]})");
	// No step of this test opens p1. It is already the open project once the cache has been read,
	// and the search must leave it so.
	EXPECT_TRUE(FTeskuLibraryService::Get().GetOpenProjectId().Equals(TEXT("p1"))) << "a search opens nothing";
}

TEST_F(FLibraryViewToolsTest, ASyncWithTheServiceGoneKeepsTheCacheAndSaysItIsOffline)
{
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Asset(TEXT("a1"), TEXT("Chair"))})});
	// Stopped after the cache is written and before the sync, so that the job's requests find
	// nobody listening.
	Service.Stop();
	const TSharedPtr<FJsonObject> Started = Ok(TEXT("sync_projects"));
	EXPECT_EQ(Utf8(FTeskuParams::Str(FTeskuParams::Obj(Started, TEXT("job")), TEXT("kind"), FString())), "sync_projects");
	const TSharedPtr<FTeskuJob> Job = Finished(Started);
	ASSERT_TRUE(Job.IsValid());
	// Being offline counts as success: the job does not fail, and its result carries the offline
	// flag instead.
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_TRUE(Job->GetResult()->GetBoolField(TEXT("offline")));
	EXPECT_EQ(Ok(TEXT("library_state"))->GetArrayField(TEXT("projects")).Num(), 1);

	// Without a key nothing is started at all.
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), FString()}});
	// This refusal comes from the call itself, unlike the offline case above, where a job was
	// started and carried the outcome.
	EXPECT_EQ(Code(Run(TEXT("sync_projects"))), "auth");
}
