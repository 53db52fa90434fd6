// The card, favourite, update, find and collection tools through the registry: the card's keys and
// the facts behind them, stars kept per user, newer versions brought in over their meshes, the
// find's parameters and rows, and the collection list.
#include "Library/LibraryToolTest.h"

#include "Engine/StaticMesh.h"
#include "TeskuAssetUserData.h"

namespace
{
	// Drives the library's card, favourite, update, find and collection tools and checks their
	// replies, mostly as exact JSON. Tests put projects into the cache with UseCache and, where an
	// import matters, save a mesh whose record carries an asset id; the tools then join the two by
	// that id. Calls that start work answer with a job, which Finished follows to its end before
	// the result is read. Server-side content comes from the inherited Fake, so a test that
	// reaches the server fills that as well as the cache.
	class FLibraryCardToolsTest : public FLibraryToolTest
	{
	protected:
		// Days of one month at the same hour, so At(1) is older than At(2) and prints as
		// 2026-03-01T10:00:00.000Z.
		static FDateTime At(int32 Day) { return FDateTime(2026, 3, Day, 10, 0, 0); }

		/** An old imported chair and a newer minted version of the same library object. */
		void UseChairVersions()
		{
			// The mesh's record carries old-1, so only the older version counts as imported.
			UStaticMesh* Mesh = SavedMesh(TEXT("/Game/Tesku/Chair/SM_Chair"), TEXT("old-1"), TEXT("Chair"));
			Mesh->GetAssetUserData<UTeskuAssetUserData>()->Physics.EstimatedMassKg = 12.5f;
			// A failed ASSERT leaves this helper only, not the test that called it; it also needs
			// the helper to return void.
			ASSERT_TRUE(Save(Mesh));
			FTeskuAssetModel Old = Asset(TEXT("old-1"), TEXT("Chair"));
			FTeskuAssetModel New = Asset(TEXT("new-1"), TEXT("Chair v2"));
			// The shared library id makes the two assets versions of one object, and CreatedAt
			// decides which is newer.
			Old.LibraryAssetId = New.LibraryAssetId = TEXT("lib-chair");
			Old.CreatedAt = At(1);
			New.CreatedAt = At(2);
			UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Old, New})});
		}
	};
}

TEST_F(FLibraryCardToolsTest, TheCardNamesItsFactsInOrderAndTheNewerVersion)
{
	UseChairVersions();
	FTeskuAssetModel Stool = Asset(TEXT("s1"), TEXT("Stool"));
	// Covers both shapes a material may take: an object with a finish gives "Wood (varnished)", a
	// plain string gives "Steel". The category is shown by its value, the placement by its token,
	// and the dimensions come out as width, depth, height: [0.4,0.3,1].
	Stool.Enrichment = Json(R"({"description_short": "A stool.", "category": {"value": "Seating", "token": "seating"},)"
							R"("materials": [{"material_class": {"value": "Wood"}, "finish": {"value": "varnished"}}, {"material_class": "Steel"}],)"
							R"("placements": [{"value": "", "token": "floor"}], "tags": ["stool"],)"
							R"("dimensions": {"width_meters": 0.4, "depth_meters": 0.3, "height_meters": 1.0}})");
	FTeskuProjectModel Props = ProjectOf(TEXT("p1"), TEXT("Props"), {});
	// Reads back the cache that UseChairVersions set up, so that the stool joins the two chairs in
	// p1 instead of replacing them.
	FTeskuProjectsCache Cache = FTeskuProjectsCache::Load(FPaths::Combine(CacheDir(), TEXT("projects.json"))).StealValue();
	Cache.Projects[0].Assets.Add(Stool);
	Cache.Projects.Add(ProjectOf(TEXT("p2"), TEXT(""), {Asset(TEXT("u1"), TEXT("Urn"))}));
	UseCache(Cache.Projects);
	FTeskuLibraryService::Get().SetFavourite(TEXT("s1"), true);

	// Facts that are not known stay in the card as null keys, so a caller can rely on the same set
	// of keys.
	EXPECT_EQ(JsonText(Ok(TEXT("asset_card"), R"({"asset_id": "s1"})")),
		R"({"asset_id":"s1","name":"Stool","project_id":"p1","project_name":"Props","created_at":null,"minted":true,"mint_state":"minted",)"
		R"("kind":"model","thumbnail_path":null,"favourite":true,"details":true,"description":"A stool.","category":"Seating","subcategory":null,)"
		R"~("tags":["stool"],"materials":["Wood (varnished)","Steel"],"placements":["floor"],"dimensions_m":[0.4,0.3,1],"size":"medium",)~"
		R"("imported_path":null,"mass_kg":null,"newer_asset_id":null})");

	const TSharedPtr<FJsonObject> Old = Ok(TEXT("asset_card"), R"({"asset_id": "old-1"})");
	EXPECT_EQ(Utf8(Old->GetStringField(TEXT("newer_asset_id"))), "new-1");
	EXPECT_EQ(Utf8(Old->GetStringField(TEXT("imported_path"))), "/Game/Tesku/Chair/SM_Chair.SM_Chair");
	// 12.5 has an exact float value, so it survives the trip from float to double and can be
	// compared for equality.
	EXPECT_EQ(Old->GetNumberField(TEXT("mass_kg")), 12.5);
	EXPECT_EQ(Utf8(Old->GetStringField(TEXT("created_at"))), "2026-03-01T10:00:00.000Z");
	// The chair has no enrichment: details is false, and dimensions_m is present but null.
	EXPECT_FALSE(Old->GetBoolField(TEXT("details")));
	EXPECT_EQ(Old->TryGetField(TEXT("dimensions_m"))->Type, EJson::Null);

	// A project without a name of its own is not named after its id.
	EXPECT_EQ(Ok(TEXT("asset_card"), R"({"asset_id": "u1"})")->TryGetField(TEXT("project_name"))->Type, EJson::Null);
	for (const char* Unknown : {R"({"asset_id": "nope"})", R"({"asset_id": ""})"})
	{
		const FTeskuEnvelope Missing = Run(TEXT("asset_card"), Unknown);
		EXPECT_EQ(Code(Missing), "not_found");
		EXPECT_NE(Message(Missing).find("is not in the library here: sync_projects, or open its project."), std::string::npos);
	}
}

