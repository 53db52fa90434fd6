/*
 * Builds new JSON rows from a batch's item records at three levels: a short one about the current
 * stage, a fuller one over the item's stages, and one about the outcome. Each starts with
 * CopyCommon, which writes the id and the plain text members, then adds what its kind of row
 * needs. JSON objects and values taken from a record are deep-copied, so a later change to the
 * record can't reach a row already handed out. No lock is taken here: the caller has to keep the
 * records from changing while a row is built.
 */
#include "TeskuBatchRows.h"

#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "TeskuBatchRecords.h"
#include "Api/TeskuApiJson.h"
#include "TeskuJson.h"

namespace TeskuBatch
{
	namespace
	{
		/** Warnings shown in a summary row: the newest three. */
		constexpr int32 SummaryWarnings = 3;

		// ItemView copies just these, so scheduling members such as "retry_at" and "next_poll_at"
		// stay out of the view.
		const TCHAR* const ShownStageMembers[] = {TEXT("status"), TEXT("ids"), TEXT("outputs"), TEXT("error"), TEXT("warnings"), TEXT("attempt"),
			TEXT("cloud_status"), TEXT("submitted_at"), TEXT("finished_at")};

		// ResultRow looks for these in the stages' outputs; an output under another name doesn't
		// reach the result row.
		const TCHAR* const OutputIds[] = {TEXT("generation_node_id"), TEXT("image_asset_id"), TEXT("mesh_node_id"), TEXT("mesh_asset_id"), TEXT("edit_node_id"),
			TEXT("edit_mesh_asset_id"), TEXT("pbr_node_id"), TEXT("pbr_asset_id")};

		/** Shown even when no stage gave them; the node ids only once a stage did. */
		const TCHAR* const AssetIds[] = {TEXT("image_asset_id"), TEXT("mesh_asset_id"), TEXT("edit_mesh_asset_id"), TEXT("pbr_asset_id")};

		TSharedPtr<FJsonValue> Null() { return MakeShared<FJsonValueNull>(); }

		// The names are written even when their text is empty, so these keys are in the row for
		// every item.
		void CopyCommon(const TSharedPtr<FJsonObject>& Item, const TSharedPtr<FJsonObject>& Row, std::initializer_list<const TCHAR*> Names)
		{
			Row->SetStringField(TEXT("item_id"), Str(Item, TEXT("id")));
			for (const TCHAR* Name : Names) { Row->SetStringField(Name, Str(Item, Name)); }
		}
	}

	TSharedPtr<FJsonObject> ItemSummary(const TSharedPtr<FJsonObject>& Item)
	{
		TSharedPtr<FJsonObject> Row = MakeShared<FJsonObject>();
		CopyCommon(Item, Row, {TEXT("key"), TEXT("stage"), TEXT("state")});
		const FString Reason = Str(Item, TEXT("reason"));
		if (!Reason.IsEmpty()) { Row->SetStringField(TEXT("reason"), Reason); }

		const TSharedPtr<FJsonObject> Stage = CurrentStage(Item);
		for (const TCHAR* Name : {TEXT("ids"), TEXT("outputs")})
		{
			const TSharedPtr<FJsonObject> Part = Obj(Stage, Name);
			// An empty object is left out like a missing one, so a reader must expect either key
			// to be absent.
			if (Part.IsValid() && Part->Values.Num() > 0) { Row->SetObjectField(Name, FTeskuJson::DeepCopy(Part)); }
		}
		if (const TSharedPtr<FJsonObject> Error = Obj(Stage, TEXT("error"))) { Row->SetObjectField(TEXT("error"), FTeskuJson::DeepCopy(Error)); }
		const TArray<FString> Warnings = Strings(Stage, TEXT("warnings"));
		if (Warnings.Num() > 0)
		{
			// With five warnings First is 2 and those at 2, 3 and 4 are copied, oldest first; with
			// two, Max keeps First at 0 and both are copied.
			const int32 First = FMath::Max(0, Warnings.Num() - SummaryWarnings);
			TArray<FString> Newest;
			for (int32 Index = First; Index < Warnings.Num(); ++Index) { Newest.Add(Warnings[Index]); }
			Row->SetArrayField(TEXT("warnings"), UE::Tesku::Api::StringValues(Newest));
		}
		return Row;
	}

