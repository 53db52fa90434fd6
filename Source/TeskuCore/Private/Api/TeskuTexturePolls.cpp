// Following texture runs and batches: polls, node outputs, the textures of a PBR asset, and the
// waits with their cancellable pauses.
#include "Api/TeskuTextureApi.h"

#include "Dom/JsonObject.h"
#include "HAL/PlatformProcess.h"
#include "HAL/PlatformTime.h"
#include "Http/TeskuHttpClient.h"
#include "Storage/TeskuDiagnostics.h"
#include "TeskuApiJson.h"

using namespace UE::Tesku::Api;

namespace
{
	// Used by the run, PBR and batch item polls. Both texts come from the service, so they pass
	// through CapText before they are kept in a state.
	void ReadError(const TSharedPtr<FJsonObject>& Object, FString& OutCode, FString& OutMessage)
	{
		const TSharedPtr<FJsonObject> Error = ObjectField(Object, TEXT("error"));
		OutCode = FTeskuDiagnostics::CapText(PlainText(Error, TEXT("code")));
		OutMessage = FTeskuDiagnostics::CapText(PlainText(Error, TEXT("message")));
	}
}

// Asks once and does not wait. An error result means the request itself failed; a run that went
// wrong is still a value, with its status and error fields filled in.
TValueOrError<FTeskuRunState, FTeskuError> FTeskuTextureApi::PollRun(const FString& ExecutionId) const
{
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer =
		Client.JsonRequest(TEXT("GET"), FString::Printf(TEXT("/mcp/executions/%s"), *Segment(ExecutionId)), nullptr, Options(true));
	if (Answer.HasError()) { return MakeError(Answer.StealError()); }
	const TSharedPtr<FJsonObject>& Object = Answer.GetValue();
	FTeskuRunState State;
	State.ExecutionId = PlainText(Object, TEXT("id"));
	// The state carries an id even when the answer names none, so callers can tell which run it
	// belongs to.
	if (State.ExecutionId.IsEmpty()) { State.ExecutionId = ExecutionId; }
	State.Status = PlainText(Object, TEXT("status"));
	ReadError(Object, State.ErrorCode, State.ErrorMessage);
	return MakeValue(MoveTemp(State));
}

// Differs from PollRun in its route, in reading the id from "execution_id" instead of "id", and in
// parsing the maps from the same answer whatever the status is.
TValueOrError<FTeskuRunState, FTeskuError> FTeskuTextureApi::PollPbr(const FString& ExecutionId) const
{
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer =
		Client.JsonRequest(TEXT("GET"), FString::Printf(TEXT("/pbr/executions/%s"), *Segment(ExecutionId)), nullptr, Options(true));
	if (Answer.HasError()) { return MakeError(Answer.StealError()); }
	const TSharedPtr<FJsonObject>& Object = Answer.GetValue();
	FTeskuRunState State;
	State.ExecutionId = PlainText(Object, TEXT("execution_id"));
	if (State.ExecutionId.IsEmpty()) { State.ExecutionId = ExecutionId; }
	State.Status = PlainText(Object, TEXT("status"));
	ReadError(Object, State.ErrorCode, State.ErrorMessage);
	State.Maps = ParseMaps(Object);
	return MakeValue(MoveTemp(State));
}

