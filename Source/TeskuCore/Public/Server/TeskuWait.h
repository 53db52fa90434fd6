// FTeskuWait: requests on the local host that wait for a job or a batch, held as deferred replies
// so the game thread never blocks, and the JSON those waits answer.
#pragma once

#include "CoreMinimal.h"
#include "HttpResultCallback.h"

class FJsonObject;
class FTeskuJob;
struct FHttpServerResponse;
struct FTeskuEnvelope;

struct TESKUCORE_API FTeskuWait
{
	/** Turns a command's envelope into the reply of the server that waits (control or MCP). */
	using FRenderer = TFunction<TUniquePtr<FHttpServerResponse>(const FTeskuEnvelope&)>;

	/** The default wait of "wait_job", in seconds. */
	static constexpr double DefaultJobWaitSeconds = 30.0;
	/** The default (and longest) wait of "batch_wait", in seconds. */
	static constexpr double DefaultBatchWaitSeconds = 50.0;
	/** Commands that the control server runs with the local scope wait this long for the game thread. */
	static constexpr double MainThreadTimeoutSeconds = 120.0;

	/** True for "wait_job" and "batch_wait" (any letter case): they are answered by a held reply. */
	static bool IsBlockingCommand(FName Name);
	/** Answers a blocking command now or later; any other command runs at once. Always true. */
	static bool DeferBlockingCommand(FName Name, const TSharedPtr<FJsonObject>& Params, const FHttpResultCallback& OnComplete);
	/** Holds the reply of a command that started a job until the job is finalized; an unknown job
	 *  answers StartBody as it is. */
	static void DeferJobResult(const FString& JobId, double TimeoutSeconds, const TSharedPtr<FJsonObject>& StartBody, const FHttpResultCallback& OnComplete);
	/** The job's snapshot from the log cursor on, once it is finalized or after the time-out (at once when it is 0). */
	static void DeferJobSnapshot(const TSharedRef<FTeskuJob>& Job, double TimeoutSeconds, int64 Cursor, const FHttpResultCallback& OnComplete);
	/** "batch_wait": the batch's status once it changes (or settles, with until "settled"), rendered by Render. */
	static void DeferBatchWait(const TSharedPtr<FJsonObject>& Params, FRenderer Render, const FHttpResultCallback& OnComplete);

	/** {"job_id", "job" (the snapshot with the log after Cursor), "finished", "waited", "status"}. */
	static TSharedPtr<FJsonObject> JobWaitResult(const TSharedRef<FTeskuJob>& Job, int64 Cursor, bool bWaited);
	/** The control server's renderer: the envelope's status and body as JSON. */
	static TUniquePtr<FHttpServerResponse> RenderEnvelope(const FTeskuEnvelope& Envelope);
	/** A JSON number used as a log cursor or revision: truncated toward zero, held to int64. */
	static int64 ToCursor(double Value);
};
