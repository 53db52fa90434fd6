/*
 * Lines up runs by busy key and starts the first of a line once its key is free. The job manager's
 * change event calls Pump, which calls the run's Starter; a run that fails for another reason than
 * a busy key is recorded as dropped, and the next one is tried. A line can be held, by Hold or
 * because the last job on its key was cancelled, and then stands still until Resume or Reset.
 * OnChanged goes out before the OnLeave callbacks of runs that left. Add insists on the game
 * thread, and Pump does nothing on another one.
 */
#include "Services/TeskuRunQueue.h"

#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "TeskuLog.h"

FTeskuRunQueue& FTeskuRunQueue::Get()
{
	// Never destroyed: the job manager, which lives as long, keeps calling it back.
	static FTeskuRunQueue* Instance = new FTeskuRunQueue();
	return *Instance;
}

TValueOrError<FTeskuQueuedRun, FTeskuError> FTeskuRunQueue::Add(FTeskuQueuedRun Run)
{
	checkf(IsInGameThread(), TEXT("FTeskuRunQueue::Add must be called on the game thread."));
	if (!Run.Starter || Run.BusyKey.IsNone())
	{
		return MakeError(FTeskuError::Internal(TEXT("A queued run needs a busy key and a starter.")));
	}
	if (Runs.Num() >= MaxQueued)
	{
		return MakeError(FTeskuError::Service(
			FString::Printf(TEXT("The queue is full (%d runs). Remove some, or wait for them to start."), MaxQueued), TEXT("queue_full")));
	}
	// Subscribes to the job manager at the first accepted run. Add does not call Pump itself; the
	// run waits for the next job change or a Resume.
	Bind();
	Run.Id = FString::Printf(TEXT("q%d"), NextId++);
	Run.QueuedAt = FDateTime::UtcNow();
	// Stored as a copy, because the caller gets the same run back with its new id and time. Reset
	// does not restart NextId, so an id is not given out twice.
	Runs.Add(Run);
	Changed();
	return MakeValue(MoveTemp(Run));
}

void FTeskuRunQueue::Bind()
{
	if (JobsChangedHandle.IsValid())
	{
		return;
	}
	JobsChangedHandle = FTeskuJobManager::Get().OnChanged.AddLambda([]() { FTeskuRunQueue::Get().Pump(); });
}

void FTeskuRunQueue::Changed()
{
	OnChanged.Broadcast();
}

int32 FTeskuRunQueue::FirstOf(FName BusyKey) const
{
	return Runs.IndexOfByPredicate([BusyKey](const FTeskuQueuedRun& Run) { return Run.BusyKey == BusyKey; });
}

// Holds the line if the job that last ended on this key was cancelled while runs were waiting
// behind it. Returns true only when it sets a new hold.
bool FTeskuRunQueue::CancelHolds(FName BusyKey)
{
	FDateTime Oldest = FDateTime::MaxValue();
	for (const FTeskuQueuedRun& Run : Runs)
	{
		if (Run.BusyKey == BusyKey && Run.QueuedAt < Oldest)
		{
			Oldest = Run.QueuedAt;
		}
	}

	TSharedPtr<FTeskuJob> LastEnded;
	// The last match wins, so this counts on the manager listing its jobs from oldest to newest.
	for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(false))
	{
		if (Job->BusyKey == BusyKey && Job->IsTerminal())
		{
			LastEnded = Job;
		}
	}
	if (!LastEnded.IsValid() || LastEnded->GetStatus() != ETeskuJobStatus::Cancelled)
	{
		return false;
	}
	// A job can hold a line only once. Without this test the Pump inside Resume would find the
	// same cancelled job and hold the line again at once.
	const FString* Holder = HoldingJobIds.Find(BusyKey);
	if (Holder && Holder->Equals(LastEnded->Id, ESearchCase::IgnoreCase))
	{
		return false;
	}
	// A job cancelled before the oldest of these runs was queued was not cancelled in front of them.
	const FDateTime FinishedAt = LastEnded->GetFinishedAt().Get(FDateTime(0));
	// With the oldest run queued at 10:05, a cancel at 10:00 does not hold the line, but one at
	// 10:10 does. A job without a finish time counts as tick 0 and so does not hold it.
	if (FinishedAt < Oldest)
	{
		return false;
	}
	HoldingJobIds.Add(BusyKey, LastEnded->Id);
	HeldKeys.Add(BusyKey);
	return true;
}

