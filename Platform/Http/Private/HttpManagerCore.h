// FHttpManagerCore: the shared state of the HTTP manager — the requests being processed and the
// HTTP thread. Requests hold it weakly, so a request outliving its module is refused, not broken.
#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"

namespace UE::Http::Private
{
	class FHttpRequestImpl;
	class IHttpThread;

	/** Defaults of the module, in seconds. */
	inline constexpr float DefaultConnectionTimeoutSeconds = 30.0f;
	inline constexpr int32 DefaultMaxConnectionsPerServer = 16;

	struct FHttpManagerCore
	{
		FHttpManagerCore();
		~FHttpManagerCore();

		/** Records the request and hands it to the HTTP thread; false once shut down. */
		bool Start(const TSharedRef<FHttpRequestImpl, ESPMode::ThreadSafe>& Request);
		/** Asks the HTTP thread to end the request; it finishes it as cancelled. */
		void Cancel(const TSharedRef<FHttpRequestImpl, ESPMode::ThreadSafe>& Request);
		/** Forgets a request whose completion has run. */
		void Remove(const FHttpRequestImpl* Request);

		TArray<TSharedRef<FHttpRequestImpl, ESPMode::ThreadSafe>> Snapshot() const;
		bool Contains(const void* Request) const;
		int32 Num() const;
		int32 NumTransfersInFlight() const;

		void EnsureThread();
		/** Refuses new requests, cancels the others, and stops the thread once they are done. */
		void Shutdown();

	private:
		mutable FCriticalSection Lock;
		TArray<TSharedRef<FHttpRequestImpl, ESPMode::ThreadSafe>> Requests;
		TUniquePtr<IHttpThread> Thread;
		bool bShutDown = false;
	};
}
