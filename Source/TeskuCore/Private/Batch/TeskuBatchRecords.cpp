/*
 * Defines the fixed rules of the batch records: the stages of each pipeline and where they run,
 * the groups of item states, and how JSON members are read. PipelineStages is the source of stage
 * order, and StartStages, StageKind and IsLocalStage derive from it. The stop and review lists are
 * written out on their own, so a change to a pipeline's stages has to be carried into them by
 * hand. The state tests build on one another, so a state added to a basic group also counts in the
 * wider ones.
 */
#include "TeskuBatchRecords.h"

#include "Misc/Guid.h"
#include "Server/TeskuWait.h"
#include "TeskuJsonRead.h"

namespace TeskuBatch
{
	namespace
	{
		const TCHAR* const Cloud = TEXT("cloud");
		const TCHAR* const Local = TEXT("local");

		TArray<FString> Names(std::initializer_list<const TCHAR*> List)
		{
			TArray<FString> Out;
			for (const TCHAR* Name : List) { Out.Add(Name); }
			return Out;
		}

		// Ignores case, so "Retexture" finds the same stages as "retexture" in each list below.
		bool IsPipeline(const FString& Pipeline, const TCHAR* Name) { return Pipeline.Equals(Name, ESearchCase::IgnoreCase); }
	}

	// The order is the order of work: Advance moves an item to the entry after its current one, so
	// image leads to mesh and mesh to pbr.
	TArray<TPair<FString, FString>> PipelineStages(const FString& Pipeline)
	{
		TArray<TPair<FString, FString>> Stages;
		if (IsPipeline(Pipeline, TEXT("scene_asset")))
		{
			Stages.Add({FString(TEXT("image")), FString(Cloud)});
			Stages.Add({FString(TEXT("mesh")), FString(Cloud)});
			Stages.Add({FString(TEXT("pbr")), FString(Cloud)});
		}
		else if (IsPipeline(Pipeline, TEXT("retexture")))
		{
			// The kinds decide the queue: after prepare the item goes from local_queued to queued,
			// and after pbr back to local_queued for apply.
			Stages.Add({FString(TEXT("prepare")), FString(Local)});
			Stages.Add({FString(TEXT("edit")), FString(Cloud)});
			Stages.Add({FString(TEXT("pbr")), FString(Cloud)});
			Stages.Add({FString(TEXT("apply")), FString(Local)});
		}
		return Stages;
	}

	TArray<FString> StartStages(const FString& Pipeline)
	{
		TArray<FString> Out;
		for (const TPair<FString, FString>& Stage : PipelineStages(Pipeline)) { Out.Add(Stage.Key); }
		return Out;
	}

	// Advance ends an item early when its stop_at equals the stage just finished. For retexture
	// the one choice is the last stage, so stopping there is the same as running to the end.
	TArray<FString> StopStages(const FString& Pipeline)
	{
		if (IsPipeline(Pipeline, TEXT("scene_asset"))) { return Names({TEXT("image"), TEXT("mesh"), TEXT("pbr")}); }
		if (IsPipeline(Pipeline, TEXT("retexture"))) { return Names({TEXT("apply")}); }
		return {};
	}

	TArray<FString> ReviewStages(const FString& Pipeline)
	{
		if (IsPipeline(Pipeline, TEXT("scene_asset"))) { return Names({TEXT("image"), TEXT("mesh"), TEXT("pbr")}); }
		// The two cloud stages only; the local prepare and apply cannot be chosen for review.
		if (IsPipeline(Pipeline, TEXT("retexture"))) { return Names({TEXT("edit"), TEXT("pbr")}); }
		return {};
	}

	// Narrower than ReviewStages: pbr of scene_asset can be reviewed but is not by default, and
	// retexture has no default reviews.
	TArray<FString> DefaultReviewStages(const FString& Pipeline)
	{
		if (IsPipeline(Pipeline, TEXT("scene_asset"))) { return Names({TEXT("image"), TEXT("mesh")}); }
		return {};
	}

	FString StageKind(const FString& Pipeline, const FString& Stage)
	{
		for (const TPair<FString, FString>& Entry : PipelineStages(Pipeline))
		{
			if (Entry.Key.Equals(Stage, ESearchCase::IgnoreCase)) { return Entry.Value; }
		}
		// IsLocalStage is therefore false for an unknown stage, and UnblockDependants would put
		// such an item in "queued".
		return Cloud;
	}

	bool IsLocalStage(const FString& Pipeline, const FString& Stage) { return StageKind(Pipeline, Stage) == Local; }

	// Writes every member at once, with null for what has not happened yet. The 0 in retry_at and
	// next_poll_at is a time already past on the wall clock, so it stands for no delay.
	TSharedPtr<FJsonObject> NewStageRecord(int32 Attempt, const TArray<TSharedPtr<FJsonValue>>& History)
	{
		TSharedPtr<FJsonObject> Record = MakeShared<FJsonObject>();
		Record->SetStringField(TEXT("status"), TEXT("pending"));
		Record->SetObjectField(TEXT("ids"), MakeShared<FJsonObject>());
		Record->SetObjectField(TEXT("outputs"), MakeShared<FJsonObject>());
		Record->SetArrayField(TEXT("warnings"), {});
		Record->SetField(TEXT("error"), MakeShared<FJsonValueNull>());
		Record->SetBoolField(TEXT("run_sent"), false);
		Record->SetNumberField(TEXT("submit_errors"), 0);
		Record->SetNumberField(TEXT("retry_at"), 0);
		Record->SetNumberField(TEXT("next_poll_at"), 0);
		Record->SetNumberField(TEXT("polls"), 0);
		Record->SetStringField(TEXT("cloud_status"), FString());
		Record->SetField(TEXT("submitted_at"), MakeShared<FJsonValueNull>());
		Record->SetField(TEXT("finished_at"), MakeShared<FJsonValueNull>());
		Record->SetStringField(TEXT("last_error"), FString());
		Record->SetNumberField(TEXT("attempt"), Attempt);
		Record->SetArrayField(TEXT("history"), History);
		return Record;
	}