TEST_F(FLibraryCardToolsTest, StarsAreKeptOnceNewestFirstWithWhereTheyAreImported)
{
	UseChairVersions();
	EXPECT_EQ(JsonText(Ok(TEXT("set_favourite"), R"({"asset_id": "old-1"})")), R"({"asset_id":"old-1","favourite":true,"changed":true,"count":1})");
	// No cached project holds ghost, and the star is accepted all the same; the list below then
	// falls back to the id as its name and to __ungrouped__ as its project.
	EXPECT_EQ(JsonText(Ok(TEXT("set_favourite"), R"({"asset_id": "ghost"})")), R"({"asset_id":"ghost","favourite":true,"changed":true,"count":2})");
	// Starring again reports changed as false and keeps the count at 2. It also leaves the star's
	// place alone: ghost, starred later, still comes first in the list.
	EXPECT_EQ(JsonText(Ok(TEXT("set_favourite"), R"({"asset_id": "old-1", "favourite": true})")),
		R"({"asset_id":"old-1","favourite":true,"changed":false,"count":2})");
	EXPECT_EQ(JsonText(Ok(TEXT("list_favourites"))),
		R"({"assets":[{"asset_id":"ghost","name":"ghost","project_id":"__ungrouped__","imported_path":null},)"
		R"({"asset_id":"old-1","name":"Chair","project_id":"p1","imported_path":"/Game/Tesku/Chair/SM_Chair.SM_Chair"}],"count":2})");

	// The file is an array without a version, each star's time in seconds with a millisecond fraction.
	FString File;
	ASSERT_TRUE(FFileHelper::LoadFileToString(File, *FPaths::Combine(CacheDir(), TEXT("favourites.json"))));
	TArray<TSharedPtr<FJsonValue>> Entries;
	ASSERT_TRUE(FJsonSerializer::Deserialize(TJsonReaderFactory<>::Create(File), Entries)) << Utf8(File);
	ASSERT_EQ(Entries.Num(), 2);
	const double UsedAt = Entries[0]->AsObject()->GetNumberField(TEXT("used_at"));
	// Seconds since 1970 in UTC, with ten minutes of slack either way.
	EXPECT_NEAR(UsedAt, (FDateTime::UtcNow() - FDateTime(1970, 1, 1)).GetTotalSeconds(), 600.0);
	// Scaled to milliseconds the time must be whole: 1.234 s gives 1234, while 1.2345 s would give
	// 1234.5 and miss by 0.5. The 0.01 allows for rounding in the double.
	EXPECT_NEAR(UsedAt * 1000.0, FMath::RoundToDouble(UsedAt * 1000.0), 0.01) << "milliseconds at most";

	EXPECT_EQ(JsonText(Ok(TEXT("set_favourite"), R"({"asset_id": "ghost", "favourite": false})")),
		R"({"asset_id":"ghost","favourite":false,"changed":true,"count":1})");
	const FTeskuEnvelope Empty = Run(TEXT("set_favourite"), R"({"asset_id": ""})");
	EXPECT_EQ(Code(Empty), "invalid_params");
	EXPECT_EQ(Message(Empty), "Give asset_id.");
}

