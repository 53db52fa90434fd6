// RegisterLibrary: the hooks through which the core's library service reaches the import pipeline,
// the "library" block of get_state, and the library tools in their order.
#include "TeskuEditorCommands.h"

#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuLibraryTools.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Import/TeskuImportPipeline.h"
#include "Services/TeskuLibraryService.h"

namespace Tesku::Private::LibraryRegistration
{
	// Pairs a parameter name with its schema, the form in which FTeskuSchema::Object is given its
	// properties. The name is copied into an FString, but the schema is held by shared pointer:
	// handing one schema to several Prop calls gives several references to one JSON object, not
	// separate copies. Changing such a schema for one tool could therefore change it for the
	// others.
	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema) { return MakeTuple(FString(Name), Schema); }

	// Takes one tool through the builder, from its name to Register, and fixes the group so that
	// no call has to repeat it. Handler is taken by value, which lets callers pass a plain
	// function address such as &LibraryState and have it converted to FTeskuCommandHandler.
	// bReturnsJob describes the handler to the builder; it does not make the handler run as a job.
	void Tool(const TCHAR* Name, const TCHAR* Desc, const TSharedPtr<FJsonObject>& Params, bool bReturnsJob, FTeskuCommandHandler Handler)
	{
		// Register ends the chain, so anything new to be set on a tool belongs before it. Handler
		// is not used again here and can be moved.
		FTeskuCommandBuilder(Name).Group(TEXT("library")).Desc(Desc).Params(Params).ReturnsJob(bReturnsJob).Handler(MoveTemp(Handler)).Register();
	}

	/** The schemas several collection tools share. */
	struct FSharedSchemas
	{
		// The add, remove, rename and delete tools all take this schema, so the three accepted
		// spellings of an id are described once. A change to the wording reaches all four, and the
		// handlers behind them must go on accepting the same forms.
		TSharedPtr<FJsonObject> CollectionId = FTeskuSchema::String(
			TEXT("The collection: its id as list_collections gives it (collection:<id>), the bare id, or collection-<id>."));
		TSharedPtr<FJsonObject> AssetIds = FTeskuSchema::StringArray(TEXT("Tesku asset ids, as in library_state (the synced library finds their library asset ids)."));
		// Kept apart from AssetIds because the two lists hold different ids: those in AssetIds are
		// first looked up in the synced library, while these go out unchanged. The create, add and
		// remove tools offer both lists and require neither.
		TSharedPtr<FJsonObject> LibraryAssetIds = FTeskuSchema::StringArray(TEXT("Library asset ids, sent as they are (an imported asset's TeskuLibraryAssetId)."));
	};

	// Registers the tools that read the library, open parts of it and edit collections. The job
	// flag follows the work: library_state, list_collections, search_library and select_assets
	// answer from what the editor already holds and pass false, while the tools that sync, open,
	// refresh, load more or change a collection pass true. The using directive lets each handler
	// be named without its namespace.
	void RegisterStateAndCollections(const FSharedSchemas& Shared)
	{
		using namespace TeskuLibraryTools;
		// A tool without parameters still hands over a schema. The six such tools in this method
		// share this one object.
		const TSharedPtr<FJsonObject> Empty = FTeskuSchema::Empty();
		// Used for both creating and renaming, so the two describe the same limit. The range is
		// given in words only, as no bounds are passed to String here.
		const TSharedPtr<FJsonObject> CollectionName = FTeskuSchema::String(TEXT("1 to 100 characters."));
		Tool(TEXT("library_state"),
			TEXT("The Tesku library as the editor holds it: projects and collections, the views (all, recent, favourites) and the assets of what is open, each with its kind (model, material or null), minted, created_at and project_id. With a view open only its first 200 assets are listed (assets_total and assets_truncated say so); search_library and find_in_library reach the rest. activity says what the library does in the background (empty when idle); all_listing says how far the whole library's listing has been read."),
			Empty, false, &LibraryState);
		Tool(TEXT("sync_projects"), TEXT("Refresh the project list from Tesku."), Empty, true, &SyncProjects);
		// One string parameter covers projects, collections and the named views, so the form of
		// the value decides what is opened. The job flag is true although an answer may carry a
		// null job_id, for instance when the cache was enough; callers have to allow for both.
		Tool(TEXT("open_project"),
			TEXT("Open a project and load its assets: from the cache at once, refreshed in the background (job_id may be null). project_id also takes a collection (collection:<id>) and the views all (every asset of the library, newest first: what is known shows at once, then Tesku is asked for what is new, or the first time for the whole listing a request at a time), recent (the last assets imported) and favourites."),
			FTeskuSchema::Object({Prop(TEXT("project_id"), FTeskuSchema::String(TEXT("A project id, collection:<id>, all, or recent.")))}, {TEXT("project_id")}),
			true, &OpenProject);
		Tool(TEXT("list_collections"),
			TEXT("The account's collections as the last sync or collection change left them: id (the form open_project takes), collection_id, name, asset_count, and whether it is open."),
			Empty, false, &ListCollections);
		// Only the name is required, so an empty collection can be made and filled later through
		// add_to_collection. The description warns against blind retries because names are not
		// unique: a call that failed after reaching Tesku, then sent again, could leave two
		// collections of the same name.
		Tool(TEXT("create_collection"),
			TEXT("Create a collection in the Tesku account (it also shows in the Tesku web app), optionally with tags and assets. Names need not be unique, so the request is sent once: after a failed call, look at list_collections before trying again."),
			FTeskuSchema::Object(
				{
					Prop(TEXT("name"), CollectionName),
					Prop(TEXT("tags"), FTeskuSchema::StringArray(TEXT("Up to 20 tags of at most 32 characters each; blanks and repeats are dropped."))),
					Prop(TEXT("asset_ids"), Shared.AssetIds),
					Prop(TEXT("library_asset_ids"), Shared.LibraryAssetIds),
				},
				{TEXT("name")}),
			true, &CreateCollection);
		Tool(TEXT("add_to_collection"), TEXT("Add assets to a collection; ones already in it are skipped. Assets must be in the synced library."),
			FTeskuSchema::Object({Prop(TEXT("collection_id"), Shared.CollectionId), Prop(TEXT("asset_ids"), Shared.AssetIds),
									 Prop(TEXT("library_asset_ids"), Shared.LibraryAssetIds)},
				{TEXT("collection_id")}),
			true, &AddToCollection);
		// The required list is empty, unlike that of add_to_collection, because leaving out
		// collection_id has a meaning here: the open collection is used. Making it required would
		// take that form away from callers.
		Tool(TEXT("remove_from_collection"),
			TEXT("Take assets out of a collection: the one named, or the open one when collection_id is left out. They stay in the library and in this project."),
			FTeskuSchema::Object({Prop(TEXT("collection_id"), Shared.CollectionId), Prop(TEXT("asset_ids"), Shared.AssetIds),
									 Prop(TEXT("library_asset_ids"), Shared.LibraryAssetIds)},
				{}),
			true, &RemoveFromCollection);
		// Both values are required. Unlike removal, renaming has no fallback to the open
		// collection, so the target must be named, and delete_collection follows the same rule.
		Tool(TEXT("rename_collection"), TEXT("Rename a collection."),
			FTeskuSchema::Object({Prop(TEXT("collection_id"), Shared.CollectionId), Prop(TEXT("name"), CollectionName)}, {TEXT("collection_id"), TEXT("name")}),
			true, &RenameCollection);
		Tool(TEXT("delete_collection"), TEXT("Delete a collection. Its assets stay in the library and in this project."),
			FTeskuSchema::Object({Prop(TEXT("collection_id"), Shared.CollectionId)}, {TEXT("collection_id")}), true, &DeleteCollection);
		// query is required even though an empty one is valid, since the empty string is the way
		// to leave the search and return to the open project. No job is involved because only
		// cached projects are searched, so results are as fresh as the last sync.
		Tool(TEXT("search_library"),
			TEXT("Find assets in every cached project by name, tag, material or category, and show them in the asset grid. Every word must match. An empty query goes back to the open project. Run sync_projects first for fresh results."),
			FTeskuSchema::Object({Prop(TEXT("query"), FTeskuSchema::String(FString()))}, {TEXT("query")}), false, &SearchLibrary);
		Tool(TEXT("refresh_project_assets"),
			TEXT("Re-fetch the open project's asset list now. With all open: read the whole library's listing again (as refresh_library)."), Empty, true,
			&RefreshProjectAssets);
		// Three tools touch the listing of the whole library and differ in direction: open_project
		// with all looks for what is new, load_more_assets goes on towards older assets, and this
		// one starts again from the first. Only this full read can notice a deletion, since the
		// other two never compare the whole listing.
		Tool(TEXT("refresh_library"),
			TEXT("Read the whole library's listing again, first asset to last (the all view). It is the one read that notices an asset deleted in Tesku; on a large library it takes minutes, and its first request shows at once. Opening all only looks for what is new. job_id is null when a read of the listing already runs."),
			Empty, true, &RefreshLibrary);
		Tool(TEXT("load_more_assets"),
			TEXT("Read the next older stretch of the whole library's listing (the all view), about a hundred assets a request. The listing is read newest first and only as far as someone looks; library_state.all_listing.complete says whether it reaches the oldest asset. The Library panel calls this as it scrolls; to reach one particular asset, search instead."),
			Empty, true, &LoadMoreAssets);
		// Both parameters are optional, and an omitted asset_ids means every asset. A caller with
		// nothing to select should therefore not simply leave the list out.
		Tool(TEXT("select_assets"), TEXT("Tick or untick assets in the open project. Omit asset_ids to apply to every asset."),
			FTeskuSchema::Object({Prop(TEXT("asset_ids"), FTeskuSchema::StringArray(FString())), Prop(TEXT("select"), FTeskuSchema::Bool(FString()))}, {}), false,
			&SelectAssets);
	}

	// Registers the two tools that bring assets into the level. import_assets works on a list and
	// has the full set of options; place_asset handles one asset and chooses by itself between
	// placing it at once and downloading it first.
	void RegisterImportAndPlace()
	{
		using namespace TeskuLibraryTools;
		// Shortens the many boolean parameters of import_assets to one call each.
		const auto Flag = [](const TCHAR* Desc) { return FTeskuSchema::Bool(Desc); };
		// Among these parameters only spawn carries a default in its schema. set_ground and
		// keep_parts must not get one: leaving them out means following the import_set_ground and
		// import_keep_parts settings, and a fixed true or false would tell callers otherwise. No
		// parameter is required, because a call without asset_ids imports the ticked assets.
		Tool(TEXT("import_assets"),
			TEXT("Download assets of the open project and import them into the project and the level; without asset_ids the ticked ones. spawn (default true) places an actor per asset, folder names the Outliner folder (default Tesku/<Project>), reimport replaces an existing Static Mesh in place. A retexture of a mesh already in the project (the same geometry) is added as a look of that mesh (result keys added_as_look and look) unless as_look is false or the project setting Merge retextures into looks is off; set_look switches looks. set_ground rests what is placed on the surface under it (or on Z = 0 when there is none). A multi-part asset imports as one Static Mesh with its parts in place; keep_parts keeps each part a Static Mesh of its own named SM_<Asset>_<Part> under one parent actor named after the asset (result keys kept_parts and entities). Omitted, set_ground and keep_parts follow the import_set_ground and import_keep_parts settings. An asset that is maps only (a material made by an image PBR run) comes in as a material instance under <content root>/Materials, listed under materials in the result; library_material puts one on meshes. location (metres) and rotation_deg place it; with auto_place the grid starts there and turns with it; align_to_surface tilts it to a slope under it. placeholder=true (one asset, with location) puts a placeholder box at the asset's size there, which shows the download and is replaced by the asset when it arrives (result keys placeholder, and job_id or queue_id); deleting the placeholder first brings the asset in without placing it. queue=true waits in the queue when the library is busy (result keys queued and queue_id) instead of being refused."),
			FTeskuSchema::Object(
				{
					Prop(TEXT("asset_ids"), FTeskuSchema::StringArray(FString())),
					Prop(TEXT("force_redownload"), Flag(TEXT(""))),
					Prop(TEXT("auto_place"), Flag(TEXT(""))),
					Prop(TEXT("spawn"), FTeskuSchema::WithDefault(Flag(TEXT("Place an actor per imported asset in the open level.")), MakeShared<FJsonValueBoolean>(true))),
					Prop(TEXT("folder"), FTeskuSchema::String(TEXT("Outliner folder for the spawned actors (default Tesku/<Project>)."))),
					Prop(TEXT("reimport"), Flag(TEXT("Rebuild an already imported Static Mesh in place instead of reusing it."))),
					Prop(TEXT("as_look"), Flag(TEXT("A retexture of a mesh already here becomes one of its looks (default true); false imports a mesh of its own."))),
					Prop(TEXT("set_ground"), Flag(TEXT("Rest the placed asset on the surface under it, or on Z = 0 (default: the import_set_ground setting)."))),
					Prop(TEXT("keep_parts"),
						Flag(TEXT("Unreal: keep the parts of a multi-part asset as separate Static Meshes under one parent actor (default: the import_keep_parts setting)."))),
					Prop(TEXT("location"), TeskuCommands::Vector3Schema(TEXT("Where to place it, metres (default: the world origin)"))),
					Prop(TEXT("rotation_deg"), TeskuCommands::Vector3Schema(TEXT("[x roll, y pitch, z yaw] degrees"))),
					Prop(TEXT("align_to_surface"), Flag(TEXT("With set_ground: tilt it to the slope under it (1 to 45 degrees)."))),
					Prop(TEXT("placeholder"), Flag(TEXT("One asset: a placeholder stands at location while it downloads, then the asset takes its place."))),
					Prop(TEXT("queue"), Flag(TEXT("Wait in the queue when the library is busy instead of being refused."))),
				},
				{}),
			true, &ImportAssets);
		// The job flag is false because the usual answer is immediate: a mesh already in the
		// project is placed within the call. When a download is needed the placed field says
		// after_download, so callers should read that field to learn whether the asset is there
		// yet.
		Tool(TEXT("place_asset"),
			TEXT("Place one asset in the level whether or not it is in the project yet, as the search-and-place palette (Ctrl+Shift+I) does. asset_path names a Static Mesh in the project, asset_id a Tesku asset (one already imported is placed from the project). In the project it is placed at once (spawn_static_mesh); otherwise a placeholder stands there while it downloads and the asset takes its place (as import_assets with placeholder=true). location is in metres, with rotation_deg; without location the asset goes under the mouse in the level viewport, else a few metres in front of the view. placed says which: now or after_download."),
			FTeskuSchema::Object(
				{
					Prop(TEXT("asset_id"), FTeskuSchema::String(TEXT("A Tesku asset id"))),
					Prop(TEXT("asset_path"), FTeskuSchema::String(TEXT("A Static Mesh in the project (object path)"))),
					Prop(TEXT("location"), TeskuCommands::Vector3Schema(TEXT("Where, metres"))),
					Prop(TEXT("rotation_deg"), TeskuCommands::Vector3Schema(TEXT("[x roll, y pitch, z yaw] degrees"))),
				},
				{}),
			false, &PlaceAsset);
	}

	// Registers the search by meaning, the thumbnail download and the lookup of a single asset.
	// All three pass an empty required list, since each accepts alternatives or has a meaning for
	// a call without ids.
	void RegisterFindAndCard()
	{
		using namespace TeskuLibraryTools;
		// The Enum limits the values to these three strings. The description of find_in_library
		// names the same three, so a new kind has to be added in both places.
		const TSharedPtr<FJsonObject> Kinds = FTeskuSchema::Array(
			FTeskuSchema::Enum({TEXT("MESH"), TEXT("GENERATED_3D"), TEXT("PBR_MATERIAL")}, FString()), TEXT("Keep only assets with a row of one of these kinds."), 1);
		// Text, image or both may be given, a choice the required list cannot express, so neither
		// is marked as required. This is the tool that asks Tesku's own index, hence the job;
		// search_library stays within the cached projects.
		Tool(TEXT("find_in_library"),
			TEXT("Does the Tesku library already hold this object? Searches Tesku's own index by meaning: by text (query), by image (image_path: a .png, .jpg or .webp of 5 MB or less, such as a photo, a render or a saved viewport_screenshot), or both. Each result is one library asset, its mesh and PBR rows merged: name, mesh_asset_id, pbr_asset_id (what import_assets takes), project_ids, text_score and image_score (null when that search did not return it), match_strength (0 to 1) and a verdict: match, possible or weak. With both a query and an image an asset is a match only where the two agree; a text-only or image-only search never says more than possible. The thresholds come back with the results. Each result has a downloaded thumbnail_path unless thumbnails is false. kinds limits the search to MESH, GENERATED_3D or PBR_MATERIAL. Unlike search_library (names and tags in cached projects) it asks Tesku. It runs as a job whose result holds the rows; the results also show in the Library panel in place of its grid until cleared there, and import_assets imports them. Reads only; spends nothing."),
			FTeskuSchema::Object(
				{
					Prop(TEXT("query"), FTeskuSchema::String(TEXT("Words that describe the object."), -1, 1024)),
					Prop(TEXT("image_path"), FTeskuSchema::String(TEXT("A picture of the object on this computer."))),
					Prop(TEXT("kinds"), Kinds),
					Prop(TEXT("limit"), FTeskuSchema::Number(TEXT("Most results returned (default 10)."), 1, 20)),
					Prop(TEXT("thumbnails"), FTeskuSchema::Bool(TEXT("Download a thumbnail for each result (default true)."))),
					Prop(TEXT("show_in_library"), FTeskuSchema::Bool(TEXT("The results always show in the Library panel."))),
				},
				{}),
			true, &FindInLibrary);
		Tool(TEXT("load_thumbnails"),
			TEXT("Download missing Tesku thumbnails: of asset_ids (any project, e.g. a Create or Retexture result), or of every asset in the open project when asset_ids is omitted. retry=true first deletes a cached thumbnail that would not decode, so it is fetched again. Reads only; spends nothing."),
			FTeskuSchema::Object(
				{
					Prop(TEXT("asset_ids"), FTeskuSchema::Array(FTeskuSchema::String(FString()), TEXT("Tesku PBR asset ids"), 1)),
					Prop(TEXT("retry"), FTeskuSchema::Bool(TEXT("Delete thumbnails that would not decode and fetch them again"))),
				},
				{}),
			true, &LoadThumbnails);
		// The flag is false because GetAssetInfo returns its information directly, even with
		// refresh=true. In that case the answer also carries the job_id and a first snapshot of
		// the job, and the re-read data has to be fetched by a later call.
		Tool(TEXT("get_asset_info"),
			TEXT("What Tesku and this project know about one asset, by Tesku asset_id or by Static Mesh asset_path: the cached library entry (name, mint state), whether its package is downloaded, the imported Static Mesh and a summary of its Tesku data (category, materials, dimensions in metres, physics, sim-ready level). refresh=true also re-reads the asset from Tesku in a job (mint state, name)."),
			FTeskuSchema::Object(
				{
					Prop(TEXT("asset_id"), FTeskuSchema::String(TEXT("Tesku PBR asset id"))),
					Prop(TEXT("asset_path"), FTeskuSchema::String(TEXT("Content path of an imported Static Mesh, e.g. /Game/Tesku/Kitchen/Mug/SM_Mug"))),
					Prop(TEXT("refresh"), FTeskuSchema::Bool(TEXT("Re-read the asset from Tesku (starts a job)"))),
				},
				{}),
			false, &GetAssetInfo);
	}

	// Registers the detail card, the favourites and the updates. Only update_assets passes true
	// for the job flag, as it downloads and imports; the others answer within the call.
	void RegisterCardFavouritesUpdates()
	{
		using namespace TeskuLibraryTools;
		Tool(TEXT("asset_card"),
			TEXT("The Library's detail card of one asset, as the panel shows it (the info button on a tile, or Space): name, description, category, subcategory, tags, size (dimensions_m [width, depth, height] and small/medium/large), materials, placements, mass_kg (once imported; null before), minted and mint_state, kind (model or material), project, created_at, thumbnail_path, imported_path (null when not in this project), favourite, and newer_asset_id when the library holds a newer version of the one imported here. details false means Tesku has not sent the asset's details yet. Reads only."),
			FTeskuSchema::Object({Prop(TEXT("asset_id"), FTeskuSchema::String(TEXT("Tesku asset id")))}, {TEXT("asset_id")}), false, &AssetCard);
		// The default of true sits in the schema, so a call with just an asset_id is described as
		// starring it. Unstarring needs an explicit false.
		Tool(TEXT("set_favourite"),
			TEXT("Star or unstar a library asset. Starred assets make the Favourites view (open_project favourites), newest star first. They are kept per user on this computer (favourites.json in the Tesku cache); the stars of the Tesku web app are not changed. Result {asset_id, favourite, changed, count}."),
			FTeskuSchema::Object(
				{
					Prop(TEXT("asset_id"), FTeskuSchema::String(TEXT("Tesku asset id"))),
					Prop(TEXT("favourite"), FTeskuSchema::WithDefault(FTeskuSchema::Bool(TEXT("true stars it, false unstars it")), MakeShared<FJsonValueBoolean>(true))),
				},
				{TEXT("asset_id")}),
			false, &SetFavourite);
		Tool(TEXT("list_favourites"), TEXT("The starred assets, newest star first: {assets: [{asset_id, name, project_id, imported_path}], count}. Reads only."),
			FTeskuSchema::Empty(), false, &ListFavourites);
		Tool(TEXT("list_updates"),
			TEXT("Assets imported here of which the library holds a newer version (the same library object, minted again or remade later): {updates: [{asset_id, mesh_path, newer_asset_id, name, imported_created_at, newer_created_at}], count}. update_assets brings them in. Only what the Library has read is compared, so sync_projects and the all listing come first. Reads only."),
			FTeskuSchema::Empty(), false, &ListUpdates);
		// Works as a pair with list_updates: the ids to pass are its asset_id values, which name
		// the versions already imported, not its newer_asset_id values. With no ids the whole of
		// that list is updated, which overwrites meshes in place, so callers should look at the
		// list first.
		Tool(TEXT("update_assets"),
			TEXT("Bring in the newer version of assets imported here (see list_updates): each is downloaded and imported over the Static Mesh already in the project, so every actor and reference keeps it and shows the new version. Nothing new is placed. asset_ids are the imported (older) assets; without them everything list_updates lists is updated. Unreal cannot undo an import. The result is as import_assets's."),
			FTeskuSchema::Object({Prop(TEXT("asset_ids"), FTeskuSchema::StringArray(TEXT("The imported assets to update (default: all that have a newer version)")))}, {}),
			true, &UpdateAssets);
	}
}

