// The editor side of a retexture item: its key object found again before each local step (and
// held when it is gone, elsewhere or changed), the mesh exported at prepare, the new look applied
// in one undo step, and the studio node the edit may branch from instead of an upload.
#include "Batch/TeskuEditorBatchOperations.h"

#include "Api/TeskuStudioApi.h"
#include "Api/TeskuTextureApi.h"
#include "Batch/TeskuBatchPayload.h"
#include "Batch/TeskuBatchStageContext.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"
#include "HAL/FileManager.h"
#include "Misc/Paths.h"
#include "ScopedTransaction.h"
#include "Storage/TeskuFiles.h"
#include "TeskuJson.h"
#include "Texture/TeskuRetextureApply.h"
#include "Texture/TeskuRetextureJob.h"
#include "Texture/TeskuTextureState.h"
#include "UObject/UObjectGlobals.h"

namespace Tesku::Private::RetextureBatchStages
{
	using FOutputs = TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure>;

	// Goes last in the message built by ResolveUnchanged, after the object's name and the sentence
	// on what changed, so it has to read as a continuation of both callers' texts.
	const TCHAR* const ChangedHint = TEXT("Undo the change and retry to check again; or reprepare to accept the object as it is now (prepares, uploads "
										  "and runs the edit and PBR again: new runs, charged); or stop it with batch_control cancel.");

	// For failures that trying the same step again would not cure. The code stays empty when the
	// problem was found here and not passed on from another error.
	FTeskuBatchFailure Permanent(const FString& Message, const FString& Code = FString())
	{
		return FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Permanent, Message, Code);
	}

	/** The failures a studio read names when the graph itself is gone. */
	bool IsGraphGone(const FTeskuError& Error)
	{
		// The named codes are checked first; a bare 404 counts as gone too, whatever its code
		// says. The difference matters to FindStudioSource, which gives up at once on a missing
		// graph but allows other read errors more attempts.
		for (const TCHAR* Code : {TEXT("PROJECT_NOT_FOUND"), TEXT("GRAPH_NOT_FOUND"), TEXT("NODE_NOT_FOUND")})
		{
			if (Error.Code.Equals(Code, ESearchCase::IgnoreCase)) { return true; }
		}
		return Error.Status == 404;
	}

	// Turns a missing array into an empty one, so the apply output has its materials and notes
	// fields either way.
	TArray<TSharedPtr<FJsonValue>> Strings(const TArray<TSharedPtr<FJsonValue>>* Values)
	{
		return Values ? *Values : TArray<TSharedPtr<FJsonValue>>();
	}

	/** The key object found again and still the revision a step was planned on; held otherwise,
	 *  the message naming the object, then what changed and what was not done. */
	TValueOrError<FTeskuMeshTarget, FTeskuBatchFailure> ResolveUnchanged(const TSharedPtr<FJsonObject>& Spec, const FString& Revision, const TCHAR* Changed)
	{
		TValueOrError<FTeskuMeshTarget, FTeskuBatchFailure> Resolved = FTeskuEditorBatchOperations::ResolveKeyObject(Spec);
		// HasError has to be tested first, as there is no value to compare on a failed lookup.
		// That failure is passed on unchanged, so "no longer exists" is not reported as "changed".
		if (Resolved.HasError() || Resolved.GetValue().MatchesKeptFingerprint(Revision)) { return Resolved; }
		const FString KeyObject = FTeskuParams::Str(Spec, TEXT("key_object"), FString());
		return MakeError(FTeskuEditorBatchOperations::HeldFailure(FString::Printf(TEXT("%s %s %s"), *KeyObject, Changed, ChangedHint)));
	}
}

