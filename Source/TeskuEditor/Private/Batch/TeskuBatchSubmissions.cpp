// Submit: each cloud stage of a batch item becomes its nodes, links and one run in the batch's
// project graph. Every step is recorded on the stage before the next, so a repeated call after a
// failure, a stop or a restart makes nothing twice; the run request is marked before it is sent.
#include "Batch/TeskuEditorBatchOperations.h"

#include "Api/TeskuStudioApi.h"
#include "Api/TeskuTextureApi.h"
#include "Batch/TeskuBatchStageContext.h"
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Http/TeskuHttpClient.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Scene/TeskuScenePieces.h"

namespace Tesku::Private::BatchSubmissions
{
	using FStep = TValueOrError<void, FTeskuBatchFailure>;

	/** One image of a scene item's image stage: the crop or a reference. */
	struct FSceneImage
	{
		// Label is what the prompt mentions, as in @crop or @ref1. Name is the prefix of the ids
		// recorded for this image, such as ref1_asset_id, and follows the image's place in the
		// list.
		FString Label;
		FString File;
		FString Name;
		// The crop is recorded under keys of its own (image_node_id, image_bound, linked) and its
		// mention goes to the front of the prompt.
		bool bCrop = false;
	};

	/** Marks the run request as about to go; without that mark on disk nothing is sent. */
	FStep MarkSending(FTeskuBatchStageContext& Context)
	{
		// A failed save is Systemic and not Permanent, because the fault lies with the disk and
		// not with this item. Sending anyway would leave a run that a restart knows nothing about.
		if (Context.RunSending()) { return MakeValue(); }
		return MakeError(FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Systemic,
			TEXT("The batch could not save its progress, so no run was sent; it is paused until the disk can be written.")));
	}

	FStep RecordRun(FTeskuBatchStageContext& Context, TValueOrError<FString, FTeskuError> Run)
	{
		// On an error no execution_id is recorded, so the stage never points at a run that was not
		// accepted.
		if (Run.HasError()) { return MakeError(FTeskuBatchFailure::FromError(Run.GetError())); }
		Context.Record(TEXT("execution_id"), Run.GetValue());
		return MakeValue();
	}

	// Never below 0, and a fraction is cut off: row -1 gives 0 and row 2.7 gives 2.
	int32 SceneRow(const TSharedPtr<FJsonObject>& Spec) { return FMath::Max(0, (int32)FTeskuParams::Num(Spec, TEXT("row"), 0.0)); }
	// Retexture rows run the other way from scene rows: row 0 lies at -2 steps and row 3 at -5,
	// while scene rows start at 0 and grow. This keeps the two pipelines apart in one project
	// graph.
	int32 RetextureY(const TSharedPtr<FJsonObject>& Spec) { return FTeskuScenePieces::CanvasStep * (-2 - (int32)FTeskuParams::Num(Spec, TEXT("row"), 0.0)); }

	/** The earlier stage's output, else the item's own field (an item that started at a later stage brings it). */
	FString Earlier(const FTeskuBatchStageContext& Context, const TCHAR* Stage, const TCHAR* Field)
	{
		// The stage's output wins, so an id made in this batch goes before one the item brought
		// along. If neither has the field, the result is empty.
		const FString Found = FTeskuParams::Str(Context.Output(Stage), Field, FString());
		return Found.IsEmpty() ? FTeskuParams::Str(Context.Spec, Field, FString()) : Found;
	}
}

TValueOrError<FString, FTeskuBatchFailure> FTeskuEditorBatchOperations::EnsureNode(FTeskuBatchStageContext& Context, const FTeskuStudioApi& Api,
	const FTeskuGraphRef& Graph, const FString& Key, const TCHAR* Type, double X, double Y)
{
	// A recorded id is returned without any request. Type and position therefore matter only the
	// first time, and each node of a stage needs a Key of its own.
	const FString Recorded = Context.IdString(Key);
	if (!Recorded.IsEmpty()) { return MakeValue(Recorded); }
	TValueOrError<FString, FTeskuError> Made = Api.CreateNode(Graph, Type, X, Y);
	if (Made.HasError()) { return MakeError(FTeskuBatchFailure::FromError(Made.GetError())); }
	// Recorded before the caller can use the node, so a failure in a later step finds it again
	// instead of creating a second one.
	Context.Record(Key, Made.GetValue());
	return MakeValue(Made.StealValue());
}

