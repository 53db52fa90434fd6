// The batch engine's core: construction, the bookkeeping every change goes through (events,
// versions, the engine errors, the pause of a systemic failure), lookups and the one way a change
// reaches the store.
#include "Batch/TeskuBatchEngine.h"

#include "Batch/ITeskuBatchOperations.h"
#include "Batch/ITeskuBatchStore.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Api/TeskuApiJson.h"
#include "HAL/Event.h"
#include "HAL/PlatformProcess.h"
#include "Http/TeskuRateLimiter.h"
#include "Misc/Guid.h"
#include "Misc/ScopeLock.h"
#include "TeskuBatchLockScope.h"
#include "TeskuBatchRecords.h"
#include "TeskuLog.h"

using namespace TeskuBatch;

namespace
{
	/** The poll schedule of a stage that has none of its own. */
	const double FallbackPollSchedule[] = {10.0, 20.0, 30.0, 60.0};
}

// Leaves the engine ready to use before any load has begun: a clock is always set, the random
// state is nonzero, and both events exist.
FTeskuBatchEngine::FTeskuBatchEngine(TSharedRef<ITeskuBatchOperations> InOperations, TSharedRef<ITeskuBatchStore> InStore, FTeskuBatchEngineOptions InOptions)
	: Operations(MoveTemp(InOperations))
	, Store(MoveTemp(InStore))
	, EngineOptions(MoveTemp(InOptions))
{
	if (!EngineOptions.Clock) { EngineOptions.Clock = &FTeskuBatchEngineOptions::WallClock; }
	// Jitter only spreads polls out; any seed does.
	const FGuid Seed = FGuid::NewGuid();
	RandomState = Seed.A ^ Seed.B ^ Seed.C ^ Seed.D;
	// An xorshift generator that starts at zero yields zero for ever, so a seed whose four parts
	// cancel out is replaced by a nonzero one.
	if (RandomState == 0) { RandomState = 0x9e3779b9u; }
	// Auto-reset: one trigger releases one wait, and triggers that come before the wait merge into
	// a single wake-up.
	WakeEvent = FPlatformProcess::GetSynchEventFromPool(false);
	// Manual-reset and triggered at once, so waiting for a load passes straight through until
	// something resets the event.
	LoadedEvent = FPlatformProcess::GetSynchEventFromPool(true);
	LoadedEvent->Trigger();
}

void FTeskuBatchEngine::Wake()
{
	WakeEvent->Trigger();
}

const TCHAR* FTeskuBatchEngine::CloudCancellationNote()
{
	return TEXT("unsupported: the Tesku API cannot cancel a run; cancelling stops new work only");
}

TArray<FString> FTeskuBatchEngine::Errors() const
{
	FTeskuBatchLockScope Guard(Lock);
	return ErrorLog;
}

double FTeskuBatchEngine::Now() const
{
	return EngineOptions.Clock();
}

// Acts only on an active batch, so the first reason stays when a second failure asks for a pause.
// It changes the record in memory only; the caller has to save it, as RecordIds does.
void FTeskuBatchEngine::Pause(const TSharedPtr<FJsonObject>& Batch, const FString& Reason)
{
	if (Str(Batch, TEXT("state")) != TEXT("active")) { return; }
	Batch->SetStringField(TEXT("state"), TEXT("paused"));
	Batch->SetStringField(TEXT("paused_reason"), Reason);
	Event(Batch, nullptr, TEXT("paused"), Reason);
	Bump(Batch);
}

void FTeskuBatchEngine::Event(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item, const FString& Kind, const FString& Detail)
{
	TArray<TSharedPtr<FJsonValue>> Events = Arr(Batch, TEXT("events"));
	TSharedPtr<FJsonObject> Record = MakeShared<FJsonObject>();
	Record->SetNumberField(TEXT("at"), Now());
	// A batch-wide event keeps the "item" field as JSON null, so the records all have the same
	// fields.
	if (Item.IsValid()) { Record->SetStringField(TEXT("item"), Str(Item, TEXT("key"))); }
	else { Record->SetField(TEXT("item"), MakeShared<FJsonValueNull>()); }
	Record->SetStringField(TEXT("kind"), Kind);
	Record->SetStringField(TEXT("detail"), Detail);
	Events.Add(MakeShared<FJsonValueObject>(Record));
	// The oldest events go first; with the log already full, adding one drops one.
	if (Events.Num() > EventLimit) { Events.RemoveAt(0, Events.Num() - EventLimit); }
	Batch->SetArrayField(TEXT("events"), Events);
}