// Connects the library service to the editor and then registers the tools. The check below looks
// for library_state, the first tool registered here, and stands before everything else so that a
// repeated call neither sets the hooks again nor adds a second pair of state providers. If that
// tool is renamed, the name in the check must change with it.
void FTeskuEditorCommands::RegisterLibrary()
{
	using namespace Tesku::Private::LibraryRegistration;
	// A second registration adds nothing.
	if (FTeskuCommandRegistry::Get().Contains(FName(TEXT("library_state")))) { return; }
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	// The hooks are plain function addresses stored on the service, which lets it call import code
	// without including its headers. They are set before any tool is registered, so no library
	// tool can be called through the registry while a hook is still unset.
	Library.ImportHook = &TeskuLibraryTools::ImportLibraryAsset;
	Library.PreparePackageHook = &FTeskuImportPipeline::PrepareRead;
	// This hook answers for one asset and FindImportedAssetsHook for many. GetAssetInfo calls the
	// same pipeline function directly, so both routes agree on which mesh belongs to an id.
	Library.FindImportedAssetHook = &FTeskuImportPipeline::FindImportedAsset;
	Library.MakePictureHook = &TeskuLibraryTools::WriteThumbnailPng;
	Library.FindImportedAssetsHook = &FTeskuImportPipeline::FindImportedAssets;
	// Called for assets that are maps only. The function trims the requested name and uses "Tesku
	// Material" when nothing is left. Its result gets kind "material", and renamed_from only when
	// the chosen name differs by more than letter case: a request for Oak that ends up as Oak2
	// reports renamed_from Oak.
	Library.MaterialHook = &TeskuLibraryTools::BuildLibraryMaterial;
	// The lambda captures nothing and asks for the service on each call, so the block shows the
	// state at the time of the request and not at registration.
	FTeskuCoreCommands::AddStateProvider(TEXT("library"), [](FJsonObject& State) { State.SetObjectField(TEXT("library"), FTeskuLibraryService::Get().State()); });
	FTeskuCoreCommands::AddStateProvider(TEXT("thumbnails"), &TeskuLibraryTools::ThumbnailStateSection);
	// Built once, after the check, from the struct's default initialisers. Only the collection
	// tools need it; the other groups make their own schemas.
	const FSharedSchemas Shared;
	RegisterStateAndCollections(Shared);
	RegisterImportAndPlace();
	RegisterFindAndCard();
	// The imported-asset tools are registered by a function of TeskuLibraryTools, not by this
	// namespace. Its place between the two neighbours sets where those tools come in the
	// registration order.
	TeskuLibraryTools::RegisterImportedAssets();
	RegisterCardFavouritesUpdates();
}
