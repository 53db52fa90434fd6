// FTeskuJobContext: what a job's work receives — its only channel to its own record (progress,
// log lines, trace details, the cancel flag) and to the game thread (OnMain waits for a result,
// PostMain does not). Editor changes a job needs are always made through it.
#pragma once

#include <atomic>
#include "CoreMinimal.h"
#include "Async/Async.h"
#include "CoreGlobals.h"
#include "HAL/Event.h"
#include "Jobs/TeskuJob.h"
#include "Misc/Optional.h"
#include "TeskuError.h"

/** The state one OnMain call shares with the task it posted to the game thread. Whether the task
 *  runs is decided once, by whichever side first leaves Pending: the task (Started: it runs and the
 *  worker waits for its answer however long that takes) or the worker whose wait ran out
 *  (Abandoned: the task does nothing when it comes up). So a function never runs after its caller
 *  was told that the main thread could not be reached. */
template <typename T>
class TTeskuMainThreadHandOver
{
public:
	TTeskuMainThreadHandOver() : Done(EEventMode::ManualReset) {}

	bool TryStart() { return MoveFromPending(EPhase::Started); }
	bool TryAbandon() { return MoveFromPending(EPhase::Abandoned); }

	void Complete(TValueOrError<T, FTeskuError>&& InAnswer)
	{
		Answer.Emplace(MoveTemp(InAnswer));
		Done->Trigger();
	}

	bool Wait(uint32 Milliseconds) { return Done->Wait(Milliseconds); }

	/** Only after Wait answered true. */
	TValueOrError<T, FTeskuError> Take()
	{
		TValueOrError<T, FTeskuError> Taken = MoveTemp(Answer.GetValue());
		Answer.Reset();
		return Taken;
	}

private:
	enum class EPhase : uint8
	{
		Pending,
		Started,
		Abandoned,
	};

	bool MoveFromPending(EPhase To)
	{
		EPhase Expected = EPhase::Pending;
		return Phase.compare_exchange_strong(Expected, To, std::memory_order_acq_rel);
	}

	std::atomic<EPhase> Phase{EPhase::Pending};
	FEventRef Done;
	TOptional<TValueOrError<T, FTeskuError>> Answer;
};

class TESKUCORE_API FTeskuJobContext
{
public:
	/** The time-out of OnMain and OnMainVoid when the caller gives none. */
	static constexpr double DefaultMainTimeoutSeconds = 120.0;
	/** The longest single sleep inside Sleep, so a cancel is noticed within it. */
	static constexpr double SleepStepSeconds = 0.25;

	/** "job detached". */
	static const TCHAR* DetachedMessage();
	/** The time-out error's text when the game thread did not take the task in time. */
	static const TCHAR* MainThreadTimeoutMessage();
	/** A time-out in seconds as a wait: rounded to 100 ns ticks, cut to whole milliseconds,
	 *  0 for none or less, MAX_uint32 (no limit) at the top. */
	static uint32 WaitMilliseconds(double TimeoutSeconds);

	explicit FTeskuJobContext(const TSharedRef<FTeskuJob>& InJob) : JobRef(InJob) {}

	const FTeskuJob& Job() const { return *JobRef; }
	FTeskuJob& MutableJob() { return *JobRef; }
	TSharedRef<FTeskuJob> JobShared() const { return JobRef; }
	/** The job's cancel flag, for code that polls one (the service client's request options). */
	std::atomic<bool>* CancelFlag() { return &JobRef->bCancelRequested; }
	bool IsCancelled() const { return JobRef->IsCancelled(); }

	/** A log line of that level, which also becomes the job's message. */
	void Info(const FString& Text) { Report(ETeskuJobLogLevel::Info, Text); }
	void Warning(const FString& Text) { Report(ETeskuJobLogLevel::Warning, Text); }
	void Error(const FString& Text) { Report(ETeskuJobLogLevel::Error, Text); }
	/** Sets the message; the progress too when Fraction is 0 or more (not when negative or NaN). */
	void Progress(const FString& Text, float Fraction);

	/** Named trace details; a later trace of a key replaces the earlier value. */
	void Trace(const FString& Key, const FString& Value);
	/** A null pointer does nothing. */
	void Trace(const FString& Key, const TCHAR* Value);
	void Trace(const FString& Key, int32 Value);
	/** A value that is not finite is traced as JSON null. */
	void Trace(const FString& Key, double Value);
	void Trace(const FString& Key, bool Value);
	/** The value object itself; null and None values are ignored. */
	void Trace(const FString& Key, const TSharedPtr<FJsonValue>& Value);

	/** Waits, or stops early with the Cancelled error (also at once when already cancelled). */
	TValueOrError<void, FTeskuError> Sleep(double Seconds);

	/** Runs Fn on the game thread and waits up to the time-out for its answer. Never call it on
	 *  the game thread. A detached job, or a game thread that does not take the task in time,
	 *  answers an error and Fn never runs. */
	template <typename T>
	TValueOrError<T, FTeskuError> OnMain(TFunction<TValueOrError<T, FTeskuError>()> Fn, double TimeoutSeconds = DefaultMainTimeoutSeconds)
	{
		checkf(!IsInGameThread(), TEXT("FTeskuJobContext::OnMain must be called from a job worker, never the game thread."));
		if (JobRef->bDetached.load())
		{
			return MakeError(FTeskuError::Internal(DetachedMessage()));
		}

		const TSharedRef<TTeskuMainThreadHandOver<T>> HandOver = MakeShared<TTeskuMainThreadHandOver<T>>();
		const TWeakPtr<FTeskuJob> WeakJob = JobRef;
		AsyncTask(ENamedThreads::GameThread, [HandOver, WeakJob, Fn = MoveTemp(Fn)]() mutable
			{
				if (!HandOver->TryStart())
				{
					return;
				}
				const TSharedPtr<FTeskuJob> Pinned = WeakJob.Pin();
				if (Pinned.IsValid() && !Pinned->bDetached.load())
				{
					HandOver->Complete(Fn());
				}
				else
				{
					HandOver->Complete(MakeError(FTeskuError::Internal(DetachedMessage())));
				}
			});

		if (!HandOver->Wait(WaitMilliseconds(TimeoutSeconds)))
		{
			if (HandOver->TryAbandon())
			{
				return MakeError(FTeskuError::Timeout(MainThreadTimeoutMessage()));
			}
			// The function started before the time ran out: its own answer is what the job gets.
			HandOver->Wait(MAX_uint32);
		}
		return HandOver->Take();
	}

	/** OnMain for a function without a value. */
	TValueOrError<void, FTeskuError> OnMainVoid(TFunction<TValueOrError<void, FTeskuError>()> Fn, double TimeoutSeconds = DefaultMainTimeoutSeconds);

	/** Queues Fn for the game thread and returns at once; it runs only while the job exists and
	 *  is not detached. From the game thread too it runs later, from the task queue. */
	void PostMain(TFunction<void()> Fn);

private:
	void Report(ETeskuJobLogLevel Level, const FString& Text);

	TSharedRef<FTeskuJob> JobRef;
};
