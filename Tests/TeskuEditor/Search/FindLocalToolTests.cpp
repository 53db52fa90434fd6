// find_local and reindex_tesku_assets through the registry, over meshes saved with their search
// tags: parameters turned into the local query, the answer's keys, the search by meaning against
// the fake service, and re-indexing stale meshes.
#include "SearchTestSupport.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "FakeService.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Library/FakeLibrary.h"
#include "Search/TeskuSearchIndex.h"
#include "Serialization/JsonSerializer.h"
#include "Settings/TeskuConfig.h"
#include "TeskuAssetUserData.h"
#include "TeskuEditorCommands.h"
#include "TeskuTestHelpers.h"
#include "Support/TeskuToolCalls.h"
#include "Testing/EngineLoopTesting.h"
#include "UObject/Package.h"

// Runs the find_local and reindex_tesku_assets commands through the command registry and checks
// their JSON answers. Most tests first save a shelf of five tagged meshes, then call Run with JSON
// text and read the envelope, either directly or through Found. A search by meaning takes a longer
// path: PointAtFake starts the fake service and overrides the configuration, Run starts a job, and
// Finished pumps the engine loop until that job is finalized. The registry, the job manager and
// the configuration are shared by the whole process, so set-up and tear-down clear them around
// each test. The using declaration picks the tool-call Run, because the gtest base class has a Run
// of its own.
class FFindLocalToolTest : public FSearchTest, public FTeskuToolCalls
{
protected:
	using FTeskuToolCalls::Run;

protected:
	// The base fixture is set up first. The registry is then reset before the search commands are
	// registered, so a test does not depend on what an earlier one left registered.
	void SetUp() override
	{
		FSearchTest::SetUp();
		FTeskuCommandRegistry::Get().Reset();
		FTeskuEditorCommands::RegisterSearch();
	}

