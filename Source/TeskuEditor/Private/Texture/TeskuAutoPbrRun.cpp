/*
 * Takes queued meshes through a remote PBR service, group by group: export on the game thread,
 * upload and wait on the job's worker thread, then apply on the game thread again. RunBatchPbrJob
 * drives the sequence and the other functions serve its steps. The queue index ties an item's
 * export, upload, result and status together, so items must keep their positions while a job runs.
 * A mesh that fails gets its own ERROR and the run goes on, while a cancelled request or a failed
 * call to the game thread ends the job.
 */
#include "Texture/TeskuAutoPbrRun.h"

#include "Api/TeskuBatchState.h"
#include "Api/TeskuConditionImage.h"
#include "Api/TeskuRunState.h"
#include "Api/TeskuTextureApi.h"
#include "Dom/JsonObject.h"
#include "Engine/StaticMesh.h"
#include "Export/TeskuGlbExporter.h"
#include "GameFramework/Actor.h"
#include "Http/TeskuHttpClient.h"
#include "Http/TeskuRequestOptions.h"
#include "Jobs/TeskuJobContext.h"
#include "ScopedTransaction.h"
#include "Texture/TeskuBaselineMaterials.h"
#include "Texture/TeskuBuiltLook.h"
#include "Texture/TeskuLookNames.h"
#include "Texture/TeskuMeshLookups.h"
#include "Texture/TeskuPbrQueueItem.h"
#include "Texture/TeskuReferenceCapture.h"
#include "Texture/TeskuRetextureApply.h"
#include "Texture/TeskuTextureJobInputs.h"
#include "Texture/TeskuTextureJobs.h"
#include "Texture/TeskuTextureState.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::AutoPbrRun
{
	using FResult = TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>;

	const TCHAR* const Interrupted = TEXT("Interrupted; queued again.");

	/** A status change of one item, made on the game thread without waiting; dropped once the run has ended or been abandoned. */
	void PostStatus(FTeskuJobContext& Context, int32 Index, const FString& Status, const FString& Detail)
	{
		// Everything is captured by value because the lambda runs later, when the caller's strings
		// may be gone. The job id ties the change to the run that made it.
		const FString JobId = Context.Job().Id;
		Context.PostMain([JobId, Index, Status, Detail]() { FTeskuTextureState::Get().SetQueueItemForJob(JobId, Index, Status, Detail); });
	}

	/** Item changes made on the game thread by the run's own steps: directly in the queue. */
	void SetItem(int32 Index, const TCHAR* Status, const FString& Detail)
	{
		FTeskuTextureState& State = FTeskuTextureState::Get();
		// The index was taken earlier, so it is checked against the queue as it is now; a stale
		// one changes nothing.
		if (!State.Queue.IsValidIndex(Index)) { return; }
		State.Queue[Index].Status = Status;
		State.Queue[Index].Detail = Detail;
		State.OnChanged.Broadcast();
	}

	// A failed save does not stop the run: it becomes a warning on the job, and the queue in
	// memory stays as it is.
	void SaveAfterStep(FTeskuJobContext* Context)
	{
		if (!FTeskuTextureState::Get().SaveQueue() && Context) { Context->Warning(FTeskuTextureState::QueueSaveWarning()); }
	}

	// One textured material is enough: a mesh with five slots passes if a single one has a
	// base-colour texture. Null materials are skipped.
	bool HasBaseColourTexture(const FTeskuMeshTarget& Target)
	{
		for (UMaterialInterface* Material : Target.CurrentMaterials())
		{
			if (Material && FTeskuGlbExporter::BaseColorTextureOf(Material)) { return true; }
		}
		return false;
	}

	// Separates the two ways a request can fail: a cancellation is returned from the job at once,
	// while other errors are stored as that mesh's result.
	bool WasCancelled(const FTeskuError& Error) { return Error.Kind == ETeskuErrorKind::Cancelled; }

	// bOk keeps its default of false, which makes ApplyPbrResults read only the message and ignore
	// the empty maps and run id.
	FTeskuPbrMeshResult Failed(const FString& Message)
	{
		FTeskuPbrMeshResult Result;
		Result.Message = Message;
		return Result;
	}
}

