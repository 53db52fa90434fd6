// IHttpThread: the one thread that moves the bytes of every request.
#pragma once

#include <atomic>
#include "CoreMinimal.h"

namespace UE::Http::Private
{
	class FHttpRequestImpl;

	struct FHttpThreadSettings
	{
		float ConnectionTimeoutSeconds = 30.0f;
		int32 MaxConnectionsPerServer = 16;
	};

	class IHttpThread
	{
	public:
		virtual ~IHttpThread() = default;
		virtual bool Start() = 0;
		/** Cancels what is still running (each request is finished) and joins the thread. */
		virtual void Shutdown() = 0;
		virtual void Add(const TSharedRef<FHttpRequestImpl, ESPMode::ThreadSafe>& Request) = 0;
		virtual void Cancel(const TSharedRef<FHttpRequestImpl, ESPMode::ThreadSafe>& Request) = 0;
		virtual int32 NumInFlight() const = 0;
	};

	TUniquePtr<IHttpThread> MakeCurlHttpThread(const FHttpThreadSettings& Settings);
	/** Requests that must not repeat go on a connection of their own (a test seam turns it off). */
	std::atomic<bool>& SendOnceOnFreshConnection();
}
