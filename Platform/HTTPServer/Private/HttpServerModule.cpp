/*
 * Keeps one router per port and drives the sockets behind them. GetHttpRouter finds or creates a
 * port's router, StartAllListeners binds what is still unbound and begins accepting, and
 * StopAllListeners closes the ports but keeps routers that callers still hold, so a later start
 * serves them again. These three calls belong on the game thread, where a ticker polls the
 * sockets. Before StartupModule there is no Impl, and they return null or do nothing.
 */
#include "HttpServerModule.h"

#include "Containers/Ticker.h"
#include "CoreGlobals.h"
#include "Misc/EngineLoop.h"
#include "HttpServerLog.h"
#include "HttpServerConstants.h"
#include "Modules/ModuleManager.h"
#include "Net/HttpServerIo.h"
#include "Routing/HttpRouter.h"

DEFINE_LOG_CATEGORY(LogHttpServerModule);

using UE::HttpServer::Private::FHttpRouter;
using UE::HttpServer::Private::FHttpServerIo;

struct FHttpServerModule::FImpl
{
	struct FListener
	{
		uint32 Port = 0;
		/** The only strong reference the server keeps; the sockets hold it weakly. */
		TSharedPtr<FHttpRouter> Router;
		// Accepting implies bound: the port is taken first, and StopAllListeners clears both flags
		// together.
		bool bBound = false;
		bool bAccepting = false;
	};

	FHttpServerIo Io;
	TArray<FListener> Listeners;
	FTSTicker::FDelegateHandle TickerHandle;
	FDelegateHandle WaiterHandle;

	// The result points into the array, so it is good only until Listeners next grows or shrinks.
	FListener* Find(uint32 Port)
	{
		return Listeners.FindByPredicate([Port](const FListener& Listener) { return Listener.Port == Port; });
	}

	// GetHttpRouter asks for a Warning, as its null result already tells the caller;
	// StartAllListeners returns nothing, so it asks for an Error.
	bool Bind(FListener& Listener, ELogVerbosity::Type FailureVerbosity)
	{
		FString Error;
		Listener.bBound = Io.Bind(Listener.Port, Listener.Router.ToSharedRef(), Error);
		if (!Listener.bBound)
		{
			if (FailureVerbosity == ELogVerbosity::Error) { UE_LOG(LogHttpServerModule, Error, TEXT("Could not listen on 127.0.0.1:%u: %s"), Listener.Port, *Error); }
			else { UE_LOG(LogHttpServerModule, Warning, TEXT("Could not listen on 127.0.0.1:%u: %s"), Listener.Port, *Error); }
		}
		return Listener.bBound;
	}
};

IMPLEMENT_MODULE(FHttpServerModule, HTTPServer);

namespace UE::HttpServer::Private
{
	namespace
	{
		// The started module's sockets, for the test seam.
		FHttpServerIo* GStartedIo = nullptr;
	}

	int32 NumModuleConnections(uint32 Port)
	{
		return GStartedIo ? GStartedIo->NumConnections(Port) : 0;
	}
}

FHttpServerModule::FHttpServerModule() = default;

// Covers destruction without ShutdownModule: the ticker captures this and the waiter a raw pointer
// to Io, so both are unhooked before Impl goes.
FHttpServerModule::~FHttpServerModule()
{
	if (!Impl) { return; }
	FEngineLoop::ClearWorkWaiter(Impl->WaiterHandle);
	FTSTicker::RemoveTicker(Impl->TickerHandle);
	UE::HttpServer::Private::GStartedIo = nullptr;
}

FHttpServerModule& FHttpServerModule::Get()
{
	return FModuleManager::LoadModuleChecked<FHttpServerModule>(TEXT("HTTPServer"));
}

bool FHttpServerModule::IsAvailable()
{
	return FModuleManager::Get().IsModuleLoaded(TEXT("HTTPServer"));
}

void FHttpServerModule::StartupModule()
{
	Impl = MakeUnique<FImpl>();
	UE::HttpServer::Private::GStartedIo = &Impl->Io;
	Impl->TickerHandle = FTSTicker::GetCoreTicker().AddTicker(TEXT("HttpServer"), 0.0f, [this](float)
	{
		Impl->Io.Poll();
		return true;
	});
	// Between passes the engine loop waits on the sockets, so a request is served when it arrives.
	FHttpServerIo* const Io = &Impl->Io;
	Impl->WaiterHandle = FEngineLoop::SetWorkWaiter(
		[Io](double Seconds) { return Io->WaitForWork(Seconds); },
		[Io]() { Io->Wake(); });
}

