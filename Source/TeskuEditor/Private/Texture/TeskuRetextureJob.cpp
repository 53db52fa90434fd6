/*
 * Runs one retexture from start to finish on a worker thread: it gets the mesh into a project
 * graph in the service, runs the edit node on it, derives PBR maps from the result, downloads them
 * and applies them in the editor. Work on editor objects is handed to the game thread through the
 * job context, which also carries progress, traces and cancellation. A finished edit is saved
 * before the PBR step, so a later request can resume there and skip everything before it.
 * PrepareMeshForEdit is a separate route that turns one mesh into GLB bytes plus a record of where
 * it came from.
 */
#include "Texture/TeskuRetextureJob.h"

#include "Api/TeskuConditionImage.h"
#include "Api/TeskuGraphRef.h"
#include "Api/TeskuRunState.h"
#include "Api/TeskuTextureApi.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Engine/StaticMesh.h"
#include "GameFramework/Actor.h"
#include "Export/TeskuGlbExport.h"
#include "Export/TeskuGlbExportOptions.h"
#include "Export/TeskuGlbExporter.h"
#include "Export/TeskuGlbPart.h"
#include "HAL/FileManager.h"
#include "HAL/PlatformTime.h"
#include "Http/TeskuHttpClient.h"
#include "Http/TeskuRequestOptions.h"
#include "Jobs/TeskuJobContext.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "ScopedTransaction.h"
#include "Settings/TeskuProjectUserState.h"
#include "TeskuAssetUserData.h"
#include "Texture/TeskuAssemblies.h"
#include "Texture/TeskuAssemblyExport.h"
#include "Texture/TeskuAssemblyPreparation.h"
#include "Texture/TeskuLookNames.h"
#include "Texture/TeskuRetextureApply.h"
#include "Texture/TeskuRetextureChecks.h"
#include "Texture/TeskuRetexturePending.h"
#include "Texture/TeskuRetextureRequest.h"
#include "Texture/TeskuRetextureRun.h"
#include "Texture/TeskuSavedJson.h"
#include "Texture/TeskuTextureJobs.h"
#include "Texture/TeskuTextureState.h"

namespace Tesku::Private::RetextureJob
{
	using FResult = TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>;

	// A null object and a field that cannot be read as a string both give an empty string, so
	// callers need only test for empty.
	FString Text(const TSharedPtr<FJsonObject>& Object, const TCHAR* Key)
	{
		FString Value;
		return Object.IsValid() && Object->TryGetStringField(Key, Value) ? Value : FString();
	}

	/** The same error with the message put inside a sentence, the code kept. */
	FTeskuError Reworded(const FTeskuError& Error, const TCHAR* Format)
	{
		FTeskuError Copy = Error;
		Copy.Message = FString::Printf(Format, *Error.Message);
		return Copy;
	}

	// "RUNNING" and "running" both become "Running"; an empty status stays empty.
	FString CapitalisedStatus(const FString& Status)
	{
		const FString Lower = Status.ToLower();
		return Lower.IsEmpty() ? Lower : Lower.Left(1).ToUpper() + Lower.Mid(1);
	}

	/** The reference image read whole under the cap the request's check used: the file may have grown since. */
	TValueOrError<TArray<uint8>, FTeskuError> ReadReference(const FString& Path)
	{
		// Built up front because two tests return it: one on the size on disk, one on the bytes
		// really read.
		const FTeskuError TooLarge = FTeskuError::Service(
			FString::Printf(TEXT("The image is over %d MB."), (int32)(TeskuTexture::MaxReferenceImageBytes / (1024 * 1024))), TEXT("invalid_params"));
		// A missing file has a negative size and so passes this test; the load below then fails
		// and reports it as not_found.
		if (IFileManager::Get().FileSize(*Path) > TeskuTexture::MaxReferenceImageBytes) { return MakeError(TooLarge); }
		TArray<uint8> Bytes;
		if (!FFileHelper::LoadFileToArray(Bytes, *Path)) { return MakeError(FTeskuError::Service(FString::Printf(TEXT("Could not read %s."), *Path), TEXT("not_found"))); }
		// It may have grown between the size and the read.
		if (Bytes.Num() > TeskuTexture::MaxReferenceImageBytes) { return MakeError(TooLarge); }
		return MakeValue(MoveTemp(Bytes));
	}
}

// Passes the error on unchanged and leaves a trace of the stage it came from. RunRetextureJob
// returns its failures through here, apart from a cancel noticed between PBR attempts, so a new
// failure path should do the same to keep the trace complete.
TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuTexture::FailStage(FTeskuJobContext& Context, const FTeskuError& Error, const TCHAR* Stage)
{
	Context.Trace(TEXT("failed_stage"), Stage);
	if (!Error.Code.IsEmpty()) { Context.Trace(TEXT("error_code"), Error.Code); }
	return MakeError(Error);
}

