/*
 * Game-thread side of request handling: a shared core holds the running requests and the HTTP
 * thread, while this class delivers what that thread queued. Tick walks a snapshot and drops each
 * request whose completion it ran. Shutdown stops the thread first, then completes what is left.
 */
#include "HttpManager.h"

#include "CoreGlobals.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "HttpManagerCore.h"
#include "HttpRequestImpl.h"

using UE::Http::Private::FHttpManagerCore;
using UE::Http::Private::FHttpRequestImpl;

FHttpManager::FHttpManager()
	: Core(MakeShared<FHttpManagerCore>())
{
}

FHttpManager::~FHttpManager()
{
	Shutdown();
}

void FHttpManager::Initialize()
{
	Core->EnsureThread();
}

void FHttpManager::Shutdown()
{
	Core->Shutdown();
	// What the thread finished for the game thread is delivered here, wherever shut-down runs:
	// nobody ticks after this.
	for (const TSharedRef<FHttpRequestImpl, ESPMode::ThreadSafe>& Request : Core->Snapshot())
	{
		// Does nothing for a request the thread already finished, so its real result survives.
		Request->Finish(EHttpRequestStatus::Failed, EHttpFailureReason::Cancelled);
		Request->TickGameThread();
		Core->Remove(&Request.Get());
	}
}

void FHttpManager::Tick(float DeltaSeconds)
{
	// Works on a copy, so delegates may start or drop requests during the loop.
	for (const TSharedRef<FHttpRequestImpl, ESPMode::ThreadSafe>& Request : Core->Snapshot())
	{
		if (Request->GetDelegateThreadPolicy() != EHttpRequestDelegateThreadPolicy::CompleteOnGameThread) { continue; }
		if (Request->TickGameThread()) { Core->Remove(&Request.Get()); }
	}
}

void FHttpManager::Flush(EHttpFlushReason FlushReason)
{
	if (FlushReason == EHttpFlushReason::Shutdown)
	{
		for (const TSharedRef<FHttpRequestImpl, ESPMode::ThreadSafe>& Request : Core->Snapshot()) { Request->CancelRequest(); }
	}
	const double Deadline = FPlatformTime::Seconds() + 10.0;
	while (Core->Num() > 0 && FPlatformTime::Seconds() < Deadline)
	{
		// Without this tick the game thread would wait here for completions only it can deliver.
		if (IsInGameThread()) { Tick(0.0f); }
		FPlatformProcess::SleepNoStats(0.001f);
	}
}

bool FHttpManager::IsValidRequest(const IHttpRequest* RequestPtr) const
{
	return RequestPtr && Core->Contains(RequestPtr);
}

int32 FHttpManager::GetNumRequests() const
{
	return Core->Num();
}
