/*
 * Sees a started run through to its end and stores the picture it made. The wait reports each poll
 * as progress, and a run that did not succeed is turned into traced details and one labelled
 * error. The caller comes in holding a call slot and gets it back held, except when retaking it
 * fails and the wait ends as cancelled. The download is a separate step for after a successful
 * wait, and it picks the file's extension from the bytes received.
 */
#include "Scene/TeskuScenePieces.h"

#include "Api/TeskuExecutionState.h"
#include "Api/TeskuStudioApi.h"
#include "Dom/JsonObject.h"
#include "HAL/FileManager.h"
#include "Http/TeskuHttpClient.h"
#include "Http/TeskuRequestOptions.h"
#include "Jobs/TeskuJobContext.h"
#include "Misc/Paths.h"
#include "Services/TeskuGenerateService.h"
#include "Settings/TeskuEffectiveSettings.h"
#include "Storage/TeskuFiles.h"

TFunction<void(const FString&)> FTeskuScenePieces::SceneRunProgress(FTeskuJobContext& Context, const FString& Label)
{
	// The label is copied but Context is held by reference, so the callback must not outlive the
	// job's context.
	return [&Context, Label](const FString& Status)
	{
		FString Word = Status.ToLower();
		// Indexing the first character of an empty string would fail, so an empty status skips the
		// capital. "RUNNING" is shown as "Running".
		if (!Word.IsEmpty())
		{
			Word[0] = FChar::ToUpper(Word[0]);
		}
		Context.Progress(FString::Printf(TEXT("%s: %s..."), *Label, *Word), -1.0f);
	};
}

void FTeskuScenePieces::TraceRunFailure(FTeskuJobContext& Context, const FTeskuExecutionState& State, const FString& Stage)
{
	const TSharedRef<FJsonObject> Details = State.Details(Stage);
	// Each top-level field becomes a trace entry of its own, under its own key.
	for (const TPair<FString, TSharedPtr<FJsonValue>>& Detail : Details->Values)
	{
		Context.Trace(Detail.Key, Detail.Value);
	}
}

TValueOrError<void, FTeskuError> FTeskuScenePieces::WaitForSceneRun(FTeskuJobContext& Context, const FTeskuStudioApi& Api,
	FTeskuSceneCallGate::FSlot& Slot, const FString& Label, const FString& ExecutionId, double PollSeconds, double TimeoutSeconds, const TCHAR* Stage,
	const TCHAR* What)
{
	// No slot is held while a run is waited on, so other scene jobs can talk meanwhile.
	Slot.Release();
	// The outcome is only looked at once the slot is back, so failures and timeouts also return
	// with the slot held. If the slot cannot be retaken, the cancellation wins over whatever the
	// run gave.
	TValueOrError<FTeskuExecutionState, FTeskuError> Waited = Api.WaitForExecution(ExecutionId, PollSeconds, TimeoutSeconds, SceneRunProgress(Context, Label));
	if (!Slot.Acquire())
	{
		return MakeError(FTeskuError::Cancelled());
	}
	if (Waited.HasError())
	{
		return MakeError(PrefixSceneError(Label, Waited.StealError()));
	}
	// This refers into Waited, so Waited must not be moved from while State is in use.
	const FTeskuExecutionState& State = Waited.GetValue();
	if (!State.Succeeded())
	{
		TraceRunFailure(Context, State, Stage);
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("%s: %s failed: %s"), *Label, What, *State.Failure()), TEXT("run_failed")));
	}
	return MakeValue();
}

FString FTeskuScenePieces::SceneImageExtension(const TArray<uint8>& Bytes)
{
	// The length test comes first, so short data is never indexed past its end. Whatever matches
	// neither signature, empty data included, ends as ".png".
	if (Bytes.Num() > 2 && Bytes[0] == 0xFF && Bytes[1] == 0xD8 && Bytes[2] == 0xFF)
	{
		return TEXT(".jpg");
	}
	// A WebP file has "RIFF", four bytes of size, then "WEBP", so bytes 4 to 7 are skipped. The
	// "WE" is needed because other formats, such as WAVE audio, also begin with "RIFF".
	if (Bytes.Num() > 11 && Bytes[0] == 'R' && Bytes[1] == 'I' && Bytes[2] == 'F' && Bytes[3] == 'F' && Bytes[8] == 'W' && Bytes[9] == 'E')
	{
		return TEXT(".webp");
	}
	return TEXT(".png");
}

TValueOrError<FString, FTeskuError> FTeskuScenePieces::DownloadSceneImage(const FTeskuStudioApi& Api, const FTeskuEffectiveSettings& Settings,
	const FString& ProjectName, const FString& ImageAssetId)
{
	TValueOrError<FString, FTeskuError> Url = Api.FetchImageDownloadUrl(ImageAssetId);
	if (Url.HasError())
	{
		return MakeError(Url.StealError());
	}
	// A finished image is fetched whole even when its job is cancelled meanwhile: it is paid for.
	FTeskuRequestOptions Options;
	Options.bRetry = true;
	Options.TimeoutSeconds = 120.0f;
	Options.MaxBodyBytes = FTeskuGenerateService::MaxImageDownloadBytes;
	TValueOrError<TArray<uint8>, FTeskuError> Bytes = Api.HttpClient().DownloadBytes(Url.GetValue(), false, Options);
	if (Bytes.HasError())
	{
		return MakeError(Bytes.StealError());
	}
	// An empty body counts as a failure even though the request succeeded, so no zero-byte picture
	// is stored.
	if (Bytes.GetValue().IsEmpty())
	{
		return MakeError(FTeskuError::Api(TEXT("Downloaded image is empty."), 0, FString()));
	}
	const FString Dir = Settings.Storage().AssetDir(ProjectName, ImageAssetId);
	const FString Path = FPaths::Combine(Dir, TEXT("reference") + SceneImageExtension(Bytes.GetValue()));
	// The folder and its parents are made first, and the write is not tried if that fails. Writing
	// atomically keeps a half-written picture from appearing under the final name.
	if (!IFileManager::Get().MakeDirectory(*Dir, true) || !FTeskuFiles::WriteFileAtomically(Path, Bytes.GetValue()))
	{
		return MakeError(FTeskuError::Service(FString::Printf(TEXT("Could not write %s."), *Path), TEXT("storage")));
	}
	return MakeValue(Path);
}
