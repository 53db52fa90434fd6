// The table of core commands: names, groups, flags, schemas and handlers, registered once.
#include "Commands/TeskuCoreCommands.h"

#include "Commands/TeskuAccountState.h"
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJobManager.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuEndpoints.h"
#include "TeskuVersion.h"

namespace
{
	const TCHAR* const SessionGroup = TEXT("session");
	const TCHAR* const JobsGroup = TEXT("jobs");

	// Serves both get_configuration and the reply of configure, so the two have the same shape.
	TSharedPtr<FJsonObject> DescribeConfiguration()
	{
		return FTeskuConfig::Describe(FTeskuVersion::Get(), FTeskuVersion::Engine(), FTeskuCoreCommands::IsBackgroundEditor());
	}

	// Common body of the refresh commands: open a session, join a running job of the same kind or
	// start a new one, and reply with the job. The reply comes before the data does; callers
	// follow the job to learn the outcome.
	FTeskuCommandResult Refresh(const TSharedPtr<FJsonObject>& Params, const TCHAR* Kind, const TCHAR* InitialMessage,
		FTeskuAccountState::FFetch (*MakeFetch)(const FTeskuEffectiveSettings&))
	{
		TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, false);
		// Without a usable session the command fails at once and no job is created.
		if (Session.HasError())
		{
			return MakeError(Session.StealError());
		}
		// One fetch at a time: a second call joins the running one instead of adding a thread.
		const FName BusyKey(Kind);
		// Kind doubles as the busy key, so two credit refreshes share one job while credits and
		// prices can be fetched side by side.
		if (const TSharedPtr<FTeskuJob> Running = FTeskuJobManager::Get().FindBusy(BusyKey))
		{
			return FTeskuCoreCommands::JobStartReply(MakeValue(Running.ToSharedRef()));
		}
		// MakeFetch is called only on this path, so joining a running job builds no second fetch.
		return FTeskuCoreCommands::JobStartReply(
			FTeskuJobManager::Get().Start(Kind, Params, BusyKey, FString(), InitialMessage, MakeFetch(Session.GetValue())));
	}

	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema)
	{
		return MakeTuple(FString(Name), Schema);
	}

	// Schema for commands whose one parameter is a required job_id.
	TSharedPtr<FJsonObject> JobIdOnly(const FString& Description)
	{
		return FTeskuSchema::Object({Prop(TEXT("job_id"), FTeskuSchema::String(Description, 1))}, {TEXT("job_id")});
	}
}

namespace
{
	// Brings an address to one form for comparison: " host/v1// " becomes "host/v1". Blank text,
	// or nothing but slashes, becomes the default address.
	FString EndpointText(FString Endpoint)
	{
		Endpoint.TrimStartAndEndInline();
		while (Endpoint.EndsWith(TEXT("/"))) { Endpoint.LeftChopInline(1); }
		return Endpoint.IsEmpty() ? FString(FTeskuEndpoints::DefaultApi()) : Endpoint;
	}

	/** An agent that moves the service address elsewhere would have the stored key sent there:
	 *  only a caller that gives the key too may do it (the settings page is not a command). */
	TValueOrError<void, FTeskuError> CheckEndpointChange(const TSharedPtr<FJsonObject>& Params, const FTeskuEffectiveSettings& Before)
	{
		FString Endpoint;
		// A call that leaves the endpoint alone has nothing to check. A blank endpoint is checked,
		// but counts as the default and passes.
		if (!Params.IsValid() || !Params->TryGetStringField(TEXT("api_endpoint"), Endpoint)) { return MakeValue(); }
		const FString Target = EndpointText(Endpoint);
		// The present address and the default one need no key. Both sides have lost their outer
		// spaces and trailing slashes, so retyping the same address with a final slash is no
		// change.
		if (Target.Equals(EndpointText(Before.ApiEndpoint), ESearchCase::IgnoreCase) || Target.Equals(FTeskuEndpoints::DefaultApi(), ESearchCase::IgnoreCase))
		{
			return MakeValue();
		}
		FString Key;
		// A key of only spaces does not count as given.
		if (Params->TryGetStringField(TEXT("api_key"), Key) && !Key.TrimStartAndEnd().IsEmpty()) { return MakeValue(); }
		return MakeError(FTeskuError::InvalidParams(
			TEXT("Changing api_endpoint needs api_key in the same call, so the stored key is never sent to a new address. The Tesku settings can change the address alone.")));
	}
}

