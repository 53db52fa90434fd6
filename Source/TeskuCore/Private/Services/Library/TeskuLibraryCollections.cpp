// Collections: creating, filling, emptying, renaming and deleting them as jobs under their own
// busy key, each change followed by a re-read of the cached collections; tags cleaned up and
// assets resolved to the library ids the service wants.
#include "Api/TeskuApiJson.h"
#include "Api/TeskuLibraryApi.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"

namespace
{
	/** Assets of one add or create on their way to library ids. */
	struct FTeskuCollectionResolution
	{
		// Ids ready to be sent: the ones the caller gave, the ones the cache knew, and later the
		// ones fetched from the projects.
		TArray<FString> LibraryIds;
		// Project id to the asset ids still without a library id. Grouping them means one listing
		// per project, not one per asset.
		TMap<FString, TArray<FString>> PendingByProject;
		// Assets that ended up without a library id. They are reported in the job's result and do
		// not fail it as long as something else can be sent.
		TArray<FString> Unresolved;
	};

	// A second spelling of the prefix, accepted on input only: results are written with
	// CollectionPrefix().
	const TCHAR* const DashPrefix = TEXT("collection-");

	// Expects text that is already trimmed, otherwise a name made of blanks would pass as long
	// enough.
	bool IsValidCollectionName(const FString& Trimmed) { return Trimmed.Len() >= 1 && Trimmed.Len() <= FTeskuLibraryService::CollectionNameMaxLength; }

	/** The library ids of the assets whose project had to be asked; Auth and Cancel stop the work. */
	TValueOrError<void, FTeskuError> FetchPendingLibraryIds(const FTeskuLibraryApi& Api, const FTeskuRequestOptions& Options, FTeskuCollectionResolution& Resolution)
	{
		for (const TPair<FString, TArray<FString>>& Pending : Resolution.PendingByProject)
		{
			// Each project is listed once, and all its waiting assets are looked up in that one
			// answer.
			TValueOrError<TArray<FTeskuAssetModel>, FTeskuError> Listed = Api.FetchProjectAssets(Pending.Key, Options);
			if (Listed.HasError())
			{
				const ETeskuErrorKind Kind = Listed.GetError().Kind;
				// A refused key or a cancel would stop the remaining projects as well, so the
				// whole resolution ends here. Any other error costs only this project's assets,
				// which become unresolved while the loop goes on.
				if (Kind == ETeskuErrorKind::Auth || Kind == ETeskuErrorKind::Cancelled) { return MakeError(Listed.StealError()); }
				Resolution.Unresolved.Append(Pending.Value);
				continue;
			}
			for (const FString& AssetId : Pending.Value)
			{
				const FTeskuAssetModel* Found = Listed.GetValue().FindByPredicate([&AssetId](const FTeskuAssetModel& Asset) { return Asset.AssetId == AssetId; });
				// An asset that is listed but has no library id yet counts as unresolved, just
				// like one that is not listed at all.
				if (Found && !Found->LibraryAssetId.IsEmpty()) { Resolution.LibraryIds.Add(Found->LibraryAssetId); }
				else { Resolution.Unresolved.Add(AssetId); }
			}
		}
		// By now each waiting asset has moved to LibraryIds or to Unresolved, so none is left
		// pending.
		Resolution.PendingByProject.Empty();
		return MakeValue();
	}

	// The counterpart of BareCollectionId: requests to the service carry the bare id, while
	// results handed back carry the prefixed one.
	FString PrefixedCollectionId(const FString& OwnId) { return FTeskuProjectModel::CollectionPrefix() + OwnId; }
}

FString FTeskuLibraryService::BareCollectionId(const FString& CollectionId)
{
	// At most one prefix is removed, and case does not matter. If the first prefix does not match,
	// "COLLECTION-42" matches the second, loses its 11 characters and gives "42". An id with
	// neither prefix is returned unchanged, and a prefix with nothing after it gives an empty id,
	// which the callers refuse.
	for (const TCHAR* Prefix : {FTeskuProjectModel::CollectionPrefix(), DashPrefix})
	{
		if (CollectionId.StartsWith(Prefix, ESearchCase::IgnoreCase)) { return CollectionId.RightChop(FCString::Strlen(Prefix)); }
	}
	return CollectionId;
}

