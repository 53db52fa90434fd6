/*
 * Carries out the service-facing half of a batch item's stages and keeps the claims that reserve
 * objects for items. SignIn stores a session; Reconcile, Poll, Collect and the apply prefetch then
 * take a copy of it through RequireSession and build their own client from that copy, so without a
 * session they fail before any request. Collect turns a finished node into the stage outputs that
 * later stages read, and PrefetchLocal downloads the maps that RunLocal passes on to RunApply.
 * Session, Timings and Claims share one lock, which is held for copies and map work but not across
 * service calls.
 */
#include "Batch/TeskuEditorBatchOperations.h"

#include "Api/TeskuExecutionState.h"
#include "Api/TeskuStudioApi.h"
#include "Api/TeskuTextureApi.h"
#include "Batch/TeskuBatchPayload.h"
#include "Batch/TeskuBatchStageContext.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Editor.h"
#include "Engine/World.h"
#include "HAL/FileManager.h"
#include "Http/TeskuHttpClient.h"
#include "Http/TeskuRequestOptions.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Scene/TeskuScenePieces.h"
#include "Services/TeskuGenerateService.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuFiles.h"
#include "UObject/Package.h"

namespace Tesku::Private::EditorBatchOperations
{
	using FObjectAnswer = TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure>;

	/** The ids key that names a stage's run node. */
	const TCHAR* NodeKeyOf(const FString& Stage)
	{
		// Stage names match without regard to case. A stage other than these three falls through
		// to the edit key, so a new stage with its own run node needs a line here or Reconcile
		// will look under edit_node_id.
		if (Stage.Equals(TEXT("image"), ESearchCase::IgnoreCase)) { return TEXT("generation_node_id"); }
		if (Stage.Equals(TEXT("mesh"), ESearchCase::IgnoreCase)) { return TEXT("mesh_node_id"); }
		if (Stage.Equals(TEXT("pbr"), ESearchCase::IgnoreCase)) { return TEXT("pbr_node_id"); }
		return TEXT("edit_node_id");
	}

	TValueOrError<FString, FTeskuBatchFailure> ReadNodeAsset(const FTeskuStudioApi& Api, const FTeskuGraphRef& Graph, const FString& NodeId,
		const TCHAR* Property, const FTeskuStudioTimings& Timings)
	{
		// The attempt count and the wait between attempts come from the caller's copy of the
		// timings, so one Collect uses the same limits throughout even if SignIn replaces them
		// meanwhile.
		TValueOrError<FString, FTeskuError> Asset = Api.ReadNodeOutput(Graph, NodeId, Property, Timings.OutputAttempts, Timings.OutputRetrySeconds);
		if (Asset.HasError()) { return MakeError(FTeskuBatchFailure::FromError(Asset.GetError())); }
		return MakeValue(Asset.StealValue());
	}
}

// Timings start from the generate service, so CopyTimings has values to give before the first
// SignIn; Session starts unset, so RequireSession fails until then.
FTeskuEditorBatchOperations::FTeskuEditorBatchOperations(const FString& InFilesFolder)
	: FilesFolder(InFilesFolder)
	, Timings(FTeskuGenerateService::Get().Timings)
{
}

void FTeskuEditorBatchOperations::SignIn()
{
	// The session is opened and the timings are read before the lock is taken, so Claim,
	// RequireSession and the other users of the lock don't wait for that work.
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Opened = FTeskuConfig::OpenSession(true, true);
	const FTeskuStudioTimings Fresh = FTeskuGenerateService::Get().Timings;
	FScopeLock Guard(&Lock);
	// The old session is dropped even when opening failed. RequireSession then reports the
	// Systemic failure instead of letting work go on with settings that are no longer current.
	Session.Reset();
	if (Opened.HasValue()) { Session = Opened.StealValue(); }
	Timings = Fresh;
}

TValueOrError<FTeskuEffectiveSettings, FTeskuBatchFailure> FTeskuEditorBatchOperations::RequireSession() const
{
	FScopeLock Guard(&Lock);
	if (!Session.IsSet())
	{
		return MakeError(FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Systemic, TEXT("No API session: set the API key, then resume the batch.")));
	}
	// The value is copied while the lock is held, so a stage keeps the key and endpoint it started
	// with even when SignIn swaps the session halfway through.
	return MakeValue(Session.GetValue());
}

FTeskuStudioTimings FTeskuEditorBatchOperations::CopyTimings() const
{
	FScopeLock Guard(&Lock);
	return Timings;
}

