/*
 * Serves the control API on the local HTTP host: server facts, command calls, and the listing,
 * polling and cancelling of jobs. The constructor only builds the route table; Start binds it,
 * once the host is running, and Stop unbinds it. Call passes a command to the registry and answers
 * at once, or leaves the answer to FTeskuWait when the command blocks or the client wants to wait
 * for the job it started. A handler returns true to claim the request, even where its answer comes
 * later.
 */
#include "Server/TeskuControlServer.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuEnvelope.h"
#include "Commands/TeskuParams.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HttpServerRequest.h"
#include "HttpServerResponse.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Server/TeskuHttpHost.h"
#include "Server/TeskuRouteSet.h"
#include "Server/TeskuWait.h"
#include "TeskuLog.h"
#include "TeskuVersion.h"

namespace
{
	/** The wait of a job-starting "/call" with wait and no timeout; the host cuts it to 50 s. */
	constexpr double DefaultCallWaitSeconds = 600.0;

	// A 400 reply for a request that is malformed before any command runs. It borrows the
	// invalid-parameters error and then replaces the code, so a client can tell the two apart.
	TUniquePtr<FHttpServerResponse> BadRequest(const FString& Message)
	{
		FTeskuError Error = FTeskuError::InvalidParams(Message);
		Error.Code = TEXT("bad_request");
		return FTeskuHttpHost::Json(400, FTeskuEnvelope::Failure(Error).Body);
	}
}

FTeskuControlServer& FTeskuControlServer::Get()
{
	static FTeskuControlServer Instance;
	return Instance;
}

FTeskuControlServer::FTeskuControlServer()
{
	// CreateRaw keeps a bare pointer to this object, so the routes must not stay bound longer than
	// the object lives.
	auto Route = [this](const TCHAR* Path, EHttpServerRequestVerbs Verbs, bool (FTeskuControlServer::*Handler)(const FHttpServerRequest&, const FHttpResultCallback&))
	{
		return FTeskuRouteSet::FRoute{Path, Verbs, FHttpRequestHandler::CreateRaw(this, Handler)};
	};
	Routes = MakeUnique<FTeskuRouteSet>(TArray<FTeskuRouteSet::FRoute>{
		Route(TEXT("/ping"), EHttpServerRequestVerbs::VERB_GET, &FTeskuControlServer::Ping),
		Route(TEXT("/capabilities"), EHttpServerRequestVerbs::VERB_GET, &FTeskuControlServer::Capabilities),
		Route(TEXT("/call"), EHttpServerRequestVerbs::VERB_POST, &FTeskuControlServer::Call),
		Route(TEXT("/jobs"), EHttpServerRequestVerbs::VERB_GET, &FTeskuControlServer::Jobs),
		Route(TEXT("/jobs/:id"), EHttpServerRequestVerbs::VERB_GET, &FTeskuControlServer::Job),
		Route(TEXT("/jobs/:id/cancel"), EHttpServerRequestVerbs::VERB_POST, &FTeskuControlServer::CancelJob),
	});
}

// Defaulted here, where FTeskuRouteSet is a complete type, as TUniquePtr needs in order to delete
// it.
FTeskuControlServer::~FTeskuControlServer() = default;

// Returns false while the host is not running, so the host has to be started first. A repeated
// call finds the routes bound and returns true without binding them twice.
bool FTeskuControlServer::Start()
{
	checkf(IsInGameThread(), TEXT("FTeskuControlServer::Start must run on the game thread"));
	if (!FTeskuHttpHost::Get().IsRunning()) { return false; }
	if (Routes->IsBound()) { return true; }
	if (!Routes->Bind()) { return false; }
	UE_LOG(LogTesku, Log, TEXT("Control server routes bound (/ping /capabilities /call /jobs)"));
	return true;
}

void FTeskuControlServer::Stop()
{
	Routes->Unbind();
}

bool FTeskuControlServer::IsRunning() const
{
	return Routes->IsBound();
}

bool FTeskuControlServer::Ping(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetStringField(TEXT("name"), TEXT("tesku"));
	Body->SetStringField(TEXT("app"), TEXT("unreal"));
	Body->SetStringField(TEXT("version"), FTeskuVersion::Get());
	Body->SetStringField(TEXT("engine"), FTeskuVersion::Engine());
	Body->SetNumberField(TEXT("protocol"), 1);
	Body->SetNumberField(TEXT("commands"), FTeskuCommandRegistry::Get().Num());
	OnComplete(FTeskuHttpHost::Json(200, Body));
	return true;
}

bool FTeskuControlServer::Capabilities(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	OnComplete(FTeskuHttpHost::Json(200, FTeskuCommandRegistry::Get().Capabilities(FTeskuVersion::Get())));
	return true;
}

