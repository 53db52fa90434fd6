// The relay thread: connect with the API key, long-poll with the channel token, hand each request
// to a thread of its own, and back off after failures; and the state record it reports through.
#include "Server/TeskuRelayCore.h"

#include "Async/Async.h"
#include "Dom/JsonObject.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Misc/ScopeLock.h"
#include "Server/TeskuRelayClient.h"
#include "TeskuLog.h"

namespace
{
	const TCHAR* const ConnectedMessage = TEXT("Connected. Agents signed in to Tesku can use this Unreal Editor.");
	const TCHAR* const ReplacedMessage = TEXT("Another Unreal Editor connected with this account and took over.");
	// Longest sleep in a back-off before the stop flag is looked at again, so a stop need not wait
	// out a 60 s delay.
	constexpr double RetrySleepStepSeconds = 0.05;
	constexpr float SlotSleepSeconds = 0.02f;
	// Used when the back-off table has been set to an empty array.
	constexpr double DefaultDelaySeconds = 2.0;

	bool IsSuccess(int32 Code) { return Code >= 200 && Code <= 299; }
}

FTeskuRelayCore::FTeskuRelayCore()
	: BackoffSeconds({2.0, 5.0, 10.0, 30.0, 60.0})
{
}

FString FTeskuRelayCore::Token() const
{
	FScopeLock Guard(&StatusLock);
	return ChannelToken;
}

// A held token goes straight to a poll; without one, Connect must succeed first. The loop has no
// delay of its own: failures wait inside Retry. Loop is local, so every run starts with a fresh
// back-off.
void FTeskuRelayCore::Run()
{
	if (bStopRequested.load()) { return; }
	FLoopState Loop;
	while (!bStopRequested.load())
	{
		if (!Token().IsEmpty()) { PollOnce(Loop); }
		else if (Connect(Loop)) { PollOnce(Loop); }
	}
}

// Returns true only once a channel token is stored. On false, either a stop is requested or Retry
// has already waited, so the caller can simply loop.
bool FTeskuRelayCore::Connect(FLoopState& Loop)
{
	FString Key;
	TSharedPtr<FJsonObject> Body;
	{
		FScopeLock Guard(&StatusLock);
		Key = ApiKey;
		Body = ConnectBody;
	}
	const FResponse Answer = Send(TEXT("POST"), TEXT("/app/connect"), Key, ToJsonText(Body), ConnectTimeoutSeconds, FString());
	if (bStopRequested.load()) { return false; }

	if (Answer.Code == 401 || Answer.Code == 403)
	{
		// Ends Run, since repeating the same key would not help. The flag also lets ApplySettings
		// start again with an unchanged key, and Stop keeps this state instead of showing
		// "Disconnected."
		bStopRequested.store(true);
		SetState(ETeskuRelayState::Refused, TEXT("Tesku refused the API key. Check it in Editor Preferences > Plugins > Tesku."));
		return false;
	}
	if (Answer.Code == 409)
	{
		bStopRequested.store(true);
		SetState(ETeskuRelayState::Replaced, ReplacedMessage);
		return false;
	}
	if (Answer.Code == 0)
	{
		Retry(Loop, FString::Printf(TEXT("Cannot reach Tesku: %s"), *Answer.Error));
		return false;
	}
	if (!IsSuccess(Answer.Code))
	{
		Retry(Loop, Answer.Error);
		return false;
	}
	FString Channel;
	// The type check comes first, so a missing or non-string token is treated like an empty one.
	if (!Answer.Json->HasTypedField<EJson::String>(TEXT("channel_token")) || (Channel = Answer.Json->GetStringField(TEXT("channel_token"))).IsEmpty())
	{
		Retry(Loop, TEXT("The server did not return a channel token."));
		return false;
	}

	{
		FScopeLock Guard(&StatusLock);
		ChannelToken = Channel;
		FString Session;
		if (Answer.Json->HasTypedField<EJson::String>(TEXT("session_id")) && Answer.Json->TryGetStringField(TEXT("session_id"), Session))
		{
			Status.SessionId = Session;
		}
		Status.Account.Empty();
		const TSharedPtr<FJsonObject>* Account = nullptr;
		if (Answer.Json->TryGetObjectField(TEXT("account"), Account) && (*Account)->HasTypedField<EJson::String>(TEXT("email")))
		{
			Status.Account = (*Account)->GetStringField(TEXT("email"));
		}
		++Status.ConnectCount;
	}
	// A channel refused right after it was handed out has not proven anything: the back-off
	// keeps growing until a poll succeeds.
	if (!Loop.bFreshRejected) { Loop.Attempt = 0; }
	// Makes a 401 on the very next poll count as a failure rather than as an expired channel.
	Loop.bFreshChannel = true;
	SetState(ETeskuRelayState::Connected, ConnectedMessage);
	return true;
}

