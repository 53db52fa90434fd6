// find_local and reindex_tesku_assets: the service's assets already imported here, searched by their
// registry tags (or by meaning through the service, then kept to what is imported), and their
// search tags brought up to date from each mesh's own record.
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Http/TeskuRequestOptions.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Search/TeskuLocalLibrary.h"
#include "Search/TeskuSearchIndex.h"
#include "Search/TeskuSearchReindexer.h"
#include "Services/TeskuLibraryService.h"
#include "SimReady/TeskuJsonNumbers.h"
#include "Settings/TeskuConfig.h"
#include "TeskuEditorCommands.h"

namespace Tesku::Private::FindLocalTools
{
	// One key for every search by meaning, so that while one runs a second start can be answered
	// with the "already running" text below.
	const TCHAR* const FindLocalBusyKey = TEXT("tesku.find_local");

	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema) { return MakeTuple(FString(Name), Schema); }

	// The names here must stay the strings that FindLocal and QueryFromParams read: a name changed
	// on one side only would read as absent and fall back to its default without an error. No
	// parameter is listed as required, so the rule that semantic needs a query is kept in
	// StartSearchByMeaning.
	TSharedPtr<FJsonObject> FindLocalSchema()
	{
		return FTeskuSchema::Object(
			{
				Prop(TEXT("query"), FTeskuSchema::String(FString(), -1, 512)),
				Prop(TEXT("semantic"), FTeskuSchema::Bool(TEXT("Search by meaning (Tesku's index), then keep what is imported here"))),
				Prop(TEXT("category"), FTeskuSchema::StringArray(TEXT("Tesku category tokens, e.g. furniture, kitchenware"))),
				Prop(TEXT("materials"), FTeskuSchema::StringArray(TEXT("Material classes, e.g. metal, wood, glass"))),
				Prop(TEXT("placements"), FTeskuSchema::StringArray(TEXT("floor, tabletop, wall, ..."))),
				Prop(TEXT("conditions"), FTeskuSchema::StringArray(TEXT("worn, rusted, cracked, ..."))),
				Prop(TEXT("sim_ready"), FTeskuSchema::Array(FTeskuSchema::Enum({TEXT("sim_ready"), TEXT("colliders_only"), TEXT("visual_only")}, FString()), FString())),
				Prop(TEXT("size"), FTeskuSchema::Array(FTeskuSchema::Enum({TEXT("small"), TEXT("medium"), TEXT("large")}, FString()), FString())),
				Prop(TEXT("has_looks"), FTeskuSchema::Bool(TEXT("Only meshes with more than one look"))),
				Prop(TEXT("minted"), FTeskuSchema::Bool(TEXT("Only minted (sim-ready data) assets"))),
				Prop(TEXT("sort"), FTeskuSchema::Enum({TEXT("name"), TEXT("size"), TEXT("mass"), TEXT("category"), TEXT("relevance")}, FString())),
				Prop(TEXT("limit"), FTeskuSchema::Integer(TEXT("Default 50; 0 = all"), 0, 10000)),
			},
			{});
	}

	// The first two parameters are choices of one source, not filters that add up: Reindex takes
	// asset_paths when it has entries, else all, else the stale meshes.
	TSharedPtr<FJsonObject> ReindexSchema()
	{
		return FTeskuSchema::Object(
			{
				Prop(TEXT("asset_paths"), FTeskuSchema::StringArray(TEXT("Static Mesh content paths; default: every stale Tesku mesh"))),
				Prop(TEXT("all"), FTeskuSchema::Bool(TEXT("Every Tesku mesh, not only stale ones"))),
				Prop(TEXT("save"), FTeskuSchema::Bool(TEXT("Save packages that had no other unsaved changes (default true)"))),
			},
			{});
	}

	// Puts each item through the same Token function that the local list uses for its categories
	// and materials, so both sides compare in one form. Two spellings with the same token are kept
	// once, at the place of the first.
	void AddTokens(const TSharedPtr<FJsonObject>& Params, const TCHAR* Key, TArray<FString>& OutTokens)
	{
		for (const FString& Item : FTeskuParams::Strings(Params, Key))
		{
			const FString Token = FTeskuSearchIndex::Token(Item);
			if (!OutTokens.Contains(Token)) { OutTokens.Add(Token); }
		}
	}

	/** The filters, flags, sort and limit of the parameters; the text is the caller's to set. */
	FTeskuLocalQuery QueryFromParams(const TSharedPtr<FJsonObject>& Params)
	{
		FTeskuLocalQuery Query;
		AddTokens(Params, TEXT("category"), Query.Categories);
		AddTokens(Params, TEXT("materials"), Query.Materials);
		AddTokens(Params, TEXT("placements"), Query.Placements);
		AddTokens(Params, TEXT("conditions"), Query.Conditions);
		AddTokens(Params, TEXT("sim_ready"), Query.SimReady);
		AddTokens(Params, TEXT("size"), Query.Sizes);
		// An absent flag and an explicit false give the same query, so a caller can ask for only
		// the meshes with looks but not for only those without. The same goes for minted.
		Query.bHasLooks = FTeskuParams::Bool(Params, TEXT("has_looks"), false);
		Query.bMinted = FTeskuParams::Bool(Params, TEXT("minted"), false);
		// An absent sort goes on as an empty string, not as one of the schema's values, and the
		// choice of order is then left to the query.
		Query.Sort = FTeskuParams::Str(Params, TEXT("sort"), FString());
		// The 50 must agree with the default named in the schema text; 0 is passed on as it is and
		// stands for no limit.
		Query.Limit = FTeskuParams::Int(Params, TEXT("limit"), 50);
		return Query;
	}

	// An empty list becomes an empty array, not a missing field, so a reader finds the same keys
	// on every asset.
	TSharedPtr<FJsonValue> StringList(const TArray<FString>& Texts)
	{
		TArray<TSharedPtr<FJsonValue>> Values;
		for (const FString& Text : Texts) { Values.Add(MakeShared<FJsonValueString>(Text)); }
		return MakeShared<FJsonValueArray>(Values);
	}

	// Every field is written whatever its value. A size_cm or mass_kg of 0 can therefore mean that
	// the tag was missing or not a number, and empty text that the tag was not there.
	TSharedPtr<FJsonObject> AssetToJson(const FTeskuLocalAsset& Asset)
	{
		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetStringField(TEXT("asset_path"), Asset.ObjectPath());
		Out->SetStringField(TEXT("asset_id"), Asset.AssetId);
		Out->SetStringField(TEXT("library_asset_id"), Asset.LibraryAssetId);
		Out->SetStringField(TEXT("name"), Asset.Name);
		Out->SetStringField(TEXT("project"), Asset.Project);
		Out->SetStringField(TEXT("category"), Asset.Category);
		Out->SetStringField(TEXT("subcategory"), Asset.Subcategory);
		Out->SetField(TEXT("materials"), StringList(Asset.Materials));
		Out->SetField(TEXT("substrates"), StringList(Asset.Substrates));
		Out->SetField(TEXT("placements"), StringList(Asset.Placements));
		Out->SetField(TEXT("conditions"), StringList(Asset.Conditions));
		Out->SetStringField(TEXT("sim_ready"), Asset.SimReady);
		Out->SetNumberField(TEXT("size_cm"), TeskuJsonNumbers::FromFloat(Asset.SizeCm));
		// The band is worked out from SizeCm on each call, so it follows the number above and is
		// not a stored value that could differ from it.
		Out->SetStringField(TEXT("size"), Asset.SizeBand());
		Out->SetStringField(TEXT("dimensions_cm"), Asset.DimensionsCm);
		Out->SetNumberField(TEXT("mass_kg"), TeskuJsonNumbers::FromFloat(Asset.MassKg));
		Out->SetNumberField(TEXT("looks"), Asset.Looks);
		Out->SetBoolField(TEXT("minted"), Asset.bMinted);
		Out->SetBoolField(TEXT("indexed"), Asset.bIndexed);
		return Out;
	}

	// The counted values become the field names, for example {"wood": 4, "metal": 2}; they come in
	// the map's own order, so read them by name and not by place.
	TSharedPtr<FJsonObject> CountsToJson(const TMap<FString, int32>& Counts)
	{
		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		for (const TPair<FString, int32>& Pair : Counts) { Out->SetNumberField(Pair.Key, Pair.Value); }
		return Out;
	}

	/** The answer of both paths; game thread (it reads the local library's list). */
	TSharedPtr<FJsonObject> ResultToJson(const FTeskuLocalResult& Result, const FString& QueryText, bool bSemantic)
	{
		TArray<TSharedPtr<FJsonValue>> Assets;
		for (const FTeskuLocalAsset& Asset : Result.Assets) { Assets.Add(MakeShared<FJsonValueObject>(AssetToJson(Asset))); }
		// This is the whole local list, not the matches: tesku_assets and not_indexed describe the
		// project and stay the same whatever the query filters out. With 120 meshes imported, 5 of
		// them stale, a query that finds nothing still reports 120 and 5.
		const TArray<FTeskuLocalAsset>& All = FTeskuLocalLibrary::Get().Assets();
		int32 NotIndexed = 0;
		for (const FTeskuLocalAsset& Asset : All)
		{
			if (!Asset.bIndexed) { ++NotIndexed; }
		}

		const TSharedPtr<FJsonObject> Facets = MakeShared<FJsonObject>();
		Facets->SetObjectField(TEXT("category"), CountsToJson(Result.Facets.Category));
		Facets->SetObjectField(TEXT("materials"), CountsToJson(Result.Facets.Materials));
		Facets->SetObjectField(TEXT("placements"), CountsToJson(Result.Facets.Placements));
		Facets->SetObjectField(TEXT("conditions"), CountsToJson(Result.Facets.Conditions));
		Facets->SetObjectField(TEXT("sim_ready"), CountsToJson(Result.Facets.SimReady));
		Facets->SetObjectField(TEXT("size"), CountsToJson(Result.Facets.Size));

		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetArrayField(TEXT("assets"), Assets);
		Out->SetNumberField(TEXT("total"), Result.Total);
		Out->SetNumberField(TEXT("tesku_assets"), All.Num());
		Out->SetNumberField(TEXT("not_indexed"), NotIndexed);
		Out->SetObjectField(TEXT("facets"), Facets);
		// The hint is present only when at least one mesh is stale, so a missing key means that
		// every listed mesh has current tags.
		if (NotIndexed > 0)
		{
			Out->SetStringField(TEXT("hint"),
				FString::Printf(TEXT("%d asset(s) were imported before search data existed and match by name only; reindex_tesku_assets updates them."), NotIndexed));
		}
		// Both paths pass the trimmed text, so this can differ from what the caller sent by its
		// outer spaces.
		Out->SetStringField(TEXT("query"), QueryText);
		Out->SetBoolField(TEXT("semantic"), bSemantic);
		return Out;
	}

	/** Ids of the kept rows: a set for the filter, and the first-place order for relevance. */
	void KeptIds(const TArray<TSharedPtr<FJsonObject>>& Rows, TSet<FString>& OutIds, TArray<FString>& OutOrder)
	{
		// Rows are read in the order the service gave them, and that order becomes the ranking.
		// Say row 1 is a match with PBR id P1 and library ids L1 and L2, row 2 has another
		// verdict, and row 3 is possible with P2 and L1: the set is P1, L1, L2, P2 and the order
		// is P1, L1, L2, P2, L1.
		for (const TSharedPtr<FJsonObject>& Row : Rows)
		{
			FString Verdict;
			// A row that is null or has no verdict text is passed over without failing the search.
			if (!Row.IsValid() || !Row->TryGetStringField(TEXT("verdict"), Verdict)) { continue; }
			if (!Verdict.Equals(TEXT("match"), ESearchCase::IgnoreCase) && !Verdict.Equals(TEXT("possible"), ESearchCase::IgnoreCase)) { continue; }
			TArray<FString> Ids;
			FString PbrId;
			// One row can name an asset by its PBR id, by library ids or by both, and all are
			// collected, since an imported mesh carries an asset id and a library asset id. The
			// PBR id goes first and so ranks ahead of the row's library ids.
			if (Row->TryGetStringField(TEXT("pbr_asset_id"), PbrId) && !PbrId.IsEmpty()) { Ids.Add(PbrId); }
			const TArray<TSharedPtr<FJsonValue>>* LibraryIds = nullptr;
			if (Row->TryGetArrayField(TEXT("library_asset_ids"), LibraryIds))
			{
				for (const TSharedPtr<FJsonValue>& Value : *LibraryIds)
				{
					FString Id;
					if (Value.IsValid() && Value->TryGetString(Id)) { Ids.Add(Id); }
				}
			}
			for (const FString& Id : Ids)
			{
				// The set drops repeats but the order list does not, so an id named by two rows
				// stands there twice and its first place is the one that ranks it.
				OutIds.Add(Id);
				OutOrder.Add(Id);
			}
		}
	}

	// Runs in three steps: checks on the calling thread that can refuse at once, the service's
	// search inside a job, then the local query back on the main thread. The caller gets the job's
	// start reply here, and the assets come as the job's result.
	FTeskuCommandResult StartSearchByMeaning(const TSharedPtr<FJsonObject>& Params, const FString& QueryText)
	{
		if (QueryText.IsEmpty())
		{
			return MakeError(FTeskuError::InvalidParams(TEXT("semantic=true needs a query: describe what you are looking for.")));
		}
		// Query.Text stays empty on this path. The service has already judged the text by meaning,
		// and a word match on top would drop assets that fit but do not contain the words.
		FTeskuLocalQuery Query = QueryFromParams(Params);
		// Opened before the job starts, so a session that cannot be opened is a direct error and
		// leaves no job behind.
		TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, false);
		if (Session.HasError()) { return MakeError(Session.StealError()); }

		// The job's own record holds just the query and the flag; the filters, sort and limit
		// travel in the Query captured by the lambda.
		const TSharedPtr<FJsonObject> JobParams = MakeShared<FJsonObject>();
		JobParams->SetStringField(TEXT("query"), QueryText);
		JobParams->SetBoolField(TEXT("semantic"), true);
		return FTeskuCoreCommands::JobStartReply(FTeskuJobManager::Get().Start(TEXT("find_local"), JobParams, FName(FindLocalBusyKey),
			TEXT("A search by meaning is already running."), TEXT("Searching by meaning..."),
			[Settings = Session.StealValue(), QueryText, Query](FTeskuJobContext& Context) mutable -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
			{
				// The job works on its own copies of the settings, text and query. The lambda is
				// mutable because the ids found below are written into its copy of the query.
				FTeskuRequestOptions Options;
				// Hands the job's cancel flag to the request, so that cancelling the job can also
				// end the wait for the service.
				Options.Cancel = Context.CancelFlag();
				TValueOrError<TArray<TSharedPtr<FJsonObject>>, FTeskuError> Rows =
					FTeskuLibraryService::SearchByMeaning(Settings, QueryText, TArray<FString>(), Options);
				if (Rows.HasError()) { return MakeError(Rows.StealError()); }
				TSet<FString> Ids;
				KeptIds(Rows.GetValue(), Ids, Query.RankedIds);
				// Set even when empty: no kept row means nothing here matches.
				Query.Ids = MoveTemp(Ids);
				// The local library's list and ticker have no locks and belong to the game thread,
				// so the query and the building of the answer go there. The captures are
				// references into this lambda, which stays alive until OnMain returns the
				// callback's value.
				return Context.OnMain<TSharedPtr<FJsonObject>>([&Query, &QueryText]() -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
					{
						return MakeValue(ResultToJson(FTeskuLocalLibrary::Get().Query(Query), QueryText, true));
					});
			}));
	}

	// The two paths answer differently: a word search returns the finished result, a search by
	// meaning returns a job to follow.
	FTeskuCommandResult FindLocal(const TSharedPtr<FJsonObject>& Params)
	{
		// Trimmed before the branch, so a query of spaces only counts as empty: by meaning it is
		// refused, by words it runs with no text.
		const FString QueryText = FTeskuParams::Str(Params, TEXT("query"), FString()).TrimStartAndEnd();
		if (FTeskuParams::Bool(Params, TEXT("semantic"), false)) { return StartSearchByMeaning(Params, QueryText); }
		FTeskuLocalQuery Query = QueryFromParams(Params);
		Query.Text = QueryText;
		return MakeValue(ResultToJson(FTeskuLocalLibrary::Get().Query(Query), QueryText, false));
	}

	FTeskuCommandResult Reindex(const TSharedPtr<FJsonObject>& Params)
	{
		TArray<FAssetData> Collected;
		const TArray<FString> Paths = FTeskuParams::Strings(Params, TEXT("asset_paths"));
		if (Paths.Num() > 0)
		{
			// The list is valid only until the next call into the library, so none may be made
			// inside this loop while Found points into it.
			const TArray<FTeskuLocalAsset>& All = FTeskuLocalLibrary::Get().Assets();
			for (const FString& Path : Paths)
			{
				const FTeskuLocalAsset* Found = All.FindByPredicate([&Path](const FTeskuLocalAsset& Asset)
					{
						// A top-level asset's path is its object path, so two forms cover the three.
						return Asset.ObjectPath().Equals(Path, ESearchCase::IgnoreCase) || Asset.AssetData.PackageName.ToString().Equals(Path, ESearchCase::IgnoreCase);
					});
				// One unknown path refuses the whole call. Nothing has been changed by then,
				// because the reindexing starts only after every path has been found.
				if (!Found) { return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("%s is not an imported Tesku Static Mesh."), *Path))); }
				// The entry is copied, so the collected list does not depend on the library's
				// list, which may be rebuilt once tags change.
				Collected.Add(Found->AssetData);
			}
		}
		else if (FTeskuParams::Bool(Params, TEXT("all"), false))
		{
			for (const FTeskuLocalAsset& Asset : FTeskuLocalLibrary::Get().Assets()) { Collected.Add(Asset.AssetData); }
		}
		else
		{
			Collected = FTeskuLocalLibrary::Get().NeedingReindex();
		}

		// A mesh that fails does not turn the command into an error: the failures are counted in
		// Stats and the reply is still a success, so a caller has to look at failed and errors.
		const FTeskuSearchReindexer::FStats Stats = FTeskuSearchReindexer::Get().ReindexNow(Collected, FTeskuParams::Bool(Params, TEXT("save"), true));
		// Must come after the run: the next use of the list then reads the new tags, and listeners
		// get a change event on a later tick.
		FTeskuLocalLibrary::Get().Invalidate();
		TArray<TSharedPtr<FJsonValue>> Errors;
		for (const FString& Error : Stats.Errors) { Errors.Add(MakeShared<FJsonValueString>(Error)); }
		const TSharedPtr<FJsonObject> Out = MakeShared<FJsonObject>();
		Out->SetNumberField(TEXT("updated"), Stats.Updated);
		Out->SetNumberField(TEXT("saved"), Stats.Saved);
		Out->SetNumberField(TEXT("left_unsaved"), Stats.Unsaved);
		Out->SetNumberField(TEXT("failed"), Stats.Failed);
		Out->SetArrayField(TEXT("errors"), Errors);
		Out->SetNumberField(TEXT("index_version"), FTeskuSearchIndex::IndexVersion);
		return MakeValue(Out);
	}
}