// Trims the tags, drops blanks and drops repeats without regard to case. The first spelling and
// the order are kept: " Wood", "wood", "" and "Metal " become "Wood" and "Metal". One tag that is
// too long refuses the whole list.
TValueOrError<TArray<FString>, FTeskuError> FTeskuLibraryService::CleanCollectionTags(const TArray<FString>& Tags)
{
	TArray<FString> Kept;
	TSet<FString> Seen;
	for (const FString& Tag : Tags)
	{
		const FString Trimmed = Tag.TrimStartAndEnd();
		if (Trimmed.IsEmpty() || Seen.Contains(Trimmed.ToLower())) { continue; }
		// The length is measured after trimming, so blanks around a tag do not count. A long tag
		// is refused and not cut, so the user never gets a tag they did not write.
		if (Trimmed.Len() > CollectionTagMaxLength)
		{
			return MakeError(FTeskuError::InvalidParams(
				FString::Printf(TEXT("A collection tag has at most %d characters: '%s' has %d."), CollectionTagMaxLength, *Trimmed, Trimmed.Len())));
		}
		Seen.Add(Trimmed.ToLower());
		Kept.Add(Trimmed);
	}
	// Counted after cleaning, so blanks and repeats do not use up the limit.
	if (Kept.Num() > CollectionMaxTags) { return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("A collection has at most %d tags."), CollectionMaxTags))); }
	return MakeValue(MoveTemp(Kept));
}

// The pointers lead into Cache.Projects. They hold only until that array changes, so use them at
// once and do not store them.
TArray<const FTeskuProjectModel*> FTeskuLibraryService::Collections()
{
	EnsureCacheLoaded();
	TArray<const FTeskuProjectModel*> Found;
	for (const FTeskuProjectModel& Project : Cache.Projects)
	{
		if (Project.IsCollection()) { Found.Add(&Project); }
	}
	return Found;
}

namespace
{
	// Sorts the assets into known, pending and unresolved using the cache alone, without a
	// request. The result holds copies of the ids, so the job can carry it along without reading
	// the cache from its own work.
	FTeskuCollectionResolution ResolveForCollection(FTeskuLibraryService& Service, const FTeskuProjectsCache& Cache, const TArray<FString>& AssetIds,
		const TArray<FString>& LibraryIds)
	{
		FTeskuCollectionResolution Resolution;
		// Ids given by the caller are taken as they are and come first.
		Resolution.LibraryIds = LibraryIds;
		for (const FString& AssetId : AssetIds)
		{
			const FString LibraryId = Service.LibraryAssetIdOf(AssetId);
			if (!LibraryId.IsEmpty())
			{
				Resolution.LibraryIds.Add(LibraryId);
				continue;
			}
			// Pending ids are later fetched by project id, so only an ordinary project counts as
			// the holder. An asset seen only in a collection or among the ungrouped ones goes to
			// Unresolved. If several projects hold the asset, the first one is asked.
			const FTeskuProjectModel* Holder = Cache.Projects.FindByPredicate([&AssetId](const FTeskuProjectModel& Project)
				{
					return !Project.IsCollection() && Project.Id != FTeskuProjectModel::UngroupedId() && Project.FindAsset(AssetId) != nullptr;
				});
			if (Holder) { Resolution.PendingByProject.FindOrAdd(Holder->Id).Add(AssetId); }
			else { Resolution.Unresolved.Add(AssetId); }
		}
		return Resolution;
	}

	// The parameters recorded with the job. They keep the ids as the caller spelled them, not the
	// bare or resolved ones used for the requests.
	TSharedPtr<FJsonObject> CollectionParams(const FString& CollectionId, const TArray<FString>& AssetIds)
	{
		const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
		Params->SetStringField(TEXT("collection_id"), CollectionId);
		Params->SetArrayField(TEXT("asset_ids"), UE::Tesku::Api::StringValues(AssetIds));
		return Params;
	}
}