// Label "Retexturing" with status "RUNNING" gives "Retexturing (Running, ...)...", where the inner
// part is the elapsed time as DurationText writes it.
FString TeskuTexture::RunProgressLine(const FString& Label, const FString& Status, double ElapsedSeconds)
{
	return FString::Printf(TEXT("%s (%s, %s)..."), *Label, *Tesku::Private::RetextureJob::CapitalisedStatus(Status), *DurationText(ElapsedSeconds));
}

// The clock starts here, so make the progress right after the run is started, not earlier. It
// holds a plain pointer to Context and must not outlive it.
FTeskuRunProgress TeskuTexture::MakeRunProgress(FTeskuJobContext& Context, const FString& Label)
{
	FTeskuRunProgress Progress;
	Progress.Context = &Context;
	Progress.Label = Label;
	Progress.StartSeconds = FPlatformTime::Seconds();
	return Progress;
}

void TeskuTexture::ReportRunProgress(const FTeskuRunProgress& Progress, const FString& Status)
{
	// A default progress without a context is allowed and reports nothing.
	if (!Progress.Context) { return; }
	Progress.Context->MutableJob().SetMessage(RunProgressLine(Progress.Label, Status, FPlatformTime::Seconds() - Progress.StartSeconds));
}

// Gives only the reason a run cannot start, empty when there is none; the notes of the check are
// dropped.
FString TeskuTexture::RetextureBlocker(const FTeskuMeshTarget& Target, bool bAutoUv) { return CheckRetextureMesh(Target, bAutoUv).Blocker; }