TValueOrError<void, FTeskuBatchFailure> FTeskuEditorBatchOperations::DoOnce(FTeskuBatchStageContext& Context, const FString& Flag,
	TFunctionRef<TValueOrError<void, FTeskuError>()> Edit)
{
	// For edits that return no id to remember: the flag itself is the record that the edit was
	// made.
	if (FTeskuParams::Bool(Context.Ids, *Flag, false)) { return MakeValue(); }
	TValueOrError<void, FTeskuError> Done = Edit();
	if (Done.HasError()) { return MakeError(FTeskuBatchFailure::FromError(Done.GetError())); }
	// Set only after success, so a failed edit is tried again on the next call.
	Context.Record(Flag, true);
	return MakeValue();
}

TValueOrError<void, FTeskuError> FTeskuEditorBatchOperations::LinkNodes(const FTeskuStudioApi& Api, const FTeskuGraphRef& Graph, const FString& Source,
	const FString& Target, const FString& SourceSocket, const FString& TargetSocket)
{
	// The new link's id is dropped, because DoOnce takes edits without a value and remembers them
	// by flag.
	TValueOrError<FString, FTeskuError> Linked = Api.CreateLink(Graph, Source, Target, SourceSocket, TargetSocket);
	if (Linked.HasError()) { return MakeError(Linked.StealError()); }
	return MakeValue();
}