// Looks the object up afresh on each call, since the user may have edited, deleted or switched
// levels between steps. An actor path takes precedence; the asset path is used only without one.
// What the user can put right comes back as Held, with a message naming the object or the level to
// open.
TValueOrError<FTeskuMeshTarget, FTeskuBatchFailure> FTeskuEditorBatchOperations::ResolveKeyObject(const TSharedPtr<FJsonObject>& Spec)
{
	const FString KeyObject = FTeskuParams::Str(Spec, TEXT("key_object"), FString());
	const FString Level = FTeskuParams::Str(Spec, TEXT("level"), FString());
	// Checked before the lookup: an actor of a level that isn't open would otherwise be reported
	// as gone, when opening the level is all that is needed. A spec without a level skips the
	// check.
	if (!Level.IsEmpty() && !Level.Equals(CurrentLevelName(), ESearchCase::IgnoreCase))
	{
		return MakeError(HeldFailure(FString::Printf(TEXT("Open %s to go on."), *Level)));
	}
	const FString ActorPath = FTeskuParams::Str(Spec, TEXT("actor_path"), FString());
	if (ActorPath.IsEmpty())
	{
		const FString AssetPath = FTeskuParams::Str(Spec, TEXT("asset_path"), FString());
		// The mesh asset is loaded if it isn't in memory, quietly, because a missing asset is an
		// expected case with its own message. An actor is only searched for among loaded objects,
		// further down.
		UStaticMesh* Mesh = AssetPath.IsEmpty() ? nullptr
			: Cast<UStaticMesh>(StaticLoadObject(UStaticMesh::StaticClass(), nullptr, *AssetPath, nullptr, LOAD_NoWarn | LOAD_Quiet));
		if (!IsValid(Mesh)) { return MakeError(HeldFailure(FString::Printf(TEXT("%s no longer exists."), *KeyObject))); }
		return MakeValue(FTeskuMeshTarget::FromMesh(Mesh));
	}
	AActor* Actor = FindObject<AActor>(nullptr, *ActorPath);
	// A destroyed actor can still be found by path for a while, so one that is waiting for
	// destruction counts as gone.
	if (!IsValid(Actor) || Actor->IsPendingKillPending())
	{
		return MakeError(HeldFailure(FString::Printf(TEXT("%s is no longer in the level."), *KeyObject)));
	}
	FTeskuMeshTarget Target = FTeskuMeshTarget::FromActor(Actor);
	// The actor may have lost its mesh since the item was submitted, so finding the actor alone is
	// not enough.
	if (!Target.Mesh.IsValid()) { return MakeError(HeldFailure(FString::Printf(TEXT("%s has no Static Mesh any more."), *KeyObject))); }
	return MakeValue(MoveTemp(Target));
}

// Uses ResolveKeyObject and not ResolveUnchanged, because accepting a changed object is the
// purpose here. The new fingerprint replaces upload_revision, the value RunPrepare compares
// against, so the next prepare passes unless the object changes again.
TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> FTeskuEditorBatchOperations::Recapture(const TSharedPtr<FJsonObject>& Batch,
	const TSharedPtr<FJsonObject>& Item)
{
	// A deep copy, so the item's own spec stays as it was when the object can't be resolved, and
	// the caller decides what to do with the new one.
	const TSharedPtr<FJsonObject> Spec = FTeskuJson::DeepCopy(FTeskuParams::Obj(Item, TEXT("spec")));
	TValueOrError<FTeskuMeshTarget, FTeskuBatchFailure> Target = ResolveKeyObject(Spec);
	if (Target.HasError()) { return MakeError(Target.StealError()); }
	Spec->SetStringField(TEXT("upload_revision"), Target.GetValue().MaterialFingerprint());
	return MakeValue(Spec);
}