TEST_F(FLibraryCardToolsTest, UpdatesAreListedAndBroughtInOverTheirMeshOnly)
{
	// Nothing is imported or cached yet, and that is an empty list rather than an error.
	EXPECT_EQ(JsonText(Ok(TEXT("list_updates"))), R"({"updates":[],"count":0})");
	UseChairVersions();
	// The row mixes both versions: asset_id and mesh_path belong to the import, while name is the
	// newer asset's, "Chair v2".
	EXPECT_EQ(JsonText(Ok(TEXT("list_updates"))),
		R"({"updates":[{"asset_id":"old-1","mesh_path":"/Game/Tesku/Chair/SM_Chair.SM_Chair","newer_asset_id":"new-1","name":"Chair v2",)"
		R"("imported_created_at":"2026-03-01T10:00:00.000Z","newer_created_at":"2026-03-02T10:00:00.000Z"}],"count":1})");

	// One asked id without an update refuses the whole call.
	const FTeskuEnvelope NoUpdate = Run(TEXT("update_assets"), R"({"asset_ids": ["old-1", "new-1"]})");
	EXPECT_EQ(Code(NoUpdate), "no_update");
	EXPECT_EQ(Message(NoUpdate), "No newer version is known for: new-1. list_updates says which assets have one.");

	// Without asset_ids the call takes the listed updates, here the single chair.
	const TSharedPtr<FJsonObject> Started = Ok(TEXT("update_assets"));
	const TSharedPtr<FJsonObject> Params = FTeskuParams::Obj(FTeskuParams::Obj(Started, TEXT("job")), TEXT("params"));
	// Maps the newer asset's id to the mesh it is to replace, so the new version lands on the old
	// path and not beside it.
	EXPECT_EQ(JsonText(FTeskuParams::Obj(Params, TEXT("update_targets"))), R"({"new-1":"/Game/Tesku/Chair/SM_Chair.SM_Chair"})");
	Finished(Started);
}

TEST_F(FLibraryCardToolsTest, AFindChecksItsParametersAndLeavesThumbnailsOutWhenAsked)
{
	// The query is fine, so the limit of 25 alone causes the refusal.
	EXPECT_EQ(Code(Run(TEXT("find_in_library"), R"({"query": "chair", "limit": 25})")), "invalid_params");
	// Blanks count as no query at all.
	EXPECT_EQ(Code(Run(TEXT("find_in_library"), R"({"query": "   "})")), "nothing_to_search");
	// The picture is checked during the call, so a bad path is refused before there is a job.
	EXPECT_EQ(Code(Run(TEXT("find_in_library"), R"({"image_path": "/no/such/picture.png"})")), "invalid_image");

	FFakeLibraryAsset Chair;
	Chair.Id = "a1";
	Chair.Name = "Oak Chair";
	Chair.LibraryAssetId = "lib-a1";
	// This score of 0.5 is what the row below reports as "possible"; the row also counts as close
	// in library_state.
	Chair.TextScore = 0.5;
	Fake.AddAsset(Chair);
	// The ends are trimmed and inner runs of spaces shrink to one, so the job and the kept find
	// both say "oak chair".
	const TSharedPtr<FJsonObject> Started = Ok(TEXT("find_in_library"), R"({"query": "  oak   chair ", "thumbnails": false})");
	// Has to be asked before Finished, while the find's job has not yet been waited for.
	EXPECT_FALSE(FTeskuLibraryService::Get().IsBusy()) << "a find leaves the library free";
	const TSharedPtr<FTeskuJob> Job = Finished(Started);
	ASSERT_TRUE(Job.IsValid());
	ASSERT_EQ(Job->GetStatus(), ETeskuJobStatus::Succeeded) << Utf8(Job->GetError().Message);
	const TSharedPtr<FJsonObject> Result = Job->GetResult();
	EXPECT_EQ(Utf8(Result->GetStringField(TEXT("query"))), "oak chair");
	const TArray<TSharedPtr<FJsonValue>> Rows = Result->GetArrayField(TEXT("results"));
	ASSERT_EQ(Rows.Num(), 1);
	EXPECT_EQ(Utf8(Rows[0]->AsObject()->GetStringField(TEXT("verdict"))), "possible");
	// With thumbnails off the key is missing, not null.
	EXPECT_FALSE(Rows[0]->AsObject()->HasField(TEXT("thumbnail_path")));
	// The last find outlives its job in library_state, as counts rather than rows.
	const TSharedPtr<FJsonObject> Kept = Ok(TEXT("library_state"))->GetObjectField(TEXT("find"));
	EXPECT_EQ(JsonText(Kept), R"({"query":"oak chair","image":null,"results":1,"close":1})");
}

