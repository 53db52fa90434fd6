/*
 * Keeps the list of imported assets that still wait for their minted package, stores it as JSON,
 * and asks the service about them at intervals. The ticker calls CheckNow, which starts one
 * background job over a copy of the list. The job downloads a minted package, has the import hook
 * re-import it on the game thread, and calls Finish there to drop the watch and notify. Add and
 * Remove save the list and broadcast the change through the generate service. The list is read
 * from disk on first use by EnsureLoaded. The two fetch methods at the end ask the service
 * directly and do not touch the list.
 */
#include "Services/TeskuMintWatcher.h"

#include "Api/TeskuApiRead.h"
#include "Api/TeskuLibraryApi.h"
#include "Api/TeskuStudioApi.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/Paths.h"
#include "Services/TeskuGenerateService.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuFiles.h"
#include "TeskuGenerateJobs.h"
#include "TeskuLog.h"
#include "TeskuStateFiles.h"

namespace
{
	TArray<TSharedPtr<FJsonValue>> Strings(const TArray<FString>& Values)
	{
		TArray<TSharedPtr<FJsonValue>> Out;
		for (const FString& Value : Values)
		{
			Out.Add(MakeShared<FJsonValueString>(Value));
		}
		return Out;
	}

	/** The asset offers its finished package: a "usdz" object, or "usdz" among its formats. */
	bool HasPackage(const TSharedPtr<FJsonObject>& Asset)
	{
		if (UE::Tesku::Api::ObjectField(Asset, TEXT("usdz")).IsValid())
		{
			return true;
		}
		if (const TArray<TSharedPtr<FJsonValue>>* Formats = UE::Tesku::Api::ArrayField(Asset, TEXT("available_formats")))
		{
			for (const TSharedPtr<FJsonValue>& Format : *Formats)
			{
				// The type is tested before the text is read, and FString's == ignores case, so
				// "USDZ" matches as well.
				if (Format.IsValid() && Format->Type == EJson::String && Format->AsString() == TEXT("usdz"))
				{
					return true;
				}
			}
		}
		return false;
	}