// Works in two passes under a single lock: the first only looks for conflicts, the second writes.
// If item B asks for "Chair" and "Chair_2" while item A holds "Chair", OutHeld becomes {"Chair"},
// the answer is false and "Chair_2" stays free. Checking and writing in one pass would leave B
// with part of its names.
bool FTeskuEditorBatchOperations::Claim(const TArray<FString>& Names, const FString& ItemId, TArray<FString>& OutHeld)
{
	OutHeld.Reset();
	FScopeLock Guard(&Lock);
	for (const FString& Name : Names)
	{
		const FString* Holder = Name.IsEmpty() ? nullptr : Claims.Find(Name);
		// A name the same item already holds is no conflict, so claiming again for that item
		// succeeds and changes nothing. AddUnique reports a name once even when the list repeats
		// it.
		if (Holder && !Holder->Equals(ItemId, ESearchCase::IgnoreCase)) { OutHeld.AddUnique(Name); }
	}
	if (!OutHeld.IsEmpty()) { return false; }
	for (const FString& Name : Names)
	{
		// Empty names are skipped, as ClaimNames may produce them for a field the spec lacks;
		// storing them would make unrelated items collide on the empty string.
		if (!Name.IsEmpty()) { Claims.Add(Name, ItemId); }
	}
	return true;
}

void FTeskuEditorBatchOperations::ReleaseClaims(const FString& ItemId)
{
	FScopeLock Guard(&Lock);
	for (auto It = Claims.CreateIterator(); It; ++It)
	{
		// Removal goes through the iterator because removing by key would disturb the map while it
		// is being walked.
		if (It.Value().Equals(ItemId, ESearchCase::IgnoreCase)) { It.RemoveCurrent(); }
	}
}

TArray<FString> FTeskuEditorBatchOperations::ClaimNames(const TSharedPtr<FJsonObject>& Spec, const TArray<FString>& FamilyPaths)
{
	// The key object by its name and by its path, so that an actor renamed meanwhile still counts as taken.
	const FString ActorPath = FTeskuParams::Str(Spec, TEXT("actor_path"), FString());
	// The asset path stands in only when the spec has no actor path. Two items on different actors
	// that share a mesh asset therefore don't collide through that asset's path. Missing fields
	// give empty entries here, which Claim ignores.
	TArray<FString> Names = {FTeskuParams::Str(Spec, TEXT("key_object"), FString()),
		ActorPath.IsEmpty() ? FTeskuParams::Str(Spec, TEXT("asset_path"), FString()) : ActorPath};
	Names.Append(FamilyPaths);
	return Names;
}

FString FTeskuEditorBatchOperations::ClaimHolder(const FString& Name) const
{
	FScopeLock Guard(&Lock);
	const FString* Holder = Claims.Find(Name);
	// Returns a copy, since the pointer found in the map may dangle once the lock is released and
	// another thread changes Claims.
	return Holder ? *Holder : FString();
}

void FTeskuEditorBatchOperations::Release(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	// Needs no pipeline check: claims are found by item id, so an item that holds none leaves the
	// map as it was.
	ReleaseClaims(FTeskuParams::Str(Item, TEXT("id"), FString()));
}

// Claims are kept only in this object's memory, so an item that comes back from storage has to
// take them again, using the same names ClaimNames gives for its spec. Items of other pipelines
// take no claims here.
void FTeskuEditorBatchOperations::Recovered(const TSharedPtr<FJsonObject>& Batch, const TSharedPtr<FJsonObject>& Item)
{
	if (!FTeskuParams::Str(Item, TEXT("pipeline"), FString()).Equals(TEXT("retexture"), ESearchCase::IgnoreCase)) { return; }
	const TSharedPtr<FJsonObject> Spec = FTeskuParams::Obj(Item, TEXT("spec"));
	TArray<FString> Held;
	(void)Claim(ClaimNames(Spec, FTeskuParams::Strings(Spec, TEXT("family_paths"))), FTeskuParams::Str(Item, TEXT("id"), FString()), Held);
}

FString FTeskuEditorBatchOperations::BatchFilesFolder(const FString& BatchId) const
{
	return FPaths::Combine(FilesFolder, BatchId);
}

FTeskuGraphRef FTeskuEditorBatchOperations::BatchGraph(const FTeskuBatchStageContext& Context)
{
	FTeskuGraphRef Graph;
	Graph.ProjectId = FTeskuParams::Str(Context.Context, TEXT("project_id"), FString());
	Graph.GraphId = FTeskuParams::Str(Context.Context, TEXT("graph_id"), FString());
	// FindStudioSource fills an empty graph id the same way, which lets it compare the two graphs
	// by id and still recognise the root graph on both sides.
	if (Graph.GraphId.IsEmpty()) { Graph.GraphId = FTeskuStudioApi::RootGraphId(); }
	return Graph;
}

