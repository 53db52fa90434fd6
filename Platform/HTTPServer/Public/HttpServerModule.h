// FHttpServerModule: the HTTP server's listeners, one router per port.
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

class IHttpRouter;

/**
 * Listens on 127.0.0.1 only, HTTP/1.1 with keep-alive. Connections are served on the game thread
 * from the core ticker: preprocessors, handlers and replies all run there, and a reply held back
 * by its handler costs no thread. Game thread only.
 */
class HTTPSERVER_API FHttpServerModule : public IModuleInterface
{
public:
	FHttpServerModule();
	~FHttpServerModule() override;

	static FHttpServerModule& Get();
	static bool IsAvailable();

	void StartupModule() override;
	void ShutdownModule() override;

	/**
	 * The router of the port, made on first use. With bFailOnBindFailure the port is bound now and
	 * null is answered when that fails (the port is taken); otherwise binding waits for
	 * StartAllListeners. Ports outside 1..65535 are never bound: null.
	 */
	TSharedPtr<IHttpRouter> GetHttpRouter(uint32 Port, bool bFailOnBindFailure = false);

	/** Binds the ports not bound yet and starts accepting on all of them. */
	void StartAllListeners();
	/** Stops accepting; replies already handed over are written before their sockets close. A
	 *  router still held outside keeps its routes for the next StartAllListeners; the others are dropped. */
	void StopAllListeners();
	/** True while some router's port is not accepting yet. */
	bool HasPendingListeners() const;

private:
	struct FImpl;
	TUniquePtr<FImpl> Impl;
};