// The batch's own status and those of its items are read independently; nothing is derived from
// one for the other. An answer without an items array gives a state with no items, not an error.
TValueOrError<FTeskuBatchState, FTeskuError> FTeskuTextureApi::PollBatch(const FString& BatchId) const
{
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer =
		Client.JsonRequest(TEXT("GET"), FString::Printf(TEXT("/batch/%s"), *Segment(BatchId)), nullptr, Options(true));
	if (Answer.HasError()) { return MakeError(Answer.StealError()); }
	const TSharedPtr<FJsonObject>& Object = Answer.GetValue();
	FTeskuBatchState State;
	State.BatchId = PlainText(Object, TEXT("batch_id"));
	State.Status = PlainText(Object, TEXT("status"));
	if (const TArray<TSharedPtr<FJsonValue>>* Items = ArrayField(Object, TEXT("items")))
	{
		for (const TSharedPtr<FJsonValue>& Element : *Items)
		{
			const TSharedPtr<FJsonObject> ItemObject = AsObjectOrNull(Element);
			// Elements that are not objects are dropped, so positions in State.Items need not
			// match the service's array. Match items by ExecutionId or AssetId instead.
			if (!ItemObject.IsValid()) { continue; }
			FTeskuBatchItemState Item;
			Item.ExecutionId = PlainText(ItemObject, TEXT("execution_id"));
			Item.AssetId = PlainText(ItemObject, TEXT("asset_id"));
			Item.Status = PlainText(ItemObject, TEXT("status"));
			ReadError(ItemObject, Item.ErrorCode, Item.ErrorMessage);
			Item.Maps = ParseMaps(ItemObject);
			State.Items.Add(MoveTemp(Item));
		}
	}
	return MakeValue(MoveTemp(State));
}

// Returns texture addresses keyed as "slot/map". With slot name "Body", the key "normal" becomes
// "Body/normal", while "Head/normal" already has a slash and stays as it is. Without a slot name
// the first would be "default/normal".
TValueOrError<TMap<FString, FString>, FTeskuError> FTeskuTextureApi::FetchPbrTextures(const FString& AssetId) const
{
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Answer =
		Client.JsonRequest(TEXT("GET"), FString::Printf(TEXT("/assets/%s"), *Segment(AssetId)), nullptr, Options(true));
	if (Answer.HasError()) { return MakeError(Answer.StealError()); }
	const TSharedPtr<FJsonObject>& Object = Answer.GetValue();
	FString Slot = PlainText(ObjectField(Object, TEXT("material")), TEXT("slot_name"));
	if (Slot.IsEmpty()) { Slot = TEXT("default"); }

	TMap<FString, FString> Textures;
	if (const TSharedPtr<FJsonObject> TextureObjects = ObjectField(Object, TEXT("textures")))
	{
		for (const auto& Entry : TextureObjects->Values)
		{
			const TSharedPtr<FJsonObject> Texture = AsObjectOrNull(Entry.Value);
			if (!Texture.IsValid()) { continue; }
			FString Url = PlainText(Texture, TEXT("download_url"));
			// "download_url" is preferred and "url" is the fallback; a texture with neither is
			// left out instead of being stored with an empty address.
			if (Url.IsEmpty()) { Url = PlainText(Texture, TEXT("url")); }
			if (Url.IsEmpty()) { continue; }
			// Add replaces the value of an existing key, so if the answer holds both "normal" and
			// "Body/normal" for slot "Body", the one visited later is kept.
			Textures.Add(Entry.Key.Contains(TEXT("/")) ? Entry.Key : FString::Printf(TEXT("%s/%s"), *Slot, *Entry.Key), Url);
		}
	}
	// A successful result therefore holds at least one texture, and callers need no check for an
	// empty map.
	if (Textures.Num() == 0) { return MakeError(FTeskuError::Api(FString::Printf(TEXT("PBR asset %s carries no textures."), *AssetId), 0, FString())); }
	return MakeValue(MoveTemp(Textures));
}

// Retries while the property is empty, because a finished run's output may show up on the node a
// little later. A failed request is not retried and ends the read at once. With NodeOutputReads at
// 3 there would be three reads and two pauses.
TValueOrError<FString, FTeskuError> FTeskuTextureApi::ReadNodeOutput(const FTeskuGraphRef& Graph, const FString& NodeId, const FString& Property) const
{
	for (int32 Read = 1;; ++Read)
	{
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Properties = FetchNodeProperties(Graph, NodeId);
		if (Properties.HasError()) { return MakeError(Properties.StealError()); }
		FString Value = PlainText(Properties.GetValue(), *Property);
		if (!Value.IsEmpty()) { return MakeValue(MoveTemp(Value)); }
		// Tested before the pause, so the last empty read is reported without a further wait.
		if (Read >= NodeOutputReads) { break; }
		TValueOrError<void, FTeskuError> Paused = SleepFor(PollInterval(NodeOutputRetrySeconds));
		if (Paused.HasError()) { return MakeError(Paused.StealError()); }
	}
	return MakeError(FTeskuError::Api(FString::Printf(TEXT("Run finished but node %s carries no %s."), *NodeId, *Property), 0, FString()));
}