FString FTeskuEditorBatchOperations::SafeObjectName(const FString& Name)
{
	// Trimming comes first, then replacement, then the cut to length. " Old chair/2.png " becomes
	// "Old chair_2_png". Replacement keeps the length, so a name made only of other characters
	// turns into underscores; "mesh" is used just for a name that is empty after trimming.
	FString Safe = Name.TrimStartAndEnd();
	for (TCHAR& Char : Safe)
	{
		const bool bKept = (Char >= 'a' && Char <= 'z') || (Char >= 'A' && Char <= 'Z') || (Char >= '0' && Char <= '9') || Char == ' ' || Char == '-' || Char == '_';
		if (!bKept) { Char = '_'; }
	}
	Safe.LeftInline(MaxSafeNameLength);
	return Safe.IsEmpty() ? FString(TEXT("mesh")) : Safe;
}

FString FTeskuEditorBatchOperations::CurrentLevelName()
{
	// GEditor is null when no editor is running, so that case gives an empty name as well, just
	// like a missing world.
	const UWorld* World = GEditor ? GEditor->GetEditorWorldContext().World() : nullptr;
	return World ? World->GetOutermost()->GetName() : FString();
}

FTeskuBatchFailure FTeskuEditorBatchOperations::HeldFailure(const FString& Message)
{
	return FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Held, Message, TEXT("held"));
}

// Asks the stage's node which execution it carries. An empty string is a normal answer, not a
// failure: either no node is recorded for the stage yet, or the node names no execution. An error
// means the node could not be read, so nothing is known about a run.
TValueOrError<FString, FTeskuBatchFailure> FTeskuEditorBatchOperations::Reconcile(FTeskuBatchStageContext& Context)
{
	using namespace Tesku::Private::EditorBatchOperations;
	TValueOrError<FTeskuEffectiveSettings, FTeskuBatchFailure> Settings = RequireSession();
	if (Settings.HasError()) { return MakeError(Settings.StealError()); }
	const FString NodeId = Context.IdString(NodeKeyOf(Context.Stage));
	if (NodeId.IsEmpty()) { return MakeValue(FString()); }
	const FTeskuHttpClient Client(Settings.GetValue().ApiKey, Settings.GetValue().ApiEndpoint);
	const FTeskuStudioApi Api(Client, Context.CancelFlag());
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Node = Api.FetchNode(BatchGraph(Context), NodeId);
	if (Node.HasError()) { return MakeError(FTeskuBatchFailure::FromError(Node.GetError())); }
	return MakeValue(FTeskuParams::Str(FTeskuStudioApi::NodeProperties(Node.GetValue()), FTeskuStudioApi::ExecutionIdProperty(), FString()));
}

// An error here means the status could not be read. A run that itself failed still comes back as a
// value, with its status, code and message copied for the caller to judge.
TValueOrError<FTeskuBatchRunState, FTeskuBatchFailure> FTeskuEditorBatchOperations::Poll(FTeskuBatchStageContext& Context, const FString& ExecutionId)
{
	TValueOrError<FTeskuEffectiveSettings, FTeskuBatchFailure> Settings = RequireSession();
	if (Settings.HasError()) { return MakeError(Settings.StealError()); }
	const FTeskuHttpClient Client(Settings.GetValue().ApiKey, Settings.GetValue().ApiEndpoint);
	const FTeskuStudioApi Api(Client, Context.CancelFlag());
	TValueOrError<FTeskuExecutionState, FTeskuError> Polled = Api.PollExecution(ExecutionId);
	if (Polled.HasError()) { return MakeError(FTeskuBatchFailure::FromError(Polled.GetError())); }
	FTeskuBatchRunState State;
	State.Status = Polled.GetValue().Status;
	State.Code = Polled.GetValue().ErrorCode;
	State.Message = Polled.GetValue().ErrorMessage;
	return MakeValue(MoveTemp(State));
}