FTeskuLibraryService::FJobResult FTeskuLibraryService::AddToCollection(const FString& CollectionId, const TArray<FString>& AssetIds, const TArray<FString>& LibraryIds)
{
	const FString OwnId = BareCollectionId(CollectionId);
	EnsureCacheLoaded();
	FTeskuCollectionResolution Resolution = ResolveForCollection(*this, Cache, AssetIds, LibraryIds);
	if (OwnId.IsEmpty()) { return MakeError(FTeskuError::InvalidParams(TEXT("Name the collection (collection_id)."))); }
	// Pending assets are enough to start, since the job may still find their library ids. The call
	// is refused here only when there is nothing to send and no project to ask.
	if (Resolution.LibraryIds.Num() == 0 && Resolution.PendingByProject.Num() == 0)
	{
		return MakeError(FTeskuError::InvalidParams(TEXT("None of these assets is in the synced library: sync, or give library asset ids.")));
	}
	// The work is mutable because fetching fills its own copy of Resolution with the ids it finds.
	return StartCollectionJob(TEXT("add_to_collection"), CollectionParams(CollectionId, AssetIds), TEXT("Adding to the collection..."),
		[OwnId, Resolution](const FTeskuLibraryApi& Api, const FTeskuRequestOptions& Options, bool& bOutReached) mutable -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			TValueOrError<void, FTeskuError> Fetched = FetchPendingLibraryIds(Api, Options, Resolution);
			if (Fetched.HasError()) { return MakeError(Fetched.StealError()); }
			// Reached when there were only pending assets and none of them turned out to have a
			// library id. Nothing has been changed, so bOutReached is still false and no re-read
			// follows.
			if (Resolution.LibraryIds.Num() == 0)
			{
				return MakeError(FTeskuError::Service(TEXT("Tesku has no library entry for these assets yet."), TEXT("not_in_library")));
			}
			int32 Added = 0;
			int32 Skipped = 0;
			// Set before the request and not after it: a request that fails may still have taken
			// effect, and the flag makes StartCollectionJob read the collections back.
			bOutReached = true;
			TValueOrError<void, FTeskuError> Sent = Api.AddCollectionAssets(OwnId, Resolution.LibraryIds, Added, Skipped, Options);
			if (Sent.HasError()) { return MakeError(Sent.StealError()); }
			const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
			Result->SetStringField(TEXT("collection_id"), PrefixedCollectionId(OwnId));
			Result->SetNumberField(TEXT("added"), Added);
			Result->SetNumberField(TEXT("skipped"), Skipped);
			// StartCollectionJob looks for this field by name and turns a non-empty list into a
			// warning.
			Result->SetArrayField(TEXT("unresolved"), UE::Tesku::Api::StringValues(Resolution.Unresolved));
			return MakeValue(Result);
		});
}

FTeskuLibraryService::FJobResult FTeskuLibraryService::CreateCollection(const FString& Name, const TArray<FString>& AssetIds, const TArray<FString>& LibraryIds,
	const TArray<FString>& Tags)
{
	const FString Trimmed = Name.TrimStartAndEnd();
	// The text says 1 to 100 while the check uses CollectionNameMaxLength, so the two have to be
	// changed together.
	if (!IsValidCollectionName(Trimmed)) { return MakeError(FTeskuError::InvalidParams(TEXT("A collection name has 1 to 100 characters."))); }
	TValueOrError<TArray<FString>, FTeskuError> Cleaned = CleanCollectionTags(Tags);
	if (Cleaned.HasError()) { return MakeError(Cleaned.StealError()); }
	const TArray<FString> CleanTags = Cleaned.StealValue();
	EnsureCacheLoaded();
	// Unlike an add, a create does not need any usable asset: with none, the collection is simply
	// made empty.
	FTeskuCollectionResolution Resolution = ResolveForCollection(*this, Cache, AssetIds, LibraryIds);

	// There is no collection id to record yet, as the service gives it out during the job.
	const TSharedPtr<FJsonObject> Params = CollectionParams(FString(), AssetIds);
	Params->SetStringField(TEXT("name"), Trimmed);
	if (CleanTags.Num() > 0) { Params->SetArrayField(TEXT("tags"), UE::Tesku::Api::StringValues(CleanTags)); }
	return StartCollectionJob(TEXT("create_collection"), Params, TEXT("Creating the collection..."),
		[Trimmed, CleanTags, Resolution](const FTeskuLibraryApi& Api, const FTeskuRequestOptions& Options, bool& bOutReached) mutable
			-> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			// Comes before the create, so that a refused key or a cancel at this point leaves no
			// empty collection behind.
			TValueOrError<void, FTeskuError> Fetched = FetchPendingLibraryIds(Api, Options, Resolution);
			if (Fetched.HasError()) { return MakeError(Fetched.StealError()); }
			// Names need not be unique: a create that timed out may have made one, so it is sent once.
			FTeskuRequestOptions Once = Options;
			Once.bRetry = false;
			bOutReached = true;
			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Created = Api.CreateCollection(Trimmed, CleanTags, Once);
			if (Created.HasError()) { return MakeError(Created.StealError()); }
			// The id from the answer is needed both to add the assets and to report the new
			// collection.
			const FString NewId = UE::Tesku::Api::PlainText(Created.GetValue(), TEXT("collection_id"));
			int32 Added = 0;
			int32 Skipped = 0;
			if (Resolution.LibraryIds.Num() > 0)
			{
				// The add goes out with the ordinary options; only the create is limited to a
				// single send.
				TValueOrError<void, FTeskuError> Sent = Api.AddCollectionAssets(NewId, Resolution.LibraryIds, Added, Skipped, Options);
				if (Sent.HasError())
				{
					// The error keeps its kind, and only the message is extended. The user learns
					// that the collection exists, so that they do not create it a second time.
					FTeskuError Partial = Sent.StealError();
					Partial.Message = FString::Printf(TEXT("Created \"%s\", but adding assets failed: %s"), *Trimmed, *Partial.Message);
					return MakeError(MoveTemp(Partial));
				}
			}
			const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
			Result->SetStringField(TEXT("collection_id"), PrefixedCollectionId(NewId));
			Result->SetStringField(TEXT("name"), Trimmed);
			Result->SetArrayField(TEXT("tags"), UE::Tesku::Api::StringValues(CleanTags));
			Result->SetNumberField(TEXT("added"), Added);
			Result->SetArrayField(TEXT("unresolved"), UE::Tesku::Api::StringValues(Resolution.Unresolved));
			return MakeValue(Result);
		});
}