// Blocks the calling thread until the run ends, a poll fails, the time is up or the wait is
// cancelled. A run that ended FAILED or CANCELED is returned as a value, so callers must check
// Succeeded() as well as HasError().
TValueOrError<FTeskuRunState, FTeskuError> FTeskuTextureApi::WaitRun(const FString& ExecutionId, double Interval, double Timeout,
	TFunction<void(const FString&)> Progress, bool bPbr) const
{
	const double Start = FPlatformTime::Seconds();
	for (;;)
	{
		TValueOrError<FTeskuRunState, FTeskuError> State = bPbr ? PollPbr(ExecutionId) : PollRun(ExecutionId);
		// HasError comes first because there is no value to inspect after a failed poll. Progress
		// is not told the terminal status; that goes to the caller through the result.
		if (State.HasError() || State.GetValue().IsTerminal()) { return State; }
		if (Progress) { Progress(State.GetValue().Status); }
		// Checked after the poll, so even a zero timeout polls once and a run that has just ended
		// is not reported as late. The limit can be overrun: with 5 s pauses and a 60 s timeout, a
		// check at 58 s passes and the next comes after 63 s.
		if (FPlatformTime::Seconds() - Start > Timeout)
		{
			return MakeError(FTeskuError::Timeout(FString::Printf(TEXT("Timed out waiting for run %s."), *ExecutionId)));
		}
		TValueOrError<void, FTeskuError> Paused = SleepFor(PollInterval(Interval));
		if (Paused.HasError()) { return MakeError(Paused.StealError()); }
	}
}

// Works like WaitRun, except that Progress runs before the terminal check and so also receives the
// final state with its items.
TValueOrError<FTeskuBatchState, FTeskuError> FTeskuTextureApi::WaitBatch(const FString& BatchId, double Interval, double Timeout,
	TFunction<void(const FTeskuBatchState&)> Progress) const
{
	const double Start = FPlatformTime::Seconds();
	for (;;)
	{
		TValueOrError<FTeskuBatchState, FTeskuError> State = PollBatch(BatchId);
		if (State.HasError()) { return State; }
		if (Progress) { Progress(State.GetValue()); }
		if (State.GetValue().IsTerminal()) { return State; }
		if (FPlatformTime::Seconds() - Start > Timeout)
		{
			return MakeError(FTeskuError::Timeout(FString::Printf(TEXT("Timed out waiting for batch %s."), *BatchId)));
		}
		TValueOrError<void, FTeskuError> Paused = SleepFor(PollInterval(Interval));
		if (Paused.HasError()) { return MakeError(Paused.StealError()); }
	}
}

// Sleeps in slices of at most SleepStepSeconds, so a cancel is noticed after about one slice
// instead of at the end of the whole pause.
TValueOrError<void, FTeskuError> FTeskuTextureApi::SleepFor(double Seconds) const
{
	const double Deadline = FPlatformTime::Seconds() + Seconds;
	for (;;)
	{
		const double Left = Deadline - FPlatformTime::Seconds();
		if (Left <= 0.0) { break; }
		if (IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
		FPlatformProcess::Sleep((float)FMath::Min(Left, SleepStepSeconds));
	}
	// Catches a cancel that came during the last slice, and covers a pause of zero or less, where
	// the loop ends before its own check.
	if (IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
	return MakeValue();
}
