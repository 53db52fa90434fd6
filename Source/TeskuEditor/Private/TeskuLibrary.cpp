/*
 * Exposes the command registry, the job manager and the HTTP host through plain strings and
 * numbers. Execute is the main path: it parses the parameter text, runs the command with local
 * scope and, when asked to wait, follows the job named in the result and adds its snapshot to the
 * same envelope. Bad parameters and failed jobs come back as JSON text with an error, so a caller
 * has to read the answer to learn the outcome.
 */
#include "TeskuLibrary.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuPolicy.h"
#include "Dom/JsonObject.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Jobs/TeskuJobWait.h"
#include "Serialization/JsonSerializer.h"
#include "Server/TeskuHttpHost.h"
#include "TeskuError.h"
#include "TeskuVersion.h"

IMPLEMENT_CLASS(UTeskuLibrary)

TArray<FString> UTeskuLibrary::AllCommands()
{
	TArray<FString> Names;
	for (const FName Name : FTeskuCommandRegistry::Get().Names()) { Names.Add(Name.ToString()); }
	return Names;
}

FString UTeskuLibrary::Capabilities()
{
	return JsonToString(FTeskuCommandRegistry::Get().Capabilities(FTeskuVersion::Get()));
}

FString UTeskuLibrary::Describe(const FString& Command)
{
	const TSharedPtr<const FTeskuCommand> Found = FTeskuCommandRegistry::Get().FindShared(FName(*Command));
	// An unknown command gives an empty string, not an empty JSON object.
	if (!Found.IsValid()) { return FString(); }
	return JsonToString(Found->Describe(FTeskuPolicy::IsRemoteAllowed(Found->Name)));
}

FString UTeskuLibrary::Execute(const FString& Command, const FString& ParamsJson, bool bWait, float Timeout)
{
	TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	// Blank text, including only spaces, means no parameters and runs the command with an empty
	// object.
	if (!ParamsJson.TrimStartAndEnd().IsEmpty())
	{
		TSharedPtr<FJsonObject> Parsed;
		if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(ParamsJson), Parsed) || !Parsed.IsValid())
		{
			return FTeskuEnvelope::Failure(FTeskuError::InvalidParams(TEXT("ParamsJson is not a JSON object."))).ToString(true);
		}
		Params = Parsed;
	}

	FTeskuEnvelope Envelope = FTeskuCommandRegistry::Get().Execute(Command, Params, ETeskuScope::Local, CallTimeoutSeconds);
	// A failed call is returned at once, even with bWait set, since there is no job to follow.
	if (!bWait || !Envelope.Ok()) { return Envelope.ToString(true); }

	const TSharedPtr<FJsonObject>* ResultField = nullptr;
	const TSharedPtr<FJsonObject> Result = Envelope.Body->TryGetObjectField(TEXT("result"), ResultField) ? *ResultField : nullptr;
	const TSharedPtr<FTeskuJob> Job = FTeskuJobManager::Get().Find(FTeskuParams::Str(Result, TEXT("job_id"), FString()));
	// A command that finished without starting a job, or whose job is no longer known, returns its
	// envelope as it is, without "job" or "waited".
	if (!Result.IsValid() || !Job.IsValid()) { return Envelope.ToString(true); }

	// A NaN time-out counts as none at all, not as a wait without end.
	const double WaitSeconds = FMath::IsNaN(Timeout) ? 0.0 : (double)Timeout;
	const bool bFinalized = FTeskuJobWait::UntilFinalized(*Job, WaitSeconds);
	// Result is the object held inside the envelope's body, so the fields added here appear in the
	// text returned below.
	Result->SetObjectField(TEXT("job"), Job->Snapshot(0, true));
	Result->SetBoolField(TEXT("waited"), bFinalized);

	const ETeskuJobStatus Status = Job->GetStatus();
	// Running out of time is not a failure: if a job needs 10 seconds and Timeout is 2, the answer
	// keeps its success envelope with "waited" false. Only a job that ended as failed or cancelled
	// turns it into an error, and the result with the snapshot is kept beside that error.
	if (bFinalized && (Status == ETeskuJobStatus::Failed || Status == ETeskuJobStatus::Cancelled))
	{
		const TSharedPtr<FJsonObject> Error = MakeShared<FJsonObject>();
		Error->SetStringField(TEXT("code"), Status == ETeskuJobStatus::Cancelled ? TEXT("job_cancelled") : TEXT("job_failed"));
		Error->SetStringField(TEXT("message"), Job->GetError().Message);
		const TSharedPtr<FJsonObject> Failed = MakeShared<FJsonObject>();
		Failed->SetBoolField(TEXT("ok"), false);
		Failed->SetObjectField(TEXT("error"), Error);
		Failed->SetObjectField(TEXT("result"), Result);
		return JsonToString(Failed);
	}
	return Envelope.ToString(true);
}

bool UTeskuLibrary::GetServerInfo(int32& Port, FString& McpUrl)
{
	const FTeskuHttpHost& Host = FTeskuHttpHost::Get();
	// Port is filled in even when the server is not running; the return value and the empty McpUrl
	// tell the caller so.
	Port = Host.Port();
	const bool bRunning = Host.IsRunning();
	McpUrl = bRunning ? FString::Printf(TEXT("http://127.0.0.1:%d/mcp"), Port) : FString();
	return bRunning;
}

FString UTeskuLibrary::JsonToString(const TSharedPtr<FJsonObject>& Object)
{
	FString Text;
	// A null object is written as an empty JSON object, so the text stays valid JSON.
	const TSharedRef<FJsonObject> Written = Object.IsValid() ? Object.ToSharedRef() : MakeShared<FJsonObject>();
	FJsonSerializer::Serialize(Written, TJsonWriterFactory<TCHAR, TPrettyJsonPrintPolicy<TCHAR>>::Create(&Text));
	return Text;
}