	TSharedPtr<FJsonObject> ItemView(const TSharedPtr<FJsonObject>& Item)
	{
		TSharedPtr<FJsonObject> Row = MakeShared<FJsonObject>();
		CopyCommon(Item, Row, {TEXT("key"), TEXT("pipeline"), TEXT("stage"), TEXT("state"), TEXT("reason")});
		Row->SetNumberField(TEXT("version"), (double)Whole(Item, TEXT("version")));
		TSharedPtr<FJsonObject> Stages = MakeShared<FJsonObject>();
		if (const TSharedPtr<FJsonObject> Records = Obj(Item, TEXT("stages")))
		{
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : Records->Values)
			{
				const TSharedPtr<FJsonObject> Record = UE::Tesku::Api::AsObjectOrNull(Entry.Value);
				TSharedPtr<FJsonObject> Shown = MakeShared<FJsonObject>();
				for (const TCHAR* Name : ShownStageMembers)
				{
					const TSharedPtr<FJsonValue> Value = Record.IsValid() ? Record->TryGetField(Name) : nullptr;
					// A missing member becomes null, and a stage entry without a usable record
					// gets nulls throughout, so the stages all show the same keys.
					Shown->SetField(Name, Value.IsValid() ? FTeskuJson::DeepCopy(Value) : Null());
				}
				Stages->SetObjectField(Entry.Key, Shown);
			}
		}
		Row->SetObjectField(TEXT("stages"), Stages);
		return Row;
	}

	TSharedPtr<FJsonObject> ResultRow(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
	{
		TSharedPtr<FJsonObject> Row = MakeShared<FJsonObject>();
		CopyCommon(Item, Row, {TEXT("key"), TEXT("pipeline"), TEXT("state")});
		// Set to null first and overwritten below where they apply, so the keys are present
		// whatever the state.
		for (const TCHAR* Name : {TEXT("stopped_at"), TEXT("failed_stage"), TEXT("error")}) { Row->SetField(Name, Null()); }
		for (const TCHAR* Name : AssetIds) { Row->SetField(Name, Null()); }
		if (const TSharedPtr<FJsonObject> Records = Obj(Item, TEXT("stages")))
		{
			for (const TPair<FString, TSharedPtr<FJsonValue>>& Entry : Records->Values)
			{
				const TSharedPtr<FJsonObject> Outputs = Obj(UE::Tesku::Api::AsObjectOrNull(Entry.Value), TEXT("outputs"));
				for (const TCHAR* Name : OutputIds)
				{
					const FString Id = Str(Outputs, Name);
					// An empty id never wipes out one found earlier; when two stages give the same
					// name, the one met later in the map wins.
					if (!Id.IsEmpty()) { Row->SetStringField(Name, Id); }
				}
			}
		}

		const FString State = Str(Item, TEXT("state"));
		if (State == TEXT("succeeded")) { Row->SetStringField(TEXT("stopped_at"), Str(Item, TEXT("stage"))); }
		if (State == TEXT("failed"))
		{
			Row->SetStringField(TEXT("failed_stage"), Str(Item, TEXT("stage")));
			if (const TSharedPtr<FJsonObject> Error = Obj(CurrentStage(Item), TEXT("error"))) { Row->SetObjectField(TEXT("error"), FTeskuJson::DeepCopy(Error)); }
		}
		if (State == TEXT("blocked"))
		{
			TArray<FString> WaitedOn;
			const TSharedPtr<FJsonObject> Items = Obj(Batch, TEXT("items"));
			for (const FString& Id : Strings(Item, TEXT("depends_on")))
			{
				// Dependencies that succeeded or aren't in the batch are passed over. If A
				// succeeded and B failed, only B's key is listed, by key and not by id.
				const TSharedPtr<FJsonObject> Dependency = Obj(Items, *Id);
				if (Dependency.IsValid() && Str(Dependency, TEXT("state")) != TEXT("succeeded")) { WaitedOn.Add(Str(Dependency, TEXT("key"))); }
			}
			Row->SetArrayField(TEXT("waited_on"), UE::Tesku::Api::StringValues(WaitedOn));
		}
		const FString Reason = Str(Item, TEXT("reason"));
		// Succeeded and failed rows leave the reason out even when the item has one; they carry
		// "stopped_at" or "failed_stage" instead.
		if (State != TEXT("succeeded") && State != TEXT("failed") && !Reason.IsEmpty()) { Row->SetStringField(TEXT("reason"), Reason); }
		return Row;
	}
}
