// Opening a project, collection or view: answered at once from the cache or the built views,
// with the project's assets read again in the background ("open_project").
#include "Api/TeskuApiJson.h"
#include "Api/TeskuLibraryApi.h"
#include "Dom/JsonObject.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuStorage.h"
#include "TeskuLog.h"

namespace
{
	// Opens one project, collection or view, and reads a project's or collection's assets from the
	// service in a job. OpenProject picks the path by kind of id; RefreshProjectAssets lifts the
	// throttle and goes back through it. StartFetchProject runs FetchProject in the job, then
	// stores the answer in Cache in a main thread step, looks for materials and loads missing
	// thumbnails, in that order. OpenProjectId, Cache and ProjectFetchedAt are the state that ties
	// these calls together.
	FTeskuRequestOptions JobOptions(FTeskuJobContext& Context)
	{
		return UE::Tesku::Api::RequestOptions(true, Context.CancelFlag());
	}

	/** The texture assets made in the project's graphs that the list does not hold yet. */
	void AddGraphAssets(const FTeskuLibraryApi& Api, const FString& ProjectId, TArray<FTeskuAssetModel>& Assets, FTeskuJobContext& Context,
		const FTeskuRequestOptions& Options)
	{
		// Holds the listed ids and the ones added below, so an asset used by several graph nodes
		// is added once.
		TSet<FString> Held;
		for (const FTeskuAssetModel& Asset : Assets) { Held.Add(Asset.AssetId); }
		for (const TTuple<FString, FString>& Ref : Api.FetchGraphAssetRefs(ProjectId, Options))
		{
			if (Context.IsCancelled()) { return; }
			const FString& AssetId = Ref.Get<0>();
			if (Held.Contains(AssetId)) { continue; }
			// Marked before the fetch: an id whose read fails is not asked for again when a later
			// reference names it.
			Held.Add(AssetId);
			TValueOrError<FTeskuAssetModel, FTeskuError> Detail = Api.FetchAsset(AssetId, Options);
			// One unreadable asset is left out; the remaining references are still read.
			if (Detail.HasError()) { continue; }
			FTeskuAssetModel Asset = Detail.StealValue();
			Asset.bFromGraph = true;
			if (Asset.ThumbnailUrl.IsEmpty()) { Asset.ThumbnailUrl = Ref.Get<1>(); }
			Assets.Add(MoveTemp(Asset));
		}
	}

	/** A cached record taken for a listed row without asking the service again. */
	FTeskuAssetModel FromCache(const FTeskuAssetModel& Cached, const FTeskuAssetModel& Row, bool bFillLibraryId)
	{
		FTeskuAssetModel Taken = Cached;
		// The listing's picture address wins over the cached one, even when it is empty.
		Taken.ThumbnailUrl = Row.ThumbnailUrl;
		// The service listed this asset itself, so a mark left from an earlier graph read no
		// longer applies.
		Taken.bFromGraph = false;
		if (bFillLibraryId && Taken.LibraryAssetId.IsEmpty()) { Taken.LibraryAssetId = Row.LibraryAssetId; }
		return Taken;
	}
}