	FString NewShortId(int32 Length)
	{
		// The digits form has 32 characters, hence the clamp: 8 gives the first eight, 40 gives
		// all 32 and a negative length gives an empty string. The shorter the id, the likelier two
		// are alike.
		return FGuid::NewGuid().ToString(EGuidFormats::Digits).ToLower().Left(FMath::Clamp(Length, 0, 32));
	}

	// A state added here also blocks dependants, as BlocksDependants takes each terminal state but
	// "succeeded", and it lets Settle mark a batch done.
	bool IsTerminalState(const FString& State)
	{
		return State == TEXT("succeeded") || State == TEXT("failed") || State == TEXT("rejected") || State == TEXT("cancelled") || State == TEXT("stopped")
			|| State == TEXT("blocked");
	}

	bool IsInCloudState(const FString& State) { return State == TEXT("submitting") || State == TEXT("uncertain") || State == TEXT("running"); }

	bool IsBusyState(const FString& State) { return IsInCloudState(State) || State == TEXT("local_running"); }

	// "awaiting_review" and "held" are at rest but not terminal: IsSettled accepts them, while
	// Settle does not mark the batch done until those items end.
	bool IsAtRestState(const FString& State) { return IsTerminalState(State) || State == TEXT("awaiting_review") || State == TEXT("held"); }

	bool IsSettledBatch(const FString& BatchState, bool bAllItemsAtRest, bool bAnyItemInCloud)
	{
		// Items still queued do not keep a paused batch from being settled, but they do keep an
		// active one; an item running in the cloud prevents both.
		return bAllItemsAtRest || (BatchState == TEXT("paused") && !bAnyItemInCloud);
	}

	FString Str(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name) { return TeskuJsonRead::String(Object, Name); }

	double Num(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name) { return TeskuJsonRead::Number(Object, Name).Get(0.0); }

	// The value passes through a double, so whole numbers above 2^53 can lose their last digits.
	int64 Whole(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name) { return FTeskuWait::ToCursor(Num(Object, Name)); }

	bool Bool(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name) { return TeskuJsonRead::Bool(Object, Name).Get(false); }

	TSharedPtr<FJsonObject> Obj(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name) { return TeskuJsonRead::ObjectField(Object, Name); }

	TArray<TSharedPtr<FJsonValue>> Arr(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name) { return TeskuJsonRead::Elements(Object, Name); }

	TArray<FString> Strings(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name) { return TeskuJsonRead::Strings(Object, Name); }

	bool ContainsName(const TArray<FString>& Names, const FString& Value)
	{
		for (const FString& Name : Names)
		{
			if (Name.Equals(Value, ESearchCase::IgnoreCase)) { return true; }
		}
		return false;
	}

	// The record is shared with the item, so what a caller sets on it changes the item itself.
	TSharedPtr<FJsonObject> CurrentStage(const TSharedPtr<FJsonObject>& Item)
	{
		return Obj(Obj(Item, TEXT("stages")), *Str(Item, TEXT("stage")));
	}

	// Returns a pointer into the entry's own value, which spares a copy for each item looked at.
	// It is good only while that value lives and is not replaced.
	const TSharedPtr<FJsonObject>* ItemRecord(const TSharedPtr<FJsonValue>& Entry)
	{
		const TSharedPtr<FJsonObject>* Object = nullptr;
		// An object value that holds a null pointer is refused as well, so a caller that gets a
		// result can dereference it twice without another test.
		if (!Entry.IsValid() || Entry->Type != EJson::Object || !Entry->TryGetObject(Object) || !Object->IsValid()) { return nullptr; }
		return Object;
	}

	const TSharedPtr<FJsonObject>* ItemsMember(const TPair<FString, TSharedPtr<FJsonValue>>& Field)
	{
		// The case-sensitive compare is spelled out because FString's == ignores case and would
		// also accept "Items".
		return Field.Key.Equals(TEXT("items"), ESearchCase::CaseSensitive) ? ItemRecord(Field.Value) : nullptr;
	}

	// Object must be valid, because a missing member is written into it. A member of another type
	// is overwritten and its value lost. The returned object is the stored one, which is how
	// FinishLocal fills a stage's outputs.
	TSharedPtr<FJsonObject> EnsureObject(const TSharedPtr<FJsonObject>& Object, const TCHAR* Name)
	{
		TSharedPtr<FJsonObject> Found = Obj(Object, Name);
		if (!Found.IsValid())
		{
			Found = MakeShared<FJsonObject>();
			Object->SetObjectField(Name, Found);
		}
		return Found;
	}
}
