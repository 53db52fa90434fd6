/*
 * Ties the HTTP manager to the engine loop: start-up launches the thread and hooks the manager's
 * Tick, and requests created here share that manager's core. Shut-down removes the hook, then
 * stops the manager; it may run twice, since the destructor calls it too.
 */
#include "HttpModule.h"

#include "HttpLog.h"
#include "HttpManager.h"
#include "HttpManagerCore.h"
#include "HttpRequestImpl.h"
#include "Misc/EngineLoop.h"
#include "Modules/ModuleManager.h"

DEFINE_LOG_CATEGORY(LogHttp);

FString UE::Http::Private::UrlForLog(const FString& Url)
{
	// Without a '?' or '#' the whole text is kept; "host/a?b=1" is cut at index 6 and gives
	// "host/a".
	int32 Cut = Url.Len();
	for (int32 Index = 0; Index < Url.Len(); ++Index)
	{
		if (Url[Index] == TEXT('?') || Url[Index] == TEXT('#')) { Cut = Index; break; }
	}
	return Url.Left(Cut);
}

FHttpModule::FHttpModule()
	: HttpManager(MakeUnique<FHttpManager>())
	, HttpConnectionTimeout(UE::Http::Private::DefaultConnectionTimeoutSeconds)
	, HttpMaxConnectionsPerServer(UE::Http::Private::DefaultMaxConnectionsPerServer)
{
}

FHttpModule::~FHttpModule()
{
	ShutdownModule();
}

FHttpModule& FHttpModule::Get()
{
	return FModuleManager::LoadModuleChecked<FHttpModule>(TEXT("HTTP"));
}

bool FHttpModule::IsAvailable()
{
	return FModuleManager::Get().IsModuleLoaded(TEXT("HTTP"));
}

FHttpRequestRef FHttpModule::CreateRequest()
{
	// Both time-outs are copied into the request, so later changes here affect only new ones.
	return MakeShared<UE::Http::Private::FHttpRequestImpl>(HttpManager->GetCore(), HttpTotalTimeout, HttpActivityTimeout);
}

FHttpManager& FHttpModule::GetHttpManager()
{
	return *HttpManager;
}

void FHttpModule::StartupModule()
{
	HttpManager->Initialize();
	FHttpManager* Manager = HttpManager.Get();
	TickHookHandle = FEngineLoop::AddTickHook(TEXT("HttpManager"), [Manager](float DeltaSeconds) { Manager->Tick(DeltaSeconds); });
}

void FHttpModule::ShutdownModule()
{
	if (TickHookHandle.IsValid())
	{
		// The hook holds a bare manager pointer, so it must go before the manager does.
		FEngineLoop::RemoveTickHook(TickHookHandle);
		TickHookHandle.Reset();
	}
	if (HttpManager.IsValid()) { HttpManager->Shutdown(); }
}

IMPLEMENT_MODULE(FHttpModule, HTTP)