// Only an empty id, a busy service or a first fetch that cannot start gives an error. Where
// something is already known, a background read that fails to start is at most logged and the
// known answer is returned.
TValueOrError<FTeskuLibraryOpenResult, FTeskuError> FTeskuLibraryService::OpenProject(const FString& Id)
{
	if (Id.IsEmpty()) { return MakeError(FTeskuError::InvalidParams(TEXT("A project id is required."))); }
	EnsureCacheLoaded();
	FTeskuLibraryOpenResult Result;

	if (FTeskuProjectModel::IsViewId(Id))
	{
		// The id is set before Changed, so listeners told of the change already read the new one.
		// Changed also marks the views stale before GetView is asked below.
		SetOpenProjectId(Id);
		Changed();
		const FTeskuProjectModel* View = GetView(Id);
		const int32 Count = View ? View->Assets.Num() : 0;
		// The other views end here without asking the service; only the view of all assets can
		// start a library read.
		if (Id != FTeskuProjectModel::AllId())
		{
			Result.Message = FString::Printf(TEXT("%s: %d asset(s)."), View ? *View->Name : *Id, Count);
			return MakeValue(MoveTemp(Result));
		}
		Result.Message = FString::Printf(TEXT("All assets: %d known."), Count);
		// A default date means no read has started since the last Reset, so it never counts as
		// recent.
		const bool bRecent = AllReadStartedAt != FDateTime() && FDateTime::UtcNow() - AllReadStartedAt < FTimespan::FromSeconds(AllReopenSeconds);
		if (bRecent || !FTeskuConfig::Effective().HasKey()) { return MakeValue(MoveTemp(Result)); }
		FJobResult Read = LoadAllAssets(false);
		if (Read.HasValue())
		{
			Result.Job = Read.GetValue();
			Result.Message = Count == 0 ? FString(TEXT("Reading your library...")) : FString::Printf(TEXT("All assets: %d known - checking library for new assets..."), Count);
		}
		else if (Read.GetError().Kind != ETeskuErrorKind::Busy)
		{
			// A Busy refusal stays silent. Either way the count worked out above is still the
			// answer.
			UE_LOG(LogTesku, Warning, TEXT("Library read not started: %s"), *Read.GetError().Message);
		}
		return MakeValue(MoveTemp(Result));
	}

	// Open first, so the id stays open even when no fetch can start.
	SetOpenProjectId(Id);
	const FTeskuProjectModel* Cached = Cache.Find(Id);
	if (Cached && Cached->bAssetsLoaded)
	{
		Changed();
		const FString Name = Cached->Name;
		const int32 Count = Cached->Assets.Num();
		Result.Message = FString::Printf(TEXT("Project '%s': %d asset(s) from cache."), *Name, Count);
		const FDateTime* FetchedAt = ProjectFetchedAt.Find(Id);
		// No noted time counts as stale. Reset empties ProjectFetchedAt, so the first open
		// afterwards checks the service even when the cache file already held the assets.
		const bool bStale = !FetchedAt || FDateTime::UtcNow() - *FetchedAt >= FTimespan::FromSeconds(ReopenThrottleSeconds);
		if (FTeskuConfig::Effective().HasKey() && bStale && !IsBusy())
		{
			// The cached record goes along as Known, so FetchProject can reuse its assets instead
			// of reading each one again. The false keeps this refresh from holding the busy key.
			FJobResult Refresh = StartFetchProject(Id, TOptional<FTeskuProjectModel>(*Cached), false,
				FString::Printf(TEXT("Project '%s': %d asset(s) - checking for updates..."), *Name, Count));
			if (Refresh.HasValue()) { Result.Job = Refresh.GetValue(); }
			else { UE_LOG(LogTesku, Warning, TEXT("Project refresh not started: %s"), *Refresh.GetError().Message); }
		}
		return MakeValue(MoveTemp(Result));
	}

	FString Holder;
	// There are no loaded assets to show here, so a busy service is an error, unlike the cached
	// path, which just skips its refresh.
	if (IsBusy(&Holder)) { return MakeError(FTeskuError::Busy(Holder.IsEmpty() ? FString(BusyMessage()) : Holder)); }
	// A collection's record is passed on even without loaded assets, as its name and collection id
	// come from it. A plain project is passed as unset, which sends FetchProject to the full
	// project listing.
	const TOptional<FTeskuProjectModel> Known = (Cached && Cached->IsCollection()) ? TOptional<FTeskuProjectModel>(*Cached) : TOptional<FTeskuProjectModel>();
	FJobResult Fetch = StartFetchProject(Id, Known, true, TEXT("Searching project assets..."));
	if (Fetch.HasError()) { return MakeError(Fetch.StealError()); }
	Result.Message = TEXT("Searching project assets...");
	Result.Job = Fetch.GetValue();
	Changed();
	return MakeValue(MoveTemp(Result));
}

TValueOrError<FTeskuLibraryOpenResult, FTeskuError> FTeskuLibraryService::RefreshProjectAssets()
{
	EnsureCacheLoaded();
	if (OpenProjectId.IsEmpty()) { return MakeError(FTeskuError::Service(TEXT("Open a project first."), TEXT("no_project"))); }
	if (OpenProjectId == FTeskuProjectModel::AllId())
	{
		FJobResult Read = LoadAllAssets(true);
		if (Read.HasError()) { return MakeError(Read.StealError()); }
		FTeskuLibraryOpenResult Result;
		Result.Message = TEXT("Reading your library...");
		Result.Job = Read.GetValue();
		return MakeValue(MoveTemp(Result));
	}
	// Without a fetch time OpenProject sees the project as stale, so a refresh asked for by the
	// user is not held back by ReopenThrottleSeconds.
	ProjectFetchedAt.Remove(OpenProjectId);
	// A copy, because OpenProject takes its id by reference and writes OpenProjectId while it
	// runs.
	const FString Id = OpenProjectId;
	return OpenProject(Id);
}

