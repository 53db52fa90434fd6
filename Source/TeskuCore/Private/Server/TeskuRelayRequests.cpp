// Relayed requests: one command call of a remote agent, run in the remote scope, optionally
// waiting for the job it started, shaped, capped in size and posted back to the endpoint.
#include "Server/TeskuRelayCore.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuEnvelope.h"
#include "Commands/TeskuPolicy.h"
#include "Commands/TeskuScope.h"
#include "Dom/JsonObject.h"
#include "HAL/PlatformTime.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/ScopeLock.h"
#include "Server/TeskuRelayClient.h"
#include "TeskuLog.h"

namespace
{
	// Used when the request has no numeric "timeout"; it matters only when "wait" is true.
	constexpr double DefaultWaitSeconds = 600.0;
	constexpr double MaxWaitSeconds = 3600.0;
	constexpr double CommandTimeoutSeconds = 120.0;
	// Longest single sleep on the job's event. StopSeen is polled between sleeps, so a stop is
	// noticed after about a quarter of a second even if the job never signals.
	constexpr uint32 JobCheckMilliseconds = 250;

	// Builds the same shape a failed command has, "ok" false with "code" and "message" under
	// "error", so the caller reads relay errors and command errors alike.
	TSharedPtr<FJsonObject> ErrorReply(const FString& Code, const FString& Message)
	{
		TSharedPtr<FJsonObject> Error = MakeShared<FJsonObject>();
		Error->SetStringField(TEXT("code"), Code);
		Error->SetStringField(TEXT("message"), Message);
		TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
		Reply->SetBoolField(TEXT("ok"), false);
		Reply->SetObjectField(TEXT("error"), Error);
		return Reply;
	}

	// Counts encoded bytes, not characters, because the cap is on what goes over the wire: "é" is
	// one character but two bytes.
	int32 Utf8Bytes(const FString& Text)
	{
		return FTCHARToUTF8(*Text, Text.Len()).Length();
	}
}

// An unset generation means the caller cannot be stopped this way. Otherwise either a stop request
// or a changed generation ends the wait, so a quick stop and restart that clears the flag is still
// seen.
bool FTeskuRelayCore::StopSeen(const TOptional<int32>& StopGeneration) const
{
	return StopGeneration.IsSet() && (bStopRequested.load() || Generation.load() != StopGeneration.GetValue());
}

// A request without a usable id is dropped silently, since no answer could be matched to it.
// Anything else is answered, errors included, as long as the generation has not changed.
void FTeskuRelayCore::Handle(TSharedPtr<FJsonObject> Request)
{
	FString Id;
	if (!Request.IsValid() || !Request->TryGetStringField(TEXT("id"), Id) || Id.IsEmpty()) { return; }
	// Read before the command runs, so a restart during a long command or wait shows up as a
	// different number afterwards.
	const int32 Started = Generation.load();
	int32 Code = 200;
	const TSharedPtr<FJsonObject> Reply = RunRequest(Request, Code, Started);
	// After a stop or a restart the channel this request came on is gone.
	if (Generation.load() == Started) { PostResult(Id, Code, Reply); }
}

