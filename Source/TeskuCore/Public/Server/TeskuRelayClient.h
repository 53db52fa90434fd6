// FTeskuRelayClient: the connection to the service's hosted agent endpoint. The editor announces
// itself with the user's API key, long-polls for command calls of remote agents, runs each in the
// remote scope on a thread of its own and posts the reply back.
#pragma once

#include <atomic>
#include "CoreMinimal.h"
#include "Server/TeskuRelayStatus.h"
#include "TeskuError.h"

class FJsonObject;
class FRunnable;
class FRunnableThread;
class FTeskuRelayCore;

/** The process-wide relay client. Start, Stop and ApplySettings are called on the game thread. */
class TESKUCORE_API FTeskuRelayClient
{
public:
	/** Relayed requests that run at once at most. */
	static constexpr int32 MaxInFlight = 4;
	/** Longest result message posted back, in UTF-8 bytes of its JSON text. */
	static constexpr int32 MaxResultBytes = 8000000;
	/** Longest answer read from the endpoint; a longer one counts as no answer. */
	static constexpr int32 MaxAnswerBytes = 16 * 1024 * 1024;
	static constexpr int32 ProtocolVersion = 1;
	static constexpr const TCHAR* App = TEXT("unreal");
	/** How long Stop waits for relayed requests that still run; they hold no part of this object. */
	static constexpr double StopWaitSeconds = 2.0;

	/** The service's hosted agent endpoint, the default of the RelayEndpoint setting. */
	static const TCHAR* DefaultEndpoint();

	/** Broadcast on the game thread after every change of state or message. */
	FSimpleMulticastDelegate OnChanged;

	static FTeskuRelayClient& Get();

	/** Starts, keeps or stops the connection from the per-user settings. */
	static TValueOrError<void, FTeskuError> ApplySettings();

	/** (Re)starts the connection; a bad endpoint or a blank key is refused and changes nothing. */
	TValueOrError<void, FTeskuError> Start(const FString& EndpointText, const FString& InApiKey);
	/** Ends the connection: joins its thread and waits a little for relayed requests. */
	void Stop();

	FTeskuRelayStatus GetStatus() const;
	/** Connected and holding a channel token. */
	bool IsConnected() const;
	/** The thread is held and no stop was asked for. */
	bool IsRunning() const;
	/** Relayed requests running now. */
	int32 InFlightCount() const;

	/** Uploads one rendered image over the channel; blocks, never on the game thread. */
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Upload(const FString& FilePath, const FString& Name, double TimeoutSeconds);

	/** Runs one request object as the relay would and answers its reply; sends nothing and needs no
	 *  channel. Blocks while it waits for a job, up to the request's time-out. */
	TSharedPtr<FJsonObject> RunRequest(const TSharedPtr<FJsonObject>& Request, int32& OutStatus);

	/** The setting trimmed and without trailing "/"; the default endpoint when that leaves nothing. */
	static FString CurrentEndpoint(const FString& Setting);
	/** The endpoint normalised, or an invalid-parameters error: https to any host, plain http only
	 *  to this computer, and an authority that names its host plainly. */
	static TValueOrError<FString, FTeskuError> ValidateEndpoint(const FString& Endpoint);

	/** Retry delays by attempt (2, 5, 10, 30, 60 s); a change applies at the next back-off. */
	TArray<double> GetBackoffSeconds() const;
	void SetBackoffSeconds(const TArray<double>& Seconds);
	/** How long the service may hold a poll open (25 s); a change applies at the next poll. */
	int32 GetPollWaitSeconds() const;
	void SetPollWaitSeconds(int32 Seconds);

	/** How often ApplySettings ran; lets tests see that the settings reached the relay. */
	int32 ApplySettingsCount() const { return ApplyCount.load(); }
	/** How often Stop ran; lets tests see the order of the module's shut-down. */
	int32 StopCount() const { return StopCalls.load(); }

	~FTeskuRelayClient();
	FTeskuRelayClient(const FTeskuRelayClient&) = delete;
	FTeskuRelayClient& operator=(const FTeskuRelayClient&) = delete;

private:
	FTeskuRelayClient();

	/** Everything the relay thread and the request threads touch; they hold it, so it outlives this object. */
	TSharedRef<FTeskuRelayCore> Core;
	TUniquePtr<FRunnable> Runnable;
	/** Set and cleared by Start and Stop on the game thread. */
	FRunnableThread* Thread = nullptr;
	std::atomic<bool> bThreadHeld{false};
	std::atomic<int32> ApplyCount{0};
	std::atomic<int32> StopCalls{0};
};
