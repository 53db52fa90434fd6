// Runs of studio nodes: starting them once, following them to their end, reading their output,
// and waiting for an asset to be minted.
#include "Api/TeskuStudioApi.h"

#include "Dom/JsonObject.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Http/TeskuHttpClient.h"
#include "Storage/TeskuDiagnostics.h"
#include "TeskuApiJson.h"

using namespace UE::Tesku::Api;

// Common last step of the run methods: Kind completes the path, and the returned id is what
// PollExecution and WaitForExecution take.
TValueOrError<FString, FTeskuError> FTeskuStudioApi::StartExecution(const TCHAR* Kind, const TSharedRef<FJsonObject>& Body) const
{
	// Never retried: a server error after the service took the run would submit it twice.
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer =
		Client.JsonRequest(TEXT("POST"), FString(TEXT("/mcp/executions/")) + Kind, Body, Options(false));
	if (Answer.HasError()) { return MakeError(Answer.StealError()); }
	FString Id = FieldText(Answer.GetValue(), ExecutionIdProperty());
	// A run without an id could not be followed, so this is an error even though the service
	// answered the request.
	if (Id.IsEmpty()) { return MakeError(FTeskuError::Json(TEXT("Run response missing execution_id."))); }
	return MakeValue(MoveTemp(Id));
}

namespace
{
	// Empty lists leave their key out of the body altogether. The shared reference means the
	// fields land in the caller's own object.
	void AddAssetArrays(const TSharedRef<FJsonObject>& Body, const TArray<FString>& ImageAssetIds, const TArray<FString>& ReferenceAssetIds)
	{
		if (ImageAssetIds.Num() > 0) { Body->SetArrayField(TEXT("image_asset_ids"), StringValues(ImageAssetIds)); }
		if (ReferenceAssetIds.Num() > 0) { Body->SetArrayField(TEXT("reference_asset_ids"), StringValues(ReferenceAssetIds)); }
	}
}

TValueOrError<FString, FTeskuError> FTeskuStudioApi::RunImageGeneration(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& Prompt,
	const TArray<FString>& ImageAssetIds, const TArray<FString>& ReferenceAssetIds) const
{
	const TSharedRef<FJsonObject> Body = ExecutionTarget(Graph, NodeId);
	Body->SetStringField(TEXT("prompt"), Prompt);
	AddAssetArrays(Body, ImageAssetIds, ReferenceAssetIds);
	return StartExecution(TEXT("image-generation"), Body);
}

// Takes the image to edit under its own key, apart from the two optional lists of further images
// and references.
TValueOrError<FString, FTeskuError> FTeskuStudioApi::RunImageEdit(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& ImageAssetId,
	const FString& Prompt, const TArray<FString>& ImageAssetIds, const TArray<FString>& ReferenceAssetIds) const
{
	const TSharedRef<FJsonObject> Body = ExecutionTarget(Graph, NodeId);
	Body->SetStringField(ImageAssetProperty(), ImageAssetId);
	Body->SetStringField(TEXT("prompt"), Prompt);
	AddAssetArrays(Body, ImageAssetIds, ReferenceAssetIds);
	return StartExecution(TEXT("image-edit"), Body);
}

TValueOrError<FString, FTeskuError> FTeskuStudioApi::RunImageTo3d(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& ImageAssetId) const
{
	const TSharedRef<FJsonObject> Body = ExecutionTarget(Graph, NodeId);
	Body->SetStringField(ImageAssetProperty(), ImageAssetId);
	return StartExecution(TEXT("generate-3d-mesh-image"), Body);
}

// The conditioning image is optional; without one, its key is not sent at all.
TValueOrError<FString, FTeskuError> FTeskuStudioApi::RunProjectPbr(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& ConditioningImageAssetId) const
{
	const TSharedRef<FJsonObject> Body = ExecutionTarget(Graph, NodeId);
	if (!ConditioningImageAssetId.IsEmpty()) { Body->SetStringField(TEXT("conditioning_image_asset_id"), ConditioningImageAssetId); }
	return StartExecution(TEXT("pbr"), Body);
}