TSharedPtr<FJsonObject> FTeskuRelayCore::RunRequest(const TSharedPtr<FJsonObject>& Request, int32& OutStatus, TOptional<int32> StopGeneration)
{
	if (!Request.IsValid() || !Request->HasTypedField<EJson::String>(TEXT("command")) || Request->GetStringField(TEXT("command")).IsEmpty())
	{
		OutStatus = 400;
		return ErrorReply(TEXT("bad_request"), TEXT("'command' must be a string."));
	}
	const FString Command = Request->GetStringField(TEXT("command"));
	TSharedPtr<FJsonObject> Params;
	// Missing "params", or a value that is not an object, becomes an empty object, so the command
	// always gets a valid one.
	if (!Request->TryGetObjectField(TEXT("params"), Params) || !Params.IsValid()) { Params = MakeShared<FJsonObject>(); }
	bool bWait = false;
	Request->TryGetBoolField(TEXT("wait"), bWait);
	double TimeoutSeconds = DefaultWaitSeconds;
	Request->TryGetNumberField(TEXT("timeout"), TimeoutSeconds);
	// A timeout of 5000 becomes 3600, and -1 becomes 0, which looks at the job once and does not
	// sleep.
	TimeoutSeconds = FMath::Clamp(TimeoutSeconds, 0.0, MaxWaitSeconds);

	// By its text: a name nobody registered is looked up, never added to the name table.
	const FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(Command, Params, ETeskuScope::Remote, CommandTimeoutSeconds);
	OutStatus = Envelope.StatusCode;
	const TSharedPtr<FJsonObject> Body = Envelope.Body.IsValid() ? Envelope.Body : MakeShared<FJsonObject>();

	if (!Envelope.Ok())
	{
		FString Code;
		const TSharedPtr<FJsonObject>* Error = nullptr;
		if (Body->TryGetObjectField(TEXT("error"), Error)) { (*Error)->TryGetStringField(TEXT("code"), Code); }
		// Only these two codes count as refused; any other failure, such as bad parameters, counts
		// as handled.
		const bool bRefused = Code.Equals(TEXT("not_allowed_remotely"), ESearchCase::IgnoreCase) || Code.Equals(TEXT("not_allowed"), ESearchCase::IgnoreCase);
		{
			FScopeLock Guard(&StatusLock);
			++(bRefused ? Status.RefusedCount : Status.HandledCount);
		}
		// Failures are not redacted by the registry; a remote caller still gets no local path.
		return FTeskuPolicy::Redact(Body);
	}
	{
		FScopeLock Guard(&StatusLock);
		// Counted before the wait below, so a request that waits an hour shows in the status from
		// the start.
		++Status.HandledCount;
	}
	if (!bWait) { return Body; }

	const TSharedPtr<FJsonObject>* Result = nullptr;
	FString JobId;
	// Waiting needs a job to wait for. A command that returned no "job_id", or whose job is no
	// longer found, is answered with its plain body.
	if (!Body->TryGetObjectField(TEXT("result"), Result) || !(*Result)->TryGetStringField(TEXT("job_id"), JobId) || JobId.IsEmpty()) { return Body; }
	const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(JobId);
	if (!Job.IsValid()) { return Body; }

	const double Deadline = FPlatformTime::Seconds() + TimeoutSeconds;
	for (;;)
	{
		// Checked before the deadline, so a job that is already done counts as waited for even
		// with a timeout of 0.
		if (Job->bFinalized.load()) { break; }
		const double Left = Deadline - FPlatformTime::Seconds();
		if (Left <= 0.0 || StopSeen(StopGeneration)) { break; }
		// Sleeps for the time left, but between 1 and 250 ms: 10 s left sleeps 250, 90 ms left
		// sleeps 90, and 0.4 ms left sleeps 1 instead of spinning on zero.
		Job->FinalizedEvent->Wait((uint32)FMath::Clamp(Left * 1000.0, 1.0, (double)JobCheckMilliseconds));
	}
	// Read once more after the loop, because the job may finish just as the deadline passes.
	const bool bWaited = Job->bFinalized.load();

	TSharedPtr<FJsonObject> Shaped = MakeShared<FJsonObject>();
	// Copies the field map, so "job" and "waited" are added to a new object and not to the
	// command's own result.
	Shaped->Values = (*Result)->Values;
	Shaped->SetObjectField(TEXT("job"), Job->Snapshot(0, true));
	Shaped->SetBoolField(TEXT("waited"), bWaited);
	Shaped = FTeskuPolicy::Redact(Shaped);
	// The request itself worked, so the status is 200 even for a failed job; the outcome is in
	// "ok" and "error".
	OutStatus = 200;

	const ETeskuJobStatus JobStatus = Job->GetStatus();
	// A job still running at the deadline is no failure: it falls through to the success reply
	// with "waited" false.
	if (bWaited && (JobStatus == ETeskuJobStatus::Failed || JobStatus == ETeskuJobStatus::Cancelled))
	{
		const FString Message = Job->GetError().Message;
		TSharedPtr<FJsonObject> Reply = ErrorReply(JobStatus == ETeskuJobStatus::Cancelled ? TEXT("job_cancelled") : TEXT("job_failed"),
			Message.IsEmpty() ? FString(TEXT("The job did not finish.")) : Message);
		Reply->SetObjectField(TEXT("result"), Shaped);
		// Redacted again because the job's error message was added after the first pass.
		return FTeskuPolicy::Redact(Reply);
	}
	return FTeskuEnvelope::Success(Shaped).Body;
}

void FTeskuRelayCore::PostResult(const FString& Id, int32 Code, const TSharedPtr<FJsonObject>& Payload)
{
	TSharedPtr<FJsonObject> Message = MakeShared<FJsonObject>();
	Message->SetStringField(TEXT("id"), Id);
	Message->SetNumberField(TEXT("status"), Code);
	Message->SetObjectField(TEXT("payload"), Payload.IsValid() ? Payload : MakeShared<FJsonObject>());
	FString Text = ToJsonText(Message);
	// Measured on the whole message, id and wrapping included. An oversized one is replaced by a
	// small 413 under the same id, so the caller gets an answer instead of silence.
	if (Utf8Bytes(Text) > FTeskuRelayClient::MaxResultBytes)
	{
		Message = MakeShared<FJsonObject>();
		Message->SetStringField(TEXT("id"), Id);
		Message->SetNumberField(TEXT("status"), 413);
		Message->SetObjectField(TEXT("payload"), ErrorReply(TEXT("too_large"), TEXT("The result was too large to send back.")));
		Text = ToJsonText(Message);
	}

	const FString Held = Token();
	// Without a token the result is dropped.
	if (Held.IsEmpty()) { return; }
	const FResponse Answer = Send(TEXT("POST"), TEXT("/app/result"), Held, Text, ResultTimeoutSeconds, FString());
	// A failed delivery is only logged; nothing here sends the result again.
	if (Answer.Code < 200 || Answer.Code > 299)
	{
		UE_LOG(LogTesku, Verbose, TEXT("Tesku agent connection: result %s not delivered (%s)"), *Id, *Answer.Error);
	}
}