	// The order matters. Jobs are cancelled while the service still runs, then stalled answers are
	// let go so that a job waiting on one can end. The loop is pumped until the list of active
	// jobs is empty, for at most 30 seconds. Only then are the service, the overrides and the
	// registry taken away, because a running job may still be using them.
	void TearDown() override
	{
		for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(true)) { FTeskuJobManager::Get().Cancel(Job->Id); }
		Service.ReleaseStalled();
		EXPECT_TRUE(UE::Testing::PumpUntil([]() { return FTeskuJobManager::Get().List(true).Num() == 0; }, 30.0));
		Service.Stop();
		FTeskuConfig::ClearRuntimeOverrides();
		FTeskuCommandRegistry::Get().Reset();
		FSearchTest::TearDown();
	}

	/** A mesh with a record filled by the caller, its tags written and its package saved. */
	static UStaticMesh* Imported(const TCHAR* ObjectName, const TCHAR* AssetId, const TFunction<void(UTeskuAssetUserData&)>& Fill)
	{
		// The object name doubles as the package name, so SM_Cup is saved in
		// /Game/Tesku/Props/SM_Cup. Two calls with one name would aim at the same package.
		const FString Package = FString(TEXT("/Game/Tesku/Props/")) + ObjectName;
		// Each mesh gets the same box. The sizes the tests expect come from the record's
		// DimensionsM, which is how the cup and the crate land in different size bands.
		UStaticMesh* Mesh = NewMesh(*Package, FLooksShape::Box(FVector3f(50, 50, 50)));
		UTeskuAssetUserData* Record = AddRecord(Mesh);
		Record->AssetId = AssetId;
		Fill(*Record);
		// Tags are written after Fill because they are made from the record, and before Save so
		// that the saved package carries them. A field changed after this line would not reach the
		// search.
		EXPECT_TRUE(FTeskuSearchIndex::WriteTags(Mesh));
		EXPECT_TRUE(Save(Mesh));
		return Mesh;
	}

	/** Five assets: a stool, the lamp, a crate, a cup and one with no size at all. */
	static void ImportShelf()
	{
		using SearchTest::Term;
		// The values are chosen so that each filter splits the shelf. The stool's largest side is
		// 0.45 m, which gives 45 cm and the medium band, the same size as the lamp; that tie is
		// what the size sort relies on.
		Imported(TEXT("SM_Oak_Stool"), TEXT("stool-1"), [](UTeskuAssetUserData& R)
			{
				R.DisplayName = TEXT("Oak Stool");
				R.Lineage.LibraryAssetId = TEXT("lib-stool");
				R.Category = Term(TEXT("Furniture"), TEXT("furniture"));
				// The material is written as "Wood" here and as "wood" on the crate. Both must
				// answer one filter and share one facet count.
				R.Materials = {SearchTest::Material(Term(TEXT("Wood")), Term(TEXT("oak")), Term(TEXT("")))};
				R.Placements = {Term(TEXT("floor"))};
				R.SimReadyLevel = ETeskuSimReadyLevel::CollidersOnly;
				R.DimensionsM = FVector(0.3, 0.3, 0.45);
				R.Physics.EstimatedMassKg = 3.5f;
			});
		// FillLamp supplies the name, the library id and the descriptive terms. The look and the
		// minted flag are added here, and no other shelf asset has either, so has_looks and minted
		// each find the lamp alone.
		Imported(TEXT("SM_Brass_Lamp"), TEXT("lamp-1"), [](UTeskuAssetUserData& R)
			{
				SearchTest::FillLamp(R);
				R.bMinted = true;
				FTeskuLook Look;
				Look.Name = TEXT("Rusty");
				R.Looks.Add(Look);
			});
		Imported(TEXT("SM_Crate"), TEXT("crate-1"), [](UTeskuAssetUserData& R)
			{
				R.DisplayName = TEXT("Crate");
				R.Category = Term(TEXT("Storage"), TEXT("storage"));
				R.Materials = {SearchTest::Material(Term(TEXT("wood")), Term(TEXT("")), Term(TEXT("")))};
				R.Placements = {Term(TEXT("floor"))};
				R.Conditions = {Term(TEXT("worn"))};
				// The largest side counts: 2.0 m becomes 200 cm, which is the large band. The
				// cup's 0.12 m becomes 12 cm, which is small.
				R.DimensionsM = FVector(2.0, 1.0, 1.0);
				R.Physics.EstimatedMassKg = 20.0f;
			});
		Imported(TEXT("SM_Cup"), TEXT("cup-1"), [](UTeskuAssetUserData& R)
			{
				R.DisplayName = TEXT("Cup");
				R.Category = Term(TEXT("Kitchenware"), TEXT("kitchenware"));
				R.Materials = {SearchTest::Material(Term(TEXT("ceramic")), Term(TEXT("")), Term(TEXT("")))};
				R.Placements = {Term(TEXT("tabletop"))};
				R.DimensionsM = FVector(0.1, 0.1, 0.12);
				R.Physics.EstimatedMassKg = 0.3f;
			});
		// The blob skips Imported because it needs a mesh without geometry and a record without
		// dimensions, category or mass. It is still a Tesku asset and is counted in tesku_assets,
		// but no size filter finds it, not even one that names all three bands.
		UStaticMesh* Blob = NewEmptyMesh(TEXT("/Game/Tesku/Props/SM_Blob"));
		UTeskuAssetUserData* Record = AddRecord(Blob);
		Record->AssetId = TEXT("blob-1");
		Record->DisplayName = TEXT("Blob");
		EXPECT_TRUE(FTeskuSearchIndex::WriteTags(Blob));
		EXPECT_TRUE(Save(Blob));
	}

	// Uses EXPECT rather than ASSERT because gtest's fatal checks cannot be used in a function
	// that returns a value. On a wrong status the whole envelope is printed with the failure.
	static TSharedPtr<FJsonObject> Found(const std::string& Params)
	{
		const FTeskuEnvelope Envelope = Run(TEXT("find_local"), Params);
		EXPECT_EQ(Envelope.StatusCode, 200) << Utf8(Envelope.ToString(false));
		return Envelope.Body->GetObjectField(TEXT("result"));
	}

	// Joins the names in the order of the answer, without sorting, so comparing the text checks
	// both which assets were found and how they were ordered.
	static std::string Names(const TSharedPtr<FJsonObject>& Result)
	{
		TArray<FString> Out;
		for (const TSharedPtr<FJsonValue>& Asset : Result->GetArrayField(TEXT("assets"))) { Out.Add(Asset->AsObject()->GetStringField(TEXT("name"))); }
		return Utf8(FString::Join(Out, TEXT(", ")));
	}

	// Start comes before ApiRoot is read, as that address goes into the endpoint override. A
	// failed ASSERT leaves only this helper, not the test that called it. The overrides last until
	// tear-down clears them.
	void PointAtFake()
	{
		ASSERT_NE(Service.Start(), 0);
		FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("qoj_test_0123456789abcdef0123456789abcdef")},
			{TEXT("api_endpoint"), FString(Service.ApiRoot().c_str())}});
	}

	// Takes the job id from the answer that started the job and pumps the loop until the job is
	// finalized, whatever its outcome. Callers therefore check the status themselves when it
	// matters. A refused start gives a null pointer, which is why callers assert IsValid before
	// reading the result.
	static TSharedPtr<FTeskuJob> Finished(const FTeskuEnvelope& Started)
	{
		EXPECT_EQ(Started.StatusCode, 200) << Utf8(Started.ToString(false));
		if (Started.StatusCode != 200) { return nullptr; }
		const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(Started.Body->GetObjectField(TEXT("result"))->GetStringField(TEXT("job_id")));
		EXPECT_TRUE(Job.IsValid());
		EXPECT_TRUE(UE::Testing::PumpUntil([&Job]() { return Job->bFinalized.load(); }, 30.0));
		return Job;
	}

	// Library is built from Service, and C++ initialises members in the order they are declared,
	// so Service has to stay above it. Destruction runs the other way round, which lets Library go
	// first.
	FFakeService Service;
	FFakeLibrary Library{Service};
};