FTeskuCommandResult FTeskuCoreCommands::Configure(const TSharedPtr<FJsonObject>& Params)
{
	// Read before anything is applied; the comparison below needs the old key and endpoint.
	const FTeskuEffectiveSettings Before = FTeskuConfig::Effective();
	TValueOrError<void, FTeskuError> Allowed = CheckEndpointChange(Params, Before);
	if (Allowed.HasError())
	{
		return MakeError(Allowed.StealError());
	}
	const TValueOrError<void, FTeskuError> Applied = FTeskuConfig::Configure(Params);
	// Read again even if Configure reported an error, and compared before that error is returned,
	// so a change that took effect before the failure still clears the old account's data.
	const FTeskuEffectiveSettings After = FTeskuConfig::Effective();
	// Another key or endpoint is another account: its balance and prices are not the old ones.
	if (!Before.ApiKey.Equals(After.ApiKey, ESearchCase::CaseSensitive) || !Before.ApiEndpoint.Equals(After.ApiEndpoint, ESearchCase::CaseSensitive))
	{
		// The comparison is exact, unlike the one in CheckEndpointChange: an endpoint that differs
		// only in letter case also clears the data, at the cost of fetching it again.
		FTeskuAccountState::Get().Forget();
	}
	if (Applied.HasError())
	{
		return MakeError(Applied.GetError());
	}
	return MakeValue(DescribeConfiguration());
}