// Reads the run's state once, without waiting. A run that failed is still a successful return
// here, with its code and message inside the state; an error means that the state could not be
// read.
TValueOrError<FTeskuExecutionState, FTeskuError> FTeskuStudioApi::PollExecution(const FString& ExecutionId) const
{
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer =
		Client.JsonRequest(TEXT("GET"), TEXT("/mcp/executions/") + Segment(ExecutionId), nullptr, Options(true));
	if (Answer.HasError()) { return MakeError(Answer.StealError()); }
	const TSharedPtr<FJsonObject>& Object = Answer.GetValue();
	FTeskuExecutionState State;
	State.ExecutionId = FieldText(Object, TEXT("id"));
	// The answer may lack its id, so the requested one fills in and the state still names its run.
	if (State.ExecutionId.IsEmpty()) { State.ExecutionId = ExecutionId; }
	State.Status = FieldText(Object, TEXT("status"));
	const TSharedPtr<FJsonObject> Error = ObjectField(Object, TEXT("error"));
	State.ErrorCode = FTeskuDiagnostics::CapText(FieldText(Error, TEXT("code")));
	State.ErrorMessage = FTeskuDiagnostics::CapText(FieldText(Error, TEXT("message")));
	return MakeValue(MoveTemp(State));
}

// Polls until the run reaches a terminal state, an error occurs, the time is up or the wait is
// cancelled. A terminal state comes back as a value whatever its outcome, so the caller must check
// its status. OnStatus is called after each poll that finds the run still going, even if the
// status has not changed.
TValueOrError<FTeskuExecutionState, FTeskuError> FTeskuStudioApi::WaitForExecution(const FString& ExecutionId, double IntervalSeconds, double TimeoutSeconds,
	TFunction<void(const FString&)> OnStatus) const
{
	const double Start = FPlatformTime::Seconds();
	for (;;)
	{
		TValueOrError<FTeskuExecutionState, FTeskuError> State = PollExecution(ExecutionId);
		if (State.HasError() || State.GetValue().IsTerminal()) { return State; }
		if (OnStatus) { OnStatus(State.GetValue().Status); }
		// Tested after the poll, so at least one poll happens and a run found finished is not
		// reported as timed out. The wait can overrun: with an interval of 4 s, a timeout of 10 s
		// and instant answers, polls fall at 0, 4, 8 and 12 s, and the last one gives up.
		if (FPlatformTime::Seconds() - Start > TimeoutSeconds)
		{
			return MakeError(FTeskuError::Timeout(FString::Printf(TEXT("Timed out waiting for run %s."), *ExecutionId)));
		}
		TValueOrError<void, FTeskuError> Paused = Sleep(IntervalSeconds);
		if (Paused.HasError()) { return MakeError(Paused.StealError()); }
	}
}

// Reads a node property, trying again while it is empty, since the value may reach the graph after
// the run has ended. Each try fetches the whole graph. A failed request or a vanished node ends
// the tries at once.
TValueOrError<FString, FTeskuError> FTeskuStudioApi::ReadNodeOutput(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& Property,
	int32 Attempts, double IntervalSeconds) const
{
	// Zero or negative attempts still give one read.
	const int32 Reads = FMath::Max(Attempts, 1);
	for (int32 Read = 1;; ++Read)
	{
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Node = FetchNode(Graph, NodeId);
		if (Node.HasError()) { return MakeError(Node.StealError()); }
		if (!Node.GetValue().IsValid())
		{
			return MakeError(FTeskuError::Api(FString::Printf(TEXT("Node %s is no longer in the graph."), *NodeId), 0, FString()));
		}
		FString Value = FieldText(NodeProperties(Node.GetValue()), Property);
		if (!Value.IsEmpty()) { return MakeValue(MoveTemp(Value)); }
		// Leaving before the pause avoids a useless wait after the last read: 3 attempts at 2 s
		// pause twice, 4 s in all.
		if (Read >= Reads) { break; }
		TValueOrError<void, FTeskuError> Paused = Sleep(IntervalSeconds);
		if (Paused.HasError()) { return MakeError(Paused.StealError()); }
	}
	return MakeError(FTeskuError::Api(FString::Printf(TEXT("Run finished but node %s carries no %s."), *NodeId, *Property), 0, FString()));
}

