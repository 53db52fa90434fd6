// The job commands that take more than a look-up: waiting for a job, reading the failure journal,
// and the reply of every command that starts a job.
#include "Commands/TeskuCoreCommands.h"

#include "Async/TaskGraphInterfaces.h"
#include "Commands/TeskuParams.h"
#include "Containers/Ticker.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Jobs/TeskuJobManager.h"
#include "Jobs/TeskuJobWait.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuDiagnostics.h"

// Takes the whole start result, so a failed start becomes the command's error. Refresh also passes
// a job that was already running, and the reply looks the same as for a new one.
FTeskuCommandResult FTeskuCoreCommands::JobStartReply(const TValueOrError<TSharedRef<FTeskuJob>, FTeskuError>& Started)
{
	if (Started.HasError())
	{
		return MakeError(Started.GetError());
	}
	const TSharedRef<FTeskuJob>& Job = Started.GetValue();
	TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	Reply->SetStringField(TEXT("job_id"), Job->Id);
	Reply->SetObjectField(TEXT("job"), Job->Snapshot(-1, false));
	return MakeValue(Reply);
}

FTeskuCommandResult FTeskuCoreCommands::WaitJob(const TSharedPtr<FJsonObject>& Params)
{
	const TSharedPtr<FTeskuJob> Found = FTeskuJobManager::Get().Find(FTeskuParams::Str(Params, TEXT("job_id"), FString()));
	if (!Found.IsValid())
	{
		return MakeError(FTeskuError::Service(TEXT("No such job."), TEXT("unknown_job")));
	}
	// Holding a reference for the whole wait keeps the job alive even if the manager drops it
	// meanwhile.
	const TSharedRef<FTeskuJob> Job = Found.ToSharedRef();
	const double Timeout = FTeskuParams::Num(Params, TEXT("timeout"), 30.0);
	const int32 Cursor = FTeskuParams::Int(Params, TEXT("cursor"), 0);
	// Running out of time is not an error: the reply is built either way, and its "finished" field
	// tells whether the job is done. A caller that sees false can ask again with a newer cursor.
	const bool bWaited = FTeskuJobWait::UntilFinalized(*Job, Timeout);

	TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	Reply->SetStringField(TEXT("job_id"), Job->Id);
	Reply->SetObjectField(TEXT("job"), Job->Snapshot(Cursor, true));
	Reply->SetBoolField(TEXT("finished"), Job->bFinalized.load());
	Reply->SetBoolField(TEXT("waited"), bWaited);
	Reply->SetStringField(TEXT("status"), ToString(Job->GetStatus()));
	return MakeValue(Reply);
}

FTeskuCommandResult FTeskuCoreCommands::ListFailures(const TSharedPtr<FJsonObject>& Params)
{
	// Resolved on each call with the same expression as the FailureDirProvider set in RegisterAll,
	// so failures are read from where they are now written. After a folder change, records in the
	// old folder are no longer listed.
	const FString Folder = FTeskuConfig::Effective().Storage().DiagnosticsDir();
	const FString Kind = FTeskuParams::Str(Params, TEXT("kind"), FString());
	// A call without a limit gets at most 20 records.
	const int32 Limit = FTeskuParams::Int(Params, TEXT("limit"), 20);

	TArray<TSharedPtr<FJsonValue>> Records;
	for (const TSharedPtr<FJsonObject>& Record : FTeskuDiagnostics::Read(Folder, Limit, Kind))
	{
		Records.Add(MakeShared<FJsonValueObject>(Record));
	}
	TSharedPtr<FJsonObject> Reply = MakeShared<FJsonObject>();
	Reply->SetArrayField(TEXT("failures"), Records);
	// Given even when no record matched, so the caller knows where the journal belongs.
	Reply->SetStringField(TEXT("log_path"), FTeskuDiagnostics::LogPath(Folder));
	return MakeValue(Reply);
}