void FTeskuEditorCommands::RegisterSearch()
{
	namespace Tools = Tesku::Private::FindLocalTools;
	// Both commands are registered together, so finding the first stands for both, and a repeated
	// call does nothing.
	if (FTeskuCommandRegistry::Get().Contains(FName(TEXT("find_local")))) { return; }
	FTeskuCommandBuilder(TEXT("find_local"))
		.Group(TEXT("library"))
		.Desc(TEXT("Find Tesku assets already imported into this Unreal project, using the data Tesku delivered with them. query matches every word against name, "
				   "description, keywords, materials, conditions, placements, style and region; category, materials, placements, conditions, sim_ready and size "
				   "(small < 30 cm, medium to 1.5 m, large) filter by their Tesku values; has_looks keeps meshes with retextured looks. Results come with facets: "
				   "the count of each value among the assets matching the rest of the query. semantic=true searches by meaning in Tesku's own index (needs a "
				   "connection, spends nothing) and keeps only assets imported here, best first: it runs as a job. Reads only. Unlike search_library and "
				   "find_in_library, which search the Tesku library online, this searches this project."))
		.Params(Tools::FindLocalSchema())
		.Handler(&Tools::FindLocal)
		.Register();
	// The hint text in ResultToJson names this command, so a new name has to be set there as well.
	FTeskuCommandBuilder(TEXT("reindex_tesku_assets"))
		.Group(TEXT("library"))
		.Desc(TEXT("Bring the search data (Asset Registry tags) of imported Tesku meshes up to date from their stored Tesku record, with no download: for "
				   "assets imported by an older version (they then match find_local and the Content Browser's Tesku filters on every field). asset_paths limits "
				   "it; all=true redoes every Tesku mesh, not only the stale ones. Packages with no other unsaved changes are saved (save=false leaves them "
				   "dirty); read-only files are left unsaved."))
		.Params(Tools::ReindexSchema())
		.Handler(&Tools::Reindex)
		.Register();
}