// Prefers "download_url" and falls back to "url"; an asset with neither is an error, so a returned
// URL is never empty.
TValueOrError<FString, FTeskuError> FTeskuStudioApi::FetchImageDownloadUrl(const FString& AssetId) const
{
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Client.JsonRequest(TEXT("GET"), TEXT("/assets/") + Segment(AssetId), nullptr, Options(true));
	if (Answer.HasError()) { return MakeError(Answer.StealError()); }
	FString Url = FieldText(Answer.GetValue(), TEXT("download_url"));
	if (Url.IsEmpty()) { Url = FieldText(Answer.GetValue(), TEXT("url")); }
	if (Url.IsEmpty()) { return MakeError(FTeskuError::Api(FString::Printf(TEXT("Asset %s carries no download URL."), *AssetId), 0, FString())); }
	return MakeValue(MoveTemp(Url));
}

// An empty value means not finished yet, and WaitForMint goes on polling for as long as it gets
// one. Otherwise the value is the done or the failed word; an error is kept for requests that went
// wrong.
TValueOrError<FString, FTeskuError> FTeskuStudioApi::FetchMintStatus(const FString& AssetId) const
{
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer = Client.JsonRequest(TEXT("GET"), TEXT("/assets/") + Segment(AssetId), nullptr, Options(true));
	if (Answer.HasError())
	{
		// Not listed yet: the asset appears once the service has begun finishing it.
		if (Answer.GetError().Kind == ETeskuErrorKind::Api && Answer.GetError().Status == 404) { return MakeValue(FString()); }
		return MakeError(Answer.StealError());
	}
	const TSharedPtr<FJsonObject>& Asset = Answer.GetValue();
	const FString Status = FieldText(Asset, TEXT("enriched_status")).ToLower();

	// The package counts as present if the asset has a "usdz" object or names that format in its
	// list; either one is enough.
	bool bPackage = ObjectField(Asset, TEXT("usdz")).IsValid();
	if (const TArray<TSharedPtr<FJsonValue>>* Formats = ArrayField(Asset, TEXT("available_formats")))
	{
		for (const TSharedPtr<FJsonValue>& Format : *Formats)
		{
			if (Format.IsValid() && Format->Type == EJson::String && FieldText(Format) == TEXT("usdz")) { bPackage = true; }
		}
	}

	// The order decides the outcome. A failure wins even if a package exists. With no status, the
	// package alone tells that the asset is done.
	if (Status == TEXT("failed") || Status == TEXT("error")) { return MakeValue(FString(MintFailed())); }
	if (Status.IsEmpty()) { return MakeValue(bPackage ? FString(MintDone()) : FString()); }
	// Success needs the package too, so "succeeded" without one still reads as pending, as does
	// any other status, even with a package present.
	if (Status == TEXT("succeeded") && bPackage) { return MakeValue(FString(MintDone())); }
	return MakeValue(FString());
}

// Running out of time is returned as the timed-out word and not as an error, unlike in
// WaitForExecution, so callers must compare the value. An asset that stays unlisted ends that way
// too.
TValueOrError<FString, FTeskuError> FTeskuStudioApi::WaitForMint(const FString& AssetId, double IntervalSeconds, double TimeoutSeconds,
	TFunction<void(double)> OnElapsed) const
{
	const double Start = FPlatformTime::Seconds();
	for (;;)
	{
		TValueOrError<FString, FTeskuError> Status = FetchMintStatus(AssetId);
		if (Status.HasError() || !Status.GetValue().IsEmpty()) { return Status; }
		const double Elapsed = FPlatformTime::Seconds() - Start;
		// The check follows the fetch, so an asset that is ready on the last look still counts as
		// done, and a timeout of zero still looks once.
		if (Elapsed >= TimeoutSeconds) { return MakeValue(FString(MintTimedOut())); }
		if (OnElapsed) { OnElapsed(Elapsed); }
		TValueOrError<void, FTeskuError> Paused = Sleep(IntervalSeconds);
		if (Paused.HasError()) { return MakeError(Paused.StealError()); }
	}
}

// Pauses in short steps so that a cancellation is noticed within about one step, not after the
// full interval. The cancel test comes before the deadline test, so even a pause of zero seconds
// reports a cancellation.
TValueOrError<void, FTeskuError> FTeskuStudioApi::Sleep(double Seconds) const
{
	const double Deadline = FPlatformTime::Seconds() + Seconds;
	for (;;)
	{
		if (IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
		const double Left = Deadline - FPlatformTime::Seconds();
		if (Left <= 0.0) { return MakeValue(); }
		// The last step is cut to the time left, so the pause does not run on by a whole step.
		FPlatformProcess::Sleep((float)FMath::Min(Left, SleepStepSeconds));
	}
}