TValueOrError<void, FTeskuBatchFailure> FTeskuEditorBatchOperations::Submit(FTeskuBatchStageContext& Context)
{
	using namespace Tesku::Private::BatchSubmissions;
	// Comes first, so without a usable session nothing is created in the graph.
	TValueOrError<FTeskuEffectiveSettings, FTeskuBatchFailure> Settings = RequireSession();
	if (Settings.HasError()) { return MakeError(Settings.StealError()); }
	const FTeskuHttpClient Client(Settings.GetValue().ApiKey, Settings.GetValue().ApiEndpoint);
	// The stage's cancel flag is handed to the API, so that a stop can reach requests made deep
	// inside the steps below.
	const FTeskuStudioApi Api(Client, Context.CancelFlag());
	const FTeskuGraphRef Graph = BatchGraph(Context);
	const TSharedPtr<FJsonObject>& Spec = Context.Spec;
	const bool bScene = Context.Pipeline.Equals(TEXT("scene_asset"), ESearchCase::IgnoreCase);
	const int32 Step = FTeskuScenePieces::CanvasStep;

	if (bScene && Context.Stage.Equals(TEXT("image"), ESearchCase::IgnoreCase))
	{
		const int32 Row = SceneRow(Spec);
		TArray<FSceneImage> Images;
		const FString Crop = FTeskuParams::Str(Spec, TEXT("crop_file"), FString());
		// The crop goes in first. That gives it position 0, level with the generation node, and
		// makes it the first of the assets sent with the run.
		if (!Crop.IsEmpty()) { Images.Add({TEXT("crop"), Crop, TEXT("crop"), true}); }
		const TArray<TSharedPtr<FJsonValue>>* References = nullptr;
		if (Spec->TryGetArrayField(TEXT("reference_files"), References))
		{
			for (int32 Index = 0; Index < References->Num(); ++Index)
			{
				const TSharedPtr<FJsonObject> Entry = (*References)[Index]->AsObject();
				Images.Add({FTeskuParams::Str(Entry, TEXT("label"), FString()), FTeskuParams::Str(Entry, TEXT("file"), FString()),
					FString::Printf(TEXT("ref%d"), Index + 1), false});
			}
		}
		// Both lists run parallel to Images: entry 0 of each belongs to image 0. The prompt loop
		// below indexes them by the same position, so an image must not be skipped here.
		TArray<FString> Nodes;
		TArray<FString> Assets;
		for (int32 Position = 0; Position < Images.Num(); ++Position)
		{
			const FSceneImage& Image = Images[Position];
			// With the asset already recorded, the file is not even opened, so a repeated call
			// uploads nothing and works although the batch's copy is gone.
			FString Asset = Context.IdString(Image.Name + TEXT("_asset_id"));
			if (Asset.IsEmpty())
			{
				TArray<uint8> Bytes;
				if (!FFileHelper::LoadFileToArray(Bytes, *Image.File))
				{
					// Permanent, since trying again cannot bring the file back. The code tells a
					// lost crop from a lost reference.
					return MakeError(FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Permanent,
						FString::Printf(TEXT("the batch's copy of %s is gone (%s)."), *Image.Label, *Image.File), Image.bCrop ? TEXT("crop_missing") : TEXT("reference_missing")));
				}
				TValueOrError<FString, FTeskuError> Uploaded = Api.UploadImage(Bytes, FPaths::GetCleanFilename(Image.File));
				if (Uploaded.HasError()) { return MakeError(FTeskuBatchFailure::FromError(Uploaded.GetError())); }
				Asset = Uploaded.StealValue();
				Context.Record(Image.Name + TEXT("_asset_id"), Asset);
			}
			// The images stack up from the item's row in half steps: in row 1 the crop sits at 1
			// step, the first reference at half a step and the second at 0.
			TValueOrError<FString, FTeskuBatchFailure> Node = EnsureNode(Context, Api, Graph, Image.bCrop ? FString(TEXT("image_node_id")) : Image.Name + TEXT("_node_id"),
				FTeskuStudioApi::NodeImage(), 0.0, (double)(Step * Row - (Step / 2) * Position));
			if (Node.HasError()) { return MakeError(Node.StealError()); }
			const FString NodeId = Node.StealValue();
			// DoOnce calls the lambda before it returns, so capturing the loop's locals by
			// reference is fine.
			FStep Bound = DoOnce(Context, Image.bCrop ? FString(TEXT("image_bound")) : Image.Name + TEXT("_bound"),
				[&]() { return Api.SetNodeImage(Graph, NodeId, Asset); });
			if (Bound.HasError()) { return MakeError(Bound.StealError()); }
			Nodes.Add(NodeId);
			Assets.Add(Asset);
		}
		// One column to the right of the images. Scene items go on in this way: the mesh at two
		// steps and the PBR node at three.
		TValueOrError<FString, FTeskuBatchFailure> Generation =
			EnsureNode(Context, Api, Graph, TEXT("generation_node_id"), FTeskuStudioApi::NodeImageGeneration(), (double)Step, (double)(Step * Row));
		if (Generation.HasError()) { return MakeError(Generation.StealError()); }
		const FString GenerationId = Generation.StealValue();
		const FString Mode = FTeskuParams::Str(Spec, TEXT("image_mode"), FString());
		FStep ModeSet = DoOnce(Context, TEXT("mode_set"),
			[&]() { return Api.SetGenerationMode(Graph, GenerationId, Mode.IsEmpty() ? FString(FTeskuStudioApi::ModeObject()) : Mode); });
		if (ModeSet.HasError()) { return MakeError(ModeSet.StealError()); }

		// Built anew on each call and not recorded. As the asset ids come from the record, a
		// repeated call arrives at the same text.
		FString Prompt = FTeskuParams::Str(Spec, TEXT("prompt"), FString());
		for (int32 Position = 0; Position < Images.Num(); ++Position)
		{
			const FSceneImage& Image = Images[Position];
			// The links wait until the generation node exists, which is why they have a loop of
			// their own after the images are bound.
			FStep Linked = DoOnce(Context, Image.bCrop ? FString(TEXT("linked")) : Image.Label + TEXT("_linked"),
				[&]() { return LinkNodes(Api, Graph, Nodes[Position], GenerationId); });
			if (Linked.HasError()) { return MakeError(Linked.StealError()); }
			if (!FTeskuTextureApi::MentionsReference(Prompt, Image.Label))
			{
				// Each image has to be mentioned before its mention can be swapped. With a crop
				// and one reference, "a stool" first becomes "@crop a stool", and @ref1 is added
				// at the end on the next turn. A prompt that already says @crop keeps it where the
				// user put it.
				Prompt = Image.bCrop ? FString::Printf(TEXT("@%s %s"), *Image.Label, *Prompt) : FString::Printf(TEXT("%s @%s"), *Prompt, *Image.Label);
			}
			Prompt = FTeskuTextureApi::SubstituteReference(Prompt, Image.Label, Assets[Position]);
		}
		// Marked only once all the graph edits are done. A failure in any of them returns earlier,
		// so the stage is not taken for one whose run may have gone out.
		FStep Marked = MarkSending(Context);
		if (Marked.HasError()) { return Marked; }
		// The same assets fill both list arguments, in the order of Images. For an item with only
		// a prompt, both are empty.
		return RecordRun(Context, Api.RunImageGeneration(Graph, GenerationId, Prompt, Assets, Assets));
	}

	if (bScene && Context.Stage.Equals(TEXT("mesh"), ESearchCase::IgnoreCase))
	{
		const int32 Row = SceneRow(Spec);
		// For an item that started at mesh these two come from its spec, where Validate made sure
		// they are not empty.
		const FString GenerationId = Earlier(Context, TEXT("image"), TEXT("generation_node_id"));
		const FString ImageAsset = Earlier(Context, TEXT("image"), TEXT("image_asset_id"));
		TValueOrError<FString, FTeskuBatchFailure> Mesh =
			EnsureNode(Context, Api, Graph, TEXT("mesh_node_id"), FTeskuStudioApi::NodeGenerate3d(), (double)(Step * 2), (double)(Step * Row));
		if (Mesh.HasError()) { return MakeError(Mesh.StealError()); }
		const FString MeshId = Mesh.StealValue();
		// The key "linked" is also used by the other stages; the flag is looked up in the ids of
		// the stage at hand.
		FStep Linked = DoOnce(Context, TEXT("linked"), [&]() { return LinkNodes(Api, Graph, GenerationId, MeshId); });
		if (Linked.HasError()) { return Linked; }
		// These are the options Validate worked out and stored, so a bad model or polygon count
		// was refused long before this point.
		FStep Options = DoOnce(Context, TEXT("options_set"), [&]() { return Api.SetGeneration3dOptions(Graph, MeshId, FTeskuParams::Obj(Spec, TEXT("mesh_options"))); });
		if (Options.HasError()) { return Options; }
		FStep Marked = MarkSending(Context);
		if (Marked.HasError()) { return Marked; }
		return RecordRun(Context, Api.RunImageTo3d(Graph, MeshId, ImageAsset));
	}

	if (!bScene && Context.Stage.Equals(TEXT("edit"), ESearchCase::IgnoreCase)) { return SubmitEdit(Context, Client, Api, Graph); }

	// The PBR maps of either pipeline: from the mesh node (scene) or the edit node (retexture).
	FString Source;
	// Stays empty for a retexture, which has no condition, and for a scene item that asked for
	// none. The run is then requested without one.
	FString Condition;
	double X = 0.0;
	double Y = 0.0;
	if (bScene)
	{
		// Falls back to the mesh_node_id in the spec, which an item started at pbr had to bring.
		Source = Earlier(Context, TEXT("mesh"), TEXT("mesh_node_id"));
		X = Step * 3;
		Y = Step * SceneRow(Spec);
		// An item started at mesh has no image stage of its own: its spec's approved image conditions the maps.
		Condition = FTeskuParams::Str(Spec, TEXT("condition"), FString()).Equals(TEXT("generated_image"), ESearchCase::IgnoreCase)
			? Earlier(Context, TEXT("image"), TEXT("image_asset_id"))
			: FTeskuParams::Str(Spec, TEXT("condition_image_asset_id"), FString());
	}
	else
	{
		// No fallback to the spec here: a retexture has no start stage to choose, so its edit node
		// can only come from the edit stage's output.
		Source = FTeskuParams::Str(Context.Output(TEXT("edit")), TEXT("edit_node_id"), FString());
		X = Step * 2;
		Y = RetextureY(Spec);
	}
	TValueOrError<FString, FTeskuBatchFailure> Pbr = EnsureNode(Context, Api, Graph, TEXT("pbr_node_id"), FTeskuStudioApi::NodeGeneratePbr(), X, Y);
	if (Pbr.HasError()) { return MakeError(Pbr.StealError()); }
	const FString PbrId = Pbr.StealValue();
	FStep Linked = DoOnce(Context, TEXT("linked"), [&]() { return LinkNodes(Api, Graph, Source, PbrId); });
	if (Linked.HasError()) { return Linked; }
	// Recorded with the stage, so that the image behind the maps can be told from the record. No
	// flag is needed, as writing the same value again changes nothing.
	if (!Condition.IsEmpty()) { Context.Record(TEXT("condition_image_asset_id"), Condition); }
	FStep Marked = MarkSending(Context);
	if (Marked.HasError()) { return Marked; }
	return RecordRun(Context, Api.RunProjectPbr(Graph, PbrId, Condition));
}

