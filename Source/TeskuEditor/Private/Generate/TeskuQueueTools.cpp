// The run queue and mint tools: the queue as the core keeps it, and mint states read from the
// service within one overall deadline.
#include "Generate/TeskuGenerateTools.h"

#include "Async/Async.h"
#include "Commands/TeskuCoreCommands.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"
#include "HAL/PlatformTime.h"
#include "Http/TeskuHttpClient.h"
#include "Misc/Timespan.h"
#include "Services/TeskuGenerateService.h"
#include "Services/TeskuMintWatcher.h"
#include "Services/TeskuRunQueue.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuEffectiveSettings.h"

// Mutable, unlike the default it starts from; MintStatus reads it at each call, so a changed value
// counts from the next call on.
double TeskuGenerate::MintStatusDeadlineSeconds = TeskuGenerate::DefaultMintStatusDeadlineSeconds;

namespace Tesku::Private::QueueTools
{
	FTeskuError QueueToolError(const FString& Message, const TCHAR* Code) { return FTeskuError::Service(Message, Code); }

	/** What the fetch thread and the waiting handler share; once Closed, the thread touches nothing. */
	struct FMintFetch
	{
		// Guards both fields below. It is held only for short reads and writes, not during a
		// request, so the handler can take it while an answer is still on its way.
		FCriticalSection Lock;
		TMap<FString, FString> States;
		// Set by the handler under Lock just before it reads States; from then on the map no
		// longer changes.
		bool bClosed = false;
	};

	/** The distinct non-empty ids, first mention first (any letter case counts as the same id). */
	TArray<FString> DistinctIds(const TArray<FString>& AssetIds)
	{
		TArray<FString> Ids;
		// FString hashes and compares without regard to case by default, which is what makes the
		// set treat ids that way; the array alone keeps the order. For example "Ab", "", "aB", "c"
		// gives "Ab", "c".
		TSet<FString> Seen;
		for (const FString& Id : AssetIds)
		{
			if (Id.IsEmpty() || Seen.Contains(Id)) { continue; }
			Seen.Add(Id);
			Ids.Add(Id);
		}
		return Ids;
	}
}

FTeskuCommandResult TeskuGenerate::QueueList(const TSharedPtr<FJsonObject>& Params)
{
	return MakeValue(FTeskuRunQueue::Get().StateJson());
}

// The three modes are tried in order and the first that applies wins: dropped, then all, then
// queue_id. A call with all=true and a queue_id therefore clears by kind and ignores the id.
FTeskuCommandResult TeskuGenerate::QueueRemove(const TSharedPtr<FJsonObject>& Params)
{
	using namespace Tesku::Private::QueueTools;
	FTeskuRunQueue& Queue = FTeskuRunQueue::Get();
	const TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	if (FTeskuParams::Bool(Params, TEXT("dropped"), false))
	{
		Queue.ClearDropped();
		// Fixed at 0 in this mode, however many runs ClearDropped forgets.
		Reply->SetNumberField(TEXT("removed"), 0);
		Reply->SetStringField(TEXT("message"), TEXT("Forgot the runs that could not start."));
		return MakeValue(Reply);
	}
	if (FTeskuParams::Bool(Params, TEXT("all"), false))
	{
		const FString Kind = FTeskuParams::Str(Params, TEXT("kind"), FString());
		// No kind passes NAME_None, "retexture" in any letter case its own key, and every other
		// text the generate service's busy key. An unknown kind is not refused here.
		const FName Key = Kind.IsEmpty() ? NAME_None
			: (Kind.Equals(TEXT("retexture"), ESearchCase::IgnoreCase) ? FName(TEXT("retexture")) : FTeskuGenerateService::BusyKey());
		const int32 Removed = Queue.Clear(Key);
		Reply->SetNumberField(TEXT("removed"), Removed);
		Reply->SetStringField(TEXT("message"), FString::Printf(TEXT("Removed %d waiting run(s)."), Removed));
		return MakeValue(Reply);
	}
	const FString Id = FTeskuParams::Str(Params, TEXT("queue_id"), FString());
	if (Id.IsEmpty()) { return MakeError(QueueToolError(TEXT("Say which run: queue_id from queue_list, or all=true."), TEXT("missing_queue_id"))); }
	if (!Queue.Remove(Id))
	{
		return MakeError(QueueToolError(FString::Printf(TEXT("No waiting run %s. It may have started already: see list_jobs."), *Id), TEXT("unknown_queue_id")));
	}
	Reply->SetNumberField(TEXT("removed"), 1);
	Reply->SetStringField(TEXT("message"), FString::Printf(TEXT("Removed %s from the queue."), *Id));
	return MakeValue(Reply);
}

