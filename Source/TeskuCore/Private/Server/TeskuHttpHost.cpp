#include "Server/TeskuHttpHost.h"

#include "CoreGlobals.h"
#include "HAL/PlatformTime.h"
#include "HttpServerModule.h"
#include "HttpServerResponse.h"
#include "IHttpRouter.h"
#include "Misc/ConfigCacheIni.h"
#include "TeskuLog.h"

FTeskuHttpHost& FTeskuHttpHost::Get()
{
	static FTeskuHttpHost Instance;
	return Instance;
}

TValueOrError<void, FTeskuError> FTeskuHttpHost::Start(int32 Port, const FString& Token)
{
	checkf(IsInGameThread(), TEXT("FTeskuHttpHost::Start must run on the game thread"));

	// The same port again only swaps the token, so bound routes and waiting clients are left
	// alone. A refused token leaves the old one in force.
	if (IsRunning() && Port == BoundPort)
	{
		TValueOrError<void, FTeskuError> Usable = CheckToken(Token);
		if (Usable.HasError()) { return Usable; }
		BearerToken = Token;
		return MakeValue();
	}
	if (IsRunning()) { Stop(); }

	TValueOrError<void, FTeskuError> Usable = CheckToken(Token);
	if (Usable.HasError()) { return Usable; }
	// Port 0 would let the system pick an ephemeral port nobody asked for; low ports are the system's.
	if (Port < MinPort || Port > MaxPort)
	{
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("Port %d is outside %d to %d."), Port, MinPort, MaxPort), TEXT("invalid_port")));
	}

	// Set before the router is requested, because the listener takes its bind address from this
	// config.
	if (GConfig) { GConfig->SetString(TEXT("HTTPServer.Listeners"), TEXT("DefaultBindAddress"), TEXT("127.0.0.1"), GEngineIni); }

	// The true asks for a null router when the port cannot be bound, which is what the next check
	// relies on.
	TSharedPtr<IHttpRouter> NewRouter = FHttpServerModule::Get().GetHttpRouter((uint32)Port, true);
	if (!NewRouter.IsValid())
	{
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("Port %d is already in use."), Port), TEXT("port_in_use")));
	}

	Router = NewRouter;
	BoundPort = Port;
	BearerToken = Token;
	TokenFailures = 0;
	// The checks run on the headers first, so a refused request never gets its body read.
	Router->SetMaxRequestBodyBytes(MaxBodyBytes);
	HeaderPreprocessorHandle = Router->RegisterRequestHeaderPreprocessor(FHttpRequestHandler::CreateLambda(
		[this](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete) { return PreprocessHeaders(Request, OnComplete); }));
	PreprocessorHandle = Router->RegisterRequestPreprocessor(FHttpRequestHandler::CreateLambda(
		[this](const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete) { return Preprocess(Request, OnComplete); }));
	TickerHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("TeskuHttpHost"), PollIntervalSeconds, [this](float DeltaTime) { return TickPending(DeltaTime); });
	FHttpServerModule::Get().StartAllListeners();

	UE_LOG(LogTesku, Log, TEXT("Tesku local server listening on http://127.0.0.1:%d"), BoundPort);
	// Sent last, so that whoever reacts finds the router, token and checks already in place.
	RouterChanged.Broadcast();
	return MakeValue();
}

TValueOrError<void, FTeskuError> FTeskuHttpHost::CheckToken(const FString& Token)
{
	if (Token.IsEmpty()) { return MakeError(FTeskuError::Service(TEXT("A bearer token is required for the local servers."), TEXT("no_token"))); }
	if (Token.Len() < MinTokenLength)
	{
		return MakeError(FTeskuError::Service(
			FString::Printf(TEXT("The bearer token is too short to be safe: use at least %d characters."), MinTokenLength), TEXT("short_token")));
	}
	return MakeValue();
}