TValueOrError<void, FTeskuBatchFailure> FTeskuEditorBatchOperations::SubmitEdit(FTeskuBatchStageContext& Context, const FTeskuHttpClient& Client,
	const FTeskuStudioApi& Api, const FTeskuGraphRef& Graph)
{
	using namespace Tesku::Private::BatchSubmissions;
	const FTeskuTextureApi Texture(Client, Context.CancelFlag());
	const TSharedPtr<FJsonObject>& Spec = Context.Spec;
	const double Y = RetextureY(Spec);
	const int32 Step = FTeskuScenePieces::CanvasStep;

	// A recorded source node means that an earlier call got this far, and both the search for a
	// branch and the upload are passed over.
	FString SourceId = Context.IdString(TEXT("source_node_id"));
	FString MeshAsset = Context.IdString(TEXT("mesh_asset_id"));
	const TSharedPtr<FJsonObject> Prepared = Context.Output(TEXT("prepare"));
	const TSharedPtr<FJsonObject> Branch = FTeskuParams::Obj(Prepared, TEXT("branch"));
	// An existing studio branch is tried only if the prepare stage found one and it has not been
	// declined. Otherwise the exported mesh is uploaded.
	if (SourceId.IsEmpty() && Branch.IsValid() && Context.IdString(TEXT("branch_declined")).IsEmpty())
	{
		// The position is given in canvas steps, not units: row 3 gives -5, the same row that
		// RetextureY would reach after multiplying.
		TValueOrError<FStudioSource, FTeskuBatchFailure> Found =
			FindStudioSource(Context, Api, Graph, Branch, -(double)(int32)FTeskuParams::Num(Spec, TEXT("row"), 0.0) - 2.0);
		if (Found.HasError()) { return MakeError(Found.StealError()); }
		SourceId = Found.GetValue().NodeId;
		// An empty node id is not a failure; it means the branch gave no source. MeshAsset then
		// keeps what was recorded, so the upload below is not repeated if it had already been
		// made.
		if (!SourceId.IsEmpty()) { MeshAsset = Found.GetValue().MeshAssetId; }
	}
	if (SourceId.IsEmpty())
	{
		// Covers a call that uploaded the mesh but failed before its node was made: the recorded
		// asset is used again and the GLB is not read.
		if (MeshAsset.IsEmpty())
		{
			TArray<uint8> Glb;
			if (!FFileHelper::LoadFileToArray(Glb, *FTeskuParams::Str(Prepared, TEXT("glb_path"), FString())))
			{
				// Permanent, because only preparing the item again writes a new export.
				return MakeError(FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Permanent,
					TEXT("the mesh exported when the item was prepared is gone; reprepare it."), TEXT("export_missing")));
			}
			TValueOrError<FString, FTeskuError> Uploaded =
				Texture.UploadStudioMesh(Glb, SafeObjectName(FTeskuParams::Str(Spec, TEXT("key_object"), FString())) + TEXT(".glb"));
			if (Uploaded.HasError()) { return MakeError(FTeskuBatchFailure::FromError(Uploaded.GetError())); }
			MeshAsset = Uploaded.StealValue();
			const TSharedPtr<FJsonObject> Upload = MakeShared<FJsonObject>();
			Upload->SetStringField(TEXT("mesh_asset_id"), MeshAsset);
			Upload->SetStringField(TEXT("source_mode"), TEXT("upload"));
			// The asset id and its mode go into the record in one call, so neither can be found
			// there without the other.
			Context.Record(Upload);
		}
		TValueOrError<FString, FTeskuBatchFailure> Source = EnsureNode(Context, Api, Graph, TEXT("source_node_id"), FTeskuTextureApi::NodeOriginal3d(), 0.0, Y);
		if (Source.HasError()) { return MakeError(Source.StealError()); }
		SourceId = Source.StealValue();
		// Only a node made here needs its mesh set. A source taken from a branch skips this whole
		// block.
		FStep Bound = DoOnce(Context, TEXT("source_bound"), [&]() { return Api.SetNodeTexture(Graph, SourceId, MeshAsset); });
		if (Bound.HasError()) { return Bound; }
	}

	TValueOrError<FString, FTeskuBatchFailure> Edit = EnsureNode(Context, Api, Graph, TEXT("edit_node_id"), FTeskuTextureApi::Node3dRetexture(), (double)Step, Y);
	if (Edit.HasError()) { return MakeError(Edit.StealError()); }
	const FString EditId = Edit.StealValue();
	// Made for either kind of source, so the edit node depends on SourceId alone and not on how it
	// was found.
	FStep Linked = DoOnce(Context, TEXT("linked"),
		[&]() { return LinkNodes(Api, Graph, SourceId, EditId, FTeskuTextureApi::SocketMesh(), FTeskuTextureApi::SocketMesh()); });
	if (Linked.HasError()) { return Linked; }

	// A local copy: the asset id is put into this text only, and the spec keeps the label for a
	// later call.
	FString Text = FTeskuParams::Str(Spec, TEXT("text"), FString());
	FString ReferenceAsset;
	const FString ReferenceFile = FTeskuParams::Str(Spec, TEXT("reference_file"), FString());
	if (!ReferenceFile.IsEmpty())
	{
		// As with the scene images, a recorded asset spares both the file and the upload.
		ReferenceAsset = Context.IdString(TEXT("reference_asset_id"));
		if (ReferenceAsset.IsEmpty())
		{
			TArray<uint8> Bytes;
			if (!FFileHelper::LoadFileToArray(Bytes, *ReferenceFile))
			{
				return MakeError(FTeskuBatchFailure::Make(ETeskuBatchFailureKind::Permanent,
					FString::Printf(TEXT("the batch's copy of the reference is gone (%s)."), *ReferenceFile), TEXT("reference_missing")));
			}
			TValueOrError<FString, FTeskuError> Uploaded = Api.UploadImage(Bytes, FPaths::GetCleanFilename(ReferenceFile));
			if (Uploaded.HasError()) { return MakeError(FTeskuBatchFailure::FromError(Uploaded.GetError())); }
			ReferenceAsset = Uploaded.StealValue();
			Context.Record(TEXT("reference_asset_id"), ReferenceAsset);
		}
		// It shares the source node's column, so it is moved by half a step: with the source of
		// row 0 at -2 steps, the reference sits at -1.5.
		TValueOrError<FString, FTeskuBatchFailure> Node =
			EnsureNode(Context, Api, Graph, TEXT("reference_node_id"), FTeskuStudioApi::NodeImage(), 0.0, Y + Step / 2);
		if (Node.HasError()) { return MakeError(Node.StealError()); }
		const FString NodeId = Node.StealValue();
		FStep Bound = DoOnce(Context, TEXT("reference_bound"), [&]() { return Api.SetNodeImage(Graph, NodeId, ReferenceAsset); });
		if (Bound.HasError()) { return Bound; }
		// Goes into the references socket of the edit node, while the mesh link above uses the
		// mesh socket. The sockets are therefore named instead of left to the defaults.
		FStep RefLinked = DoOnce(Context, TEXT("reference_linked"),
			[&]() { return LinkNodes(Api, Graph, NodeId, EditId, FTeskuTextureApi::SocketImage(), FTeskuTextureApi::SocketReferences()); });
		if (RefLinked.HasError()) { return RefLinked; }
		// An unmentioned reference still guides the look; it gets no mention of its own.
		const FString Label = FTeskuParams::Str(Spec, TEXT("reference_label"), FString());
		// With the label "reference", a text that mentions @reference gets the asset in its place.
		// In either case the asset is passed to the run as an argument of its own.
		if (FTeskuTextureApi::MentionsReference(Text, Label)) { Text = FTeskuTextureApi::SubstituteReference(Text, Label, ReferenceAsset); }
	}

	// As in Submit, this stays the last step before the request, after all nodes, links and
	// uploads are in place.
	FStep Marked = MarkSending(Context);
	if (Marked.HasError()) { return Marked; }
	// Mode and workflow were checked and given their defaults by Validate. ReferenceAsset is empty
	// for an item without a reference.
	return RecordRun(Context, Texture.Run3dRetexture(Graph, EditId, MeshAsset, Text, ReferenceAsset, FTeskuParams::Str(Spec, TEXT("mode"), FString()),
		FTeskuParams::Str(Spec, TEXT("workflow"), FString())));
}