// Only a 401 drops the token here. After a network or server error the next pass polls the same
// channel again without a new connect.
void FTeskuRelayCore::PollOnce(FLoopState& Loop)
{
	const FString Held = Token();
	int32 WaitSeconds = 0;
	{
		FScopeLock Guard(&StatusLock);
		WaitSeconds = PollWaitSeconds;
	}
	// The time-out must outlast the hold asked for: a wait of 25 s gives 25 + 15 = 40 s.
	const FResponse Answer = Send(TEXT("GET"), FString::Printf(TEXT("/app/poll?wait=%d"), WaitSeconds), Held, FString(),
		(float)(WaitSeconds + PollGraceSeconds), FString());
	// Requests in an answer that arrives after a stop are dropped, not run.
	if (bStopRequested.load()) { return; }

	if (Answer.Code == 401)
	{
		{
			FScopeLock Guard(&StatusLock);
			ChannelToken.Empty();
		}
		// An expired channel is renewed at once; one refused before it ever served a poll would
		// otherwise connect and be refused again in a tight loop.
		if (Loop.bFreshChannel)
		{
			Loop.bFreshChannel = false;
			// Keeps Connect from resetting Attempt. With the default table, a first refusal waits
			// 2 s and leaves Attempt at 1; if the next channel is refused too, the wait is 5 s.
			Loop.bFreshRejected = true;
			Retry(Loop, Answer.Error);
		}
		return;
	}
	if (Answer.Code == 403)
	{
		bStopRequested.store(true);
		SetState(ETeskuRelayState::Refused, TEXT("Tesku refused this connection. Check your API key in Editor Preferences > Plugins > Tesku."));
		return;
	}
	if (Answer.Code == 409)
	{
		bStopRequested.store(true);
		SetState(ETeskuRelayState::Replaced, ReplacedMessage);
		return;
	}
	if (Answer.Code == 0)
	{
		Retry(Loop, FString::Printf(TEXT("Cannot reach Tesku: %s"), *Answer.Error));
		return;
	}
	if (!IsSuccess(Answer.Code))
	{
		Retry(Loop, Answer.Error);
		return;
	}

	Loop.Attempt = 0;
	Loop.bFreshChannel = false;
	Loop.bFreshRejected = false;
	bool bConnected = false;
	{
		FScopeLock Guard(&StatusLock);
		bConnected = Status.State == ETeskuRelayState::Connected;
	}
	// A poll that succeeds after a Retry gets here without passing through Connect, so the state
	// must be put back from Retrying.
	if (!bConnected) { SetState(ETeskuRelayState::Connected, ConnectedMessage); }

	const TArray<TSharedPtr<FJsonValue>>* Requests = nullptr;
	if (!Answer.Json->TryGetArrayField(TEXT("requests"), Requests)) { return; }
	for (const TSharedPtr<FJsonValue>& Value : *Requests)
	{
		// Checked for each request because Dispatch can block for a long time while waiting for a
		// slot.
		if (bStopRequested.load()) { break; }
		if (!Value.IsValid() || Value->Type != EJson::Object) { continue; }
		Dispatch(Value->AsObject());
	}
}

// Waiting here holds up the relay thread, so no further poll is sent while all slots are taken.
void FTeskuRelayCore::Dispatch(const TSharedPtr<FJsonObject>& Request)
{
	while (InFlight.load() >= FTeskuRelayClient::MaxInFlight && !bStopRequested.load()) { FPlatformProcess::SleepNoStats(SlotSleepSeconds); }
	// Counted before the thread exists, so the next Dispatch and a stopping client already see it;
	// released only after Handle returns.
	InFlight.fetch_add(1);
	const TSharedRef<FTeskuRelayCore> Self = AsShared();
	Async(EAsyncExecution::Thread, [Self, Request]()
		{
			Self->Handle(Request);
			Self->InFlight.fetch_sub(1);
		});
}

void FTeskuRelayCore::Retry(FLoopState& Loop, const FString& Message)
{
	// The wait is measured from here, before the state is shown, so nothing seen after the
	// message can start its clock late.
	const double Started = FPlatformTime::Seconds();
	TArray<double> Table;
	{
		FScopeLock Guard(&StatusLock);
		Table = BackoffSeconds;
	}
	// Attempt 0 takes the first entry; past the end the last one repeats, so with five entries
	// Attempt 7 still waits 60 s.
	const double Delay = Table.Num() == 0 ? DefaultDelaySeconds : Table[FMath::Clamp(Loop.Attempt, 0, Table.Num() - 1)];
	SetState(ETeskuRelayState::Retrying, FString::Printf(TEXT("%s Retrying in %gs."), *Message, Delay));
	++Loop.Attempt;
	while (!bStopRequested.load())
	{
		const double Left = Delay - (FPlatformTime::Seconds() - Started);
		if (Left <= 0.0) { break; }
		FPlatformProcess::SleepNoStats((float)FMath::Min(Left, RetrySleepStepSeconds));
	}
}

void FTeskuRelayCore::SetState(ETeskuRelayState State, const FString& Message)
{
	bool bChanged = false;
	{
		FScopeLock Guard(&StatusLock);
		const bool bNewState = Status.State != State;
		bChanged = bNewState || !Status.Message.Equals(Message, ESearchCase::IgnoreCase);
		// Since marks when the state was entered; a new message within the same state leaves it
		// alone.
		if (bNewState) { Status.Since = FDateTime::UtcNow(); }
		Status.State = State;
		Status.Message = Message;
	}
	// Done after the lock is released. Retries at the longest delay with the same error repeat the
	// same text, so they are neither logged nor broadcast again.
	if (bChanged)
	{
		UE_LOG(LogTesku, Log, TEXT("Tesku agent connection: %s (%s)"), FTeskuRelayStatus::StateToken(State), *Message);
		BroadcastLater();
	}
}

void FTeskuRelayCore::BroadcastLater()
{
	const TSharedRef<FTeskuRelayCore> Self = AsShared();
	AsyncTask(ENamedThreads::GameThread, [Self]()
		{
			// Owner is tested when the task runs, not when it is queued, because the client may
			// have been destroyed in between. Listeners that read the status then may find a newer
			// one than the change that queued this.
			if (Self->Owner) { Self->Owner->OnChanged.Broadcast(); }
		});
}
