// FTeskuJob: the record of one piece of background work — who it is, how far it has come, how it
// ended and when — and its JSON snapshot. Shared by the thread that runs it, the job manager, the
// game thread and every reader, so it is only ever held by thread-safe shared references.
#pragma once

#include <atomic>
#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"
#include "HAL/Event.h"
#include "Jobs/TeskuJobLogEntry.h"
#include "Jobs/TeskuJobStatus.h"
#include "Misc/DateTime.h"
#include "Misc/Optional.h"
#include "TeskuError.h"

class FJsonObject;
class FJsonValue;

class TESKUCORE_API FTeskuJob : public TSharedFromThis<FTeskuJob, ESPMode::ThreadSafe>
{
public:
	/** The most lines the log ring keeps. */
	static constexpr int32 LogLimit = 500;

	/** Null parameters become a new empty object. */
	FTeskuJob(const FString& InKind, const TSharedPtr<FJsonObject>& InParams, FName InBusyKey, const FString& InBusyMessage);
	~FTeskuJob();
	FTeskuJob(const FTeskuJob&) = delete;
	FTeskuJob& operator=(const FTeskuJob&) = delete;

	/** 12 lower-case hexadecimal digits; the job's key in the manager. */
	const FString Id;
	/** What the job does, snake_case ("generate", "check_update"). */
	const FString Kind;
	/** The parameters it was started with (the caller's object); never null. */
	const TSharedPtr<FJsonObject> Params;
	/** None when the job runs under no key. */
	const FName BusyKey;
	/** Shown to a second start under the same key; may be empty. */
	const FString BusyMessage;
	/** UTC time of construction. */
	const FDateTime CreatedAt;

	/** Someone asked the job to stop; the job context hands out its address as the cancel flag. */
	std::atomic<bool> bCancelRequested{false};
	/** The manager gave up on the job: no game-thread work, no finish callback, it ends cancelled. */
	std::atomic<bool> bDetached{false};
	/** Finalization on the game thread is complete. */
	std::atomic<bool> bFinalized{false};
	/** The job holds its busy key. */
	std::atomic<bool> bHoldsBusyKey{false};
	/** Manual reset; triggered once, right after bFinalized is set. */
	FEventRef FinalizedEvent;

	ETeskuJobStatus GetStatus() const;
	float GetProgress() const;
	FString GetMessage() const;
	/** The stored result itself (not a copy); null until the job succeeds. */
	TSharedPtr<FJsonObject> GetResult() const;
	FTeskuError GetError() const;
	/** A deep copy of the details. */
	TSharedPtr<FJsonObject> GetDetails() const;
	/** A deep copy of one detail (any letter case), or null. */
	TSharedPtr<FJsonValue> GetDetail(const FString& Key) const;
	TOptional<FDateTime> GetStartedAt() const;
	TOptional<FDateTime> GetFinishedAt() const;
	/** Lines now in the ring. */
	int32 LogNum() const;
	bool IsTerminal() const;
	/** A cancel was requested or the job was detached. */
	bool IsCancelled() const { return bCancelRequested.load() || bDetached.load(); }

	void SetStatus(ETeskuJobStatus InStatus);
	/** Clamped to 0..1; a value that is not a number changes nothing. */
	void SetProgress(float InProgress);
	void SetMessage(const FString& InMessage);
	/** Stores the pointer (no copy). */
	void SetResult(const TSharedPtr<FJsonObject>& InResult);
	void SetError(const FTeskuError& InError);
	void SetStartedAt(const FDateTime& Time);
	void SetFinishedAt(const FDateTime& Time);
	/** Stores the value object under the key, replacing an earlier one; null and None values are
	 *  ignored, and a number that is not finite is stored as JSON null. */
	void SetDetail(const FString& Key, const TSharedPtr<FJsonValue>& Value);

	/** Appends a line stamped now; the oldest lines beyond LogLimit are dropped. */
	void AddLog(ETeskuJobLogLevel Level, const FString& Text);
	/** The lines from the absolute Cursor on, oldest first; answers the cursor after the last line.
	 *  A stale or negative cursor gives every kept line, one beyond the end gives none. */
	int64 LogSince(int64 Cursor, TArray<FTeskuJobLogEntry>& OutEntries) const;
	/** A new object that the caller may change freely; see the snapshot keys in the .cpp. */
	TSharedPtr<FJsonObject> Snapshot(int64 Cursor, bool bIncludeLog) const;

	/** Where new ids come from; tests bind a source to make ids collide. Unbound: random ids. */
	static void SetIdSourceForTesting(TFunction<FString()> Source);

private:
	friend class FTeskuJobManager;

	static FString NewId();

	/** Ends the job with what its work answered; the outcome is decided in one hold of the lock,
	 *  so a cancel or a detach that came first always wins over a success. */
	ETeskuJobStatus Conclude(TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>&& Answer);
	/** Gives up on the job (cancelled at once when it was still running); false when it was
	 *  already finalized or detached. */
	bool Detach();
	/** Sets the cancel flag unless the job has ended; false when it had. */
	bool RequestCancel();
	void AddLogLocked(ETeskuJobLogLevel Level, const FString& Text);

	mutable FCriticalSection Lock;
	ETeskuJobStatus Status = ETeskuJobStatus::Queued;
	float Progress = 0.0f;
	FString Message;
	TSharedPtr<FJsonObject> Result;
	FTeskuError Error;
	TSharedPtr<FJsonObject> Details;
	TOptional<FDateTime> StartedAt;
	TOptional<FDateTime> FinishedAt;
	TArray<FTeskuJobLogEntry> Log;
	int64 LogDropped = 0;
};