// Checks the body first and answers 400 for a bad one, so no command runs on a half-understood
// request. After that there are three ways out: a blocking command is deferred whole, a started
// job is waited for if asked, and anything else is answered at once.
bool FTeskuControlServer::Call(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Body = FTeskuHttpHost::BodyAsObject(Request);
	if (Body.HasError())
	{
		OnComplete(BadRequest(Body.GetError().Message));
		return true;
	}
	// A reference into Body, so Body has to stay alive and unmoved for the rest of the call.
	const TSharedPtr<FJsonObject>& Object = Body.GetValue();

	const FString Command = FTeskuParams::Str(Object, TEXT("command"), FString());
	// A missing "command" reads as the empty default, so it is refused in the same way as an empty
	// one.
	if (Command.IsEmpty())
	{
		OnComplete(BadRequest(TEXT("'command' is required.")));
		return true;
	}
	// Parameters sent as JSON text or an array would otherwise run the command with its defaults.
	const TSharedPtr<FJsonValue> GivenParams = Object->TryGetField(TEXT("params"));
	// An absent or null "params" is let through and becomes an empty object below; "params": [1]
	// or "params": "{}" is refused.
	if (GivenParams.IsValid() && !GivenParams->IsNull() && GivenParams->Type != EJson::Object)
	{
		OnComplete(BadRequest(TEXT("'params' must be a JSON object of the command's parameters.")));
		return true;
	}
	TSharedPtr<FJsonObject> Params = FTeskuParams::Obj(Object, TEXT("params"));
	if (!Params.IsValid()) { Params = MakeShared<FJsonObject>(); }
	const bool bWait = FTeskuParams::Bool(Object, TEXT("wait"), false);
	const double Timeout = FTeskuParams::Num(Object, TEXT("timeout"), DefaultCallWaitSeconds);

	// Looked up, never added: a name nobody registered must not grow the name table.
	const FName Name(*Command, FNAME_Find);
	// A name that is not in the table comes back as None and skips this test; Execute then gets
	// the text itself and answers for it. This branch comes before "wait" is considered, so a
	// blocking command is deferred whatever the client sent there.
	if (!Name.IsNone() && FTeskuWait::IsBlockingCommand(Name)) { return FTeskuWait::DeferBlockingCommand(Name, Params, OnComplete); }

	const FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(Command, Params, ETeskuScope::Local, FTeskuWait::MainThreadTimeoutSeconds);
	// Waiting needs a success whose result carries a job_id. A failed command, or one that started
	// no job, is answered right away even with "wait": true.
	if (bWait && Envelope.Ok())
	{
		const FString JobId = FTeskuParams::Str(FTeskuParams::Obj(Envelope.Body, TEXT("result")), TEXT("job_id"), FString());
		if (!JobId.IsEmpty())
		{
			FTeskuWait::DeferJobResult(JobId, Timeout, Envelope.Body, OnComplete);
			return true;
		}
	}
	OnComplete(FTeskuWait::RenderEnvelope(Envelope));
	return true;
}

bool FTeskuControlServer::Jobs(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	TArray<TSharedPtr<FJsonValue>> Snapshots;
	for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(false))
	{
		Snapshots.Add(MakeShared<FJsonValueObject>(Job->Snapshot(-1, false)));
	}
	TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
	Body->SetArrayField(TEXT("jobs"), Snapshots);
	OnComplete(FTeskuHttpHost::Json(200, Body));
	return true;
}

bool FTeskuControlServer::Job(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	const FString* Id = Request.PathParams.Find(TEXT("id"));
	// A missing id and an unknown id both end as a null job, and so as the same 404.
	const TSharedPtr<FTeskuJob> Found = Id ? FTeskuJobManager::Get().Find(*Id) : nullptr;
	if (!Found.IsValid())
	{
		OnComplete(FTeskuHttpHost::Json(404, FTeskuEnvelope::Failure(FTeskuError::Service(TEXT("No such job."), TEXT("unknown_job"))).Body));
		return true;
	}
	// Without these query values both are 0: no waiting, and reading from the start. Text that is
	// not a plain decimal, such as wait=1e3, also falls back to 0.
	const double Wait = FTeskuHttpHost::QueryNumber(Request, TEXT("wait"), 0.0);
	const int64 Cursor = FTeskuWait::ToCursor(FTeskuHttpHost::QueryNumber(Request, TEXT("cursor"), 0.0));
	FTeskuWait::DeferJobSnapshot(Found.ToSharedRef(), Wait, Cursor, OnComplete);
	return true;
}

// A success says only that the cancel was requested, hence "cancel_requested": the job may still
// be running, and its end is seen by polling "/jobs/:id". Any error from Cancel is answered as 404
// with that error's own code.
bool FTeskuControlServer::CancelJob(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete)
{
	const FString* IdParam = Request.PathParams.Find(TEXT("id"));
	const FString Id = IdParam ? *IdParam : FString();
	TValueOrError<void, FTeskuError> Cancelled = FTeskuJobManager::Get().Cancel(Id);
	if (Cancelled.HasError())
	{
		OnComplete(FTeskuHttpHost::Json(404, FTeskuEnvelope::Failure(Cancelled.GetError()).Body));
		return true;
	}
	TSharedRef<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetStringField(TEXT("job_id"), Id);
	Result->SetBoolField(TEXT("cancel_requested"), true);
	OnComplete(FTeskuWait::RenderEnvelope(FTeskuEnvelope::Success(Result)));
	return true;
}