// Checks that the object is still the one submitted, exports it, writes the .glb and only then
// builds the outputs. Each failure returns before the outputs exist, so a stored prepare output
// implies that the file was written.
TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> FTeskuEditorBatchOperations::RunPrepare(FTeskuBatchStageContext& Context)
{
	using namespace Tesku::Private::RetextureBatchStages;
	const TSharedPtr<FJsonObject>& Spec = Context.Spec;
	// The look is made for the object as it was planned; a different object is held, not worked on.
	TValueOrError<FTeskuMeshTarget, FTeskuBatchFailure> Resolved = ResolveUnchanged(Spec, FTeskuParams::Str(Spec, TEXT("upload_revision"), FString()),
		TEXT("changed since the batch was submitted (its geometry, UVs, materials or textures); nothing was prepared or uploaded."));
	if (Resolved.HasError()) { return MakeError(Resolved.StealError()); }
	const FTeskuMeshTarget Target = Resolved.StealValue();
	const FString KeyObject = FTeskuParams::Str(Spec, TEXT("key_object"), FString());
	const bool bSourceAuto = FTeskuParams::Str(Spec, TEXT("source"), FString()).Equals(TEXT("auto"), ESearchCase::IgnoreCase);
	// auto_uv counts as true when the spec doesn't mention it, so the export may unwrap the mesh
	// unless the item opted out.
	TValueOrError<FTeskuPreparedMesh, FTeskuError> Exported =
		TeskuTexture::PrepareMeshForEdit(Target, FTeskuParams::Bool(Spec, TEXT("auto_uv"), true), bSourceAuto, KeyObject);
	if (Exported.HasError()) { return MakeError(Permanent(Exported.GetError().Message, Exported.GetError().Code)); }
	const FTeskuPreparedMesh& Prepared = Exported.GetValue();

	const FString Folder = BatchFilesFolder(Context.BatchId);
	// The item id is the file name, so items of one batch don't overwrite each other, while
	// preparing the same item again replaces its earlier export.
	const FString Path = FPaths::Combine(Folder, Context.ItemId + TEXT(".glb"));
	// The folder is created first, parents included, and the write is skipped if that fails.
	// Either failure gives the same message with the full path.
	if (!IFileManager::Get().MakeDirectory(*Folder, true) || !FTeskuFiles::WriteFileAtomically(Path, Prepared.Glb))
	{
		return MakeError(Permanent(FString::Printf(TEXT("could not write %s."), *Path)));
	}
	// Notes from the export become warnings only after the file is written, so a failed write adds
	// none of them.
	for (const FString& Note : Prepared.Notes) { Context.Warn(Note); }

	const TSharedPtr<FJsonObject> Outputs = MakeShared<FJsonObject>();
	// Both keys are left out when the export found no such origin; a reader has to treat them as
	// optional.
	if (Prepared.Branch.IsValid()) { Outputs->SetObjectField(TEXT("branch"), Prepared.Branch); }
	if (Prepared.DerivedFrom.IsValid()) { Outputs->SetObjectField(TEXT("derived_from"), Prepared.DerivedFrom); }
	Outputs->SetStringField(TEXT("glb_path"), Path);
	// An unwrap during the export changes the surface: apply compares against the mesh as exported.
	Outputs->SetStringField(TEXT("surface_revision"), Target.MaterialFingerprint());
	return MakeValue(Outputs);
}