FTeskuLibraryService::FJobResult FTeskuLibraryService::RemoveFromCollection(const FString& CollectionId, const TArray<FString>& AssetIds,
	const TArray<FString>& LibraryIds)
{
	FString Named = CollectionId.TrimStartAndEnd();
	EnsureCacheLoaded();
	// Without an id the collection that is open now is meant. If what is open is not a collection,
	// the call is refused, so an ordinary project is never taken for one.
	if (Named.IsEmpty())
	{
		if (!FTeskuProjectModel::IsCollectionId(OpenProjectId))
		{
			return MakeError(FTeskuError::InvalidParams(TEXT("Name the collection (collection_id), or open one first.")));
		}
		Named = OpenProjectId;
	}
	const FString OwnId = BareCollectionId(Named);
	TArray<FString> Ids = LibraryIds;
	for (const FString& AssetId : AssetIds)
	{
		const FString LibraryId = LibraryAssetIdOf(AssetId);
		// An id the library cannot translate is sent as it stands and not dropped, so each asset
		// given leads to one request.
		Ids.Add(LibraryId.IsEmpty() ? AssetId : LibraryId);
	}
	if (OwnId.IsEmpty() || Ids.Num() == 0) { return MakeError(FTeskuError::InvalidParams(TEXT("Name the collection and the assets to remove."))); }
	return StartCollectionJob(TEXT("remove_from_collection"), CollectionParams(Named, AssetIds), TEXT("Removing from the collection..."),
		[OwnId, Ids](const FTeskuLibraryApi& Api, const FTeskuRequestOptions& Options, bool& bOutReached) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			// One request per id, stopping at the first failure. If the third of five fails, the
			// first two stay removed, and the re-read brings the cache in line with that.
			for (const FString& Id : Ids)
			{
				bOutReached = true;
				TValueOrError<void, FTeskuError> Removed = Api.RemoveCollectionAsset(OwnId, Id, Options);
				if (Removed.HasError()) { return MakeError(Removed.StealError()); }
			}
			const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
			Result->SetStringField(TEXT("collection_id"), PrefixedCollectionId(OwnId));
			// Reached only after each request succeeded, so the number of ids sent is also the
			// number of removals that went through.
			Result->SetNumberField(TEXT("removed"), Ids.Num());
			return MakeValue(Result);
		});
}

FTeskuLibraryService::FJobResult FTeskuLibraryService::RenameCollection(const FString& CollectionId, const FString& NewName)
{
	const FString OwnId = BareCollectionId(CollectionId);
	const FString Trimmed = NewName.TrimStartAndEnd();
	// Both inputs are checked before a job starts, so a blank name never reaches the service.
	if (OwnId.IsEmpty() || !IsValidCollectionName(Trimmed))
	{
		return MakeError(FTeskuError::InvalidParams(TEXT("Name the collection and give it a new name of 1 to 100 characters.")));
	}
	const TSharedPtr<FJsonObject> Params = CollectionParams(CollectionId, {});
	Params->SetStringField(TEXT("name"), Trimmed);
	return StartCollectionJob(TEXT("rename_collection"), Params, TEXT("Renaming the collection..."),
		[OwnId, Trimmed](const FTeskuLibraryApi& Api, const FTeskuRequestOptions& Options, bool& bOutReached) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			// A rename that fails on the way back may have been carried out, so this too is marked
			// before the request.
			bOutReached = true;
			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Renamed = Api.RenameCollection(OwnId, Trimmed, Options);
			if (Renamed.HasError()) { return MakeError(Renamed.StealError()); }
			const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
			Result->SetStringField(TEXT("collection_id"), PrefixedCollectionId(OwnId));
			Result->SetStringField(TEXT("name"), Trimmed);
			return MakeValue(Result);
		});
}