void FTeskuRunQueue::Pump()
{
	// Starting a job makes the manager broadcast, which calls Pump again from inside Starter. The
	// flag stops that inner call from changing Runs in the middle of the loop.
	if (bPumping || Runs.IsEmpty() || !IsInGameThread())
	{
		return;
	}
	bPumping = true;

	// The keys are collected first because the loop below removes runs.
	TArray<FName> Keys;
	for (const FTeskuQueuedRun& Run : Runs)
	{
		Keys.AddUnique(Run.BusyKey);
	}

	bool bChanged = false;
	TArray<TPair<FTeskuQueuedRun, FString>> DroppedHere;
	for (const FName Key : Keys)
	{
		if (FTeskuJobManager::Get().IsBusy(Key))
		{
			continue;
		}
		if (!HeldKeys.Contains(Key) && CancelHolds(Key))
		{
			bChanged = true;
		}
		if (HeldKeys.Contains(Key))
		{
			continue;
		}
		// Goes down the line until one run starts, the key turns out to be busy, or the line is
		// empty.
		for (;;)
		{
			const int32 Index = FirstOf(Key);
			if (Index == INDEX_NONE)
			{
				break;
			}
			FTeskuQueuedRun Run = Runs[Index];
			// Taken out before Starter runs, so code reached from there does not see the run as
			// still queued.
			Runs.RemoveAt(Index);
			bChanged = true;

			TValueOrError<TSharedRef<FTeskuJob>, FTeskuError> Started = Run.Starter();
			if (Started.HasValue())
			{
				UE_LOG(LogTesku, Log, TEXT("Queued %s %s started as job %s"), *Run.Kind, *Run.Id, *Started.GetValue()->Id);
				break;
			}
			const FTeskuError& Error = Started.GetError();
			// The position is clamped on the way back because Starter may have shortened the list.
			if (Error.Kind == ETeskuErrorKind::Busy)
			{
				// Still in use by something the queue did not see: the run keeps its place.
				Runs.Insert(MoveTemp(Run), FMath::Min(Index, Runs.Num()));
				break;
			}
			UE_LOG(LogTesku, Log, TEXT("Queued %s %s could not start: %s"), *Run.Kind, *Run.Id, *Error.Message);
			DroppedRuns.Add(FTeskuDroppedRun{Run.Id, Run.Kind, Run.Label, Error.Message});
			while (DroppedRuns.Num() > MaxDropped)
			{
				DroppedRuns.RemoveAt(0);
			}
			// Run is moved only here, after its texts were copied for the log and the dropped
			// list.
			DroppedHere.Emplace(MoveTemp(Run), Error.Message);
		}
	}

	// Cleared before OnChanged and the OnLeave callbacks, which may themselves add runs or pump.
	// The callbacks read a local list, so they can change Runs.
	bPumping = false;
	if (bChanged)
	{
		Changed();
	}
	for (TPair<FTeskuQueuedRun, FString>& Dropped : DroppedHere)
	{
		if (Dropped.Key.OnLeave)
		{
			Dropped.Key.OnLeave(Dropped.Value);
		}
	}
}

// Expects runs already taken out of Runs, so a callback can change the queue. Remove, Clear and
// Reset pass an empty reason; Pump passes the start error to its own callbacks.
void FTeskuRunQueue::NotifyLeft(TArray<FTeskuQueuedRun>& Left, const FString& Reason)
{
	for (FTeskuQueuedRun& Run : Left)
	{
		if (Run.OnLeave)
		{
			Run.OnLeave(Reason);
		}
	}
}

bool FTeskuRunQueue::Remove(const FString& Id)
{
	const int32 Index = Runs.IndexOfByPredicate([&Id](const FTeskuQueuedRun& Run) { return Run.Id.Equals(Id, ESearchCase::IgnoreCase); });
	if (Index == INDEX_NONE)
	{
		return false;
	}
	TArray<FTeskuQueuedRun> Left;
	Left.Add(MoveTemp(Runs[Index]));
	Runs.RemoveAt(Index);
	Changed();
	NotifyLeft(Left, FString());
	return true;
}

int32 FTeskuRunQueue::Clear(FName BusyKey)
{
	// A None key empties all lines, another key only its own. The runs that stay keep their order.
	TArray<FTeskuQueuedRun> Left;
	TArray<FTeskuQueuedRun> Kept;
	for (FTeskuQueuedRun& Run : Runs)
	{
		(BusyKey.IsNone() || Run.BusyKey == BusyKey ? Left : Kept).Add(MoveTemp(Run));
	}
	Runs = MoveTemp(Kept);
	if (Left.Num() > 0)
	{
		Changed();
		NotifyLeft(Left, FString());
	}
	return Left.Num();
}

void FTeskuRunQueue::ClearDropped()
{
	if (DroppedRuns.IsEmpty())
	{
		return;
	}
	DroppedRuns.Empty();
	Changed();
}