void FTeskuHttpHost::Stop()
{
	if (!IsRunning()) { return; }

	// Every waiting client gets its answer before the sockets close, oldest first.
	TArray<FPendingReply> Held = MoveTemp(Pending);
	Pending.Reset();
	for (FPendingReply& Entry : Held)
	{
		if (Entry.OnComplete) { Entry.OnComplete(Error(503, TEXT("shutting_down"), TEXT("The Tesku server is stopping."))); }
	}

	if (TickerHandle.IsValid())
	{
		FTSTicker::RemoveTicker(TickerHandle);
		TickerHandle.Reset();
	}
	if (PreprocessorHandle.IsValid())
	{
		Router->UnregisterRequestPreprocessor(PreprocessorHandle);
		PreprocessorHandle.Reset();
	}
	if (HeaderPreprocessorHandle.IsValid())
	{
		Router->UnregisterRequestHeaderPreprocessor(HeaderPreprocessorHandle);
		HeaderPreprocessorHandle.Reset();
	}
	Router->SetMaxRequestBodyBytes(0);
	Router.Reset();
	if (FHttpServerModule::IsAvailable()) { FHttpServerModule::Get().StopAllListeners(); }

	UE_LOG(LogTesku, Log, TEXT("Tesku local server on port %d stopped"), BoundPort);
	// Cleared only now because the log line above still prints it.
	BoundPort = 0;
}

// Answers through OnComplete, either now or from a later tick. Poll returns null for "not yet"; an
// empty Poll makes a plain delay that ends at the deadline, which is how RejectToken uses it.
void FTeskuHttpHost::Defer(const FHttpResultCallback& OnComplete, FReplyMaker Poll, double TimeoutSeconds, FReplyMaker OnTimeout)
{
	checkf(IsInGameThread(), TEXT("Defer must run on the game thread"));

	if (TUniquePtr<FHttpServerResponse> Reply = Poll ? Poll() : nullptr)
	{
		OnComplete(MoveTemp(Reply));
		return;
	}
	// A reply held on a stopped host would never be answered.
	if (!IsRunning())
	{
		OnComplete(Error(503, TEXT("shutting_down"), TEXT("The Tesku server is stopping.")));
		return;
	}

	FPendingReply Entry;
	Entry.OnComplete = OnComplete;
	Entry.Poll = MoveTemp(Poll);
	Entry.OnTimeout = MoveTemp(OnTimeout);
	// A negative wait becomes 0 and a long one is cut to MaxWaitSeconds. Even with 0 the entry is
	// polled once more, on the next tick, before it can time out.
	Entry.Deadline = FPlatformTime::Seconds() + FMath::Clamp(TimeoutSeconds, 0.0, MaxWaitSeconds);
	Pending.Add(MoveTemp(Entry));
}

bool FTeskuHttpHost::TickPending(float DeltaTime)
{
	const double Now = FPlatformTime::Seconds();
	// Goes backwards so that RemoveAt shifts only entries already visited.
	for (int32 Index = Pending.Num() - 1; Index >= 0; --Index)
	{
		// A poll or a completion may have stopped the host and emptied the list.
		if (Index >= Pending.Num()) { continue; }

		TUniquePtr<FHttpServerResponse> Reply = Pending[Index].Poll ? Pending[Index].Poll() : nullptr;
		// The deadline counts only after an empty poll, so a result that arrives on the last tick
		// still wins over the timeout.
		if (!Reply && Index < Pending.Num() && Now >= Pending[Index].Deadline)
		{
			if (Pending[Index].OnTimeout) { Reply = Pending[Index].OnTimeout(); }
			if (!Reply) { Reply = Error(504, TEXT("timeout"), TEXT("The wait timed out.")); }
		}
		// A reply made while the host was being stopped is dropped here, since Stop has already
		// answered that client with 503.
		if (!Reply || Index >= Pending.Num()) { continue; }

		// The entry leaves the list before its callback runs, because the callback may itself
		// change Pending.
		FHttpResultCallback OnComplete = MoveTemp(Pending[Index].OnComplete);
		Pending.RemoveAt(Index);
		if (OnComplete) { OnComplete(MoveTemp(Reply)); }
	}
	return true;
}
