/*
 * Answers calls that wait for a job or a batch without holding a thread for the whole wait. What
 * can be answered at once goes straight to the completion callback; the rest is handed to the
 * host's Defer with a check that returns null until the answer is due, a timeout, and a second
 * function that builds the answer when time runs out. Jobs are looked up once and kept by
 * reference, while batches are looked up by id at each check. Both kinds of answer say whether the
 * wait was met or ran out.
 */
#include "Server/TeskuWait.h"

#include "Batch/TeskuBatchEngine.h"
#include "Batch/TeskuBatches.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuEnvelope.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "HttpServerResponse.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Server/TeskuHttpHost.h"

namespace
{
	// Gives DeferBatchWait the plain envelope form; another caller can pass its own renderer and
	// share the same wait logic.
	FTeskuWait::FRenderer ControlRenderer()
	{
		return [](const FTeskuEnvelope& Envelope) { return FTeskuWait::RenderEnvelope(Envelope); };
	}

	/** The answer to a command that started a job and was called with wait. */
	TUniquePtr<FHttpServerResponse> JobResultReply(const TSharedRef<FTeskuJob>& Job, const TSharedPtr<FJsonObject>& StartResult, bool bWaited)
	{
		TSharedRef<FJsonObject> Result = MakeShared<FJsonObject>();
		if (StartResult.IsValid())
		{
			// The start fields go in first, so "job" and "waited" win over fields of the same
			// name. Copying also leaves the start result unchanged for its other holders.
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Field : StartResult->Values) { Result->SetField(Field.Key, Field.Value); }
		}
		Result->SetObjectField(TEXT("job"), Job->Snapshot(-1, true));
		Result->SetBoolField(TEXT("waited"), bWaited);

		TSharedRef<FJsonObject> Body = MakeShared<FJsonObject>();
		const ETeskuJobStatus Status = Job->GetStatus();
		// Only a job that ended in time can be reported as failed. One still running at the
		// timeout gets "ok" true with "waited" false, and the caller can ask again.
		if (bWaited && (Status == ETeskuJobStatus::Failed || Status == ETeskuJobStatus::Cancelled))
		{
			const FString Message = Job->GetError().Message;
			TSharedRef<FJsonObject> Error = MakeShared<FJsonObject>();
			Error->SetStringField(TEXT("code"), Status == ETeskuJobStatus::Cancelled ? TEXT("job_cancelled") : TEXT("job_failed"));
			Error->SetStringField(TEXT("message"), Message.IsEmpty() ? FString(TEXT("The job did not finish.")) : Message);
			Body->SetBoolField(TEXT("ok"), false);
			Body->SetObjectField(TEXT("error"), Error);
			Body->SetObjectField(TEXT("result"), Result);
		}
		else
		{
			Body->SetBoolField(TEXT("ok"), true);
			Body->SetObjectField(TEXT("result"), Result);
		}
		// The HTTP status is 200 even for a failed or cancelled job, as the call itself worked;
		// clients must read "ok".
		return FTeskuHttpHost::Json(200, Body);
	}

	TUniquePtr<FHttpServerResponse> SnapshotReply(const TSharedRef<FTeskuJob>& Job, int64 Cursor)
	{
		return FTeskuWait::RenderEnvelope(FTeskuEnvelope::Success(Job->Snapshot(Cursor, true)));
	}

	/** The batch's wait answer when it is due (or when bFinal), else nothing. */
	TOptional<FTeskuEnvelope> CheckBatch(const FString& BatchId, int64 Since, const FString& Until, bool bFinal)
	{
		// Through the host, which keeps the engine alive for the look and answers when there is none.
		const TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Result = FTeskuBatches::Get().Call(
			[&BatchId, Since, &Until, bFinal](FTeskuBatchEngine& Engine) -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
			{
				TValueOrError<bool, FTeskuError> Done = Engine.IsWaitDone(BatchId, Since, Until);
				// An error ends the wait at once as a failure envelope instead of being polled
				// until the timeout.
				if (Done.HasError()) { return MakeError(Done.StealError()); }
				// A null object stands for "not due yet" and becomes the unset optional below.
				// With bFinal the result is built whether or not the condition is met.
				if (!Done.GetValue() && !bFinal) { return MakeValue(TSharedPtr<FJsonObject>()); }
				// The last argument is true when the condition is still unmet, which happens only
				// on a final look.
				return Engine.WaitResult(BatchId, Since, !Done.GetValue());
			});
		if (Result.HasError()) { return FTeskuEnvelope::Failure(Result.GetError()); }
		if (!Result.GetValue().IsValid()) { return TOptional<FTeskuEnvelope>(); }
		return FTeskuEnvelope::Success(Result.GetValue());
	}
}