FTeskuLibraryService::FJobResult FTeskuLibraryService::StartFetchProject(const FString& Id, const TOptional<FTeskuProjectModel>& Known, bool bHoldBusyKey,
	const FString& Message)
{
	// The session is opened before the job starts, so a settings problem comes back to the caller
	// as an error and no job is made.
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, false);
	if (Session.HasError()) { return MakeError(Session.StealError()); }
	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("project_id"), Id);
	// The job outlives this call, so the lambda holds its own copies of the settings, the id and
	// the known project.
	return FTeskuJobManager::Get().Start(TEXT("open_project"), Params, bHoldBusyKey ? BusyKey() : FName(NAME_None), BusyMessage(), Message,
		[Settings = Session.StealValue(), Id, Known](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			const FTeskuHttpClient Client(Settings.ApiKey, Settings.ApiEndpoint);
			const FTeskuStorage Storage = Settings.Storage();
			TValueOrError<FTeskuProjectModel, FTeskuError> Fetched = FetchProject(Client, Id, Known, Context);
			if (Fetched.HasError()) { return MakeError(Fetched.StealError()); }
			const FTeskuProjectModel Project = Fetched.StealValue();
			TArray<FPicture> Pictures;
			for (const FTeskuAssetModel& Asset : Project.Assets) { Pictures.Emplace(Asset.AssetId, Asset.ThumbnailUrl); }
			const TArray<FPicture> Missing = MissingThumbnails(Pictures, Storage);

			TArray<FString> KindCheck;
			// Service state is changed only inside this step, and KindCheck is filled here because
			// KindOf reads that state too. The job uses the list once the step has returned.
			TValueOrError<void, FTeskuError> Stored = Context.OnMainVoid([&Project, &Id, &KindCheck]() -> TValueOrError<void, FTeskuError>
				{
					FTeskuLibraryService& Service = FTeskuLibraryService::Get();
					// A Reset may have come while the job was reading. Without this the project
					// would go into an empty cache, and SaveCache would write that over the fuller
					// file.
					Service.EnsureCacheLoaded();
					Service.Cache.UpdateProject(Project);
					if (Service.StoredDuringSync.bWatching) { Service.StoredDuringSync.ProjectIds.Add(Id); }
					// Noted only after a successful read, so a failed fetch leaves the project
					// stale and the next open tries again.
					Service.ProjectFetchedAt.Add(Id, FDateTime::UtcNow());
					Service.SaveCache();
					Service.RefreshDownloaded();
					Service.Changed();
					for (const FTeskuAssetModel& Asset : Project.Assets)
					{
						// Assets past the limit keep their unknown kind and can be picked up by a
						// later fetch.
						if (KindCheck.Num() >= KindCheckLimit) { break; }
						if (!Asset.IsMinted() && Service.KindOf(Asset.AssetId).IsEmpty()) { KindCheck.Add(Asset.AssetId); }
					}
					return MakeValue();
				});
			if (Stored.HasError()) { return MakeError(Stored.StealError()); }

			int32 Materials = 0;
			const FTeskuLibraryApi Api(Client);
			// Ids go out in slices, the last one shorter: with a chunk size of 20, 45 ids would be
			// asked for as 20, 20 and 5.
			for (int32 Start = 0; Start < KindCheck.Num(); Start += ResolveChunkSize)
			{
				if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
				Context.Progress(TEXT("Checking which assets are materials..."), 0.9f);
				const TArray<FString> Chunk(KindCheck.GetData() + Start, FMath::Min(ResolveChunkSize, KindCheck.Num() - Start));
				TValueOrError<TMap<FString, FTeskuAssetFiles>, FTeskuError> Files = Api.FetchAssetFiles(Chunk, JobOptions(Context));
				if (Files.HasError())
				{
					// Cancelling ends the job. Any other failure only ends the material check,
					// since the project is already stored and its thumbnails can still be loaded.
					if (Files.GetError().Kind == ETeskuErrorKind::Cancelled) { return MakeError(Files.StealError()); }
					UE_LOG(LogTesku, Warning, TEXT("Could not check which assets are materials: %s"), *Files.GetError().Message);
					break;
				}
				TMap<FString, bool> Found;
				for (const TPair<FString, FTeskuAssetFiles>& Answer : Files.GetValue())
				{
					// A package decides first: such an asset is noted as no material even if its
					// files would also pass IsMaterial. An asset with neither is left out of
					// Found, so nothing is noted about it.
					if (Answer.Value.bHasPackage) { Found.Add(Answer.Key, false); }
					else if (Answer.Value.IsMaterial())
					{
						Found.Add(Answer.Key, true);
						++Materials;
					}
				}
				// Noted chunk by chunk, so answers already received are kept when a later chunk
				// fails or the job is cancelled.
				Context.OnMainVoid([Found]() -> TValueOrError<void, FTeskuError>
					{
						FTeskuLibraryService::Get().NoteKinds(Found);
						return MakeValue();
					});
			}

			int32 Saved = 0;
			if (Missing.Num() > 0)
			{
				Saved = DownloadThumbnails(Client, Missing, Storage, Context, true);
				// Changed marks the thumbnail index stale, so the files just saved are found.
				Context.PostMain([]() { FTeskuLibraryService::Get().Changed(); });
			}
			FString Final = FString::Printf(TEXT("Project '%s': %d asset(s)."), *Project.Name, Project.Assets.Num());
			if (Missing.Num() > 0) { Final += FString::Printf(TEXT(" Loaded %d thumbnail(s)."), Saved); }
			Context.Progress(Final, 1.0f);
			Context.Info(Final);

			const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
			Result->SetStringField(TEXT("project_id"), Id);
			Result->SetNumberField(TEXT("assets"), Project.Assets.Num());
			Result->SetNumberField(TEXT("new_thumbnails"), Saved);
			Result->SetNumberField(TEXT("new_materials"), Materials);
			return MakeValue(Result);
		});
}