TArray<TArray<int32>> TeskuTexture::PbrGroups(const TArray<int32>& Indices)
{
	TArray<TArray<int32>> Groups;
	for (int32 Start = 0; Start < Indices.Num(); Start += FTeskuTextureApi::MaxBatchMeshes)
	{
		// The last group takes what is left: with a limit of four and ten indices, Start 8 gives
		// min(4, 2) = 2, so the groups hold 4, 4 and 2. An empty input gives no groups.
		const int32 Count = FMath::Min(FTeskuTextureApi::MaxBatchMeshes, Indices.Num() - Start);
		Groups.Emplace(Indices.GetData() + Start, Count);
	}
	return Groups;
}

FTeskuMeshTarget TeskuTexture::QueueItemTarget(const FTeskuPbrQueueItem& Item)
{
	if (!Item.ActorPath.IsEmpty())
	{
		// A deleted actor is gone even when its mesh is still in the project.
		AActor* Actor = FindObject<AActor>(nullptr, *Item.ActorPath);
		// FindObject sees only objects already in memory, so an actor whose level is not loaded
		// also counts as gone.
		return IsValid(Actor) ? FTeskuMeshTarget::FromActor(Actor) : FTeskuMeshTarget();
	}
	UStaticMesh* Mesh = LoadObject<UStaticMesh>(nullptr, *Item.AssetPath, nullptr, LOAD_NoWarn | LOAD_Quiet);
	return Mesh ? FTeskuMeshTarget::FromMesh(Mesh) : FTeskuMeshTarget();
}

// Items that cannot go get an ERROR status and are left out, so the returned array can be shorter
// than Indices. Callers must match by QueueIndex, not by position.
TArray<FTeskuPbrExport> TeskuTexture::ExportQueueMeshes(const TArray<int32>& Indices, FTeskuJobContext* Context)
{
	using namespace Tesku::Private::AutoPbrRun;
	FTeskuTextureState& State = FTeskuTextureState::Get();
	State.LoadQueue();
	TArray<FTeskuPbrExport> Exports;
	for (const int32 Index : Indices)
	{
		if (!State.Queue.IsValidIndex(Index)) { continue; }
		const FString Label = State.Queue[Index].Label;
		const FTeskuMeshTarget Target = QueueItemTarget(State.Queue[Index]);
		if (!Target.Mesh.IsValid())
		{
			SetItem(Index, TEXT("ERROR"), TEXT("Object no longer exists."));
			continue;
		}
		// Checked before the export so that no upload or service run is spent on a mesh that could
		// not take the result.
		if (TOptional<FTeskuError> ReadOnly = ReadOnlyMeshError(Target.Mesh.Get()))
		{
			SetItem(Index, TEXT("ERROR"), ReadOnly->Message);
			continue;
		}
		if (!HasBaseColourTexture(Target))
		{
			SetItem(Index, TEXT("ERROR"), TEXT("No base-colour texture found."));
			continue;
		}
		SetItem(Index, TEXT("UPLOADING"), TEXT("Exporting GLB..."));
		TValueOrError<FTeskuGlbExport, FTeskuError> Exported = ExportTargetForUpload(Target, Label);
		if (Exported.HasError())
		{
			SetItem(Index, TEXT("ERROR"), FString::Printf(TEXT("Export failed: %s"), *Exported.GetError().Message));
			continue;
		}
		// Set ahead of the upload itself, which the worker starts once the whole group has been
		// exported.
		SetItem(Index, TEXT("UPLOADING"), TEXT("Uploading..."));
		FTeskuPbrExport& Export = Exports.AddDefaulted_GetRef();
		Export.QueueIndex = Index;
		Export.Name = Label;
		Export.Glb = MoveTemp(Exported.GetValue().Bytes);
	}
	SaveAfterStep(Context);
	return Exports;
}