TEST_F(FFindLocalToolTest, FiltersSortsAndLimitsAsOneTable)
{
	// The shelf is imported once for the whole table, since plain searches only read it.
	ImportShelf();
	struct FCase
	{
		const char* Params;
		const char* Names;
		int32 Total;
	};
	// Values inside one filter are alternatives and different filters must all hold: wood gives
	// the crate and the stool, and adding "worn" leaves the crate. A repeated value changes
	// nothing. Words must all be found in one asset, so "oak floor" leaves out the crate, which
	// has the floor but no oak. Size and mass sort from large to small, so mass runs 20, 3.5, 1.8,
	// 0.3 and then the blob, which has none.
	const FCase Cases[] = {
		{"{}", "Blob, Brass Desk Lamp, Crate, Cup, Oak Stool", 5},
		{R"({"query": "  STOOL "})", "Oak Stool", 1},
		{R"({"query": "oak floor"})", "Oak Stool", 1},
		{R"({"materials": ["WOOD"]})", "Crate, Oak Stool", 2},
		{R"({"materials": ["wood", "Ceramic", "wood"]})", "Crate, Cup, Oak Stool", 3},
		{R"({"materials": ["wood"], "placements": ["floor"], "conditions": ["worn"]})", "Crate", 1},
		{R"({"category": ["furniture", "lighting"]})", "Brass Desk Lamp, Oak Stool", 2},
		{R"({"sim_ready": ["colliders_only", "sim_ready"]})", "Brass Desk Lamp, Oak Stool", 2},
		{R"({"sim_ready": ["visual_only"]})", "Blob, Crate, Cup", 3},
		{R"({"size": ["small"]})", "Cup", 1},
		{R"({"size": ["medium"]})", "Brass Desk Lamp, Oak Stool", 2},
		{R"({"size": ["large"]})", "Crate", 1},
		{R"({"size": ["small", "medium", "large"]})", "Brass Desk Lamp, Crate, Cup, Oak Stool", 4},
		{R"({"has_looks": true})", "Brass Desk Lamp", 1},
		{R"({"minted": true})", "Brass Desk Lamp", 1},
		// Ties keep name order; an empty category sorts first; relevance without ranked ids is by name.
		{R"({"sort": "size"})", "Crate, Brass Desk Lamp, Oak Stool, Cup, Blob", 5},
		{R"({"sort": "mass"})", "Crate, Oak Stool, Brass Desk Lamp, Cup, Blob", 5},
		{R"({"sort": "category"})", "Blob, Oak Stool, Cup, Brass Desk Lamp, Crate", 5},
		{R"({"sort": "relevance"})", "Blob, Brass Desk Lamp, Crate, Cup, Oak Stool", 5},
		{R"({"limit": 2})", "Blob, Brass Desk Lamp", 5},
		{R"({"limit": 0, "sort": "name"})", "Blob, Brass Desk Lamp, Crate, Cup, Oak Stool", 5},
		{R"({"query": "nothing like it"})", "", 0},
	};
	for (const FCase& Case : Cases)
	{
		const TSharedPtr<FJsonObject> Result = Found(Case.Params);
		EXPECT_EQ(Names(Result), Case.Names) << Case.Params;
		// The total counts the matches before the limit is applied: with limit 2 the list has two
		// names but the total is still 5.
		EXPECT_EQ(Result->GetIntegerField(TEXT("total")), Case.Total) << Case.Params;
		// This counts the whole local library, so it stays 5 even for a query that finds nothing.
		EXPECT_EQ(Result->GetIntegerField(TEXT("tesku_assets")), 5) << Case.Params;
		EXPECT_EQ(Result->GetIntegerField(TEXT("not_indexed")), 0) << Case.Params;
		// The hint is left out altogether, not sent blank, when no asset is stale.
		EXPECT_FALSE(Result->HasField(TEXT("hint"))) << Case.Params;
		EXPECT_FALSE(Result->GetBoolField(TEXT("semantic"))) << Case.Params;
	}
	// The query comes back trimmed but with its capitals kept, although matching ignores case.
	EXPECT_EQ(Utf8(Found(R"({"query": "  STOOL "})")->GetStringField(TEXT("query"))), "STOOL");

	// The limit caps the list and nothing else; 50 is the default.
	for (int32 Index = 0; Index < 50; ++Index)
	{
		// The names are all "Chair", but each object name and asset id differs, so these are fifty
		// separate assets.
		Imported(*FString::Printf(TEXT("SM_Chair_%02d"), Index), *FString::Printf(TEXT("chair-%d"), Index), [](UTeskuAssetUserData& R) { R.DisplayName = TEXT("Chair"); });
	}
	const TSharedPtr<FJsonObject> Many = Found("{}");
	// Five shelf assets and fifty chairs make 55 matches. The list stops at 50 while the total
	// still tells the caller that there are more.
	EXPECT_EQ(Many->GetArrayField(TEXT("assets")).Num(), 50);
	EXPECT_EQ(Many->GetIntegerField(TEXT("total")), 55);
	EXPECT_EQ(Found(R"({"limit": 0})")->GetArrayField(TEXT("assets")).Num(), 55);
}