FTeskuLibraryService::FJobResult FTeskuLibraryService::DeleteCollection(const FString& CollectionId)
{
	const FString OwnId = BareCollectionId(CollectionId);
	// An id that consists of the prefix alone is empty once the prefix is gone, and is refused
	// here as well.
	if (OwnId.IsEmpty()) { return MakeError(FTeskuError::InvalidParams(TEXT("Name the collection to delete."))); }
	return StartCollectionJob(TEXT("delete_collection"), CollectionParams(CollectionId, {}), TEXT("Deleting the collection..."),
		[OwnId](const FTeskuLibraryApi& Api, const FTeskuRequestOptions& Options, bool& bOutReached) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			bOutReached = true;
			TValueOrError<void, FTeskuError> Deleted = Api.DeleteCollection(OwnId, Options);
			if (Deleted.HasError()) { return MakeError(Deleted.StealError()); }
			const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
			Result->SetStringField(TEXT("collection_id"), PrefixedCollectionId(OwnId));
			Result->SetBoolField(TEXT("deleted"), true);
			return MakeValue(Result);
		});
}

// The frame shared by all collection changes: open a session, run Work as a job, then read the
// collections back and store them. Work must set its bOutReached before its first changing
// request, because a failure without the flag skips the re-read.
FTeskuLibraryService::FJobResult FTeskuLibraryService::StartCollectionJob(const FString& Kind, const TSharedPtr<FJsonObject>& Params, const FString& Progress,
	FCollectionWork Work)
{
	// A session that cannot be opened is returned to the caller directly, before any job exists.
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, false);
	if (Session.HasError()) { return MakeError(Session.StealError()); }
	EnsureCacheLoaded();
	// The jobs started here share one busy key. The settings and the open project are copied into
	// the job, so it keeps to the ones it started with even if they change meanwhile.
	return FTeskuJobManager::Get().Start(Kind, Params, CollectionsBusyKey(), CollectionsBusyMessage(), Progress,
		[Settings = Session.StealValue(), OpenAtStart = OpenProjectId, Work = MoveTemp(Work)](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			const FTeskuHttpClient Client(Settings.ApiKey, Settings.ApiEndpoint);
			const FTeskuLibraryApi Api(Client);
			const FTeskuRequestOptions Options = UE::Tesku::Api::RequestOptions(true, Context.CancelFlag());
			bool bReached = false;
			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Done = Work(Api, Options, bReached);
			// A change that reached the service, even one stopped part way, is read back.
			if (Done.HasError() && !bReached) { return MoveTemp(Done); }
			if (Done.HasValue())
			{
				const TArray<TSharedPtr<FJsonValue>>* Unresolved = UE::Tesku::Api::ArrayField(Done.GetValue(), TEXT("unresolved"));
				if (Unresolved && Unresolved->Num() > 0)
				{
					Context.Warning(FString::Printf(TEXT("%d asset(s) not added: Tesku has no library entry for them."), Unresolved->Num()));
				}
			}

			const FTeskuRequestOptions ReadOptions = UE::Tesku::Api::RequestOptions(true, Context.CancelFlag());
			// A failed re-read does not turn a finished change into a failed job: the cache just
			// keeps its earlier collections.
			TValueOrError<TArray<FTeskuProjectModel>, FTeskuError> Listed = Api.FetchCollections(ReadOptions);
			// Stays unset when no collection was open or its assets could not be read. That is
			// different from a set but empty array, which means the collection has no assets.
			TOptional<TArray<FTeskuAssetModel>> OpenAssets;
			if (FTeskuProjectModel::IsCollectionId(OpenAtStart))
			{
				TValueOrError<TArray<FTeskuAssetModel>, FTeskuError> Read = Api.FetchCollectionAssets(BareCollectionId(OpenAtStart), ReadOptions);
				if (Read.HasValue()) { OpenAssets = Read.StealValue(); }
			}
			if (Listed.HasValue())
			{
				const TArray<FTeskuProjectModel> Collections = Listed.StealValue();
				// The cache is changed through the context's main-thread call and not from the
				// job's own work. The locals are captured by reference, so they must live until
				// the call has run.
				Context.OnMainVoid([&Collections, &OpenAtStart, &OpenAssets]() -> TValueOrError<void, FTeskuError>
					{
						FTeskuLibraryService::Get().ApplyCollections(Collections, OpenAtStart, OpenAssets);
						return MakeValue();
					});
			}
			// The work's own outcome is returned even after a successful re-read, so a removal
			// that stopped part way is still reported as failed.
			return MoveTemp(Done);
		});
}