// Applies the downloaded maps to the key object and its family in one transaction, then reports
// what was made. The object is compared with the surface_revision from prepare, not the
// upload_revision from submission, and it is checked before the payload, so a changed object is
// held even when the maps are missing too.
TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> FTeskuEditorBatchOperations::RunApply(FTeskuBatchStageContext& Context,
	const TSharedPtr<FTeskuBatchPayload>& Payload)
{
	using namespace Tesku::Private::RetextureBatchStages;
	const TSharedPtr<FJsonObject>& Spec = Context.Spec;
	TValueOrError<FTeskuMeshTarget, FTeskuBatchFailure> Resolved = ResolveUnchanged(Spec,
		FTeskuParams::Str(Context.Output(TEXT("prepare")), TEXT("surface_revision"), FString()),
		TEXT("changed after it was prepared (its geometry, UVs, materials or textures); the new look was not applied, because it was made for the mesh "
			 "as it was."));
	if (Resolved.HasError()) { return MakeError(Resolved.StealError()); }
	const FTeskuMeshTarget Target = Resolved.StealValue();
	const FString KeyObject = FTeskuParams::Str(Spec, TEXT("key_object"), FString());
	// Covers both a null payload and one with no files, before a transaction is opened, so this
	// failure leaves no entry in the undo history.
	if (!Payload.IsValid() || Payload->Files.IsEmpty()) { return MakeError(Permanent(TEXT("the PBR result has no maps."))); }

	// All three have to hold: the spec asks for the actor, the actor still exists and it has a
	// live component. A spec that names only an asset therefore gives false even with apply_to set
	// to "actor".
	const bool bToActor = FTeskuParams::Str(Spec, TEXT("apply_to"), FString()).Equals(TEXT("actor"), ESearchCase::IgnoreCase) && Target.Actor.IsValid() &&
		Target.LiveComponent() != nullptr;
	// Copies deleted since the submission are left out; the others still get the look.
	TArray<TWeakObjectPtr<AActor>> Family;
	for (const FString& Path : FTeskuParams::Strings(Spec, TEXT("family_paths")))
	{
		// The family is looked up by path among loaded objects, as the key actor is, with the same
		// test for actors on their way out.
		AActor* Copy = FindObject<AActor>(nullptr, *Path);
		if (IsValid(Copy) && !Copy->IsPendingKillPending()) { Family.Add(Copy); }
	}
	const TSharedPtr<FJsonObject> Edit = Context.Output(TEXT("edit"));
	const FString PbrAssetId = FTeskuParams::Str(Context.Output(TEXT("pbr")), TEXT("pbr_asset_id"), FString());

	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Applied = MakeValue(TSharedPtr<FJsonObject>());
	{
		// The transaction ends with this block, so the undo step is closed before the result is
		// checked and before listeners are told. Applied is declared outside the block to outlive
		// it.
		const FScopedTransaction Transaction(FText::FromString(FString::Printf(TEXT("Tesku: Retexture %s (batch)"), *KeyObject)));
		Applied = TeskuTexture::ApplyLookToTarget(Target, bToActor, Family, Payload->Files, PbrAssetId, BatchGraph(Context),
			FTeskuParams::Str(Edit, TEXT("edit_node_id"), FString()), FTeskuParams::Str(Edit, TEXT("edit_mesh_asset_id"), FString()),
			FTeskuParams::Str(Spec, TEXT("look_name"), FString()));
	}
	if (Applied.HasError()) { return MakeError(Permanent(Applied.GetError().Message, Applied.GetError().Code)); }
	// Sent only after success and outside the transaction, so listeners see the finished look and
	// what they do in response is not recorded in this undo step.
	FTeskuTextureState::Get().OnChanged.Broadcast();

	const TSharedPtr<FJsonObject> Look = Applied.StealValue();
	const TArray<TSharedPtr<FJsonValue>>* Materials = nullptr;
	const TArray<TSharedPtr<FJsonValue>>* Notes = nullptr;
	// TryGetArrayField leaves the pointer null when the field is missing, and otherwise points
	// into Look. Look therefore has to stay alive until Strings has copied both arrays.
	Look->TryGetArrayField(TEXT("materials"), Materials);
	Look->TryGetArrayField(TEXT("warnings"), Notes);
	const TSharedPtr<FJsonObject> Outputs = MakeShared<FJsonObject>();
	Outputs->SetArrayField(TEXT("materials"), Strings(Materials));
	Outputs->SetStringField(TEXT("object"), KeyObject);
	Outputs->SetStringField(TEXT("pbr_asset_id"), PbrAssetId);
	Outputs->SetArrayField(TEXT("notes"), Strings(Notes));
	return MakeValue(Outputs);
}