TEST_F(FFindLocalToolTest, FacetsLeaveTheirOwnFilterOutAndAssetsCarryTheirKeysInOrder)
{
	ImportShelf();
	// The filter leaves the stool and the crate, and the facets of the other fields count just
	// these two. The materials facet is counted as if no material had been chosen, so a user can
	// still see what else could be picked.
	const TSharedPtr<FJsonObject> Facets = Found(R"({"materials": ["wood"]})")->GetObjectField(TEXT("facets"));
	TArray<FString> FacetNames;
	Facets->Values.GetKeys(FacetNames);
	// The key list is compared unsorted, so the order of the facets is part of what callers may
	// rely on. Adding or moving a facet changes this text.
	EXPECT_EQ(Utf8(FString::Join(FacetNames, TEXT(","))), "category,materials,placements,conditions,sim_ready,size");
	// The order of the values inside a facet is not part of the answer.
	auto Counts = [&Facets](const TCHAR* Facet) {
		TArray<FString> Out;
		for (const TPair<FString, TSharedPtr<FJsonValue>>& Pair : Facets->GetObjectField(Facet)->Values)
		{
			Out.Add(FString::Printf(TEXT("%s=%d"), *Pair.Key, (int32)Pair.Value->AsNumber()));
		}
		Out.Sort();
		return Utf8(FString::Join(Out, TEXT(" ")));
	};
	EXPECT_EQ(Counts(TEXT("category")), "furniture=1 storage=1");
	EXPECT_EQ(Counts(TEXT("materials")), "ceramic=1 glass=1 metal=1 wood=2") << "its own filter left out";
	EXPECT_EQ(Counts(TEXT("placements")), "floor=2");
	// The lamp is worn too, but it has no wood, so only the crate is counted.
	EXPECT_EQ(Counts(TEXT("conditions")), "worn=1");
	EXPECT_EQ(Counts(TEXT("sim_ready")), "colliders_only=1 visual_only=1");
	EXPECT_EQ(Counts(TEXT("size")), "large=1 medium=1");

	const TSharedPtr<FJsonObject> Lamp = Found(R"({"query": "lamp"})")->GetArrayField(TEXT("assets"))[0]->AsObject();
	// The whole object is compared as text, which pins the key names, their order and the number
	// format. Here size_cm is 45, the largest of 30 x 20 x 45. The library id lib-1 seen here is
	// the one the search by meaning later matches on.
	EXPECT_EQ(JsonText(Lamp),
		R"({"asset_path":"/Game/Tesku/Props/SM_Brass_Lamp.SM_Brass_Lamp","asset_id":"lamp-1","library_asset_id":"lib-1","name":"Brass Desk Lamp",)"
		R"("project":"","category":"lighting","subcategory":"desk_lamp","materials":["metal","glass"],"substrates":["metal_brass"],)"
		R"("placements":["tabletop"],"conditions":["worn"],"sim_ready":"sim_ready","size_cm":45,"size":"medium","dimensions_cm":"30 x 20 x 45",)"
		R"("mass_kg":1.8,"looks":1,"minted":true,"indexed":true})");
}