// Names the commands that DeferBlockingCommand has a waiting branch for. The two must change
// together: a name added only here would fall through to the ordinary Execute call.
bool FTeskuWait::IsBlockingCommand(FName Name)
{
	return Name == FName(TEXT("wait_job")) || Name == FName(TEXT("batch_wait"));
}

// Returns true on every path, because OnComplete has then been called or handed to the host; the
// caller must not answer again.
bool FTeskuWait::DeferBlockingCommand(FName Name, const TSharedPtr<FJsonObject>& Params, const FHttpResultCallback& OnComplete)
{
	if (Name == FName(TEXT("wait_job")))
	{
		const TSharedPtr<FTeskuJob> Found = FTeskuJobManager::Get().Find(FTeskuParams::Str(Params, TEXT("job_id"), FString()));
		if (!Found.IsValid())
		{
			OnComplete(FTeskuHttpHost::Json(404, FTeskuEnvelope::Failure(FTeskuError::Service(TEXT("No such job."), TEXT("unknown_job"))).Body));
			return true;
		}
		const TSharedRef<FTeskuJob> Job = Found.ToSharedRef();
		const double Timeout = FTeskuParams::Num(Params, TEXT("timeout"), DefaultJobWaitSeconds);
		const int64 Cursor = ToCursor(FTeskuParams::Num(Params, TEXT("cursor"), 0.0));
		// The first function is polled and gives null while the job runs; the second answers at
		// the timeout. Both hold a shared reference, so the job outlives its removal from the
		// manager until the reply is made.
		FTeskuHttpHost::Get().Defer(OnComplete,
			[Job, Cursor]() -> TUniquePtr<FHttpServerResponse>
			{
				if (!Job->bFinalized.load()) { return nullptr; }
				return RenderEnvelope(FTeskuEnvelope::Success(JobWaitResult(Job, Cursor, true)));
			},
			Timeout,
			[Job, Cursor]() { return RenderEnvelope(FTeskuEnvelope::Success(JobWaitResult(Job, Cursor, false))); });
		return true;
	}
	if (Name == FName(TEXT("batch_wait")))
	{
		DeferBatchWait(Params, ControlRenderer(), OnComplete);
		return true;
	}
	// Any other command is run right here, and its answer is given before this returns.
	OnComplete(RenderEnvelope(FTeskuCommandRegistry::Get().Execute(Name, Params, ETeskuScope::Local, FTeskuWait::MainThreadTimeoutSeconds)));
	return true;
}

void FTeskuWait::DeferJobResult(const FString& JobId, double TimeoutSeconds, const TSharedPtr<FJsonObject>& StartBody, const FHttpResultCallback& OnComplete)
{
	const TSharedPtr<FTeskuJob> Found = FTeskuJobManager::Get().Find(JobId);
	if (!Found.IsValid())
	{
		// The command did succeed, so a job that can no longer be found is not an error: the start
		// body goes back as it was, without "job" or "waited".
		OnComplete(FTeskuHttpHost::Json(200, StartBody));
		return;
	}
	const TSharedRef<FTeskuJob> Job = Found.ToSharedRef();
	// May be null when the body has no "result"; JobResultReply checks for that.
	const TSharedPtr<FJsonObject> StartResult = FTeskuParams::Obj(StartBody, TEXT("result"));
	FTeskuHttpHost::Get().Defer(OnComplete,
		[Job, StartResult]() -> TUniquePtr<FHttpServerResponse>
		{
			if (!Job->bFinalized.load()) { return nullptr; }
			return JobResultReply(Job, StartResult, true);
		},
		TimeoutSeconds,
		[Job, StartResult]() { return JobResultReply(Job, StartResult, false); });
}