FTeskuPbrMeshResult TeskuTexture::DownloadPbrMaps(const FTeskuHttpClient& Client, FTeskuJobContext& Context, const FString& RunId, const FString& Status,
	const TMap<FString, FString>& MapUrls, const FString& ErrorCode, const FString& ErrorMessage)
{
	FTeskuPbrMeshResult Result;
	Result.RunId = RunId;
	// The presence of map URLs decides success, not Status, which serves only as the last choice
	// for the message.
	if (MapUrls.IsEmpty())
	{
		// The most specific text wins: the message, then the code, then the status. With both
		// error strings empty and status FAILED the item reads "Execution ended with status
		// FAILED."
		Result.Message = !ErrorMessage.IsEmpty() ? ErrorMessage
			: !ErrorCode.IsEmpty() ? ErrorCode : FString::Printf(TEXT("Execution ended with status %s."), *Status);
		return Result;
	}
	FTeskuRequestOptions Options;
	Options.Cancel = Context.CancelFlag();
	// One outcome covers the whole set: on an error no maps are kept, so a mesh is not given a
	// partial look.
	TValueOrError<TMap<FString, TArray<uint8>>, FTeskuError> Downloaded = Client.DownloadMany(MapUrls, Options);
	if (Downloaded.HasError())
	{
		Result.Message = Downloaded.GetError().Message;
		return Result;
	}
	Result.bOk = true;
	Result.Maps = Downloaded.StealValue();
	return Result;
}

void TeskuTexture::ApplyPbrResults(const TArray<int32>& Indices, const TMap<int32, FTeskuPbrMeshResult>& Results, FTeskuJobContext& Context)
{
	using namespace Tesku::Private::AutoPbrRun;
	FTeskuTextureState& State = FTeskuTextureState::Get();
	State.LoadQueue();
	for (const int32 Index : Indices)
	{
		if (!State.Queue.IsValidIndex(Index)) { continue; }
		const FString Label = State.Queue[Index].Label;
		const FTeskuPbrMeshResult* Result = Results.Find(Index);
		if (!Result)
		{
			SetItem(Index, TEXT("ERROR"), TEXT("No result returned."));
			continue;
		}
		if (!Result->bOk)
		{
			const FString Message = Result->Message.IsEmpty() ? FString(TEXT("Generation failed.")) : Result->Message;
			SetItem(Index, TEXT("ERROR"), Message);
			Context.Error(FString::Printf(TEXT("%s: %s"), *Label, *Message));
			continue;
		}
		// Resolved afresh, since the object may have been deleted while the service was working.
		// The read-only check below is repeated for the same reason.
		const FTeskuMeshTarget Target = QueueItemTarget(State.Queue[Index]);
		UStaticMesh* Mesh = Target.Mesh.Get();
		if (!Mesh)
		{
			SetItem(Index, TEXT("ERROR"), TEXT("Target object no longer exists."));
			continue;
		}
		if (TOptional<FTeskuError> ReadOnly = ReadOnlyMeshError(Mesh))
		{
			SetItem(Index, TEXT("ERROR"), FString::Printf(TEXT("Apply failed: %s"), *ReadOnly->Message));
			Context.Error(FString::Printf(TEXT("%s: %s"), *Label, *ReadOnly->Message));
			continue;
		}
		SetItem(Index, TEXT("APPLYING"), TEXT("Applying textures..."));
		// Scoped to one pass of the loop, so each mesh is its own undo step. It opens after the
		// checks, so items rejected there add none.
		const FScopedTransaction Transaction(FText::FromString(FString::Printf(TEXT("Tesku: Auto PBR %s"), *Label)));
		// The first eight characters of the run id tell looks apart: "3f9a1c2e-77b0" gives
		// "PBR_3f9a1c2e".
		const FString LookName = TEXT("PBR_") + Result->RunId.Left(8);
		// Must come before ApplySlotMaterials, or the baseline would record the new look's
		// materials instead of the ones the mesh had.
		RememberOriginalMaterials(Mesh);
		FString BaseName = Mesh->GetName();
		// Drops the usual Static Mesh prefix, whatever its case: "SM_Chair" becomes "Chair". The 3
		// is the length of that prefix.
		if (BaseName.StartsWith(TEXT("SM_"), ESearchCase::IgnoreCase)) { BaseName.RightChopInline(3); }
		TValueOrError<FTeskuBuiltLook, FTeskuError> Built =
			ApplyMapsToSlots(Result->Maps, FTeskuGlbExporter::SlotNames(Mesh), LookFolder(Mesh, LookName), BaseName, LookName, nullptr);
		if (Built.HasError())
		{
			const FString Message = FString::Printf(TEXT("Apply failed: %s"), *Built.GetError().Message);
			SetItem(Index, TEXT("ERROR"), Message);
			Context.Error(FString::Printf(TEXT("%s: %s"), *Label, *Built.GetError().Message));
			continue;
		}
		FTeskuBuiltLook Look = Built.StealValue();
		// Set before RecordLook so that the recorded look carries the run id.
		Look.PbrAssetId = Result->RunId;
		ApplySlotMaterials(Look, Mesh, nullptr);
		RecordLook(Mesh, Look);
		for (const FString& Note : Look.Notes) { Context.Warning(Note); }
		// Written before SetItem so that its broadcast announces the folder together with the DONE
		// status.
		State.Queue[Index].OutputDir = Look.Folder;
		SetItem(Index, TEXT("DONE"), TEXT("PBR applied."));
	}
	SaveAfterStep(&Context);
}