TEST_F(FFindLocalToolTest, StaleTagsAreCountedWithAHintAndReindexBringsThemBack)
{
	ImportShelf();
	UStaticMesh* Lamp = LoadObject<UStaticMesh>(nullptr, TEXT("/Game/Tesku/Props/SM_Brass_Lamp.SM_Brass_Lamp"));
	ASSERT_NE(Lamp, nullptr);
	// Taking away the version tag makes the mesh count as stale, and taking away the text and
	// keyword tags removes its aliases. The asset id and name tags stay, so it is still listed as
	// a Tesku asset.
	MakeStale(Lamp, {TEXT("TeskuIndexVersion"), TEXT("TeskuSearchText"), TEXT("TeskuKeywords")});

	const TSharedPtr<FJsonObject> Stale = Found(R"({"query": "reading"})");
	EXPECT_EQ(Names(Stale), "") << "the alias is gone with the tags";
	// The count covers the whole library and not the matches: the query finds nothing, yet the
	// stale lamp is reported.
	EXPECT_EQ(Stale->GetIntegerField(TEXT("not_indexed")), 1);
	EXPECT_EQ(Stale->GetIntegerField(TEXT("tesku_assets")), 5);
	EXPECT_EQ(Utf8(Stale->GetStringField(TEXT("hint"))),
		"1 asset(s) were imported before search data existed and match by name only; reindex_tesku_assets updates them.");
	EXPECT_EQ(Names(Found(R"({"query": "brass"})")), "Brass Desk Lamp") << "the name still finds it";

	// An unknown path changes nothing, even beside a good one.
	const FTeskuEnvelope Unknown = Run(TEXT("reindex_tesku_assets"),
		R"({"asset_paths": ["/Game/Tesku/Props/SM_Brass_Lamp", "/Game/NotThere/SM_Nothing.SM_Nothing"]})");
	EXPECT_EQ(Utf8(Unknown.ToString(false)),
		R"({"ok":false,"error":{"code":"invalid_params","message":"/Game/NotThere/SM_Nothing.SM_Nothing is not an imported Tesku Static Mesh."}})");
	EXPECT_EQ(Found(R"({"query": "reading"})")->GetArrayField(TEXT("assets")).Num(), 0);

	// By its package name, without saving: rewritten, left dirty, counted in neither save count.
	const FTeskuEnvelope Done = Run(TEXT("reindex_tesku_assets"), R"({"asset_paths": ["/game/tesku/props/sm_brass_lamp"], "save": false})");
	EXPECT_EQ(Utf8(Done.ToString(false)), R"({"ok":true,"result":{"updated":1,"saved":0,"left_unsaved":0,"failed":0,"errors":[],"index_version":3}})");
	EXPECT_TRUE(Lamp->GetPackage()->IsDirty());
	// The search sees the new tags at once, although the package has not been saved.
	const TSharedPtr<FJsonObject> Again = Found(R"({"query": "reading"})");
	EXPECT_EQ(Names(Again), "Brass Desk Lamp");
	EXPECT_EQ(Again->GetIntegerField(TEXT("not_indexed")), 0);

	// Nothing stale is left.
	EXPECT_EQ(Utf8(Run(TEXT("reindex_tesku_assets"), "{}").ToString(false)),
		R"({"ok":true,"result":{"updated":0,"saved":0,"left_unsaved":0,"failed":0,"errors":[],"index_version":3}})");
	// all=true redoes every mesh and saves them; a path twice is done twice.
	EXPECT_EQ(Run(TEXT("reindex_tesku_assets"), R"({"all": true, "save": false})").Body->GetObjectField(TEXT("result"))->GetIntegerField(TEXT("updated")), 5);
	// The same mesh is named once by its package and once by its full object path. Both forms are
	// accepted and the list is not reduced to distinct meshes, hence 2.
	EXPECT_EQ(Run(TEXT("reindex_tesku_assets"), R"({"asset_paths": ["/Game/Tesku/Props/SM_Cup", "/Game/Tesku/Props/SM_Cup.SM_Cup"], "save": false})")
				  .Body->GetObjectField(TEXT("result"))->GetIntegerField(TEXT("updated")),
		2);
}