// Yields the GLB bytes together with the mesh's origin. A mesh changed since it came from the
// service gets DerivedFrom; an unchanged one gets Branch, but only when bSourceAuto is set. With
// no lineage record, or an unchanged mesh and bSourceAuto off, both stay unset.
TValueOrError<FTeskuPreparedMesh, FTeskuError> TeskuTexture::PrepareMeshForEdit(const FTeskuMeshTarget& Target, bool bAutoUv, bool bSourceAuto,
	const FString& ObjectName)
{
	using namespace Tesku::Private::RetextureJob;
	UStaticMesh* Mesh = Target.Mesh.Get();
	if (!Mesh) { return MakeError(FTeskuError::Service(FString::Printf(TEXT("'%s' no longer exists."), *ObjectName), TEXT("not_found"))); }
	FTeskuPreparedMesh Prepared;
	if (const UTeskuAssetUserData* Record = Target.LineageRecord(); Record && !Record->Lineage.ProjectId.IsEmpty())
	{
		// Compared before the unwrap below, which edits this same mesh, so the answer is about the
		// mesh as the user left it.
		const bool bUnchanged = Target.MatchesKeptFingerprint(Record->Lineage.Fingerprint);
		if (!bUnchanged) { Prepared.DerivedFrom = SourceJson(Record->Lineage); }
		else if (bSourceAuto) { Prepared.Branch = SourceJson(Record->Lineage); }
	}
	bool bUnwrapped = false;
	if (bAutoUv)
	{
		// This writes the new UVs to the mesh asset itself, not to a copy. The returned flag tells
		// whether an unwrap really happened, and the note further down depends on it.
		TValueOrError<bool, FTeskuError> Unwrap = FTeskuGlbExporter::UnwrapInPlace(Mesh);
		if (Unwrap.HasError()) { return MakeError(Reworded(Unwrap.GetError(), TEXT("Could not prepare the mesh: %s"))); }
		bUnwrapped = Unwrap.GetValue();
	}
	FTeskuGlbExportOptions Options;
	Options.Name = ObjectName;
	Options.bAutoUv = bAutoUv;
	TValueOrError<FTeskuGlbExport, FTeskuError> Exported = FTeskuGlbExporter::Export({FTeskuGlbPart(Mesh, Target.LiveComponent())}, Options);
	if (Exported.HasError()) { return MakeError(Reworded(Exported.GetError(), TEXT("Could not prepare the mesh: %s"))); }
	// The bytes are moved out and not copied, so Exported must not be asked for them again; its
	// notes are still intact for the next line.
	Prepared.Glb = MoveTemp(Exported.GetValue().Bytes);
	Prepared.Notes = Exported.GetValue().Notes;
	if (bUnwrapped) { Prepared.Notes.Add(FString::Printf(TEXT("%s had no UV map: it was unwrapped (XAtlas) and the UVs kept on the mesh."), *ObjectName)); }
	return MakeValue(MoveTemp(Prepared));
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuTexture::RunRetextureJob(const TSharedRef<FTeskuRetextureRequest>& Request, FTeskuJobContext& Context)
{
	using namespace Tesku::Private::RetextureJob;
	// A shorthand for use on this thread. Lambdas sent to the game thread capture Request instead,
	// whose shared reference keeps the data alive for them.
	const FTeskuRetextureRequest& Run = *Request;
	const FTeskuHttpClient Client(Run.Settings.ApiKey, Run.Settings.ApiEndpoint);
	const FTeskuTextureApi Api(Client, Context.CancelFlag());
	TSharedRef<FJsonObject> Source = MakeShared<FJsonObject>();

	// The condition image, uploaded once when it is a local file.
	FString ConditionAssetId;
	if (Run.ConditionPick.IsSet())
	{
		// The image is needed by the PBR step, so it is resolved ahead of the resume test and
		// serves both ways in. A pick that already has an asset id uploads nothing, hence no
		// upload message.
		if (Run.ConditionPick.AssetId.IsEmpty()) { Context.Progress(TEXT("Uploading the condition image..."), 0.02f); }
		TValueOrError<FString, FTeskuError> Resolved = FTeskuConditionImage::Resolve(Run.ConditionPick,
			[&Api](const TArray<uint8>& Bytes, const FString& Name) { return Api.UploadStudioImage(Bytes, Name); });
		if (Resolved.HasError()) { return FailStage(Context, Resolved.GetError(), TEXT("condition_image")); }
		ConditionAssetId = Resolved.StealValue();
		Context.Trace(TEXT("condition_image_asset_id"), ConditionAssetId);
	}

	// These five values are what the two ways in hand to the shared steps below, which do not ask
	// which way was taken.
	FTeskuGraphRef Graph;
	FString EditNodeId;
	FString MeshAssetId;
	FString Quality;
	FString EditMeshAssetId;
	if (Run.Resume.IsValid())
	{
		// A resumed run neither checks the project nor exports the mesh nor runs the edit again.
		// EditMeshAssetId stays empty here and goes to ApplyRetextureResult that way, while
		// Quality brings back the note saved with the first run.
		Graph = FTeskuGraphRef(Text(Run.Resume, TEXT("project_id")), Text(Run.Resume, TEXT("graph_id")));
		EditNodeId = Text(Run.Resume, TEXT("node_id"));
		MeshAssetId = Text(Run.Resume, TEXT("mesh_asset_id"));
		Quality = Text(Run.Resume, TEXT("quality"));
		Source->SetStringField(TEXT("mode"), TEXT("resume"));
		Context.Info(TEXT("Re-using the finished retexture from the last run; only PBR runs again."));
	}
	else
	{
		// The project the run saves into.
		TValueOrError<FTeskuGraphRef, FTeskuError> Project = Api.FetchProjectGraph(Run.SaveProjectId);
		if (Project.HasError())
		{
			const FTeskuError& Error = Project.GetError();
			// A gone project shows either as the service's own code or as a bare HTTP 404. Other
			// errors, such as a lost connection, must not clear the user's saved choice.
			if (Error.Code.Equals(FTeskuTextureApi::ProjectNotFoundCode(), ESearchCase::IgnoreCase) || Error.Status == 404)
			{
				// A later run must not try the same gone project again.
				Context.PostMain([]()
					{
						// The saved choice is an editor object, so it is changed on the game
						// thread. The lambda captures nothing and cannot be hurt by this job
						// ending first.
						if (UTeskuProjectUserState* UserState = UTeskuProjectUserState::Get())
						{
							UserState->SaveToProjectId.Empty();
							UserState->Save();
						}
					});
				return FailStage(Context,
					FTeskuError::Service(TEXT("The Save to project no longer exists on Tesku (deleted, or another account's). Choose another one."), TEXT("project_not_found")),
					TEXT("project"));
			}
			return FailStage(Context, Error, TEXT("project"));
		}
		Graph = Project.StealValue();
		Context.Trace(TEXT("project_id"), Graph.ProjectId);
		Context.Trace(TEXT("graph_id"), Graph.GraphId);
		Context.Trace(TEXT("object"), Run.ObjectName);

		if (Run.bPrepareFirst)
		{
			// Must come before the export below, so that the GLB holds the prepared atlas and
			// material.
			Context.Progress(TEXT("Preparing the asset (one atlas, one material)..."), 0.03f);
			// The unwrap and the bake run on this worker; only what reads or writes the asset goes to the game thread.
			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Prepared = PrepareAssemblyFromWorker(
				Request->Assembly.IsSet() ? Request->Assembly->Root : TWeakObjectPtr<AActor>(), Request->AtlasSize, Request->bBakeColours, Context, false);
			if (Prepared.HasError()) { return FailStage(Context, Prepared.GetError(), TEXT("prepare")); }
		}

		Context.Progress(TEXT("Preparing mesh..."), 0.03f);
		// Exported even when a branch may make the upload needless: a source that cannot be found
		// falls back to uploading these bytes. It also brings export errors out before this job
		// adds a node to the graph.
		TValueOrError<FTeskuGlbExport, FTeskuError> Exported = Context.OnMain<FTeskuGlbExport>(
			[Request]() { return ExportRetextureGlb(Request->Assembly, Request->Target, Request->bAutoUv, Request->ObjectName); }, 600.0);
		if (Exported.HasError()) { return FailStage(Context, Reworded(Exported.GetError(), TEXT("Could not prepare the mesh: %s")), TEXT("prepare")); }
		const FTeskuGlbExport Glb = Exported.StealValue();
		for (const FString& Note : Glb.Notes) { Context.Info(Note); }
		if (Run.bChanged)
		{
			Context.Info(TEXT("Changed here since it came from Tesku, so this version is uploaded as a new mesh; the mesh keeps a note of the node it was derived from."));
		}

		// Branch from the mesh's node in the service, when it is still there.
		FString FeedNodeId;
		// FeedNodeId is the node that will feed the edit, and leaving it empty is the signal to
		// upload. An unreadable source graph or a missing node only warns and leaves it empty,
		// while a failure to place a found mesh ends the job.
		if (Run.Source.IsValid())
		{
			Context.Progress(TEXT("Finding the Studio source..."), 0.05f);
			Context.Trace(TEXT("stage"), TEXT("source"));
			const FTeskuGraphRef SourceGraph(Text(Run.Source, TEXT("project_id")), Text(Run.Source, TEXT("graph_id")));
			Context.Trace(TEXT("source_project_id"), SourceGraph.ProjectId);
			TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> SourceObject = Api.FetchGraph(SourceGraph);
			if (SourceObject.HasError())
			{
				Context.Warning(FString::Printf(TEXT("Could not read the source project (%s); uploading the mesh instead."), *SourceObject.GetError().Message));
			}
			else
			{
				// The node id is the first choice; the PBR asset id is passed for the lookup only
				// when the record has no node id.
				const FString NodeId = Text(Run.Source, TEXT("node_id"));
				const TSharedPtr<FJsonObject> Node = FTeskuTextureApi::MeshSource(SourceObject.GetValue(), NodeId,
					NodeId.IsEmpty() ? Text(Run.Source, TEXT("pbr_asset_id")) : FString());
				if (!Node.IsValid())
				{
					Context.Warning(TEXT("The Studio node this mesh came from is gone or has no finished mesh; uploading it instead."));
				}
				else
				{
					const FString NodeType = Text(Node, TEXT("node_type"));
					// The mode stays "branch" for both cases below. A rebound_node_id in the
					// source tells that the mesh was placed on a new node.
					Source->SetStringField(TEXT("mode"), TEXT("branch"));
					Source->SetStringField(TEXT("source_node_id"), Text(Node, TEXT("node_id")));
					Source->SetStringField(TEXT("source_node_type"), NodeType);
					Source->SetStringField(TEXT("source_project_id"), SourceGraph.ProjectId);
					MeshAssetId = Text(Node, TEXT("mesh_asset_id"));
					// CreateLink takes a single graph, so the old node can feed the edit directly
					// only when project and graph both match. The ids are compared without case.
					const bool bSameGraph = SourceGraph.ProjectId.Equals(Graph.ProjectId, ESearchCase::IgnoreCase)
						&& SourceGraph.GraphId.Equals(Graph.GraphId, ESearchCase::IgnoreCase);
					if (bSameGraph && FTeskuTextureApi::LinksToRetexture(NodeType))
					{
						FeedNodeId = Text(Node, TEXT("node_id"));
						Context.Info(FString::Printf(TEXT("Unchanged since it came from Tesku: the edit branches from its %s node."), *NodeType));
					}
					else
					{
						// The mesh asset already exists in the service, so a new node is pointed
						// at it and no bytes are sent. Nodes are laid out in columns: mesh at 0,
						// edit at one spacing, PBR at two, with Run.Row choosing the height.
						TValueOrError<FString, FTeskuError> Rebound = Api.CreateNode(Graph, FTeskuTextureApi::NodeOriginal3d(), 0.0, Run.Row * FTeskuTextureApi::NodeSpacing);
						if (Rebound.HasError()) { return FailStage(Context, Rebound.GetError(), TEXT("nodes")); }
						TValueOrError<void, FTeskuError> Set = Api.SetNodeTexture(Graph, Rebound.GetValue(), MeshAssetId);
						if (Set.HasError()) { return FailStage(Context, Set.GetError(), TEXT("nodes")); }
						FeedNodeId = Rebound.GetValue();
						Source->SetStringField(TEXT("rebound_node_id"), FeedNodeId);
						Context.Info(bSameGraph
							? TEXT("Unchanged since an earlier retexture: its mesh asset is placed on a new node (not uploaded again) and the edit branches from it.")
							: TEXT("Unchanged since it came from Tesku, in another project: its mesh asset is placed in this project (not uploaded again) and the edit branches from it."));
					}
				}
			}
		}

		// Upload the mesh when nothing feeds the edit yet.
		if (FeedNodeId.IsEmpty())
		{
			Context.Progress(TEXT("Uploading mesh..."), 0.08f);
			Context.Trace(TEXT("stage"), TEXT("upload"));
			// The object name goes through CleanFileName because it becomes a file name.
			// MeshAssetId is then set from this upload and goes on to the edit run and the result.
			TValueOrError<FString, FTeskuError> Uploaded = Api.UploadStudioMesh(Glb.Bytes, CleanFileName(Run.ObjectName) + TEXT(".glb"));
			if (Uploaded.HasError()) { return FailStage(Context, Uploaded.GetError(), TEXT("upload")); }
			MeshAssetId = Uploaded.StealValue();
			Context.Progress(TEXT("Adding nodes in Tesku Studio..."), 0.12f);
			TValueOrError<FString, FTeskuError> MeshNode = Api.CreateNode(Graph, FTeskuTextureApi::NodeOriginal3d(), 0.0, Run.Row * FTeskuTextureApi::NodeSpacing);
			if (MeshNode.HasError()) { return FailStage(Context, MeshNode.GetError(), TEXT("nodes")); }
			// A created node does not carry a mesh yet; the asset has to be set on it before the
			// edit that it feeds is run.
			TValueOrError<void, FTeskuError> Set = Api.SetNodeTexture(Graph, MeshNode.GetValue(), MeshAssetId);
			if (Set.HasError()) { return FailStage(Context, Set.GetError(), TEXT("nodes")); }
			FeedNodeId = MeshNode.GetValue();
			Source->SetStringField(TEXT("mode"), TEXT("upload"));
		}

		// The 3D retexture node, fed by the mesh.
		TValueOrError<FString, FTeskuError> EditNode = Api.CreateNode(Graph, FTeskuTextureApi::Node3dRetexture(), FTeskuTextureApi::NodeSpacing,
			Run.Row * FTeskuTextureApi::NodeSpacing);
		if (EditNode.HasError()) { return FailStage(Context, EditNode.GetError(), TEXT("nodes")); }
		// From here the edit node id is what the rest of the job hangs on: the links, the edit
		// run, the saved record and the PBR node.
		EditNodeId = EditNode.StealValue();
		Context.Trace(TEXT("stage"), TEXT("nodes"));
		Context.Trace(TEXT("mesh_asset_id"), MeshAssetId);
		Context.Trace(TEXT("source_node_id"), FeedNodeId);
		Context.Trace(TEXT("edit_node_id"), EditNodeId);
		TValueOrError<FString, FTeskuError> Link = Api.CreateLink(Graph, FeedNodeId, EditNodeId, FTeskuTextureApi::SocketMesh(), FTeskuTextureApi::SocketMesh());
		if (Link.HasError()) { return FailStage(Context, Link.GetError(), TEXT("nodes")); }

		// The reference image beside the mesh, linked to the edit's references.
		FString Prompt = Run.Prompt;
		// Stays empty without a reference image and is still passed to the edit run. Prompt above
		// is a copy, so that putting an asset id into it leaves Run.Prompt as the user wrote it
		// for the result.
		FString ReferenceAssetId;
		if (!Run.ReferencePath.IsEmpty())
		{
			Context.Progress(TEXT("Uploading the reference image..."), 0.14f);
			TValueOrError<TArray<uint8>, FTeskuError> Bytes = ReadReference(Run.ReferencePath);
			if (Bytes.HasError()) { return FailStage(Context, Bytes.GetError(), TEXT("reference")); }
			TValueOrError<FString, FTeskuError> Uploaded = Api.UploadStudioImage(Bytes.GetValue(), FPaths::GetCleanFilename(Run.ReferencePath));
			if (Uploaded.HasError()) { return FailStage(Context, Uploaded.GetError(), TEXT("reference")); }
			ReferenceAssetId = Uploaded.StealValue();
			// Placed half a spacing below the mesh node so the two do not overlap: in row 2 the
			// mesh sits at 2.0 spacings and the image at 2.5.
			TValueOrError<FString, FTeskuError> ImageNode =
				Api.CreateNode(Graph, FTeskuTextureApi::NodeImage(), 0.0, Run.Row * FTeskuTextureApi::NodeSpacing + FTeskuTextureApi::NodeSpacing * 0.5);
			if (ImageNode.HasError()) { return FailStage(Context, ImageNode.GetError(), TEXT("reference")); }
			TValueOrError<void, FTeskuError> SetImage = Api.SetNodeImage(Graph, ImageNode.GetValue(), ReferenceAssetId);
			if (SetImage.HasError()) { return FailStage(Context, SetImage.GetError(), TEXT("reference")); }
			TValueOrError<FString, FTeskuError> RefLink =
				Api.CreateLink(Graph, ImageNode.GetValue(), EditNodeId, FTeskuTextureApi::SocketImage(), FTeskuTextureApi::SocketReferences());
			if (RefLink.HasError()) { return FailStage(Context, RefLink.GetError(), TEXT("reference")); }
			// The label in the prompt is a local name, so it is replaced by the uploaded asset's
			// id. Without a mention the image is still linked and still passed to the run.
			if (FTeskuTextureApi::MentionsReference(Prompt, Run.ReferenceLabel))
			{
				Prompt = FTeskuTextureApi::SubstituteReference(Prompt, Run.ReferenceLabel, ReferenceAssetId);
			}
			else
			{
				Context.Info(FString::Printf(TEXT("The prompt does not mention @%s; the reference image guides the look overall."), *Run.ReferenceLabel));
			}
		}

		// The 3D retexture itself.
		Context.Progress(TEXT("Retexturing..."), 0.15f);
		Context.Trace(TEXT("stage"), TEXT("edit"));
		Context.Trace(TEXT("reference_asset_id"), ReferenceAssetId);
		Context.Trace(TEXT("mode"), Run.Mode);
		Context.Trace(TEXT("workflow"), Run.Workflow);
		// Needs the mesh node, its link and any reference node in place. The mesh and reference
		// ids are passed here as well as being set on the linked nodes.
		TValueOrError<FString, FTeskuError> Started = Api.Run3dRetexture(Graph, EditNodeId, MeshAssetId, Prompt, ReferenceAssetId, Run.Mode, Run.Workflow);
		if (Started.HasError()) { return FailStage(Context, Started.GetError(), TEXT("edit")); }
		Context.Trace(TEXT("edit_execution_id"), Started.GetValue());
		const FTeskuRunProgress EditProgress = MakeRunProgress(Context, TEXT("Retexturing"));
		// Waits on this worker until the run ends. The progress is captured by value, and its
		// pointer to Context stays good because the wait finishes inside this function.
		TValueOrError<FTeskuRunState, FTeskuError> Edited = Api.WaitRun(Started.GetValue(), FTeskuTextureApi::EditPollInterval, FTeskuTextureApi::EditPollTimeout,
			[EditProgress](const FString& Status) { ReportRunProgress(EditProgress, Status); }, false);
		if (Edited.HasError()) { return FailStage(Context, Edited.GetError(), TEXT("edit")); }
		// Two kinds of failure are kept apart: the error above means the wait itself failed, this
		// one means the run ended without success and has its own message to show.
		if (!Edited.GetValue().Succeeded())
		{
			Context.Trace(TEXT("error_message"), Edited.GetValue().ErrorMessage);
			return FailStage(Context, FTeskuError::Service(FString::Printf(TEXT("Retexture failed: %s"), *Edited.GetValue().Failure()), TEXT("edit_failed")),
				TEXT("edit"));
		}
		TValueOrError<FString, FTeskuError> Output = Api.ReadNodeOutput(Graph, EditNodeId, FTeskuTextureApi::TextureAssetProperty());
		if (Output.HasError()) { return FailStage(Context, Output.GetError(), TEXT("edit")); }
		EditMeshAssetId = Output.StealValue();
		Source->SetStringField(TEXT("edit_mesh_asset_id"), EditMeshAssetId);
		// The quality note is extra information, so failing to read the properties is ignored and
		// Quality stays empty.
		if (TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Properties = Api.FetchNodeProperties(Graph, EditNodeId); Properties.HasValue())
		{
			Quality = FTeskuTextureApi::RetextureQualityNote(Properties.GetValue());
			if (!Quality.IsEmpty()) { Context.Warning(Quality); }
		}
		// The finished retexture is kept, so a failure from here on costs only the PBR step next time.
		const FString Note = Quality;
		// Saved before the PBR step starts, so that a failure there finds the record already
		// written. The ids are captured by value for the game thread.
		TValueOrError<void, FTeskuError> Kept = Context.OnMainVoid([Request, Graph, EditNodeId, MeshAssetId, Note]() -> TValueOrError<void, FTeskuError>
			{
				if (!WritePendingRetexture(*Request, Graph, EditNodeId, MeshAssetId, Note)) { return MakeError(FTeskuError::Internal(PendingSaveWarning)); }
				return MakeValue();
			}, 120.0);
		// Failing to save costs only the chance to resume later; the edit is done, so the job
		// warns and goes on.
		if (Kept.HasError()) { Context.Warning(PendingSaveWarning); }
	}

	// PBR maps, with one retry.
	if (!Quality.IsEmpty())
	{
		// Outside the fresh branch on purpose: a resumed run shows the note from its saved record
		// too.
		Context.PostMain([Quality]() { FTeskuTextureState::Get().Retexture.LastQuality = Quality; });
	}
	FString PbrAssetId;
	FString FailureText;
	int32 Attempt = 0;
	// Makes at most two attempts, and only a run that ended without success leads to the second.
	// When attempt 1 fails, the loop comes round with Attempt at 1 and adds a second node; when
	// that fails too, Attempt is 2 and the loop ends with PbrAssetId empty. Errors from the
	// requests themselves leave at once.
	while (PbrAssetId.IsEmpty())
	{
		// Checked ahead of each attempt, so a cancel does not start another PBR run. It returns
		// without FailStage, as a cancel is not a failed stage.
		if (Context.IsCancelled()) { return MakeError(FTeskuError::Cancelled()); }
		if (Attempt >= 2) { break; }
		Context.Progress(Attempt == 0 ? TEXT("Retexture complete, adding PBR...") : TEXT("PBR failed on Tesku's side; trying again..."), 0.6f);
		// Each attempt gets a fresh node. The retry sits half a spacing higher: in row 2 the first
		// node is at 2.0 and the second at 1.5.
		TValueOrError<FString, FTeskuError> PbrNode =
			Api.CreateNode(Graph, FTeskuTextureApi::NodeGeneratePbr(), FTeskuTextureApi::NodeSpacing * 2.0, (Run.Row - 0.5 * Attempt) * FTeskuTextureApi::NodeSpacing);
		if (PbrNode.HasError()) { return FailStage(Context, PbrNode.GetError(), TEXT("pbr")); }
		TValueOrError<FString, FTeskuError> PbrLink = Api.CreateLink(Graph, EditNodeId, PbrNode.GetValue(), FString(), FString());
		if (PbrLink.HasError()) { return FailStage(Context, PbrLink.GetError(), TEXT("pbr")); }
		Context.Trace(TEXT("stage"), TEXT("pbr"));
		Context.Trace(TEXT("pbr_node_id"), PbrNode.GetValue());
		// Raised only after the node's position and the progress text have used the old value;
		// from here it is the attempt's number counted from 1.
		++Attempt;
		Context.Trace(TEXT("pbr_attempt"), Attempt);
		TValueOrError<FString, FTeskuError> PbrRun = Api.RunProjectPbr(Graph, PbrNode.GetValue(), ConditionAssetId);
		if (PbrRun.HasError()) { return FailStage(Context, PbrRun.GetError(), TEXT("pbr")); }
		Context.Trace(TEXT("pbr_execution_id"), PbrRun.GetValue());
		const FTeskuRunProgress PbrProgress = MakeRunProgress(Context, TEXT("Adding PBR"));
		TValueOrError<FTeskuRunState, FTeskuError> Waited = Api.WaitRun(PbrRun.GetValue(), FTeskuTextureApi::PbrPollInterval, FTeskuTextureApi::PbrPollTimeout,
			[PbrProgress](const FString& Status) { ReportRunProgress(PbrProgress, Status); }, false);
		if (Waited.HasError()) { return FailStage(Context, Waited.GetError(), TEXT("pbr")); }
		if (!Waited.GetValue().Succeeded())
		{
			// Kept outside the loop's scope so the final error can quote the last failure.
			FailureText = Waited.GetValue().Failure();
			Context.Warning(FString::Printf(TEXT("PBR attempt %d failed: %s"), Attempt, *FailureText));
			continue;
		}
		// Clears the first attempt's failure, which would otherwise be quoted if this successful
		// run turned out to have no asset.
		FailureText.Empty();
		TValueOrError<FString, FTeskuError> Asset = Api.ReadNodeOutput(Graph, PbrNode.GetValue(), FTeskuTextureApi::TextureAssetProperty());
		if (Asset.HasError()) { return FailStage(Context, Asset.GetError(), TEXT("pbr")); }
		PbrAssetId = Asset.StealValue();
		// A run that succeeded without an asset is not tried again, even if an attempt is left;
		// the test below reports it as a PBR failure.
		if (PbrAssetId.IsEmpty()) { break; }
	}
	if (PbrAssetId.IsEmpty())
	{
		return FailStage(Context,
			FTeskuError::Service(FString::Printf(TEXT("PBR generation failed: %s The retexture itself is kept: press Retexture again with the same prompt to retry only the PBR step."),
				*FailureText), TEXT("pbr_failed")),
			TEXT("pbr"));
	}

	// The maps, in memory, then the look.
	Context.Progress(TEXT("Downloading textures..."), 0.85f);
	// Gives one string per map name; DownloadMany takes that table and returns the bytes under the
	// map names.
	TValueOrError<TMap<FString, FString>, FTeskuError> Listed = Api.FetchPbrTextures(PbrAssetId);
	if (Listed.HasError()) { return FailStage(Context, Listed.GetError(), TEXT("download")); }
	FTeskuRequestOptions Options;
	// Hands the job's cancel flag to the downloads, as was done for Api at the top.
	Options.Cancel = Context.CancelFlag();
	TValueOrError<TMap<FString, TArray<uint8>>, FTeskuError> Downloaded = Client.DownloadMany(Listed.GetValue(), Options);
	if (Downloaded.HasError()) { return FailStage(Context, Downloaded.GetError(), TEXT("download")); }
	const FMapBytes Maps = Downloaded.StealValue();
	Context.Progress(TEXT("Applying textures..."), 0.93f);
	// The apply step changes editor objects, so it runs on the game thread with its own copies of
	// the maps and ids. It starts only once the downloads have succeeded, so a failed download
	// leaves the current look as it was.
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Applied = Context.OnMain<TSharedPtr<FJsonObject>>(
		[Request, Maps, PbrAssetId, Graph, EditNodeId, EditMeshAssetId]() { return ApplyRetextureResult(*Request, Maps, PbrAssetId, Graph, EditNodeId, EditMeshAssetId); },
		300.0);
	if (Applied.HasError()) { return FailStage(Context, Reworded(Applied.GetError(), TEXT("Could not apply the textures: %s")), TEXT("apply")); }
	const TSharedPtr<FJsonObject> ApplyResult = Applied.StealValue();
	// ApplyRetextureResult must put both a "warnings" and a "materials" array in its answer, as
	// they are read without testing that they exist.
	for (const TSharedPtr<FJsonValue>& Warning : ApplyResult->GetArrayField(TEXT("warnings"))) { Context.Warning(Warning->AsString()); }

	TArray<FString> MapNames;
	Maps.GetKeys(MapNames);
	// A TMap has no promised order, so the names are sorted to give the same list each time. With
	// case counted, capitals come first: "Normal" sorts before "albedo".
	MapNames.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::CaseSensitive) < 0; });
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetStringField(TEXT("object"), Run.ObjectName);
	Result->SetObjectField(TEXT("target"), Run.Target.ToJson());
	Result->SetBoolField(TEXT("assembly"), Run.Assembly.IsSet());
	// The prompt as the user wrote it, with the reference label and not the asset id that was
	// sent.
	Result->SetStringField(TEXT("prompt"), Run.Prompt);
	Result->SetStringField(TEXT("mesh_asset_id"), MeshAssetId);
	Result->SetStringField(TEXT("pbr_asset_id"), PbrAssetId);
	Result->SetStringField(TEXT("project_id"), Graph.ProjectId);
	Result->SetArrayField(TEXT("maps"), JsonStringArray(MapNames));
	Result->SetField(TEXT("quality"), JsonStringOrNull(Quality));
	Result->SetArrayField(TEXT("materials"), ApplyResult->GetArrayField(TEXT("materials")));
	Result->SetStringField(TEXT("scope"), Run.Scope);
	Result->SetArrayField(TEXT("family"), JsonStringArray(Run.Family));
	// Records how the mesh reached the service: "resume", "branch" or "upload" under "mode", with
	// the source node's ids when it branched.
	Result->SetObjectField(TEXT("source"), Source);
	Result->SetStringField(TEXT("apply_to"), Run.ApplyTo ? TEXT("actor") : TEXT("asset"));
	Result->SetStringField(TEXT("look"), Run.LookName);
	Result->SetStringField(TEXT("mode"), Run.Mode);
	Result->SetStringField(TEXT("workflow"), Run.Workflow);
	Result->SetField(TEXT("condition_image_asset_id"), JsonStringOrNull(ConditionAssetId));
	Result->SetStringField(TEXT("result"), Run.Result);
	Result->SetField(TEXT("original"), JsonStringOrNull(Run.Original));
	Result->SetArrayField(TEXT("left_unchanged"), {});
	Result->SetStringField(TEXT("units"), TEXT("m"));
	// The number counts the family only and leaves out the object named before it: a family of 3
	// reads "and 3 selected copies".
	const FString Done = Run.Family.IsEmpty() ? FString::Printf(TEXT("Done. Retextured %s."), *Run.ObjectName)
											  : FString::Printf(TEXT("Done. Retextured %s and %d selected copies."), *Run.ObjectName, Run.Family.Num());
	Context.Progress(Done, 1.0f);
	Context.Info(Done);
	return MakeValue(Result);
}