// Reads the result of a finished run and returns the fields stored as the stage's output. In the
// four named stages the asset id is required, so failing to read it fails the stage; an unknown
// stage returns an empty object. The key names are a contract: PrefetchLocal and RunApply look up
// pbr_asset_id, edit_node_id and edit_mesh_asset_id by these exact strings.
TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> FTeskuEditorBatchOperations::Collect(FTeskuBatchStageContext& Context)
{
	using namespace Tesku::Private::EditorBatchOperations;
	TValueOrError<FTeskuEffectiveSettings, FTeskuBatchFailure> Settings = RequireSession();
	if (Settings.HasError()) { return MakeError(Settings.StealError()); }
	const FTeskuHttpClient Client(Settings.GetValue().ApiKey, Settings.GetValue().ApiEndpoint);
	const FTeskuStudioApi Api(Client, Context.CancelFlag());
	const FTeskuGraphRef Graph = BatchGraph(Context);
	const FTeskuStudioTimings Reads = CopyTimings();
	const TSharedPtr<FJsonObject> Outputs = MakeShared<FJsonObject>();
	const FString& Stage = Context.Stage;

	if (Stage.Equals(TEXT("image"), ESearchCase::IgnoreCase))
	{
		const FString NodeId = Context.IdString(TEXT("generation_node_id"));
		TValueOrError<FString, FTeskuBatchFailure> Asset = ReadNodeAsset(Api, Graph, NodeId, TEXT("image_asset_id"), Reads);
		if (Asset.HasError()) { return MakeError(Asset.StealError()); }
		// Unlike the mesh preview below, this download is required: without the image file the
		// whole image stage fails.
		TValueOrError<FString, FTeskuError> File = FTeskuScenePieces::DownloadSceneImage(Api, Settings.GetValue(),
			FTeskuParams::Str(Context.Context, TEXT("project_name"), FString()), Asset.GetValue());
		if (File.HasError()) { return MakeError(FTeskuBatchFailure::FromError(File.GetError())); }
		Outputs->SetStringField(TEXT("generation_node_id"), NodeId);
		Outputs->SetStringField(TEXT("image_asset_id"), Asset.GetValue());
		Outputs->SetStringField(TEXT("review_file"), File.GetValue());
		return MakeValue(Outputs);
	}
	if (Stage.Equals(TEXT("mesh"), ESearchCase::IgnoreCase))
	{
		const FString NodeId = Context.IdString(TEXT("mesh_node_id"));
		// The mesh, pbr and edit stages all read the node property texture_asset_id, but store it
		// under different output keys: mesh_asset_id, pbr_asset_id and edit_mesh_asset_id.
		TValueOrError<FString, FTeskuBatchFailure> Asset = ReadNodeAsset(Api, Graph, NodeId, TEXT("texture_asset_id"), Reads);
		if (Asset.HasError()) { return MakeError(Asset.StealError()); }
		Outputs->SetStringField(TEXT("mesh_node_id"), NodeId);
		Outputs->SetStringField(TEXT("mesh_asset_id"), Asset.GetValue());
		// The preview is a courtesy for reviewers: any failure on its way only leaves it out.
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Node = Api.FetchNode(Graph, NodeId);
		const FString Thumbnail = Node.HasValue() ? FTeskuParams::Str(FTeskuStudioApi::NodeProperties(Node.GetValue()), TEXT("thumbnail_url"), FString()) : FString();
		if (!Thumbnail.IsEmpty())
		{
			FTeskuRequestOptions Options;
			Options.Cancel = Context.CancelFlag();
			// Caps the size of the preview that is read into memory, with the same limit the
			// generate service sets for images.
			Options.MaxBodyBytes = FTeskuGenerateService::MaxImageDownloadBytes;
			TValueOrError<TArray<uint8>, FTeskuError> Bytes = Client.DownloadBytes(Thumbnail, false, Options);
			const FString Folder = BatchFilesFolder(Context.BatchId);
			const FString Preview = FPaths::Combine(Folder, Context.ItemId + TEXT("_mesh_preview.png"));
			// The conditions run from left to right, so the folder exists before the write and an
			// empty download writes no file. review_file is set only once the file is on disk.
			if (Bytes.HasValue() && Bytes.GetValue().Num() > 0 && IFileManager::Get().MakeDirectory(*Folder, true) &&
				FTeskuFiles::WriteFileAtomically(Preview, Bytes.GetValue()))
			{
				Outputs->SetStringField(TEXT("review_file"), Preview);
			}
		}
		return MakeValue(Outputs);
	}
	if (Stage.Equals(TEXT("pbr"), ESearchCase::IgnoreCase))
	{
		const FString NodeId = Context.IdString(TEXT("pbr_node_id"));
		TValueOrError<FString, FTeskuBatchFailure> Asset = ReadNodeAsset(Api, Graph, NodeId, TEXT("texture_asset_id"), Reads);
		if (Asset.HasError()) { return MakeError(Asset.StealError()); }
		Outputs->SetStringField(TEXT("pbr_node_id"), NodeId);
		Outputs->SetStringField(TEXT("pbr_asset_id"), Asset.GetValue());
		return MakeValue(Outputs);
	}
	if (Stage.Equals(TEXT("edit"), ESearchCase::IgnoreCase))
	{
		const FString NodeId = Context.IdString(TEXT("edit_node_id"));
		TValueOrError<FString, FTeskuBatchFailure> Asset = ReadNodeAsset(Api, Graph, NodeId, TEXT("texture_asset_id"), Reads);
		if (Asset.HasError()) { return MakeError(Asset.StealError()); }
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Node = Api.FetchNode(Graph, NodeId);
		// The asset id is already in hand, so a failed node read does not fail the stage. An empty
		// object takes the place of the properties, which leaves review_url empty.
		const TSharedPtr<FJsonObject> Properties = Node.HasValue() ? TSharedPtr<FJsonObject>(FTeskuStudioApi::NodeProperties(Node.GetValue())) : MakeShared<FJsonObject>();
		const FString Quality = FTeskuTextureApi::RetextureQualityNote(Properties);
		if (!Quality.IsEmpty()) { Context.Warn(Quality); }
		Outputs->SetStringField(TEXT("edit_node_id"), NodeId);
		// An explicit null keeps the quality key present in the output, so a reader can tell
		// "nothing to note" from a missing field.
		if (Quality.IsEmpty()) { Outputs->SetField(TEXT("quality"), MakeShared<FJsonValueNull>()); }
		else { Outputs->SetStringField(TEXT("quality"), Quality); }
		Outputs->SetStringField(TEXT("edit_mesh_asset_id"), Asset.GetValue());
		Outputs->SetStringField(TEXT("review_url"), FTeskuParams::Str(Properties, TEXT("thumbnail_url"), FString()));
		return MakeValue(Outputs);
	}
	return MakeValue(Outputs);
}

