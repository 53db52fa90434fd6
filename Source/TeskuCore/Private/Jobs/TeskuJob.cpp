/*
 * Keeps the state of one background job and the rules by which it changes. A single lock guards
 * status, progress, message, result, error, details, times and log, while the cancel, detach,
 * finalize and busy-key flags are atomics that can be read without it. The work feeds the setters
 * as it runs, Conclude turns its answer into a final status, and Detach and RequestCancel act on
 * it from outside. Readers on other threads get copied values, or a JSON snapshot taken under the
 * lock.
 */
#include "Jobs/TeskuJob.h"

#include <cmath>
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Misc/Guid.h"
#include "Misc/ScopeLock.h"
#include "TeskuJson.h"

namespace
{
	// Jobs can be made off the game thread too, so reading and replacing the id source must not
	// overlap.
	FCriticalSection GIdSourceLock;
	TFunction<FString()> GIdSource;

	bool IsTerminalStatus(ETeskuJobStatus Status)
	{
		return Status == ETeskuJobStatus::Succeeded || Status == ETeskuJobStatus::Failed || Status == ETeskuJobStatus::Cancelled;
	}
}

const TCHAR* ToString(ETeskuJobStatus Status)
{
	switch (Status)
	{
	case ETeskuJobStatus::Running: return TEXT("running");
	case ETeskuJobStatus::Succeeded: return TEXT("succeeded");
	case ETeskuJobStatus::Failed: return TEXT("failed");
	case ETeskuJobStatus::Cancelled: return TEXT("cancelled");
	default: return TEXT("queued");
	}
}

const TCHAR* ToString(ETeskuJobLogLevel Level)
{
	switch (Level)
	{
	case ETeskuJobLogLevel::Warning: return TEXT("WARNING");
	case ETeskuJobLogLevel::Error: return TEXT("ERROR");
	default: return TEXT("INFO");
	}
}

TSharedPtr<FJsonObject> FTeskuJobLogEntry::ToJson() const
{
	TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("level"), ToString(Level));
	Object->SetStringField(TEXT("message"), Message);
	Object->SetStringField(TEXT("time"), Time.ToIso8601());
	return Object;
}

// An empty function brings back the random ids.
void FTeskuJob::SetIdSourceForTesting(TFunction<FString()> Source)
{
	FScopeLock ScopeLock(&GIdSourceLock);
	GIdSource = MoveTemp(Source);
}

FString FTeskuJob::NewId()
{
	{
		FScopeLock ScopeLock(&GIdSourceLock);
		if (GIdSource)
		{
			return GIdSource();
		}
	}
	// Keeps 12 of the GUID's 32 hex digits, 48 bits, so a repeat is unlikely but possible; the
	// manager draws again when the id is still in its table.
	return FGuid::NewGuid().ToString(EGuidFormats::Digits).Left(12).ToLower();
}

// Null params become an empty object, so Snapshot has an object to copy. The event resets only by
// hand: once triggered it lets every waiter through, late ones included.
FTeskuJob::FTeskuJob(const FString& InKind, const TSharedPtr<FJsonObject>& InParams, FName InBusyKey, const FString& InBusyMessage)
	: Id(NewId())
	, Kind(InKind)
	, Params(InParams.IsValid() ? InParams : MakeShared<FJsonObject>())
	, BusyKey(InBusyKey)
	, BusyMessage(InBusyMessage)
	, CreatedAt(FDateTime::UtcNow())
	, FinalizedEvent(EEventMode::ManualReset)
	, Details(MakeShared<FJsonObject>())
{
}

FTeskuJob::~FTeskuJob() = default;

// The getters lock one call at a time, so two calls in a row may see the job before and after a
// change. Use Snapshot for values that must belong together.
ETeskuJobStatus FTeskuJob::GetStatus() const
{
	FScopeLock ScopeLock(&Lock);
	return Status;
}

float FTeskuJob::GetProgress() const
{
	FScopeLock ScopeLock(&Lock);
	return Progress;
}