// Works in two ways: the project's or collection's own listing, reusing cached records, or the
// listing of all projects, searched for the id. The second serves ungrouped assets, projects
// without a known record, and projects whose own listing was refused.
TValueOrError<FTeskuProjectModel, FTeskuError> FTeskuLibraryService::FetchProject(const FTeskuHttpClient& Client, const FString& Id,
	const TOptional<FTeskuProjectModel>& Known, FTeskuJobContext& Context)
{
	const FTeskuLibraryApi Api(Client);
	const FTeskuRequestOptions Options = JobOptions(Context);
	const bool bCollection = FTeskuProjectModel::IsCollectionId(Id);
	const bool bUngrouped = Id == FTeskuProjectModel::UngroupedId();

	if ((Known.IsSet() || bCollection) && !bUngrouped)
	{
		Context.Progress(bCollection ? TEXT("Reading collection assets...") : TEXT("Reading project assets..."), 0.2f);
		FTeskuProjectModel Base;
		Base.Id = Id;
		// Without a known record Base has no assets, so each listed row is read in full below.
		if (Known.IsSet()) { Base = *Known; }
		TValueOrError<TArray<FTeskuAssetModel>, FTeskuError> Rows = bCollection ? Api.FetchCollectionAssets(Base.CollectionId(), Options) : Api.FetchProjectAssets(Id, Options);
		// Only a 4xx answer for a plain project leads to the full listing: a 404 falls back, a 500
		// or a failed connection is returned as the error. Collections never fall back.
		const bool bFallBack = Rows.HasError() && !bCollection && Rows.GetError().Kind == ETeskuErrorKind::Api && Rows.GetError().Status >= 400
			&& Rows.GetError().Status <= 499;
		if (Rows.HasError() && !bFallBack) { return MakeError(Rows.StealError()); }
		if (!bFallBack)
		{
			const FDateTime Cutoff = FDateTime::UtcNow() - FTimespan::FromSeconds(EnrichmentRecheckWindowSeconds);
			int32 Rechecks = 0;
			TArray<FTeskuAssetModel> Output;
			const TArray<FTeskuAssetModel>& Listed = Rows.GetValue();
			for (int32 Index = 0; Index < Listed.Num(); ++Index)
			{
				if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
				const FTeskuAssetModel& Row = Listed[Index];
				const FTeskuAssetModel* Cached = Base.FindAsset(Row.AssetId);
				const bool bRecent = Row.CreatedAt != FDateTime() && Row.CreatedAt >= Cutoff;
				// A cached asset is read again only while it has no search text, was created
				// within the recheck window and the limit is not used up. With a limit of 5, the
				// sixth such asset comes from the cache.
				const bool bReread = Cached && Cached->SearchText.IsEmpty() && bRecent && Rechecks < EnrichmentRecheckLimit;
				if (Cached && !bReread)
				{
					Output.Add(FromCache(*Cached, Row, true));
					continue;
				}
				if (bReread) { ++Rechecks; }
				// Asset reads fill the progress from 0.2 towards 0.8: with 10 rows, Index 5 shows
				// asset 6/10 at 0.2 + 0.6 * 0.5 = 0.5.
				Context.Progress(FString::Printf(TEXT("Reading asset %d/%d..."), Index + 1, Listed.Num()), 0.2f + 0.6f * (float)Index / (float)FMath::Max(Listed.Num(), 1));
				TValueOrError<FTeskuAssetModel, FTeskuError> Detail = Api.FetchAsset(Row.AssetId, Options);
				if (Detail.HasValue())
				{
					FTeskuAssetModel Taken = Detail.StealValue();
					Taken.bFromGraph = false;
					// The detail answer leads; the listed row only fills what it left empty.
					if (Taken.ThumbnailUrl.IsEmpty()) { Taken.ThumbnailUrl = Row.ThumbnailUrl; }
					if (Taken.LibraryAssetId.IsEmpty()) { Taken.LibraryAssetId = Row.LibraryAssetId; }
					if (Taken.CreatedAt == FDateTime()) { Taken.CreatedAt = Row.CreatedAt; }
					Output.Add(MoveTemp(Taken));
					continue;
				}
				const ETeskuErrorKind Kind = Detail.GetError().Kind;
				// A refused key or a cancel would meet the following rows too, so the whole read
				// ends. Other errors cost only this asset its fresh details: the cached record or
				// the bare row stands in.
				if (Kind == ETeskuErrorKind::Auth || Kind == ETeskuErrorKind::Cancelled) { return MakeError(Detail.StealError()); }
				Output.Add(Cached ? FromCache(*Cached, Row, false) : Row);
			}
			if (!bCollection)
			{
				Context.Progress(TEXT("Reading the project graph..."), 0.85f);
				// Runs after the listing, so Output already holds the listed ids and only assets
				// found solely in the graph are added.
				AddGraphAssets(Api, Id, Output, Context, Options);
			}
			FTeskuProjectModel Answer;
			Answer.Id = Base.Id;
			Answer.Name = Base.Name;
			Answer.Assets = MoveTemp(Output);
			Answer.bAssetsLoaded = true;
			// Counted after the graph assets are in, so the number matches the stored list.
			Answer.AssetCount = Answer.Assets.Num();
			Answer.AssetsAt = FDateTime::UtcNow();
			return MakeValue(MoveTemp(Answer));
		}
	}

	Context.Progress(TEXT("Searching project assets..."), 0.2f);
	TArray<FTeskuProjectModel> Listed;
	TArray<FTeskuAssetModel> Ungrouped;
	TValueOrError<void, FTeskuError> All = Api.FetchAllProjects(Listed, Ungrouped, Options);
	if (All.HasError()) { return MakeError(All.StealError()); }
	// Ungrouped assets belong to no single project, so there is no graph to read for them.
	if (bUngrouped) { return MakeValue(FTeskuProjectModel::Ungrouped(Ungrouped, true)); }
	FTeskuProjectModel* Found = Listed.FindByPredicate([&Id](const FTeskuProjectModel& Project) { return Project.Id == Id; });
	if (!Found) { return MakeError(FTeskuError::Service(FString::Printf(TEXT("Project not found: %s"), *Id), TEXT("unknown_project"))); }
	Context.Progress(TEXT("Reading the project graph..."), 0.85f);
	AddGraphAssets(Api, Found->Id, Found->Assets, Context, Options);
	Found->AssetCount = Found->Assets.Num();
	// The project picture from the listing is dropped; the direct path above does not carry one
	// over either.
	Found->ThumbnailUrl.Empty();
	return MakeValue(MoveTemp(*Found));
}
