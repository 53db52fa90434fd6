// FTeskuRelayCore: the relay's shared state and the work of its threads — the exchange with the
// endpoint, the connect and poll loop with its back-off, the state record, and the handling of
// relayed requests. The client, its thread and every request thread hold it by a shared
// reference, so a request still running after a stop, or at process exit, never reaches freed
// memory.
#pragma once

#include <atomic>
#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "HAL/Event.h"
#include "Misc/Optional.h"
#include "Server/TeskuRelayStatus.h"

class FJsonObject;
class FTeskuRelayClient;

class TESKUCORE_API FTeskuRelayCore : public TSharedFromThis<FTeskuRelayCore>
{
public:
	/** The outcome of one exchange with the endpoint. */
	struct FResponse
	{
		/** The answer's HTTP status; 0 when no answer arrived. */
		int32 Code = 0;
		/** The answer's object; empty for a blank or non-object body; null without an answer. */
		TSharedPtr<FJsonObject> Json;
		/** Empty for a 2xx answer, else the text for the user. */
		FString Error;
	};

	/** What one run of the relay thread carries from pass to pass. */
	struct FLoopState
	{
		/** Failures since the last success; picks the back-off delay. */
		int32 Attempt = 0;
		/** A channel was just handed out and no poll has succeeded on it yet. */
		bool bFreshChannel = false;
		/** A fresh channel was refused at once: the next connect keeps the back-off going. */
		bool bFreshRejected = false;
	};

	static constexpr float ConnectTimeoutSeconds = 20.0f;
	static constexpr float ResultTimeoutSeconds = 20.0f;
	/** The poll's own time-out is the service's hold plus this. */
	static constexpr int32 PollGraceSeconds = 15;
	/** Characters kept of the connect label and of a render name. */
	static constexpr int32 MaxLabelChars = 120;
	/** Kept of a refused answer's body, enough for its error text. */
	static constexpr int32 MaxErrorAnswerBytes = 64 * 1024;

	FTeskuRelayCore();

	/** Guards Status, ActiveEndpoint, ApiKey, ChannelToken, ConnectBody and the tuning values;
	 *  never held across an exchange, a sleep or a command run. */
	mutable FCriticalSection StatusLock;
	FTeskuRelayStatus Status;
	FString ActiveEndpoint;
	FString ApiKey;
	FString ChannelToken;
	TSharedPtr<FJsonObject> ConnectBody;
	TArray<double> BackoffSeconds;
	int32 PollWaitSeconds = 25;

	/** Tells the relay thread and the request threads to end. */
	std::atomic<bool> bStopRequested{true};
	/** Relayed requests running. */
	std::atomic<int32> InFlight{0};
	/** Raised by every start and stop; a result is posted only when it did not change meanwhile. */
	std::atomic<int32> Generation{0};
	/** Triggered when a run of the relay thread has ended; reset by each start. */
	FEventRef RunEnded{EEventMode::ManualReset};
	/** The client whose OnChanged is broadcast; read and cleared on the game thread only. */
	FTeskuRelayClient* Owner = nullptr;

	/** The relay thread's body: connect, poll, back off, until a stop. */
	void Run();
	/** One exchange; blocks the calling thread. A JSON text or a body file (not both) is sent. */
	FResponse Send(const FString& Verb, const FString& Path, const FString& Bearer, const FString& JsonText, float TimeoutSeconds,
		const FString& BodyFile);
	/** Records the state and message; logs and broadcasts when either changed (messages ignoring case). */
	void SetState(ETeskuRelayState State, const FString& Message);
	/** A copy of the channel token. */
	FString Token() const;

	/** Runs one request object; the wait for its job ends early when the generation moves away
	 *  from StopGeneration or a stop is asked for (requests of the relay pass the generation
	 *  they started in; a direct call passes none and waits for its time-out). */
	TSharedPtr<FJsonObject> RunRequest(const TSharedPtr<FJsonObject>& Request, int32& OutStatus, TOptional<int32> StopGeneration);

	/** Compact JSON text of an object; "{}" for null. */
	static FString ToJsonText(const TSharedPtr<FJsonObject>& Object);

private:
	bool Connect(FLoopState& Loop);
	void PollOnce(FLoopState& Loop);
	void Retry(FLoopState& Loop, const FString& Message);
	void BroadcastLater();
	/** Waits for a free request slot, then runs the request on a thread of its own. */
	void Dispatch(const TSharedPtr<FJsonObject>& Request);
	/** Runs a relayed request and posts its result, unless a stop or start came in between. */
	void Handle(TSharedPtr<FJsonObject> Request);
	void PostResult(const FString& Id, int32 Status, const TSharedPtr<FJsonObject>& Payload);
	bool StopSeen(const TOptional<int32>& StopGeneration) const;
};