FString FTeskuJob::GetMessage() const
{
	FScopeLock ScopeLock(&Lock);
	return Message;
}

// Hands out the job's own object, not a copy as GetDetails does, so treat it as read-only.
TSharedPtr<FJsonObject> FTeskuJob::GetResult() const
{
	FScopeLock ScopeLock(&Lock);
	return Result;
}

FTeskuError FTeskuJob::GetError() const
{
	FScopeLock ScopeLock(&Lock);
	return Error;
}

// Copied under the lock, because the work may add details while the caller reads.
TSharedPtr<FJsonObject> FTeskuJob::GetDetails() const
{
	FScopeLock ScopeLock(&Lock);
	return FTeskuJson::DeepCopy(Details);
}

TSharedPtr<FJsonValue> FTeskuJob::GetDetail(const FString& Key) const
{
	FScopeLock ScopeLock(&Lock);
	const TSharedPtr<FJsonValue> Value = Details->TryGetField(Key);
	return Value.IsValid() ? FTeskuJson::DeepCopy(Value) : TSharedPtr<FJsonValue>();
}

TOptional<FDateTime> FTeskuJob::GetStartedAt() const
{
	FScopeLock ScopeLock(&Lock);
	return StartedAt;
}

TOptional<FDateTime> FTeskuJob::GetFinishedAt() const
{
	FScopeLock ScopeLock(&Lock);
	return FinishedAt;
}

int32 FTeskuJob::LogNum() const
{
	FScopeLock ScopeLock(&Lock);
	return Log.Num();
}

// Terminal comes before finalized: the status is set when the work has answered, the finalized
// flag only after the game thread has run the finish callback.
bool FTeskuJob::IsTerminal() const
{
	FScopeLock ScopeLock(&Lock);
	return IsTerminalStatus(Status);
}

void FTeskuJob::SetStatus(ETeskuJobStatus InStatus)
{
	FScopeLock ScopeLock(&Lock);
	Status = InStatus;
}

void FTeskuJob::SetProgress(float InProgress)
{
	// NaN leaves the last progress in place. Other values are clamped, so 1.7 is stored as 1 and
	// -0.2 as 0.
	if (std::isnan(InProgress))
	{
		return;
	}
	FScopeLock ScopeLock(&Lock);
	Progress = FMath::Clamp(InProgress, 0.0f, 1.0f);
}

void FTeskuJob::SetMessage(const FString& InMessage)
{
	FScopeLock ScopeLock(&Lock);
	Message = InMessage;
}

void FTeskuJob::SetResult(const TSharedPtr<FJsonObject>& InResult)
{
	FScopeLock ScopeLock(&Lock);
	Result = InResult;
}

void FTeskuJob::SetError(const FTeskuError& InError)
{
	FScopeLock ScopeLock(&Lock);
	Error = InError;
}

void FTeskuJob::SetStartedAt(const FDateTime& Time)
{
	FScopeLock ScopeLock(&Lock);
	StartedAt = Time;
}

void FTeskuJob::SetFinishedAt(const FDateTime& Time)
{
	FScopeLock ScopeLock(&Lock);
	FinishedAt = Time;
}

void FTeskuJob::SetDetail(const FString& Key, const TSharedPtr<FJsonValue>& Value)
{
	// A missing or null value is dropped and the earlier detail stays, so a key can't be cleared
	// this way.
	if (!Value.IsValid() || Value->IsNull())
	{
		return;
	}
	double Number = 0.0;
	// JSON has no NaN or infinity. Such a number is stored as null and, unlike a null passed in,
	// does replace the earlier value.
	const bool bNotFinite = Value->Type == EJson::Number && Value->TryGetNumber(Number) && !std::isfinite(Number);
	FScopeLock ScopeLock(&Lock);
	Details->SetField(Key, bNotFinite ? MakeShared<FJsonValueNull>() : Value);
}

void FTeskuJob::AddLog(ETeskuJobLogLevel Level, const FString& Text)
{
	FScopeLock ScopeLock(&Lock);
	AddLogLocked(Level, Text);
}