void TeskuTexture::OnAutoPbrJobEnded()
{
	FTeskuTextureState& State = FTeskuTextureState::Get();
	// The order matters: items are requeued first, so that both the saved file and the listeners
	// get the queue in its final state.
	State.RequeueInterrupted(Tesku::Private::AutoPbrRun::Interrupted);
	State.SaveQueue();
	State.OnChanged.Broadcast();
	RefreshCredits();
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuTexture::RunBatchPbrJob(FTeskuJobContext& Context, const FTeskuPbrRunInput& Input)
{
	using namespace Tesku::Private::AutoPbrRun;
	const FTeskuHttpClient Client(Input.Settings.ApiKey, Input.Settings.ApiEndpoint);
	const FTeskuTextureApi Api(Client, Context.CancelFlag());

	FString ConditionAssetId;
	if (Input.Condition.IsSet())
	{
		if (Input.Condition.AssetId.IsEmpty()) { Context.Progress(TEXT("Uploading the condition image..."), 0.02f); }
		// Resolved once, before any export, and the id is reused for each mesh. A failure here
		// ends the job with the queue items untouched.
		TValueOrError<FString, FTeskuError> Resolved = FTeskuConditionImage::Resolve(Input.Condition,
			[&Api](const TArray<uint8>& Bytes, const FString& Name) { return Api.UploadStudioImage(Bytes, Name); });
		if (Resolved.HasError()) { return MakeError(Resolved.StealError()); }
		ConditionAssetId = Resolved.StealValue();
		Context.Trace(TEXT("condition_image_asset_id"), ConditionAssetId);
		if (Input.Indices.Num() > 1) { Context.Info(TEXT("With a condition image the meshes are sent one at a time, which takes longer.")); }
	}

	const TArray<TArray<int32>> Groups = PbrGroups(Input.Indices);
	const int32 Total = Input.Indices.Num();
	// Collects the indices of each group reached, including items that fail to export, so the
	// closing summary counts them too.
	TArray<int32> Taken;
	bool bExportedAny = false;
	for (int32 Group = 0; Group < Groups.Num(); ++Group)
	{
		// Stopping between groups keeps the looks that earlier groups have already applied.
		if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
		const TArray<int32>& Indices = Groups[Group];
		Taken.Append(Indices);
		FTeskuJobContext* ContextPtr = &Context;
		TValueOrError<TArray<FTeskuPbrExport>, FTeskuError> Exported =
			Context.OnMain<TArray<FTeskuPbrExport>>([Indices, ContextPtr]() -> TValueOrError<TArray<FTeskuPbrExport>, FTeskuError>
			{ return MakeValue(ExportQueueMeshes(Indices, ContextPtr)); }, 600.0);
		if (Exported.HasError()) { return MakeError(Exported.StealError()); }
		TArray<FTeskuPbrExport> Exports = Exported.StealValue();
		// The whole group was turned down, and its items already carry their errors, so later
		// groups still get their turn.
		if (Exports.IsEmpty()) { continue; }
		bExportedAny = true;
		// With ten meshes in groups of four, the second group has Taken at 8 and Indices at 4,
		// which reads "5-8 of 10" at a fraction of 1/3. The fraction counts groups finished before
		// this one.
		Context.Progress(FString::Printf(TEXT("Generating PBR %d-%d of %d..."), Taken.Num() - Indices.Num() + 1, Taken.Num(), Total), (float)Group / Groups.Num());

		// Uploads, in export order; a failed one is that mesh's result.
		TMap<int32, FTeskuPbrMeshResult> Results;
		TArray<TPair<int32, FString>> Uploaded;
		for (FTeskuPbrExport& Export : Exports)
		{
			PostStatus(Context, Export.QueueIndex, TEXT("PROCESSING"), TEXT("Uploading..."));
			TValueOrError<FString, FTeskuError> Asset = Api.UploadMesh(Export.Glb, CleanFileName(Export.Name) + TEXT(".glb"));
			// Frees the mesh bytes straight after the upload, so a group's memory shrinks as it
			// goes instead of being held through the long wait.
			Export.Glb.Empty();
			if (Asset.HasError())
			{
				if (WasCancelled(Asset.GetError())) { return MakeError(Asset.StealError()); }
				Results.Add(Export.QueueIndex, Failed(Asset.GetError().Message));
				continue;
			}
			Uploaded.Emplace(Export.QueueIndex, Asset.StealValue());
		}

		// The choice rests on the uploads that succeeded, not the group size: four exports with
		// three failed uploads take the single-run path. If none succeeded, neither branch runs
		// and Results holds only the failures.
		if (Uploaded.Num() == 1 || (!ConditionAssetId.IsEmpty() && !Uploaded.IsEmpty()))
		{
			// One run per mesh: a lone mesh, or every mesh matched to the condition image.
			for (const TPair<int32, FString>& Mesh : Uploaded)
			{
				if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
				const int32 Index = Mesh.Key;
				PostStatus(Context, Index, TEXT("PROCESSING"), TEXT("Generating PBR..."));
				TValueOrError<FString, FTeskuError> Started = Api.ExecuteMesh(Mesh.Value, ConditionAssetId);
				if (Started.HasError())
				{
					if (WasCancelled(Started.GetError())) { return MakeError(Started.StealError()); }
					Results.Add(Index, Failed(Started.GetError().Message));
					continue;
				}
				FTeskuJobContext* Progress = &Context;
				// Blocks until this run ends, so the next mesh is not started before this one has
				// finished and its maps are downloaded.
				TValueOrError<FTeskuRunState, FTeskuError> Waited = Api.WaitRun(Started.GetValue(), FTeskuTextureApi::ExecutionPollInterval,
					FTeskuTextureApi::ExecutionPollTimeout, [Progress, Index](const FString& Status) { ReportPbrItemProgress(*Progress, Index, Status); }, true);
				if (Waited.HasError())
				{
					if (WasCancelled(Waited.GetError())) { return MakeError(Waited.StealError()); }
					Results.Add(Index, Failed(Waited.GetError().Message));
					continue;
				}
				const FTeskuRunState& Run = Waited.GetValue();
				Results.Add(Index, DownloadPbrMaps(Client, Context, Started.GetValue(), Run.Status, Run.Maps, Run.ErrorCode, Run.ErrorMessage));
			}
		}
		else if (Uploaded.Num() > 1)
		{
			TArray<FString> AssetIds;
			TArray<int32> BatchIndices;
			for (const TPair<int32, FString>& Mesh : Uploaded)
			{
				PostStatus(Context, Mesh.Key, TEXT("PROCESSING"), TEXT("Generating PBR (batch)..."));
				AssetIds.Add(Mesh.Value);
				BatchIndices.Add(Mesh.Key);
			}
			FTeskuJobContext* Progress = &Context;
			TValueOrError<FString, FTeskuError> Started = Api.ExecuteBatch(AssetIds);
			// A failed start is turned into a failed wait, so one branch below handles both.
			TValueOrError<FTeskuBatchState, FTeskuError> Waited = Started.HasError()
				? TValueOrError<FTeskuBatchState, FTeskuError>(MakeError(Started.GetError()))
				: Api.WaitBatch(Started.GetValue(), FTeskuTextureApi::BatchPollInterval, FTeskuTextureApi::BatchPollTimeout,
					[Progress, BatchIndices](const FTeskuBatchState& Batch) { ReportPbrBatchProgress(*Progress, BatchIndices, Batch.Status); });
			if (Waited.HasError())
			{
				if (WasCancelled(Waited.GetError())) { return MakeError(Waited.StealError()); }
				// A batch that fails as a whole gives each of its meshes the same message. Upload
				// failures recorded earlier keep their own.
				for (const TPair<int32, FString>& Mesh : Uploaded) { Results.Add(Mesh.Key, Failed(Waited.GetError().Message)); }
			}
			else
			{
				for (const TPair<int32, FString>& Mesh : Uploaded)
				{
					// Entries are matched by asset id, ignoring case, so the result does not
					// depend on the order in which the service lists them.
					const FTeskuBatchItemState* Entry = Waited.GetValue().Items.FindByPredicate(
						[&Mesh](const FTeskuBatchItemState& Item) { return Item.AssetId.Equals(Mesh.Value, ESearchCase::IgnoreCase); });
					if (!Entry)
					{
						Results.Add(Mesh.Key, Failed(TEXT("No result returned for this mesh.")));
						continue;
					}
					const FString RunId = Entry->ExecutionId.IsEmpty() ? Entry->AssetId : Entry->ExecutionId;
					Results.Add(Mesh.Key, DownloadPbrMaps(Client, Context, RunId, Entry->Status, Entry->Maps, Entry->ErrorCode, Entry->ErrorMessage));
				}
			}
		}

		// Only exported items are passed on. Including the others would replace their specific
		// export error with "No result returned."
		TArray<int32> ExportedIndices;
		for (const FTeskuPbrExport& Export : Exports) { ExportedIndices.Add(Export.QueueIndex); }
		// Applied after each group rather than at the end, so finished work stays if a later group
		// fails or is cancelled.
		TValueOrError<void, FTeskuError> Applied = Context.OnMainVoid([ExportedIndices, Results, ContextPtr]() -> TValueOrError<void, FTeskuError>
			{
				ApplyPbrResults(ExportedIndices, Results, *ContextPtr);
				return MakeValue();
			}, 300.0);
		if (Applied.HasError()) { return MakeError(Applied.StealError()); }
	}

	// The summary is built on the game thread, where the item statuses are changed, and after the
	// last group has been applied.
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Summary =
		Context.OnMain<TSharedPtr<FJsonObject>>([Taken]() -> TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>
			{ return MakeValue(TSharedPtr<FJsonObject>(AutoPbrResultJson(Taken))); }, 120.0);
	if (Summary.HasError()) { return MakeError(Summary.StealError()); }
	const TSharedPtr<FJsonObject> Json = Summary.StealValue();
	if (!bExportedAny)
	{
		Context.Warning(TEXT("No jobs could be exported."));
		// The result is stored before the error is returned, so the failed job still carries its
		// summary.
		Context.MutableJob().SetResult(Json);
		return MakeError(FTeskuError::Service(TEXT("No jobs could be exported."), TEXT("nothing_exported")));
	}
	const int32 Done = (int32)Json->GetNumberField(TEXT("done"));
	const FString Line = FString::Printf(TEXT("Batch complete: %d done, %d failed."), Done, (int32)Json->GetNumberField(TEXT("failed")));
	Context.Progress(Line, 1.0f);
	Context.Info(Line);
	// One success is enough for the job to succeed: 1 done and 9 failed returns the summary, while
	// 0 done is an error.
	if (Done == 0)
	{
		Context.MutableJob().SetResult(Json);
		return MakeError(FTeskuError::Service(Line, TEXT("all_failed")));
	}
	return MakeValue(Json);
}

void TeskuTexture::ReportPbrItemProgress(FTeskuJobContext& Context, int32 Index, const FString& Status)
{
	Tesku::Private::AutoPbrRun::PostStatus(Context, Index, TEXT("PROCESSING"), FString::Printf(TEXT("Generating PBR (%s)..."), *Status));
}

void TeskuTexture::ReportPbrBatchProgress(FTeskuJobContext& Context, const TArray<int32>& Indices, const FString& Status)
{
	// The service reports one status for the batch, so each of its items shows the same text.
	for (const int32 Index : Indices) { Tesku::Private::AutoPbrRun::PostStatus(Context, Index, TEXT("PROCESSING"), FString::Printf(TEXT("Batch %s..."), *Status)); }
}