TEST_F(FFindLocalToolTest, SearchByMeaningKeepsCloseRowsInTheirOrderAndMatchesLibraryIds)
{
	ImportShelf();
	PointAtFake();
	// The crate's row is weak and so dropped; the lamp is found by its library id only.
	Library.AddAsset({.Id = "stool-1", .Name = "Oak Stool thing", .TextScore = 0.95});
	// The row's own id matches nothing on the shelf. Its library id, lib-1, is the one the lamp's
	// record carries, so this row tests the second way of matching.
	Library.AddAsset({.Id = "another-id", .Name = "Brass Lamp thing", .LibraryAssetId = "lib-1", .TextScore = 0.8});
	Library.AddAsset({.Id = "crate-1", .Name = "Crate thing", .TextScore = 0.1});

	// Empty text is refused before anything starts, with or without spaces.
	for (const char* Params : {R"({"semantic": true})", R"({"semantic": true, "query": "   "})"})
	{
		EXPECT_EQ(Utf8(Run(TEXT("find_local"), Params).ToString(false)),
			R"({"ok":false,"error":{"code":"invalid_params","message":"semantic=true needs a query: describe what you are looking for."}})");
	}
	// The service is already running here, so a count of zero shows that the refusal came before
	// any request was sent.
	EXPECT_EQ(Service.Count(), 0u);
	EXPECT_EQ(FTeskuJobManager::Get().List(true).Num(), 0);

	const TSharedPtr<FTeskuJob> Job = Finished(Run(TEXT("find_local"), R"({"semantic": true, "query": " thing ", "limit": 0})"));
	ASSERT_TRUE(Job.IsValid());
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	EXPECT_EQ(Utf8(Job->Kind), "find_local");
	EXPECT_EQ(Job->BusyKey, FName(TEXT("tesku.find_local")));
	const TSharedPtr<FJsonObject> Result = Job->GetResult();
	// The order follows the scores, 0.95 before 0.8. By name the lamp would come first, so this
	// also shows that the ranking is used. The crate, at 0.1, is absent even though limit 0 asks
	// for everything.
	EXPECT_EQ(Names(Result), "Oak Stool, Brass Desk Lamp");
	EXPECT_EQ(Result->GetIntegerField(TEXT("total")), 2);
	EXPECT_TRUE(Result->GetBoolField(TEXT("semantic")));
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("query"))), "thing");
	EXPECT_EQ(Result->GetIntegerField(TEXT("tesku_assets")), 5);

	// The facet filters still hold over the ids.
	const TSharedPtr<FTeskuJob> Floor = Finished(Run(TEXT("find_local"), R"({"semantic": true, "query": "thing", "placements": ["floor"]})"));
	ASSERT_TRUE(Floor.IsValid());
	EXPECT_EQ(Names(Floor->GetResult()), "Oak Stool");

	// Only weak rows: nothing here matches, though assets are imported.
	const TSharedPtr<FTeskuJob> Weak = Finished(Run(TEXT("find_local"), R"({"semantic": true, "query": "crate"})"));
	ASSERT_TRUE(Weak.IsValid());
	EXPECT_EQ(Names(Weak->GetResult()), "");
	// No close rows must mean no results. If an empty id set were treated as no id filter, the
	// whole shelf would come back here.
	EXPECT_EQ(Weak->GetResult()->GetIntegerField(TEXT("total")), 0);
}