void FTeskuBatchEngine::Bump(const TSharedPtr<FJsonObject>& Batch)
{
	Batch->SetNumberField(TEXT("version"), (double)(Whole(Batch, TEXT("version")) + 1));
	Batch->SetNumberField(TEXT("updated_at"), Now());
	RevisionCounter.fetch_add(1);
}

// Bump has to run before the version is copied: a batch at version 7 goes to 8 and the item is
// stamped 8, so the item's version tells which batch change last touched it.
void FTeskuBatchEngine::Touch(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	Item->SetNumberField(TEXT("updated_at"), Now());
	Bump(Batch);
	Item->SetNumberField(TEXT("version"), Num(Batch, TEXT("version")));
}

void FTeskuBatchEngine::ChangedInPlace(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	Store->ItemChanged(Str(Batch, TEXT("id")), Str(Item, TEXT("id")));
}

void FTeskuBatchEngine::AddError(const FString& Where, const FString& Message)
{
	{
		FTeskuBatchLockScope Guard(Lock);
		ErrorLog.Add(FString::Printf(TEXT("%s: %s"), *Where, *Message));
	}
	UE_LOG(LogTesku, Error, TEXT("Batch engine, %s: %s"), *Where, *Message);
}

// An id in "order" without an item object is skipped, so the result can be shorter than "order".
TArray<TSharedPtr<FJsonObject>> FTeskuBatchEngine::OrderedItems(const TSharedPtr<FJsonObject>& Batch)
{
	TArray<TSharedPtr<FJsonObject>> Out;
	const TSharedPtr<FJsonObject> Items = Obj(Batch, TEXT("items"));
	for (const FString& Id : Strings(Batch, TEXT("order")))
	{
		if (TSharedPtr<FJsonObject> Item = Obj(Items, *Id)) { Out.Add(MoveTemp(Item)); }
	}
	return Out;
}

// The id is tried as a record id first, then the scan accepts an item whose key equals either Key
// or Id. That is how Control, which passes no key, can still be given item keys. With both empty
// nothing matches.
TSharedPtr<FJsonObject> FTeskuBatchEngine::FindItem(const TSharedPtr<FJsonObject>& Batch, const FString& Id, const FString& Key)
{
	const TSharedPtr<FJsonObject> Items = Obj(Batch, TEXT("items"));
	if (!Items.IsValid()) { return nullptr; }
	if (!Id.IsEmpty())
	{
		if (TSharedPtr<FJsonObject> ById = Obj(Items, *Id)) { return ById; }
	}
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : Items->Values)
	{
		const TSharedPtr<FJsonObject> Item = UE::Tesku::Api::AsObjectOrNull(Entry.Value);
		if (!Item.IsValid()) { continue; }
		const FString ItemKey = Str(Item, TEXT("key"));
		if ((!Key.IsEmpty() && ItemKey == Key) || (!Id.IsEmpty() && ItemKey == Id)) { return Item; }
	}
	return nullptr;
}

// Takes no lock and returns the live record, not a copy, so Review and Control hold the lock while
// they call it and use the result.
TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> FTeskuBatchEngine::FindBatch(const FString& BatchId) const
{
	if (const TSharedPtr<FJsonObject>* Found = BatchTable.Find(BatchId)) { return MakeValue(*Found); }
	return MakeError(FTeskuError::Service(FString::Printf(TEXT("No batch %s."), *BatchId), TEXT("unknown_batch")));
}

bool FTeskuBatchEngine::SaveBatch(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	// Only this engine's own records reach the store: a task of an earlier run writes nothing.
	const TSharedPtr<FJsonObject>* Held = BatchTable.Find(Str(Batch, TEXT("id")));
	// Compares the object itself, not just the id: a record since replaced under the same id is
	// refused too.
	if (!Held || *Held != Batch)
	{
		SkippedSaveCount.fetch_add(1);
		return false;
	}
	StoreWriteCount.fetch_add(1);
	return Item.IsValid() ? Store->SaveItem(Batch, Item) : Store->Save(Batch);
}

// One per thread, so a scope collects only the saves made on its own thread.
thread_local FTeskuBatchEngine::FDeferredSaves* FTeskuBatchEngine::FDeferredSaves::Current = nullptr;