// Each statement below builds one command on a temporary builder, so the chain has to end in
// Register or the command is lost with the builder.
void FTeskuCoreCommands::RegisterAll()
{
	FTeskuCommandRegistry& Registry = FTeskuCommandRegistry::Get();
	// get_state is registered first and serves as the mark that the table is in place. Without
	// this return a second call would trip the registry's duplicate check; after a registry Reset
	// the whole table is registered again.
	if (Registry.Find(FName(TEXT("get_state"))))
	{
		return;
	}

	FTeskuCommandBuilder(TEXT("get_state"))
		.Group(SessionGroup)
		.Desc(TEXT("Everything about the session at once: configuration, account, servers, running jobs, the open level and selection. Call this first."))
		.Handler([](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { return MakeValue(BuildState()); })
		.Register();

	// MainThread(false) lets Call run the handler on the thread that asked, so it answers even
	// while the editor is busy. Such handlers must not touch anything that belongs to the game
	// thread.
	FTeskuCommandBuilder(TEXT("get_configuration"))
		.Group(SessionGroup)
		.Desc(TEXT("Where the plugin reads its API key, endpoint and folders from. Never returns the key."))
		.MainThread(false)
		.Handler([](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult { return MakeValue(DescribeConfiguration()); })
		.Register();

	// LocalOnly makes Call refuse remote callers, and Register insists that the name is not on the
	// remote allowlist. No parameter is required, so a call may change a single setting.
	FTeskuCommandBuilder(TEXT("configure"))
		.Group(SessionGroup)
		.Desc(TEXT("Set the API key, endpoint, cache or downloads folder for this session; persist=true also saves them for next time."))
		.LocalOnly(true)
		.Params(FTeskuSchema::Object(
			{
				Prop(TEXT("api_key"), FTeskuSchema::String(TEXT("Your Tesku API key (live keys start with qoj_live_)"))),
				Prop(TEXT("api_endpoint"), FTeskuSchema::String(FString::Printf(TEXT("API root, such as %s"), FTeskuEndpoints::DefaultApi()))),
				Prop(TEXT("cache_dir"), FTeskuSchema::String(TEXT("Absolute folder for the cache"))),
				Prop(TEXT("downloads_dir"), FTeskuSchema::String(TEXT("Absolute folder for downloads"))),
				Prop(TEXT("persist"), FTeskuSchema::Bool(TEXT("Save to Editor Preferences and the secret store"))),
			},
			{}))
		.Handler(&FTeskuCoreCommands::Configure)
		.Register();

	// ReturnsJob only marks the command's description; the registry does not act on it, so the
	// handler itself has to reply with a job.
	FTeskuCommandBuilder(TEXT("check_update"))
		.Group(SessionGroup)
		.Desc(TEXT("Ask Tesku for the latest plugin version for this engine (the Tesku tab runs it once per editor session). A live, authenticated "
				   "request: the cheapest way to verify a key. Returns current, latest (null when Tesku publishes none for this engine), "
				   "update_available, engine and download_url."))
		.ReturnsJob(true)
		.Handler(&FTeskuCoreCommands::CheckUpdate)
		.Register();

	// The lambda adds the kind, the first message and the fetch that Refresh needs. The kind
	// equals the command's name, so a job can be traced back to its command.
	FTeskuCommandBuilder(TEXT("refresh_credits"))
		.Group(SessionGroup)
		.Desc(TEXT("Fetch the account's credit balance."))
		.ReturnsJob(true)
		.Handler([](const TSharedPtr<FJsonObject>& Params)
			{ return Refresh(Params, TEXT("refresh_credits"), TEXT("Refreshing credits..."), &FTeskuAccountState::CreditsFetch); })
		.Register();

	// Same path as refresh_credits with another kind, and so another busy key.
	FTeskuCommandBuilder(TEXT("refresh_pricing"))
		.Group(SessionGroup)
		.Desc(TEXT("Fetch the current credit prices (public PBR and Studio generation)."))
		.ReturnsJob(true)
		.Handler([](const TSharedPtr<FJsonObject>& Params)
			{ return Refresh(Params, TEXT("refresh_pricing"), TEXT("Refreshing prices..."), &FTeskuAccountState::PricingFetch); })
		.Register();

	FTeskuCommandBuilder(TEXT("list_jobs"))
		.Group(JobsGroup)
		.Desc(TEXT("Jobs started this session, oldest first; active_only hides finished ones."))
		.MainThread(false)
		.Params(FTeskuSchema::Object({Prop(TEXT("active_only"), FTeskuSchema::Bool(FString()))}, {}))
		.Handler([](const TSharedPtr<FJsonObject>& Params) -> FTeskuCommandResult
			{
				TArray<TSharedPtr<FJsonValue>> Snapshots;
				// Finished jobs are included unless the caller passes active_only=true.
				for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(FTeskuParams::Bool(Params, TEXT("active_only"), false)))
				{
					// Same arguments as in JobStartReply, so a listed job looks like the one
					// returned when it was started.
					Snapshots.Add(MakeShared<FJsonValueObject>(Job->Snapshot(-1, false)));
				}
				TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
				Result->SetArrayField(TEXT("jobs"), Snapshots);
				return MakeValue(Result);
			})
		.Register();

	FTeskuCommandBuilder(TEXT("get_job"))
		.Group(JobsGroup)
		.Desc(TEXT("A job's status, progress, log (from cursor) and result."))
		.MainThread(false)
		.Params(FTeskuSchema::Object(
			{
				Prop(TEXT("job_id"), FTeskuSchema::String(FString(), 1)),
				Prop(TEXT("cursor"), FTeskuSchema::Integer(TEXT("Log cursor from the previous read"), 0)),
			},
			{TEXT("job_id")}))
		.Handler([](const TSharedPtr<FJsonObject>& Params) -> FTeskuCommandResult
			{
				// Uses the same error and code as wait_job for an id it cannot find, so callers
				// can treat both alike.
				const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(FTeskuParams::Str(Params, TEXT("job_id"), FString()));
				if (!Job.IsValid())
				{
					return MakeError(FTeskuError::Service(TEXT("No such job."), TEXT("unknown_job")));
				}
				// Without a cursor the log is read from 0; a caller that polls passes the cursor
				// from its last read to get only what is new.
				return MakeValue(Job->Snapshot(FTeskuParams::Int(Params, TEXT("cursor"), 0), true));
			})
		.Register();

	// MainThread(false) matters here: sent to the main thread, a wait asked for by another thread
	// would occupy the editor for up to the full timeout. The default of 30 in the text must match
	// the one in WaitJob.
	FTeskuCommandBuilder(TEXT("wait_job"))
		.Group(JobsGroup)
		.Desc(TEXT("Wait up to timeout seconds for a job to finish and return it. Over HTTP this long-polls; in-process it pumps the editor."))
		.MainThread(false)
		.Params(FTeskuSchema::Object(
			{
				Prop(TEXT("job_id"), FTeskuSchema::String(FString(), 1)),
				Prop(TEXT("timeout"), FTeskuSchema::Number(TEXT("Seconds, default 30"), 0, 3600)),
				Prop(TEXT("cursor"), FTeskuSchema::Integer(FString(), 0)),
			},
			{TEXT("job_id")}))
		.Handler(&FTeskuCoreCommands::WaitJob)
		.Register();

	FTeskuCommandBuilder(TEXT("cancel_job"))
		.Group(JobsGroup)
		.Desc(TEXT("Ask a running job to stop. Cloud runs already submitted keep going on Tesku's side."))
		.Params(JobIdOnly(FString()))
		.Handler([](const TSharedPtr<FJsonObject>& Params) -> FTeskuCommandResult
			{
				const FString Id = FTeskuParams::Str(Params, TEXT("job_id"), FString());
				// Cancel's own error is passed on unchanged, for instance when it does not accept
				// the id.
				TValueOrError<void, FTeskuError> Cancelled = FTeskuJobManager::Get().Cancel(Id);
				if (Cancelled.HasError())
				{
					return MakeError(Cancelled.StealError());
				}
				TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
				Result->SetStringField(TEXT("job_id"), Id);
				// True means the request was accepted, not that the job has ended; wait_job or
				// get_job shows when it does.
				Result->SetBoolField(TEXT("cancel_requested"), true);
				return MakeValue(Result);
			})
		.Register();

	// Runs off the main thread because the records are read from the diagnostics folder.
	FTeskuCommandBuilder(TEXT("list_failures"))
		.Group(JobsGroup)
		.Desc(TEXT("Failed or cancelled jobs from earlier sessions too (the diagnostics journal), newest first."))
		.MainThread(false)
		.Params(FTeskuSchema::Object(
			{
				Prop(TEXT("limit"), FTeskuSchema::Integer(FString(), 1, 200)),
				Prop(TEXT("kind"), FTeskuSchema::String(TEXT("Only this job kind"))),
			},
			{}))
		.Handler(&FTeskuCoreCommands::ListFailures)
		.Register();

	// Evaluated at each failure, so a folder changed later by configure applies from then on.
	FTeskuJobManager::Get().FailureDirProvider = []() { return FTeskuConfig::Effective().Storage().DiagnosticsDir(); };
}