// Only the apply stage needs files; other stages get a null payload, which counts as success. For
// apply, the asset id that Collect stored for the pbr stage leads to the map addresses, and the
// downloaded bytes travel in the payload, so RunApply doesn't have to fetch them on the game
// thread.
TValueOrError<TSharedPtr<FTeskuBatchPayload>, FTeskuBatchFailure> FTeskuEditorBatchOperations::PrefetchLocal(FTeskuBatchStageContext& Context)
{
	if (!Context.Stage.Equals(TEXT("apply"), ESearchCase::IgnoreCase)) { return MakeValue(TSharedPtr<FTeskuBatchPayload>()); }
	TValueOrError<FTeskuEffectiveSettings, FTeskuBatchFailure> Settings = RequireSession();
	if (Settings.HasError()) { return MakeError(Settings.StealError()); }
	const FTeskuHttpClient Client(Settings.GetValue().ApiKey, Settings.GetValue().ApiEndpoint);
	const FTeskuTextureApi Api(Client, Context.CancelFlag());
	TValueOrError<TMap<FString, FString>, FTeskuError> Maps = Api.FetchPbrTextures(FTeskuParams::Str(Context.Output(TEXT("pbr")), TEXT("pbr_asset_id"), FString()));
	if (Maps.HasError()) { return MakeError(FTeskuBatchFailure::FromError(Maps.GetError())); }
	FTeskuRequestOptions Options;
	Options.Cancel = Context.CancelFlag();
	TValueOrError<TMap<FString, TArray<uint8>>, FTeskuError> Files = Client.DownloadMany(Maps.GetValue(), Options);
	if (Files.HasError()) { return MakeError(FTeskuBatchFailure::FromError(Files.GetError())); }
	const TSharedPtr<FTeskuBatchPayload> Payload = MakeShared<FTeskuBatchPayload>();
	Payload->Files = Files.StealValue();
	return MakeValue(Payload);
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuBatchFailure> FTeskuEditorBatchOperations::RunLocal(FTeskuBatchStageContext& Context,
	const TSharedPtr<FTeskuBatchPayload>& Payload)
{
	if (Context.Stage.Equals(TEXT("prepare"), ESearchCase::IgnoreCase)) { return RunPrepare(Context); }
	if (Context.Stage.Equals(TEXT("apply"), ESearchCase::IgnoreCase)) { return RunApply(Context, Payload); }
	// Permanent, because running the stage again would meet the same unknown name.
	return MakeError(FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Permanent, FString::Printf(TEXT("unknown local stage %s"), *Context.Stage)));
}