FTeskuBatchEngine::FDeferredSaves::FDeferredSaves(FTeskuBatchEngine& InEngine) : Engine(InEngine), Outer(Current)
{
	if (!Outer) { Current = this; }
}

// Only the outermost scope writes, in the order the saves were prepared. It must be declared
// before the lock guard, as in Review and Control, so that it is destroyed after the lock is let
// go and the file work blocks no other thread.
FTeskuBatchEngine::FDeferredSaves::~FDeferredSaves()
{
	if (Outer) { return; }
	Current = nullptr;
	for (const FPending& Save : Pending) { Engine.FinishSave(Save.Batch, Save.Write); }
}

// The write is prepared now, under the caller's lock, and finished when the scope ends. With no
// scope on this thread, or one that belongs to another engine, the batch is saved at once.
void FTeskuBatchEngine::SaveBatchLater(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	FDeferredSaves* Deferred = FDeferredSaves::Current;
	if (!Deferred || &Deferred->Engine != this)
	{
		SaveBatch(Batch, Item);
		return;
	}
	if (const TSharedPtr<ITeskuBatchStore::FWrite> Write = PrepareSave(Batch, Item)) { Deferred->Pending.Add({Batch, Write.ToSharedRef()}); }
}

// First half of a save, called with the lock held; FinishSave is the second half. Null means the
// batch is not the engine's own record and nothing will be written.
TSharedPtr<ITeskuBatchStore::FWrite> FTeskuBatchEngine::PrepareSave(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	const TSharedPtr<FJsonObject>* Held = BatchTable.Find(Str(Batch, TEXT("id")));
	if (!Held || *Held != Batch)
	{
		SkippedSaveCount.fetch_add(1);
		return nullptr;
	}
	StoreWriteCount.fetch_add(1);
	return Store->Prepare(Batch, Item);
}

bool FTeskuBatchEngine::FinishSave(const TSharedPtr<FJsonObject>& Batch, const TSharedRef<ITeskuBatchStore::FWrite>& Write)
{
	// A failed snapshot is not tried again, since the fallback below would only be another
	// snapshot.
	if (Store->Finish(Write) || Write->bSnapshot || Write->BatchId.IsEmpty()) { return Write->bStored; }
	// A journal line that could not be appended: the whole batch as it is now holds it.
	UE_LOG(LogTesku, Warning, TEXT("Batch %s: could not append to its journal; writing a snapshot instead."), *Write->BatchId);
	TSharedPtr<ITeskuBatchStore::FWrite> Snapshot;
	{
		FTeskuBatchLockScope Guard(Lock);
		// The lock is held just to prepare, not to write. The result is null if the batch was
		// replaced in the meantime, and the save then counts as failed.
		Snapshot = PrepareSave(Batch, nullptr);
	}
	return Snapshot.IsValid() && Store->Finish(Snapshot.ToSharedRef());
}

double FTeskuBatchEngine::PollDelay(const FString& Stage, int32 Polls) const
{
	const TArray<double>* Schedule = EngineOptions.PollSchedules.Find(Stage);
	const bool bOwn = Schedule && Schedule->Num() > 0;
	const double* Delays = bOwn ? Schedule->GetData() : FallbackPollSchedule;
	const int32 Count = bOwn ? Schedule->Num() : (int32)UE_ARRAY_COUNT(FallbackPollSchedule);
	// The last delay repeats once the schedule runs out: with 10, 20, 30, 60, poll count 0 gives
	// 10, 2 gives 30, and 3 or 9 gives 60.
	double Delay = Delays[FMath::Clamp(Polls, 0, Count - 1)];
	// The factor runs from 0.85 to 1.15, so a delay of 60 becomes 51 to 69.
	if (EngineOptions.bJitter) { Delay *= 0.85 + 0.3 * ((double)NextRandom() / 32767.0); }
	return Delay;
}

bool FTeskuBatchEngine::PollAllowed()
{
	// Without a budget polls are always allowed; with one, a positive answer from TryAcquire
	// refuses the poll.
	return !EngineOptions.RequestBudget.IsValid() || EngineOptions.RequestBudget->TryAcquire() <= 0.0;
}

int32 FTeskuBatchEngine::NextRandom() const
{
	// xorshift32, under the engine lock like every caller of PollDelay.
	uint32 X = RandomState;
	X ^= X << 13;
	X ^= X >> 17;
	X ^= X << 5;
	RandomState = X;
	// Gives 0 to 32767, the range PollDelay divides by; the two numbers must change together.
	return (int32)(X % 32768u);
}