TEST_F(FFindLocalToolTest, SearchByMeaningIsBusyWhileOneRunsAndACancelStopsItsRequest)
{
	ImportShelf();
	PointAtFake();
	// Queued before the search is run, so that its first request meets the stalled answer and the
	// job stays active while the other calls are made.
	Service.Enqueue("POST", std::string(FFakeService::ApiPath) + "/mcp/library/search/text", FFakeResponse::Stalled());
	const FTeskuEnvelope First = Run(TEXT("find_local"), R"({"semantic": true, "query": "stool"})");
	ASSERT_EQ(First.StatusCode, 200) << Utf8(First.ToString(false));
	// Waits until the request has really arrived. Cancelling earlier could end the job before it
	// sent anything, and the request count at the end would then prove nothing.
	ASSERT_TRUE(Service.WaitForRequests(1, 30.0));

	// The second search is refused at once instead of being queued behind the first, and the
	// caller gets the code "busy".
	EXPECT_EQ(Utf8(Run(TEXT("find_local"), R"({"semantic": true, "query": "lamp"})").ToString(false)),
		R"({"ok":false,"error":{"code":"busy","message":"A search by meaning is already running."}})");
	// A plain search and a re-index are never refused on its account.
	EXPECT_EQ(Names(Found(R"({"query": "stool"})")), "Oak Stool");
	EXPECT_EQ(Run(TEXT("reindex_tesku_assets"), "{}").StatusCode, 200);

	const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(First.Body->GetObjectField(TEXT("result"))->GetStringField(TEXT("job_id")));
	ASSERT_TRUE(Job.IsValid());
	ASSERT_FALSE(FTeskuJobManager::Get().Cancel(Job->Id).HasError());
	// Cancel only asks the job to stop. The status is read after the job has been finalized, which
	// needs the loop to be pumped.
	ASSERT_TRUE(UE::Testing::PumpUntil([&Job]() { return Job->bFinalized.load(); }, 30.0));
	EXPECT_EQ(Job->GetStatus(), ETeskuJobStatus::Cancelled);
	EXPECT_EQ(Service.Count(), 1u) << "the stalled request was not sent again";
}