void FTeskuWait::DeferJobSnapshot(const TSharedRef<FTeskuJob>& Job, double TimeoutSeconds, int64 Cursor, const FHttpResultCallback& OnComplete)
{
	// A finished job, or a timeout of zero or less, gets its snapshot immediately. Otherwise the
	// same snapshot is sent when the job ends or the time is up, so only the job's state tells the
	// two apart.
	if (TimeoutSeconds > 0.0 && !Job->bFinalized.load())
	{
		FTeskuHttpHost::Get().Defer(OnComplete,
			[Job, Cursor]() -> TUniquePtr<FHttpServerResponse>
			{
				if (!Job->bFinalized.load()) { return nullptr; }
				return SnapshotReply(Job, Cursor);
			},
			TimeoutSeconds,
			[Job, Cursor]() { return SnapshotReply(Job, Cursor); });
		return;
	}
	OnComplete(SnapshotReply(Job, Cursor));
}

void FTeskuWait::DeferBatchWait(const TSharedPtr<FJsonObject>& Params, FRenderer Render, const FHttpResultCallback& OnComplete)
{
	const FName CommandName(TEXT("batch_wait"));
	if (FTeskuCommandRegistry::Get().Contains(CommandName))
	{
		// This path does not go through Execute, so the parameters are validated here, and all
		// errors are joined into one message.
		const TArray<FString> Errors = FTeskuCommandRegistry::Get().Validate(CommandName, Params);
		if (Errors.Num() > 0)
		{
			OnComplete(Render(FTeskuEnvelope::Failure(FTeskuError::InvalidParams(FString::Join(Errors, TEXT("; "))))));
			return;
		}
	}

	const FString BatchId = FTeskuParams::Str(Params, TEXT("batch_id"), FString());
	const int64 Since = ToCursor(FTeskuParams::Num(Params, TEXT("since"), 0.0));
	double Timeout = FTeskuParams::Num(Params, TEXT("timeout"), DefaultBatchWaitSeconds);
	// The default is also the upper limit: a longer timeout is cut to it, and -5 becomes 0.
	Timeout = FMath::Max(FMath::Min(Timeout, DefaultBatchWaitSeconds), 0.0);
	const FString Until = FTeskuParams::Str(Params, TEXT("until"), TEXT("change"));

	// Looks once before deferring, so a batch that already meets the condition is answered without
	// delay. With a timeout of 0 this look is also the final one and does not report "not due
	// yet".
	TOptional<FTeskuEnvelope> Now = CheckBatch(BatchId, Since, Until, !(Timeout > 0.0));
	if (Now.IsSet())
	{
		OnComplete(Render(Now.GetValue()));
		return;
	}
	FTeskuHttpHost::Get().Defer(OnComplete,
		[BatchId, Since, Until, Render]() -> TUniquePtr<FHttpServerResponse>
		{
			// Starts afresh from the id at each poll, so a batch that has become unknown meanwhile
			// can end the wait with an error.
			TOptional<FTeskuEnvelope> Answer = CheckBatch(BatchId, Since, Until, false);
			return Answer.IsSet() ? Render(Answer.GetValue()) : nullptr;
		},
		Timeout,
		[BatchId, Since, Until, Render]() { return Render(CheckBatch(BatchId, Since, Until, true).GetValue()); });
}

// "waited" tells which path made the reply, while "finished" is read now. A job ending right at
// the timeout can therefore show "finished" true with "waited" false.
TSharedPtr<FJsonObject> FTeskuWait::JobWaitResult(const TSharedRef<FTeskuJob>& Job, int64 Cursor, bool bWaited)
{
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetStringField(TEXT("job_id"), Job->Id);
	Result->SetObjectField(TEXT("job"), Job->Snapshot(Cursor, true));
	Result->SetBoolField(TEXT("finished"), Job->bFinalized.load());
	Result->SetBoolField(TEXT("waited"), bWaited);
	Result->SetStringField(TEXT("status"), ToString(Job->GetStatus()));
	return Result;
}

TUniquePtr<FHttpServerResponse> FTeskuWait::RenderEnvelope(const FTeskuEnvelope& Envelope)
{
	return FTeskuHttpHost::Json(Envelope.StatusCode, Envelope.Body);
}

int64 FTeskuWait::ToCursor(double Value)
{
	// A cursor from outside may be any number; out-of-range or NaN values must not be undefined behaviour.
	if (!(Value == Value)) { return 0; }
	// The bound lies just under 2^63, about 9.22e18, so whatever passes both checks fits the cast.
	// Values beyond it are pinned to the int64 limits, and fractions are cut toward zero: 12.9
	// gives 12.
	if (Value >= 9.2e18) { return MAX_int64; }
	if (Value <= -9.2e18) { return MIN_int64; }
	return (int64)Value;
}