void FTeskuRunQueue::Hold(FName BusyKey)
{
	if (BusyKey.IsNone() || HeldKeys.Contains(BusyKey))
	{
		return;
	}
	HeldKeys.Add(BusyKey);
	Changed();
}

void FTeskuRunQueue::Resume(FName BusyKey)
{
	// The holding job ids stay, so the cancel that held a line cannot hold it again.
	if (BusyKey.IsNone())
	{
		HeldKeys.Empty();
	}
	else
	{
		HeldKeys.Remove(BusyKey);
	}
	Changed();
	// Pumps at once, since no job change may come to set the freed line moving.
	Pump();
}

void FTeskuRunQueue::Reset()
{
	TArray<FTeskuQueuedRun> Left = MoveTemp(Runs);
	Runs.Empty();
	DroppedRuns.Empty();
	HeldKeys.Empty();
	// Unlike Resume, this forgets the holding jobs too. An old cancel still cannot hold runs
	// queued later, because CancelHolds compares the times.
	HoldingJobIds.Empty();
	Changed();
	NotifyLeft(Left, FString());
}

bool FTeskuRunQueue::IsHeld(FName BusyKey) const
{
	return HeldKeys.Contains(BusyKey);
}

int32 FTeskuRunQueue::CountFor(FName BusyKey) const
{
	int32 Count = 0;
	for (const FTeskuQueuedRun& Run : Runs)
	{
		Count += Run.BusyKey == BusyKey ? 1 : 0;
	}
	return Count;
}

// Gives the 1-based place within the run's own line, or 0 for an unknown id. With keys A, B, A in
// the queue, the third run is at position 2.
int32 FTeskuRunQueue::PositionOf(const FString& Id) const
{
	const int32 Index = Runs.IndexOfByPredicate([&Id](const FTeskuQueuedRun& Run) { return Run.Id.Equals(Id, ESearchCase::IgnoreCase); });
	if (Index == INDEX_NONE)
	{
		return 0;
	}
	int32 Position = 0;
	for (int32 Other = 0; Other <= Index; ++Other)
	{
		Position += Runs[Other].BusyKey == Runs[Index].BusyKey ? 1 : 0;
	}
	return Position;
}

int32 FTeskuRunQueue::TotalCredits() const
{
	int32 Total = 0;
	for (const FTeskuQueuedRun& Run : Runs)
	{
		// Negative credits mean the cost is unknown, which StateJson writes as null. They count as
		// 0 here: 5, -1 and 3 make 8.
		Total += FMath::Max(Run.Credits, 0);
	}
	return Total;
}

TSharedPtr<FJsonObject> FTeskuRunQueue::StateJson() const
{
	TArray<TSharedPtr<FJsonValue>> Queued;
	for (const FTeskuQueuedRun& Run : Runs)
	{
		const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("id"), Run.Id);
		Entry->SetStringField(TEXT("kind"), Run.Kind);
		Entry->SetNumberField(TEXT("position"), PositionOf(Run.Id));
		Entry->SetStringField(TEXT("label"), Run.Label);
		Entry->SetStringField(TEXT("detail"), Run.Detail);
		Entry->SetField(TEXT("credits"), Run.Credits >= 0 ? TSharedPtr<FJsonValue>(MakeShared<FJsonValueNumber>(Run.Credits))
														  : TSharedPtr<FJsonValue>(MakeShared<FJsonValueNull>()));
		Entry->SetStringField(TEXT("queued_at"), Run.QueuedAt.ToIso8601());
		Entry->SetBoolField(TEXT("held"), HeldKeys.Contains(Run.BusyKey));
		Queued.Add(MakeShared<FJsonValueObject>(Entry));
	}
	TArray<TSharedPtr<FJsonValue>> Held;
	for (const FName& Key : HeldKeys)
	{
		Held.Add(MakeShared<FJsonValueString>(Key.ToString()));
	}
	TArray<TSharedPtr<FJsonValue>> Dropped;
	for (const FTeskuDroppedRun& Run : DroppedRuns)
	{
		const TSharedPtr<FJsonObject> Entry = MakeShared<FJsonObject>();
		Entry->SetStringField(TEXT("id"), Run.Id);
		Entry->SetStringField(TEXT("kind"), Run.Kind);
		Entry->SetStringField(TEXT("label"), Run.Label);
		Entry->SetStringField(TEXT("reason"), Run.Reason);
		Dropped.Add(MakeShared<FJsonValueObject>(Entry));
	}

	const TSharedPtr<FJsonObject> State = MakeShared<FJsonObject>();
	State->SetArrayField(TEXT("queued"), Queued);
	State->SetNumberField(TEXT("total_credits"), TotalCredits());
	State->SetArrayField(TEXT("held"), Held);
	State->SetArrayField(TEXT("dropped"), Dropped);
	return State;
}