// The caller must hold Lock, as AddLog and Conclude do. Entries over LogLimit go from the front
// and are counted in LogDropped, which keeps cursors valid after a trim.
void FTeskuJob::AddLogLocked(ETeskuJobLogLevel Level, const FString& Text)
{
	FTeskuJobLogEntry Entry;
	Entry.Level = Level;
	Entry.Message = Text;
	Entry.Time = FDateTime::UtcNow();
	Log.Add(MoveTemp(Entry));
	const int32 Excess = Log.Num() - LogLimit;
	if (Excess > 0)
	{
		Log.RemoveAt(0, Excess);
		LogDropped += Excess;
	}
}

// A cursor counts entries since the job began, not places in the array. With 30 dropped and 50
// kept, cursor 60 starts at index 30, gives 20 entries and returns 80; cursor 10 has lost its
// lines and starts at the oldest one kept.
int64 FTeskuJob::LogSince(int64 Cursor, TArray<FTeskuJobLogEntry>& OutEntries) const
{
	OutEntries.Reset();
	FScopeLock ScopeLock(&Lock);
	const int64 Start = FMath::Clamp<int64>(Cursor - LogDropped, 0, Log.Num());
	for (int64 Index = Start; Index < Log.Num(); ++Index)
	{
		OutEntries.Add(Log[(int32)Index]);
	}
	return LogDropped + Log.Num();
}

TSharedPtr<FJsonObject> FTeskuJob::Snapshot(int64 Cursor, bool bIncludeLog) const
{
	TSharedPtr<FJsonObject> Object = MakeShared<FJsonObject>();
	Object->SetStringField(TEXT("id"), Id);
	Object->SetStringField(TEXT("kind"), Kind);
	{
		// One hold of the lock, so status, outcome, times and log agree with each other.
		FScopeLock ScopeLock(&Lock);
		Object->SetStringField(TEXT("status"), ToString(Status));
		// Rounds to four decimals, which hides float noise: 0.3f widens to about 0.30000001 and is
		// written as 0.3.
		Object->SetNumberField(TEXT("progress"), std::floor((double)Progress * 10000.0 + 0.5) / 10000.0);
		Object->SetStringField(TEXT("message"), Message);
		if (Error.IsSet())
		{
			Object->SetStringField(TEXT("error"), Error.Message);
			Object->SetStringField(TEXT("error_code"), Error.EnvelopeCode());
		}
		else
		{
			Object->SetField(TEXT("error"), MakeShared<FJsonValueNull>());
			Object->SetField(TEXT("error_code"), MakeShared<FJsonValueNull>());
		}
		// A deep copy, so the snapshot can be read without the lock while the work goes on
		// tracing.
		Object->SetObjectField(TEXT("details"), FTeskuJson::DeepCopy(Details));
		if (Result.IsValid())
		{
			Object->SetObjectField(TEXT("result"), FTeskuJson::DeepCopy(Result));
		}
		else
		{
			Object->SetField(TEXT("result"), MakeShared<FJsonValueNull>());
		}
		auto SetTime = [&Object](const TCHAR* Name, const TOptional<FDateTime>& Time)
		{
			if (Time.IsSet())
			{
				Object->SetStringField(Name, Time->ToIso8601());
			}
			else
			{
				Object->SetField(Name, MakeShared<FJsonValueNull>());
			}
		};
		SetTime(TEXT("started_at"), StartedAt);
		SetTime(TEXT("finished_at"), FinishedAt);
		// Keys keep their place, so these are written after the lock without changing the order.
		Object->SetField(TEXT("params"), MakeShared<FJsonValueNull>());
		Object->SetField(TEXT("created_at"), MakeShared<FJsonValueNull>());
		Object->SetField(TEXT("cancel_requested"), MakeShared<FJsonValueNull>());
		Object->SetField(TEXT("finalized"), MakeShared<FJsonValueNull>());

		TArray<TSharedPtr<FJsonValue>> Lines;
		if (bIncludeLog)
		{
			const int64 Start = FMath::Clamp<int64>(FMath::Max<int64>(Cursor, 0) - LogDropped, 0, Log.Num());
			for (int64 Index = Start; Index < Log.Num(); ++Index)
			{
				Lines.Add(MakeShared<FJsonValueObject>(Log[(int32)Index].ToJson()));
			}
		}
		Object->SetArrayField(TEXT("log"), Lines);
		// Written even when the log is left out, so a caller can start from here and get only
		// later lines.
		Object->SetNumberField(TEXT("log_cursor"), (double)(LogDropped + Log.Num()));
	}
	Object->SetObjectField(TEXT("params"), FTeskuJson::DeepCopy(Params));
	Object->SetStringField(TEXT("created_at"), CreatedAt.ToIso8601());
	Object->SetBoolField(TEXT("cancel_requested"), bCancelRequested.load());
	Object->SetBoolField(TEXT("finalized"), bFinalized.load());
	return Object;
}