TEST_F(FFindLocalToolTest, SearchByMeaningNeedsTheKey)
{
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("")}});
	// The count is taken before the call and compared afterwards, so the check does not depend on
	// jobs that earlier tests may have left in the list.
	const int32 Before = FTeskuJobManager::Get().List(false).Num();
	const FTeskuEnvelope Answer = Run(TEXT("find_local"), R"({"semantic": true, "query": "stool"})");
	EXPECT_EQ(Utf8(Answer.Body->GetObjectField(TEXT("error"))->GetStringField(TEXT("code"))), "auth") << Utf8(Answer.ToString(false));
	EXPECT_EQ(FTeskuJobManager::Get().List(false).Num(), Before);
}

TEST_F(FFindLocalToolTest, RegistersBothCommandsOnceInTheLibraryGroup)
{
	const FTeskuCommand* Find = FTeskuCommandRegistry::Get().Find(FName(TEXT("find_local")));
	const FTeskuCommand* Reindex = FTeskuCommandRegistry::Get().Find(FName(TEXT("reindex_tesku_assets")));
	ASSERT_NE(Find, nullptr);
	ASSERT_NE(Reindex, nullptr);
	for (const FTeskuCommand* Command : {Find, Reindex})
	{
		EXPECT_EQ(Utf8(Command->Group), "library");
		EXPECT_TRUE(Command->bMainThread);
		// The flag is false even for find_local, which starts a job only when semantic is true; a
		// plain search answers directly.
		EXPECT_FALSE(Command->bReturnsJob);
		EXPECT_FALSE(Command->bLocalOnly);
		EXPECT_FALSE(Command->bUndoable);
	}
	// Calling rfind with position 0 tests for a prefix, so the rest of the description can change
	// without touching this test.
	EXPECT_TRUE(Utf8(Find->Description).rfind("Find Tesku assets already imported into this Unreal project", 0) == 0);
	// The raw strings use the delimiter J because the text "(default true)" is followed by a
	// quote, and that pair would end a plain raw string early.
	EXPECT_EQ(JsonText(Reindex->Params),
		R"J({"type":"object","properties":{"asset_paths":{"type":"array","description":"Static Mesh content paths; default: every stale Tesku mesh","items":{"type":"string"}},)J"
		R"("all":{"type":"boolean","description":"Every Tesku mesh, not only stale ones"},)"
		R"J("save":{"type":"boolean","description":"Save packages that had no other unsaved changes (default true)"}},"additionalProperties":false})J");
	// Parameters outside the schema are refused before the handler.
	EXPECT_EQ(Run(TEXT("find_local"), R"({"sort": "colour"})").StatusCode, 400);
	EXPECT_EQ(Run(TEXT("find_local"), R"({"limit": 10001})").StatusCode, 400);

	const int32 Before = FTeskuCommandRegistry::Get().Num();
	// Registering again must leave the number of commands as it was, so the call can be repeated
	// without making duplicates.
	FTeskuEditorCommands::RegisterSearch();
	EXPECT_EQ(FTeskuCommandRegistry::Get().Num(), Before);
}
