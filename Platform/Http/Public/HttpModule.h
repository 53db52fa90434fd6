// FHttpModule: the engine's HTTP module. Requests come from CreateRequest; the module starts the
// HTTP thread on load and cancels and finishes every request when it shuts down.
#pragma once

#include "CoreMinimal.h"
#include "HttpFwd.h"
#include "Modules/ModuleInterface.h"

class HTTP_API FHttpModule : public IModuleInterface
{
public:
	FHttpModule();
	~FHttpModule() override;

	/** The module, loaded on first use. */
	static FHttpModule& Get();
	static bool IsAvailable();

	/** A new request with the module's time-outs, not started. */
	FHttpRequestRef CreateRequest();
	FHttpManager& GetHttpManager();

	/** Time allowed to connect, in seconds (30). */
	float GetHttpConnectionTimeout() const { return HttpConnectionTimeout; }
	/** Default time for a whole request; 0: none. */
	float GetHttpTotalTimeout() const { return HttpTotalTimeout; }
	/** Default longest time without data moving; 0: none. */
	float GetHttpActivityTimeout() const { return HttpActivityTimeout; }
	/** Connections kept open to one server at most (16). */
	int32 GetHttpMaxConnectionsPerServer() const { return HttpMaxConnectionsPerServer; }
	void SetHttpTimeout(float TimeoutSeconds) { HttpTotalTimeout = TimeoutSeconds; }

	void StartupModule() override;
	void ShutdownModule() override;
	bool SupportsDynamicReloading() override { return false; }

private:
	TUniquePtr<FHttpManager> HttpManager;
	FDelegateHandle TickHookHandle;
	float HttpConnectionTimeout = 30.0f;
	float HttpTotalTimeout = 0.0f;
	float HttpActivityTimeout = 0.0f;
	int32 HttpMaxConnectionsPerServer = 16;
};
