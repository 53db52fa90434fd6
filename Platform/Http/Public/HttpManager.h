// FHttpManager: keeps every request that is being processed, runs the one HTTP thread that
// transfers them, and delivers game-thread delegates from its tick (a hook of the engine loop).
#pragma once

#include "CoreMinimal.h"
#include "HttpFwd.h"

enum class EHttpFlushReason : uint8
{
	Default,
	Background,
	/** Every request is cancelled first. */
	Shutdown,
	FullFlush,
};

namespace UE::Http::Private
{
	struct FHttpManagerCore;
}

class HTTP_API FHttpManager
{
public:
	FHttpManager();
	virtual ~FHttpManager();
	FHttpManager(const FHttpManager&) = delete;
	FHttpManager& operator=(const FHttpManager&) = delete;

	/** Starts the HTTP thread (once). */
	void Initialize();
	/** Cancels every request, delivers their completions and stops the HTTP thread; later
	 *  requests are refused. */
	void Shutdown();

	/** Game thread: runs the delegates of requests with the game-thread policy. */
	void Tick(float DeltaSeconds);
	/** Waits until no request is being processed (at most 10 s), ticking when on the game thread. */
	void Flush(EHttpFlushReason FlushReason);

	/** True while the request is being processed. */
	bool IsValidRequest(const IHttpRequest* RequestPtr) const;
	/** The number of requests being processed. */
	int32 GetNumRequests() const;

	TSharedRef<UE::Http::Private::FHttpManagerCore, ESPMode::ThreadSafe> GetCore() const { return Core; }

private:
	TSharedRef<UE::Http::Private::FHttpManagerCore, ESPMode::ThreadSafe> Core;
};