FTeskuCommandResult TeskuGenerate::QueueResume(const TSharedPtr<FJsonObject>& Params)
{
	// Resume runs before StateJson, so the reply shows the queue after the change; the message is
	// added to that same state object.
	FTeskuRunQueue::Get().Resume(NAME_None);
	const TSharedPtr<FJsonObject> State = FTeskuRunQueue::Get().StateJson();
	State->SetStringField(TEXT("message"), TEXT("The queue goes on."));
	return MakeValue(State);
}

TSharedPtr<FJsonObject> TeskuGenerate::FetchMintStatesInBackground(const TSharedRef<FTeskuHttpClient>& Client, const TArray<FString>& AssetIds,
	double DeadlineSeconds)
{
	using namespace Tesku::Private::QueueTools;
	const TArray<FString> Ids = DistinctIds(AssetIds);
	const TSharedRef<FMintFetch> Fetch = MakeShared<FMintFetch>();
	// One absolute end time for the whole list, not a fresh allowance per id: whatever the first
	// request uses up is gone for those after it.
	const double Deadline = FPlatformTime::Seconds() + DeadlineSeconds;
	// Everything is captured by value or shared reference, because the thread may outlive this
	// call: after a timeout it can still be inside a request while the handler has returned.
	TFuture<void> Done = Async(EAsyncExecution::Thread, [Client, Ids, Fetch, Deadline]()
		{
			for (const FString& Id : Ids)
			{
				const double Left = Deadline - FPlatformTime::Seconds();
				{
					// The inner block releases the lock before the request starts. Holding it
					// across the fetch would make the handler wait for a stalled answer after all.
					FScopeLock Guard(&Fetch->Lock);
					if (Fetch->bClosed || Left <= 0.0) { return; }
				}
				// A request gets 30 seconds at most and no more than what remains: with 50 seconds
				// left it may take 30, with 12 left only 12.
				const FString Word = FTeskuMintWatcher::FetchMintState(*Client, Id, (float)FMath::Min(30.0, Left));
				FScopeLock Guard(&Fetch->Lock);
				// Checked again because the handler may have closed the fetch during the request;
				// a late answer is dropped.
				if (Fetch->bClosed) { return; }
				Fetch->States.Add(Id, Word);
			}
		});
	// Ends when the thread is done or time is up. The result is ignored, since States itself shows
	// which ids were answered. A zero or negative deadline waits for nothing, and the thread stops
	// before its first request.
	Done.WaitFor(FTimespan::FromSeconds(FMath::Max(DeadlineSeconds, 0.0)));

	const TSharedPtr<FJsonObject> States = MakeShared<FJsonObject>();
	FScopeLock Guard(&Fetch->Lock);
	Fetch->bClosed = true;
	// Walks the requested ids rather than the answers, so each distinct id gets a field, including
	// those never asked.
	for (const FString& Id : Ids)
	{
		const FString* Word = Fetch->States.Find(Id);
		States->SetStringField(Id, Word ? *Word : FString(TEXT("error: timed out")));
	}
	return States;
}

FTeskuCommandResult TeskuGenerate::MintStatus(const TSharedPtr<FJsonObject>& Params)
{
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, false);
	// Without a session no client is made and no thread started; the session's own error becomes
	// the reply.
	if (Session.HasError()) { return MakeError(Session.StealError()); }
	const TSharedRef<FTeskuHttpClient> Client = MakeShared<FTeskuHttpClient>(Session.GetValue().ApiKey, Session.GetValue().ApiEndpoint);
	const TArray<FString> Ids = FTeskuParams::Strings(Params, TEXT("asset_ids"));
	// The client refuses the game thread, and one stalled answer must not hold the caller past the deadline.
	const TSharedPtr<FJsonObject> States = FetchMintStatesInBackground(Client, Ids, MintStatusDeadlineSeconds);
	const TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	Reply->SetObjectField(TEXT("status"), States.IsValid() ? States : MakeShared<FJsonObject>());
	return MakeValue(Reply);
}

FTeskuCommandResult TeskuGenerate::CheckMintWatch(const TSharedPtr<FJsonObject>& Params)
{
	return FTeskuCoreCommands::JobStartReply(FTeskuMintWatcher::Get().CheckNow());
}