// Returns one of three things: a source to link the edit to, an empty source that means upload
// instead, or an error that asks for another attempt or reports a failed graph edit. Progress is
// recorded as it goes, so a repeated submission picks up the failure count, the new node and its
// binding.
TValueOrError<FTeskuEditorBatchOperations::FStudioSource, FTeskuBatchFailure> FTeskuEditorBatchOperations::FindStudioSource(FTeskuBatchStageContext& Context,
	const FTeskuStudioApi& Api, const FTeskuGraphRef& Graph, const TSharedPtr<FJsonObject>& Branch, double Position)
{
	using namespace Tesku::Private::RetextureBatchStages;
	// Recorded, so a later submission of the stage uploads without looking again.
	auto Decline = [&Context](const FString& Reason) -> TValueOrError<FStudioSource, FTeskuBatchFailure>
	{
		// A decline is a value with both ids empty, not an error, so the stage can carry on with
		// the mesh exported at prepare. The reason goes to the user as a warning.
		Context.Warn(FString::Printf(TEXT("Not branching: %s. Uploading the mesh exported when it was prepared instead."), *Reason));
		Context.Record(TEXT("branch_declined"), Reason);
		return MakeValue(FStudioSource());
	};

	FTeskuGraphRef BranchGraph;
	BranchGraph.ProjectId = FTeskuParams::Str(Branch, TEXT("project_id"), FString());
	BranchGraph.GraphId = FTeskuParams::Str(Branch, TEXT("graph_id"), FString());
	if (BranchGraph.GraphId.IsEmpty()) { BranchGraph.GraphId = FTeskuStudioApi::RootGraphId(); }
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Read = Api.GetGraph(BranchGraph);
	if (Read.HasError())
	{
		const FTeskuError& Error = Read.GetError();
		if (IsGraphGone(Error)) { return Decline(FString::Printf(TEXT("its Studio project or graph is gone (%s)"), *Error.Message)); }
		// The count is read from the recorded ids, so it carries over between submissions. The
		// first two failed reads give 1 and 2 and return Transient; the third gives 3, fails the
		// test below and declines, so an unreadable source can't hold the item up for good.
		const int32 Failures = (int32)FTeskuParams::Num(Context.Ids, TEXT("branch_lookup_failures"), 0.0) + 1;
		Context.Record(TEXT("branch_lookup_failures"), (double)Failures);
		if (Failures < 3) { return MakeError(FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Transient, Error.Message, Error.Code)); }
		return Decline(FString::Printf(TEXT("the source could not be read %d times (%s)"), Failures, *Error.Message));
	}
	const TSharedPtr<FJsonObject> Node = FTeskuTextureApi::MeshSource(Read.GetValue(), FTeskuParams::Str(Branch, TEXT("node_id"), FString()),
		FTeskuParams::Str(Branch, TEXT("pbr_asset_id"), FString()));
	// A graph that can be read but has no usable node won't improve by asking again, so this
	// declines at once without touching the failure count.
	if (!Node.IsValid()) { return Decline(TEXT("its Studio node is gone or holds no finished mesh")); }
	const FString FoundId = FTeskuParams::Str(Node, TEXT("node_id"), FString());
	const FString MeshAsset = FTeskuParams::Str(Node, TEXT("mesh_asset_id"), FString());

	// Both graph ids have had an empty value replaced by the root id, so an unset id and an
	// explicit root compare as equal.
	const bool bSameGraph = BranchGraph.ProjectId.Equals(Graph.ProjectId, ESearchCase::IgnoreCase) && BranchGraph.GraphId.Equals(Graph.GraphId, ESearchCase::IgnoreCase);
	const TSharedPtr<FJsonObject> Record = MakeShared<FJsonObject>();
	Record->SetStringField(TEXT("mesh_asset_id"), MeshAsset);
	// Being in the same graph is not enough: the node's type must also be one that can link to a
	// retexture. A node of another type takes the route below, even from this same graph.
	if (bSameGraph && FTeskuTextureApi::LinksToRetexture(FTeskuParams::Str(Node, TEXT("node_type"), FString())))
	{
		Record->SetStringField(TEXT("source_node_id"), FoundId);
		Record->SetStringField(TEXT("source_mode"), TEXT("branch"));
		// The fields are collected in one object and recorded together, so the mesh, the node and
		// the mode always describe the same choice.
		Context.Record(Record);
		return MakeValue(FStudioSource{FoundId, MeshAsset});
	}
	// Another graph's node cannot feed this one: its finished mesh goes on a node here, not uploaded again.
	TValueOrError<FString, FTeskuBatchFailure> Rebound =
		EnsureNode(Context, Api, Graph, TEXT("rebound_node_id"), FTeskuTextureApi::NodeOriginal3d(), 0.0, Position * FTeskuStudioApi::NodeSpacingY);
	// EnsureNode hands back the node recorded under rebound_node_id if there is one, so trying
	// again after a failure further down doesn't leave a second node in the graph.
	if (Rebound.HasError()) { return MakeError(Rebound.StealError()); }
	const FString ReboundId = Rebound.StealValue();
	// The flag is recorded after the edit succeeds. A failed binding is therefore tried again on
	// the next submission, and a finished one is skipped.
	TValueOrError<void, FTeskuBatchFailure> Bound = DoOnce(Context, TEXT("rebound_bound"), [&]() { return Api.SetNodeTexture(Graph, ReboundId, MeshAsset); });
	if (Bound.HasError()) { return MakeError(Bound.StealError()); }
	Record->SetStringField(TEXT("source_node_id"), ReboundId);
	Record->SetStringField(TEXT("source_mode"), TEXT("branch_rebound"));
	// source_node_id now names the new node, so the node the mesh came from is kept under a key of
	// its own.
	Record->SetStringField(TEXT("source_from_node_id"), FoundId);
	Context.Record(Record);
	// Gives the new node with the original mesh asset, so the caller links the edit the same way
	// as for a direct branch.
	return MakeValue(FStudioSource{ReboundId, MeshAsset});
}