	/** Re-imports one minted package on the game thread. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Reimport(const FTeskuGenerateImportRequest& Import)
	{
		const FTeskuGenerateService::FImportHook& Hook = FTeskuGenerateService::Get().ImportHook;
		// Without a hook the job gets an error, reports the re-import as failed and keeps the
		// watch, so a later check tries again.
		if (!Hook)
		{
			return MakeError(FTeskuError::Internal(TEXT("No import pipeline is registered.")));
		}
		return Hook(Import);
	}
}

FTeskuMintWatcher& FTeskuMintWatcher::Get()
{
	static FTeskuMintWatcher Watcher;
	return Watcher;
}

FString FTeskuMintWatcher::StatePath()
{
	return FPaths::ConvertRelativePathToFull(FPaths::Combine(FPaths::ProjectSavedDir(), TEXT("Tesku"), TEXT("mint_watch.json")));
}

void FTeskuMintWatcher::EnsureLoaded()
{
	if (bLoaded)
	{
		return;
	}
	// Set before the read, so a missing or unreadable file is not read again on each call; the
	// list then simply starts empty.
	bLoaded = true;
	const TSharedPtr<FJsonObject> Object = UE::Tesku::Services::ReadJsonObject(StatePath());
	for (const TSharedPtr<FJsonObject>& Entry : TeskuApiRead::Objects(Object, TEXT("watches")))
	{
		FTeskuMintWatch Watch = FTeskuMintWatch::FromJson(Entry);
		// The id is the key for status requests and for Remove. A record without one is left out
		// here and disappears from the file at the next Save.
		if (!Watch.PbrAssetId.IsEmpty())
		{
			Watches.Add(MoveTemp(Watch));
		}
	}
}

// Rewrites the whole list. A failed write is only logged: the list in memory stays in force, and
// the next change tries to write again.
void FTeskuMintWatcher::Save()
{
	TArray<TSharedPtr<FJsonValue>> Entries;
	for (const FTeskuMintWatch& Watch : Watches)
	{
		Entries.Add(MakeShared<FJsonValueObject>(Watch.ToJson()));
	}
	const TSharedRef<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetNumberField(TEXT("version"), 1);
	Object->SetArrayField(TEXT("watches"), Entries);
	FString Error;
	if (!UE::Tesku::Services::WriteJsonObject(StatePath(), Object, &Error))
	{
		UE_LOG(LogTesku, Warning, TEXT("The mint watch list was not saved: %s"), *Error);
	}
}

void FTeskuMintWatcher::Start()
{
	EnsureLoaded();
	// A second Start keeps the running ticker; a second one would double the checks, and Stop
	// could remove only the one whose handle is stored.
	if (TickerHandle.IsValid())
	{
		return;
	}
	TickerHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("TeskuMintWatch"), CheckIntervalSeconds,
		[](float DeltaTime) { return FTeskuMintWatcher::Get().Tick(DeltaTime); });
}

void FTeskuMintWatcher::Stop()
{
	if (TickerHandle.IsValid())
	{
		FTSTicker::RemoveTicker(TickerHandle);
	}
	// Start tests this handle, so it has to be cleared before the watcher can be started again.
	TickerHandle.Reset();
}

bool FTeskuMintWatcher::Tick(float DeltaTime)
{
	EnsureLoaded();
	// Leaves early when there is nothing to ask or a check is still running, before a session is
	// opened for nothing. The result is true on each path because a ticker delegate that returns
	// false is unregistered.
	if (Watches.IsEmpty() || FTeskuJobManager::Get().IsBusy(BusyKey()))
	{
		return true;
	}
	TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = CheckNow();
	if (Started.HasError())
	{
		// Logged as Verbose because the same reason, such as a session that cannot be opened, can
		// come back at each interval.
		UE_LOG(LogTesku, Verbose, TEXT("Mint watch skipped: %s"), *Started.GetError().Message);
	}
	return true;
}

void FTeskuMintWatcher::Add(const FTeskuMintWatch& Watch)
{
	EnsureLoaded();
	// An asset has at most one watch: adding it again replaces the old entry and moves it to the
	// end of the list.
	Watches.RemoveAll([&Watch](const FTeskuMintWatch& Other) { return Other.PbrAssetId == Watch.PbrAssetId; });
	FTeskuMintWatch Added = Watch;
	// Tick 0 means the caller gave no time. A time that is set is kept, while the state is put
	// back to "minting" in either case.
	if (Added.AddedAt.GetTicks() == 0)
	{
		Added.AddedAt = FDateTime::UtcNow();
	}
	Added.State = TEXT("minting");
	Watches.Add(MoveTemp(Added));
	Save();
	FTeskuGenerateService::Get().OnChanged.Broadcast();
}

void FTeskuMintWatcher::Remove(const FString& PbrAssetId)
{
	EnsureLoaded();
	// Saves and broadcasts only if an entry really went, so Finish may be called for an id that
	// was removed in the meantime.
	if (Watches.RemoveAll([&PbrAssetId](const FTeskuMintWatch& Watch) { return Watch.PbrAssetId == PbrAssetId; }) > 0)
	{
		Save();
		FTeskuGenerateService::Get().OnChanged.Broadcast();
	}
}

void FTeskuMintWatcher::NudgeMinted(const FString& PbrAssetId)
{
	EnsureLoaded();
	if (Watches.ContainsByPredicate([&PbrAssetId](const FTeskuMintWatch& Watch) { return Watch.PbrAssetId == PbrAssetId; }))
	{
		// Checks the whole list, not just this asset. The result is ignored: if no check can start
		// now, the watch stays and a later tick asks again.
		CheckNow();
	}
}

// Returns the live array, not a copy. Add, Remove and Reset change it, so do not hold the
// reference or iterate over it across those calls.
const TArray<FTeskuMintWatch>& FTeskuMintWatcher::GetWatches()
{
	EnsureLoaded();
	return Watches;
}

// A shorter form than the saved one: the project, graph, node and mesh ids that ToJson writes are
// left out here.
TArray<TSharedPtr<FJsonValue>> FTeskuMintWatcher::StateJson()
{
	EnsureLoaded();
	TArray<TSharedPtr<FJsonValue>> Reply;
	for (const FTeskuMintWatch& Watch : Watches)
	{
		const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("pbr_asset_id"), Watch.PbrAssetId);
		Entry->SetStringField(TEXT("asset_path"), Watch.AssetPath);
		Entry->SetStringField(TEXT("project"), Watch.Project);
		Entry->SetStringField(TEXT("name"), Watch.Name);
		Entry->SetStringField(TEXT("state"), Watch.State.IsEmpty() ? FString(TEXT("minting")) : Watch.State);
		Entry->SetStringField(TEXT("added_at"), Watch.AddedAt.ToIso8601());
		Reply.Add(MakeShared<FJsonValueObject>(Entry));
	}
	return Reply;
}

void FTeskuMintWatcher::Reset()
{
	Watches.Empty();
	// With the list marked as loaded, the next call does not go back to the file, even if it could
	// not be deleted.
	bLoaded = true;
	// The flags mean that a missing file is no error, that a read-only file is deleted too, and
	// that nothing is logged.
	IFileManager::Get().Delete(*StatePath(), false, true, true);
}

void FTeskuMintWatcher::Finish(const FString& PbrAssetId, const FString& Message, bool bOk)
{
	// The watch goes first, so a notifier that reads the list no longer finds this asset in it.
	Remove(PbrAssetId);
	if (Notifier)
	{
		Notifier(Message, bOk);
	}
}

// Starts one check of the whole list as a job. It fails with "nothing_to_do" for an empty list,
// with the session's error if none can be opened, or with the job manager's error if the job
// cannot start. The outcome for each asset comes later, through Finish and the job's result.
TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> FTeskuMintWatcher::CheckNow()
{
	EnsureLoaded();
	if (Watches.IsEmpty())
	{
		return MakeError(FTeskuError::Service(TEXT("No imported asset is waiting for Tesku to mint it."), TEXT("nothing_to_do")));
	}
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, true);
	if (Session.HasError())
	{
		return MakeError(Session.StealError());
	}
	TArray<FString> Ids;
	for (const FTeskuMintWatch& Watch : Watches)
	{
		Ids.Add(Watch.PbrAssetId);
	}
	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetArrayField(TEXT("asset_ids"), Strings(Ids));

	// The job works on copies of the settings and the list, because the live list can change while
	// it runs. An asset added meanwhile waits for the next check. One removed meanwhile is still
	// processed, and its Finish then finds nothing to remove.
	return FTeskuJobManager::Get().Start(TEXT("mint_watch"), Params, BusyKey(), TEXT("Already checking for minted assets."),
		TEXT("Checking whether Tesku minted the new assets..."),
		[Settings = Session.StealValue(), Snapshot = Watches](FTeskuJobContext& Context) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
		{
			const FTeskuHttpClient Client(Settings.ApiKey, Settings.ApiEndpoint);
			const FTeskuStudioApi Studio(Client, Context.CancelFlag());
			const FTeskuLibraryApi Library(Client);
			const FTeskuStorage Storage = Settings.Storage();
			const FTeskuRequestOptions Options = UE::Tesku::Generate::DownloadOptions(Context.CancelFlag());
			const FString ProjectsDir = FPaths::Combine(Storage.DownloadsDir, TEXT("Projects"));
			TArray<FString> Minted;
			TArray<FString> Failed;
			TArray<FString> Waiting;
			TArray<TSharedPtr<FJsonValue>> Reimported;
			// Leaves the asset in the live list simply by not calling Finish, so the next check
			// asks again. An empty problem is the ordinary wait and gives no warning.
			const auto StillWaiting = [&Context, &Waiting](const FTeskuMintWatch& Watch, const FString& Problem)
			{
				if (!Problem.IsEmpty())
				{
					Context.Warning(FString::Printf(TEXT("%s: %s"), *Watch.Name, *Problem));
				}
				Waiting.Add(Watch.PbrAssetId);
			};

			for (const FTeskuMintWatch& Watch : Snapshot)
			{
				// A cancel ends the whole job, here and in the error branches below. Assets
				// handled earlier in the loop keep their outcome, since each is settled by its own
				// Finish call. Other errors concern only the current asset, and the loop goes on.
				if (Context.IsCancelled())
				{
					return MakeError(FTeskuError::Cancelled());
				}
				TValueOrError<FString, FTeskuError> Status = Studio.FetchMintStatus(Watch.PbrAssetId);
				if (Status.HasError())
				{
					if (Status.GetError().Kind == ETeskuErrorKind::Cancelled)
					{
						return MakeError(Status.StealError());
					}
					StillWaiting(Watch, Status.GetError().Message);
					continue;
				}
				// An empty status means there is no verdict yet, so this is a normal wait and not
				// a problem.
				if (Status.GetValue().IsEmpty())
				{
					StillWaiting(Watch, FString());
					continue;
				}
				if (Status.GetValue() == FTeskuStudioApi::MintFailed())
				{
					Failed.Add(Watch.PbrAssetId);
					const FString Message = FString::Printf(TEXT("Tesku could not mint \"%s\"; the early copy stays (no real-world scale or physics)."), *Watch.Name);
					Context.Warning(Message);
					// A failed asset leaves the watch list as well, otherwise each later check
					// would report it again. The list belongs to the game thread, hence the hop;
					// id and message are captured by value so the closure does not lean on the
					// loop's variables.
					Context.OnMainVoid([Id = Watch.PbrAssetId, Message]() -> TValueOrError<void, FTeskuError>
						{
							FTeskuMintWatcher::Get().Finish(Id, Message, false);
							return MakeValue();
						});
					continue;
				}

				Context.Progress(FString::Printf(TEXT("Downloading the minted \"%s\"..."), *Watch.Name), -1.0f);
				bool bPackageMinted = false;
				// Any status that is neither empty nor the failed one gets here. It does not prove
				// that the link already names the finished package, so bPackageMinted is asked for
				// separately and tested below.
				TValueOrError<FString, FTeskuError> Url = Library.FetchUsdzDownloadUrl(Watch.PbrAssetId, bPackageMinted, Options);
				if (Url.HasError())
				{
					if (Url.GetError().Kind == ETeskuErrorKind::Cancelled)
					{
						return MakeError(Url.StealError());
					}
					StillWaiting(Watch, Url.GetError().Message);
					continue;
				}
				if (!bPackageMinted)
				{
					// The link still names the early copy: the finished one comes soon.
					StillWaiting(Watch, FString());
					continue;
				}
				// The list comes from disk: its names reach folders only as safe names, inside Projects.
				const FString Path = Storage.AssetUsdzPath(Watch.Project, Watch.PbrAssetId);
				if (!FTeskuFiles::IsInsideFolder(Path, ProjectsDir))
				{
					StillWaiting(Watch, FString::Printf(TEXT("Could not write %s."), *Path));
					continue;
				}
				// Creates missing parent folders too; it runs after the folder test, so nothing is
				// created outside Projects.
				IFileManager::Get().MakeDirectory(*FPaths::GetPath(Path), true);
				TValueOrError<void, FTeskuError> Downloaded = Client.DownloadToFile(Url.GetValue(), Path, nullptr, Options);
				if (Downloaded.HasError())
				{
					if (Downloaded.GetError().Kind == ETeskuErrorKind::Cancelled)
					{
						return MakeError(Downloaded.StealError());
					}
					StillWaiting(Watch, Downloaded.GetError().Message);
					continue;
				}

				FTeskuGenerateImportRequest Import;
				Import.AssetId = Watch.PbrAssetId;
				Import.ProjectId = Watch.ProjectId;
				Import.Project = Watch.Project;
				Import.Name = Watch.Name;
				Import.UsdPath = Path;
				// These flags describe an update of an asset the project already has: nothing is
				// spawned, and the existing asset is re-imported instead of a new one being made.
				Import.bMinted = true;
				Import.bSpawn = false;
				Import.bFreshImport = false;
				Import.bReimportExisting = true;
				Import.GraphId = Watch.GraphId;
				Import.NodeId = Watch.NodeId;
				Import.MeshAssetId = Watch.MeshAssetId;
				Import.NodeType = FTeskuStudioApi::NodeGenerate3d();
				Import.Origin = TEXT("mint");
				// The job needs the import's result before it goes on, up to the timeout. The
				// closure owns a copy of the request, so it does not depend on this loop
				// iteration.
				TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Imported = Context.OnMain<TSharedPtr<FJsonObject>>(
					[Import]() { return Reimport(Import); }, FTeskuGenerateService::ImportMainTimeoutSeconds);
				if (Imported.HasError())
				{
					if (Imported.GetError().Kind == ETeskuErrorKind::Cancelled)
					{
						return MakeError(Imported.StealError());
					}
					// The watch stays, so a later check downloads the package and tries the import
					// again. This is logged as an error, which is why StillWaiting and its warning
					// are not used.
					Context.Error(FString::Printf(TEXT("Re-import of \"%s\" failed: %s"), *Watch.Name, *Imported.GetError().Message));
					Waiting.Add(Watch.PbrAssetId);
					continue;
				}
				Minted.Add(Watch.PbrAssetId);
				// The hook may succeed with a null object; an empty one then takes its place so
				// the asset id can still be reported.
				const TSharedPtr<FJsonObject> Reply = Imported.GetValue().IsValid() ? Imported.GetValue() : MakeShared<FJsonObject>();
				Reply->SetStringField(TEXT("pbr_asset_id"), Watch.PbrAssetId);
				Reimported.Add(MakeShared<FJsonValueObject>(Reply));
				const FString Message =
					FString::Printf(TEXT("Tesku minted \"%s\": re-imported in place with real-world scale, description and physics."), *Watch.Name);
				Context.Info(Message);
				Context.OnMainVoid([Id = Watch.PbrAssetId, Message]() -> TValueOrError<void, FTeskuError>
					{
						FTeskuMintWatcher::Get().Finish(Id, Message, true);
						return MakeValue();
					});
			}

			// An asset that gets through the loop lands in exactly one of the three lists, so
			// "checked" is their sum. The text leaves out the failed ones: 5 checked with 2
			// minted, 1 failed and 2 waiting reads "2 minted, 2 still minting."
			Context.Progress(FString::Printf(TEXT("%d minted, %d still minting."), Minted.Num(), Waiting.Num()), 1.0f);
			const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
			Result->SetNumberField(TEXT("checked"), Snapshot.Num());
			Result->SetArrayField(TEXT("minted"), Strings(Minted));
			Result->SetArrayField(TEXT("failed"), Strings(Failed));
			Result->SetArrayField(TEXT("waiting"), Strings(Waiting));
			Result->SetArrayField(TEXT("reimported"), Reimported);
			return MakeValue(Result);
		});
}

TSharedPtr<FJsonObject> FTeskuMintWatcher::FetchMintStates(const FTeskuHttpClient& Client, const TArray<FString>& AssetIds)
{
	const TSharedPtr<FJsonObject> States = MakeShared<FJsonObject>();
	for (const FString& Id : AssetIds)
	{
		// Skips empty ids and those already answered, so the list "a", "", "a" costs one request
		// and gives one field.
		if (Id.IsEmpty() || States->HasField(Id))
		{
			continue;
		}
		States->SetStringField(Id, FetchMintState(Client, Id));
	}
	return States;
}

// Reduces the asset's record to one word: "minted", "minting", "failed" or "not_minted", or
// "error: " with the message. A finished status alone is not enough for "minted"; the package has
// to be on offer too.
FString FTeskuMintWatcher::FetchMintState(const FTeskuHttpClient& Client, const FString& AssetId, float TimeoutSeconds)
{
	FTeskuRequestOptions Options;
	Options.bRetry = true;
	Options.TimeoutSeconds = TimeoutSeconds;
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Asset =
		Client.JsonRequest(TEXT("GET"), TEXT("/assets/") + UE::Tesku::Api::Segment(AssetId), nullptr, Options);
	if (Asset.HasError())
	{
		const FTeskuError& Error = Asset.GetError();
		// A 404 counts as "minting", not as an error, so an asset the service does not list yet is
		// simply waited for.
		return Error.Kind == ETeskuErrorKind::Api && Error.Status == 404 ? FString(TEXT("minting")) : FString::Printf(TEXT("error: %s"), *Error.Message);
	}
	const FString Status = UE::Tesku::Api::PlainText(Asset.GetValue(), TEXT("enriched_status")).ToLower();
	const bool bPackage = HasPackage(Asset.GetValue());
	if (Status == TEXT("failed") || Status == TEXT("error"))
	{
		return TEXT("failed");
	}
	if (Status == TEXT("succeeded"))
	{
		// Between the finished status and the package being offered, the asset still counts as
		// minting.
		return bPackage ? TEXT("minted") : TEXT("minting");
	}
	// Any other status text is taken as work in progress, so a status word that is new to this
	// code does not end the wait.
	if (!Status.IsEmpty())
	{
		return TEXT("minting");
	}
	// With no status at all, only the package decides. This is the one path that gives
	// "not_minted".
	return bPackage ? TEXT("minted") : TEXT("not_minted");
}
