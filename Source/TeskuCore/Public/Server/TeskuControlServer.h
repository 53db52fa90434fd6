// FTeskuControlServer: the REST routes for local scripts that do not speak MCP (ping,
// capabilities, command calls that may wait for their job, and job reads, waits and cancels), on
// the local host's port and behind its request checks.
#pragma once

#include "CoreMinimal.h"
#include "HttpResultCallback.h"

class FTeskuRouteSet;
struct FHttpServerRequest;

/** The control routes "/ping", "/capabilities", "/call", "/jobs", "/jobs/:id" and "/jobs/:id/cancel". Game thread only. */
class TESKUCORE_API FTeskuControlServer
{
public:
	static FTeskuControlServer& Get();

	/** Binds the routes on the host's router (and again after the host moves to a new one); false
	 *  when the host does not listen. A second call binds nothing more. */
	bool Start();
	/** Unbinds the routes. */
	void Stop();
	/** True while the routes are served on the host's current router. */
	bool IsRunning() const;

private:
	FTeskuControlServer();
	~FTeskuControlServer();
	FTeskuControlServer(const FTeskuControlServer&) = delete;
	FTeskuControlServer& operator=(const FTeskuControlServer&) = delete;

	bool Ping(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool Capabilities(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool Call(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool Jobs(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool Job(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);
	bool CancelJob(const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);

	TUniquePtr<FTeskuRouteSet> Routes;
};