// Sets the final status from the work's answer. A cancel request overrides a success but not a
// real error, which still ends as failed; a detach overrides both. RequestCancel takes the same
// lock, so a request either is seen here or finds the job terminal and is refused.
ETeskuJobStatus FTeskuJob::Conclude(TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>&& Answer)
{
	FScopeLock ScopeLock(&Lock);
	if (bDetached.load() || (Answer.HasValue() && bCancelRequested.load()))
	{
		// A job that was given up on, or asked to stop before its work answered, ends cancelled
		// whatever the work returned.
		Status = ETeskuJobStatus::Cancelled;
		Error = FTeskuError::Cancelled();
	}
	else if (Answer.HasValue())
	{
		TSharedPtr<FJsonObject> Value = Answer.StealValue();
		// An empty object tells a success without data from a job that has no result.
		Result = Value.IsValid() ? Value : MakeShared<FJsonObject>();
		Status = ETeskuJobStatus::Succeeded;
		Progress = 1.0f;
	}
	else if (Answer.GetError().Kind == ETeskuErrorKind::Cancelled)
	{
		Status = ETeskuJobStatus::Cancelled;
		Error = FTeskuError::Cancelled();
	}
	else
	{
		Status = ETeskuJobStatus::Failed;
		Error = Answer.StealError();
		// A stage the work named itself wins; otherwise the last traced stage is taken as the one
		// that failed.
		if (!Details->HasField(TEXT("failed_stage")))
		{
			if (const TSharedPtr<FJsonValue> Stage = Details->TryGetField(TEXT("stage")))
			{
				Details->SetField(TEXT("failed_stage"), FTeskuJson::DeepCopy(Stage));
			}
		}
		if (!Details->HasField(TEXT("error_code")))
		{
			Details->SetStringField(TEXT("error_code"), Error.EnvelopeCode());
		}
		AddLogLocked(ETeskuJobLogLevel::Error, Error.Message);
	}
	FinishedAt = FDateTime::UtcNow();
	return Status;
}

// Gives up on a job whose work may still be running, and frees its busy key at once so another can
// start. Only the first call on a job not yet finalized returns true. A status that is already
// terminal stays, but Finalize will skip the finish callback. FinishedAt is left to Conclude.
bool FTeskuJob::Detach()
{
	FScopeLock ScopeLock(&Lock);
	if (bFinalized.load() || bDetached.load())
	{
		return false;
	}
	bDetached.exchange(true);
	bCancelRequested.exchange(true);
	bHoldsBusyKey.exchange(false);
	if (!IsTerminalStatus(Status))
	{
		Status = ETeskuJobStatus::Cancelled;
		Error = FTeskuError::Cancelled();
	}
	return true;
}

// Only raises the flag; the status stays as it is until the work answers. False means the job had
// already ended.
bool FTeskuJob::RequestCancel()
{
	FScopeLock ScopeLock(&Lock);
	if (IsTerminalStatus(Status))
	{
		return false;
	}
	bCancelRequested.exchange(true);
	return true;
}