// The order matters: stopping needs Io to flush replies, and the ticker and waiter reach into
// Impl, so it is freed last.
void FHttpServerModule::ShutdownModule()
{
	if (!Impl) { return; }
	StopAllListeners();
	FEngineLoop::ClearWorkWaiter(Impl->WaiterHandle);
	FTSTicker::RemoveTicker(Impl->TickerHandle);
	UE::HttpServer::Private::GStartedIo = nullptr;
	Impl.Reset();
}

// Without bFailOnBindFailure nothing is bound here, and a busy port shows up only in
// StartAllListeners. With it, a failed bind returns null and a new port is not recorded, so asking
// again starts afresh.
TSharedPtr<IHttpRouter> FHttpServerModule::GetHttpRouter(uint32 Port, bool bFailOnBindFailure)
{
	checkf(IsInGameThread(), TEXT("The HTTP server is used from the game thread"));
	if (!Impl) { return nullptr; }
	// Port 0 would bind a port chosen by the system that the caller never asked for.
	if (Port == 0 || Port > 65535)
	{
		UE_LOG(LogHttpServerModule, Error, TEXT("Port %u cannot be listened on (1 to 65535)"), Port);
		return nullptr;
	}
	if (FImpl::FListener* Existing = Impl->Find(Port))
	{
		if (!Existing->bBound && bFailOnBindFailure && !Impl->Bind(*Existing, ELogVerbosity::Warning)) { return nullptr; }
		return Existing->Router;
	}

	FImpl::FListener Listener;
	Listener.Port = Port;
	Listener.Router = MakeShared<FHttpRouter>();
	if (bFailOnBindFailure && !Impl->Bind(Listener, ELogVerbosity::Warning)) { return nullptr; }
	// Copied before the move below, which leaves Listener.Router empty.
	TSharedPtr<IHttpRouter> Router = Listener.Router;
	Impl->Listeners.Add(MoveTemp(Listener));
	return Router;
}

void FHttpServerModule::StartAllListeners()
{
	checkf(IsInGameThread(), TEXT("The HTTP server is used from the game thread"));
	if (!Impl) { return; }
	for (FImpl::FListener& Listener : Impl->Listeners)
	{
		// A failed bind skips just this port; it stays listed and is tried again on the next call.
		if (!Listener.bBound && !Impl->Bind(Listener, ELogVerbosity::Error)) { continue; }
		if (!Listener.bAccepting)
		{
			Impl->Io.StartAccepting(Listener.Port);
			Listener.bAccepting = true;
			UE_LOG(LogHttpServerModule, Log, TEXT("Listening on 127.0.0.1:%u"), Listener.Port);
		}
	}
}

void FHttpServerModule::StopAllListeners()
{
	checkf(IsInGameThread(), TEXT("The HTTP server is used from the game thread"));
	if (!Impl) { return; }
	for (FImpl::FListener& Listener : Impl->Listeners)
	{
		if (!Listener.bBound) { continue; }
		Impl->Io.Close(Listener.Port);
		Listener.bBound = false;
		Listener.bAccepting = false;
		UE_LOG(LogHttpServerModule, Log, TEXT("Stopped listening on 127.0.0.1:%u"), Listener.Port);
	}
	// Called from a handler, the sockets finish closing on the next ticks instead.
	if (!Impl->Io.IsPolling()) { Impl->Io.Drain(UE::HttpServer::StopFlushSeconds); }
	// A router nobody holds any more can never get routes again: forget its port.
	Impl->Listeners.RemoveAll([](const FImpl::FListener& Listener) { return Listener.Router.IsUnique(); });
}

// Also true for a port whose bind failed, or one that was stopped while its router was still held.
bool FHttpServerModule::HasPendingListeners() const
{
	if (!Impl) { return false; }
	for (const FImpl::FListener& Listener : Impl->Listeners)
	{
		if (!Listener.bAccepting) { return true; }
	}
	return false;
}