TEST_F(FLibraryCardToolsTest, CollectionsAreListedAfterTheProjectsAndChangedOneAtATime)
{
	FTeskuProjectModel Picks = ProjectOf(TEXT("collection:c1"), TEXT("Picks"), {Asset(TEXT("a1"), TEXT("Chair"))});
	FTeskuProjectModel Unread = ProjectOf(TEXT("collection:c2"), TEXT("Later"), {});
	// The assets of this collection are not loaded, so the list must report the stored AssetCount
	// of 7 and not the empty array's 0.
	Unread.bAssetsLoaded = false;
	Unread.AssetCount = 7;
	UseCache({ProjectOf(TEXT("p1"), TEXT("Props"), {Asset(TEXT("a1"), TEXT("Chair"))}), Picks, Unread});
	// The id is given with a dash and still opens collection:c1. Code answers "<ok>" for a call
	// that succeeded.
	ASSERT_EQ(Code(Run(TEXT("open_project"), R"({"project_id": "collection-c1"})")), "<ok>");
	DrainJobs();
	EXPECT_EQ(JsonText(Ok(TEXT("list_collections"))),
		R"({"collections":[{"id":"collection:c1","collection_id":"c1","name":"Picks","asset_count":1,"open":true},)"
		R"({"id":"collection:c2","collection_id":"c2","name":"Later","asset_count":7,"open":false}]})");

	// The cache alone is not enough for the removal below: the fake server needs the collection
	// too, and it lists members by library id, lib-a1, not by asset id.
	Fake.AddCollection({"c1", "Picks", {}, {"lib-a1"}});
	// A job that holds the collections key stands in for a running change, so the rename is
	// refused with that key's message.
	const TSharedRef<FTeskuJob> Holder = HoldKey(FTeskuLibraryService::CollectionsBusyKey(), FTeskuLibraryService::CollectionsBusyMessage());
	const FTeskuEnvelope Busy = Run(TEXT("rename_collection"), R"({"collection_id": "c1", "name": "Best"})");
	EXPECT_EQ(Code(Busy), "busy");
	EXPECT_EQ(Message(Busy), "A collection change is running.");
	FTeskuJobManager::Get().Cancel(Holder->Id);
	// Cancelling does not end the job at once. The key has to be free before the next change, so
	// this waits up to 30 seconds for the job to be finalized.
	ASSERT_TRUE(UE::Testing::PumpUntil([&Holder]() { return Holder->bFinalized.load(); }, 30.0));

	// No collection_id is given, so the open collection, c1, is used, as the job's params show.
	const TSharedPtr<FJsonObject> Removing = Ok(TEXT("remove_from_collection"), R"({"asset_ids": ["a1"]})");
	EXPECT_EQ(JsonText(FTeskuParams::Obj(FTeskuParams::Obj(Removing, TEXT("job")), TEXT("params"))), R"({"collection_id":"collection:c1","asset_ids":["a1"]})");
	const TSharedPtr<FTeskuJob> Removed = Finished(Removing);
	ASSERT_TRUE(Removed.IsValid());
	EXPECT_EQ(JsonText(Removed->GetResult()), R"({"collection_id":"collection:c1","removed":1})");
	// The caller said a1 and the server's lib-a1 is gone, so the tool turned the asset id into the
	// library id.
	EXPECT_TRUE(Fake.Collections()[0].AssetIds.empty());
	// This id is in no cached project, so the call itself is refused.
	EXPECT_EQ(Code(Run(TEXT("add_to_collection"), R"({"collection_id": "c1", "asset_ids": ["nowhere"]})")), "invalid_params");
}
