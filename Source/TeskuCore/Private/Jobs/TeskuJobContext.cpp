/*
 * Gives a job's work its way to report and to reach the game thread. Messages, progress and
 * details go straight to the job's locked setters, and a sleep is cut into steps so that a cancel
 * can end it early. OnMainVoid hands back the outcome of its call, while PostMain queues one and
 * returns at once.
 */
#include "Jobs/TeskuJobContext.h"

#include <cmath>
#include "Commands/TeskuGameThreadCall.h"
#include "Dom/JsonValue.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"

const TCHAR* FTeskuJobContext::DetachedMessage()
{
	return TEXT("job detached");
}

const TCHAR* FTeskuJobContext::MainThreadTimeoutMessage()
{
	return TEXT("The editor is busy (a modal dialog or a blocking import); the job could not reach the main thread.");
}

uint32 FTeskuJobContext::WaitMilliseconds(double TimeoutSeconds)
{
	// The registry's callers and the jobs wait by the same rule.
	return FTeskuGameThreadCall::TimeoutMilliseconds(TimeoutSeconds);
}

void FTeskuJobContext::Report(ETeskuJobLogLevel Level, const FString& Text)
{
	JobRef->AddLog(Level, Text);
	JobRef->SetMessage(Text);
}

void FTeskuJobContext::Progress(const FString& Text, float Fraction)
{
	// A negative or NaN fraction changes the message only.
	if (Fraction >= 0.0f)
	{
		JobRef->SetProgress(Fraction);
	}
	JobRef->SetMessage(Text);
}

void FTeskuJobContext::Trace(const FString& Key, const FString& Value)
{
	JobRef->SetDetail(Key, MakeShared<FJsonValueString>(Value));
}

// Without this overload a string literal would pick the bool one, since a pointer converts to bool
// before it converts to FString.
void FTeskuJobContext::Trace(const FString& Key, const TCHAR* Value)
{
	if (Value)
	{
		JobRef->SetDetail(Key, MakeShared<FJsonValueString>(FString(Value)));
	}
}

void FTeskuJobContext::Trace(const FString& Key, int32 Value)
{
	JobRef->SetDetail(Key, MakeShared<FJsonValueNumber>((double)Value));
}

void FTeskuJobContext::Trace(const FString& Key, double Value)
{
	JobRef->SetDetail(Key, MakeShared<FJsonValueNumber>(Value));
}

void FTeskuJobContext::Trace(const FString& Key, bool Value)
{
	JobRef->SetDetail(Key, MakeShared<FJsonValueBoolean>(Value));
}

void FTeskuJobContext::Trace(const FString& Key, const TSharedPtr<FJsonValue>& Value)
{
	JobRef->SetDetail(Key, Value);
}

// Looks for a cancel before each step, so one is noticed after about SleepStepSeconds at most. A
// cancelled job gets the error even for a sleep of zero.
TValueOrError<void, FTeskuError> FTeskuJobContext::Sleep(double Seconds)
{
	const double Start = FPlatformTime::Seconds();
	for (;;)
	{
		if (IsCancelled())
		{
			return MakeError(FTeskuError::Cancelled());
		}
		const double Remaining = Seconds - (FPlatformTime::Seconds() - Start);
		// Negated so that a NaN duration ends the sleep at once.
		if (!(Remaining > 0.0))
		{
			return MakeValue();
		}
		FPlatformProcess::Sleep((float)FMath::Min(Remaining, SleepStepSeconds));
	}
}

// Goes through OnMain with a bool standing in for the missing value; only an error carries meaning
// back.
TValueOrError<void, FTeskuError> FTeskuJobContext::OnMainVoid(TFunction<TValueOrError<void, FTeskuError>()> Fn, double TimeoutSeconds)
{
	TValueOrError<bool, FTeskuError> Answer = OnMain<bool>(
		[Fn = MoveTemp(Fn)]() -> TValueOrError<bool, FTeskuError>
		{
			TValueOrError<void, FTeskuError> Done = Fn();
			if (Done.HasError())
			{
				return MakeError(Done.StealError());
			}
			return MakeValue(true);
		},
		TimeoutSeconds);
	if (Answer.HasError())
	{
		return MakeError(Answer.StealError());
	}
	return MakeValue();
}

void FTeskuJobContext::PostMain(TFunction<void()> Fn)
{
	// Held weakly, so a queued call doesn't keep the job alive. It is skipped once the job is gone
	// or detached, but a cancel alone doesn't stop it.
	const TWeakPtr<FTeskuJob> WeakJob = JobRef;
	AsyncTask(ENamedThreads::GameThread, [WeakJob, Fn = MoveTemp(Fn)]()
		{
			const TSharedPtr<FTeskuJob> Pinned = WeakJob.Pin();
			if (Pinned.IsValid() && !Pinned->bDetached.load() && Fn)
			{
				Fn();
			}
		});
}
