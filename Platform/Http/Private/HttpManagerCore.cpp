/*
 * Keeps the list of running requests and owns the HTTP thread, both behind one lock. Start creates
 * the thread when needed, lists the request and hands it over; the request stays listed, and so
 * alive, until Remove takes it out. Once Shutdown has run, no thread is created and no request is
 * accepted.
 */
#include "HttpManagerCore.h"

#include "HttpRequestImpl.h"
#include "HttpThread.h"
#include "Misc/ScopeLock.h"

namespace UE::Http::Private
{
	FHttpManagerCore::FHttpManagerCore() = default;

	FHttpManagerCore::~FHttpManagerCore()
	{
		Shutdown();
	}

	void FHttpManagerCore::EnsureThread()
	{
		FScopeLock Guard(&Lock);
		if (Thread.IsValid() || bShutDown) { return; }
		FHttpThreadSettings Settings;
		Settings.ConnectionTimeoutSeconds = DefaultConnectionTimeoutSeconds;
		Settings.MaxConnectionsPerServer = DefaultMaxConnectionsPerServer;
		TUniquePtr<IHttpThread> NewThread = MakeCurlHttpThread(Settings);
		// A thread that fails to start is discarded, so Thread stays null and the next Start tries
		// again.
		if (NewThread.IsValid() && NewThread->Start()) { Thread = MoveTemp(NewThread); }
	}

	bool FHttpManagerCore::Start(const TSharedRef<FHttpRequestImpl, ESPMode::ThreadSafe>& Request)
	{
		EnsureThread();
		FScopeLock Guard(&Lock);
		if (bShutDown || !Thread.IsValid()) { return false; }
		// Listing and handing over share one lock, so a Remove from a request that ends at once
		// waits until the entry exists.
		Requests.Add(Request);
		Thread->Add(Request);
		return true;
	}

	void FHttpManagerCore::Cancel(const TSharedRef<FHttpRequestImpl, ESPMode::ThreadSafe>& Request)
	{
		FScopeLock Guard(&Lock);
		if (Thread.IsValid()) { Thread->Cancel(Request); }
	}

	void FHttpManagerCore::Remove(const FHttpRequestImpl* Request)
	{
		// The last reference may go here; it must not go while the lock is held.
		TSharedPtr<FHttpRequestImpl, ESPMode::ThreadSafe> Removed;
		{
			FScopeLock Guard(&Lock);
			const int32 Index = Requests.IndexOfByPredicate([Request](const TSharedRef<FHttpRequestImpl, ESPMode::ThreadSafe>& Entry) { return &Entry.Get() == Request; });
			if (Index == INDEX_NONE) { return; }
			Removed = Requests[Index];
			Requests.RemoveAt(Index);
		}
	}

	TArray<TSharedRef<FHttpRequestImpl, ESPMode::ThreadSafe>> FHttpManagerCore::Snapshot() const
	{
		FScopeLock Guard(&Lock);
		return Requests;
	}

	bool FHttpManagerCore::Contains(const void* Request) const
	{
		FScopeLock Guard(&Lock);
		// Both sides are compared as IHttpRequest addresses, the type the manager is given; the
		// pointer is never dereferenced, so it may be stale.
		return Requests.ContainsByPredicate([Request](const TSharedRef<FHttpRequestImpl, ESPMode::ThreadSafe>& Entry)
			{ return static_cast<const void*>(static_cast<const IHttpRequest*>(&Entry.Get())) == Request; });
	}

	int32 FHttpManagerCore::Num() const
	{
		FScopeLock Guard(&Lock);
		return Requests.Num();
	}

	int32 FHttpManagerCore::NumTransfersInFlight() const
	{
		FScopeLock Guard(&Lock);
		return Thread.IsValid() ? Thread->NumInFlight() : 0;
	}

	void FHttpManagerCore::Shutdown()
	{
		TUniquePtr<IHttpThread> Stopping;
		{
			FScopeLock Guard(&Lock);
			bShutDown = true;
			// Moved out so the stop runs without the lock: requests finishing on the thread call
			// Remove, which needs it, and the stop would wait for them forever.
			Stopping = MoveTemp(Thread);
		}
		// Stopping finishes every request the thread holds; their HTTP-thread completions run
		// before Stop returns. Game-thread completions are left for the manager to deliver.
		if (Stopping.IsValid()) { Stopping->Shutdown(); }
	}
}
