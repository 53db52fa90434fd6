// The batch records' fixed parts: the pipelines and their stage tables, the item states, new stage
// records and ids, and typed reads of the records' members. Pure helpers; none keeps state.
#pragma once

#include "CoreMinimal.h"
#include "Api/TeskuApiJson.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"

namespace TeskuBatch
{
	/** (stage name, "cloud" or "local") of the pipeline, in order; empty for an unknown pipeline. */
	TArray<TPair<FString, FString>> PipelineStages(const FString& Pipeline);
	/** The stage names of the pipeline, in order: the allowed "start_at" values. */
	TArray<FString> StartStages(const FString& Pipeline);
	TArray<FString> StopStages(const FString& Pipeline);
	TArray<FString> ReviewStages(const FString& Pipeline);
	TArray<FString> DefaultReviewStages(const FString& Pipeline);
	/** "cloud" or "local"; "cloud" for a stage the pipeline does not have. */
	FString StageKind(const FString& Pipeline, const FString& Stage);
	bool IsLocalStage(const FString& Pipeline, const FString& Stage);
	/** A stage record that has not run, with the attempt number and the earlier attempts. */
	TSharedPtr<FJsonObject> NewStageRecord(int32 Attempt, const TArray<TSharedPtr<FJsonValue>>& History);
	/** The first Length (at most 32) characters of a new GUID in lower-case hexadecimal. */
	FString NewShortId(int32 Length);

	/** "succeeded", "failed", "rejected", "cancelled", "stopped", "blocked". */
	bool IsTerminalState(const FString& State);
	/** "submitting", "uncertain", "running": a run may exist on the service. */
	bool IsInCloudState(const FString& State);
	/** In the cloud, or "local_running". */
	bool IsBusyState(const FString& State);
	/** Terminal, "awaiting_review" or "held": nothing moves without a person. */
	bool IsAtRestState(const FString& State);
	/** A batch is settled when every item is at rest, or when it is paused with none in the cloud. */
	bool IsSettledBatch(const FString& BatchState, bool bAllItemsAtRest, bool bAnyItemInCloud);

	/** The member's string; empty when missing or of another type. */
	FString Str(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name);
	/** The member's number; 0 when missing or of another type. */
	double Num(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name);
	/** The member's number truncated toward zero, held to int64. */
	int64 Whole(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name);
	/** The member's boolean; false when missing or of another type. */
	bool Bool(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name);
	/** The member's object, shared; null when missing or of another type. */
	TSharedPtr<FJsonObject> Obj(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name);
	/** The member's array; empty when missing or of another type. */
	TArray<TSharedPtr<FJsonValue>> Arr(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name);
	/** The string elements of the member's array, in order. */
	TArray<FString> Strings(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name);
	/** True when Value equals one of Names, ignoring case. */
	bool ContainsName(const TArray<FString>& Names, const FString& Value);

	/** The item's current stage record ("stages" under its "stage"); null when it has none. */
	TSharedPtr<FJsonObject> CurrentStage(const TSharedPtr<FJsonObject>& Item);
	/** The object member, made (empty) when missing or of another type. */
	TSharedPtr<FJsonObject> EnsureObject(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name);
	/** The batch's items object when Field is its "items" member (named so exactly) and holds one; null otherwise. */
	const TSharedPtr<FJsonObject>* ItemsMember(const TPair<FString, TSharedPtr<FJsonValue>>& Field);
	/** The record an entry of the items object holds; null when the entry holds no object. */
	const TSharedPtr<FJsonObject>* ItemRecord(const TSharedPtr<FJsonValue>& Entry);
}
