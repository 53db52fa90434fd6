/*
 * Turns a generated reference image into a textured 3D asset by building and running two linked
 * nodes on the project's canvas. SubmitSceneMesh checks the session, project and options and
 * captures them in a task; SceneMeshStep then works through the task inside the job. The mesh node
 * must be created, linked, configured, run and finished before the PBR node is added, because the
 * second node takes its input from the first. The call slot taken at the start is passed to both
 * waits, and the ids are traced as they become known. The job imports nothing and ends with the
 * PBR asset's id.
 */
#include "Scene/TeskuSceneJobs.h"

#include "Api/TeskuExecutionState.h"
#include "Api/TeskuStudioApi.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Scene/TeskuSceneCallGate.h"
#include "Scene/TeskuSceneMeshTask.h"
#include "Scene/TeskuScenePieces.h"
#include "Services/TeskuGenerateService.h"
#include "Settings/TeskuConfig.h"

namespace Tesku::Private::SceneMeshJob
{
	using FObjectResult = TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>;

	// Runs the two generations one after the other and returns at the first failure. Nodes and
	// links made before that point are not removed here, so a failed job can leave a partly built
	// row on the canvas.
	FObjectResult SceneMeshStep(FTeskuJobContext& Context, const FTeskuSceneMeshTask& Task)
	{
		const TSharedPtr<FJsonObject> Options = Task.Selection.OptionsBody();
		Context.Trace(TEXT("stage"), TEXT("mesh_setup"));
		Context.Trace(TEXT("label"), Task.Label);
		Context.Trace(TEXT("project_id"), Task.Graph.ProjectId);
		Context.Trace(TEXT("generation_node_id"), Task.GenerationNodeId);
		Context.Trace(TEXT("image_asset_id"), Task.ImageAssetId);
		Context.Trace(TEXT("options"), MakeShared<FJsonValueObject>(Options));

		// Taken before the first API call, because jobs of this kind run side by side and share a
		// limit on how many talk to the service. A failed Acquire is answered as a cancellation
		// and not as a service error.
		FTeskuSceneCallGate::FSlot Slot(Context.CancelFlag());
		if (!Slot.Acquire())
		{
			return MakeError(FTeskuError::Cancelled());
		}
		const FTeskuHttpClient Client(Task.Settings.ApiKey, Task.Settings.ApiEndpoint);
		const FTeskuStudioApi Api(Client, Context.CancelFlag());
		// Adds the label to errors from direct API calls. Errors from WaitForSceneRun skip this
		// helper, since that method is given the label itself.
		auto Fail = [&Task](FTeskuError Error) -> FObjectResult { return MakeError(FTeskuScenePieces::PrefixSceneError(Task.Label, MoveTemp(Error))); };

		// The mesh goes in column 2 and its PBR node in column 3 of the same row, which keeps one
		// object's nodes side by side.
		const FVector2D MeshAt = FTeskuScenePieces::CanvasPosition(2, Task.Row);
		TValueOrError<FString, FTeskuError> MeshNode = Api.CreateNode(Task.Graph, TEXT("generate-3d"), MeshAt.X, MeshAt.Y);
		if (MeshNode.HasError()) { return Fail(MeshNode.StealError()); }
		const FString MeshNodeId = MeshNode.StealValue();
		Context.Trace(TEXT("mesh_node_id"), MeshNodeId);
		TValueOrError<FString, FTeskuError> MeshLink = Api.CreateLink(Task.Graph, Task.GenerationNodeId, MeshNodeId, FString(), FString());
		if (MeshLink.HasError()) { return Fail(MeshLink.StealError()); }
		// The options are stored on the node before it runs; RunImageTo3d is given only the node
		// and the image, so they have to be in place by then.
		TValueOrError<void, FTeskuError> SetOptions = Api.SetGeneration3dOptions(Task.Graph, MeshNodeId, Options);
		if (SetOptions.HasError()) { return Fail(SetOptions.StealError()); }

		Context.Progress(FString::Printf(TEXT("%s: generating the mesh with %s..."), *Task.Label, *Task.Selection.Model.DisplayName), -1.0f);
		Context.Trace(TEXT("stage"), TEXT("mesh"));
		TValueOrError<FString, FTeskuError> MeshRun = Api.RunImageTo3d(Task.Graph, MeshNodeId, Task.ImageAssetId);
		if (MeshRun.HasError()) { return Fail(MeshRun.StealError()); }
		Context.Trace(TEXT("mesh_execution_id"), MeshRun.GetValue());
		// The run call only yields an execution id. This wait is what makes the output below worth
		// reading, and it uses the mesh's own poll interval and timeout, apart from those of the
		// PBR run.
		TValueOrError<void, FTeskuError> MeshDone = FTeskuScenePieces::WaitForSceneRun(Context, Api, Slot, Task.Label, MeshRun.GetValue(), Task.Timings.MeshPollSeconds,
			Task.Timings.MeshTimeoutSeconds, TEXT("mesh"), TEXT("mesh"));
		if (MeshDone.HasError()) { return MakeError(MeshDone.StealError()); }

		// Reading is given a number of attempts and a delay, as the output may not be there at
		// once after the run ends. The mesh is read under the key texture_asset_id, the same key
		// the PBR node uses.
		TValueOrError<FString, FTeskuError> MeshAsset =
			Api.ReadNodeOutput(Task.Graph, MeshNodeId, TEXT("texture_asset_id"), Task.Timings.OutputAttempts, Task.Timings.OutputRetrySeconds);
		if (MeshAsset.HasError()) { return Fail(MeshAsset.StealError()); }
		const FString MeshAssetId = MeshAsset.StealValue();
		Context.Trace(TEXT("stage"), TEXT("pbr_setup"));
		// Traced before the PBR work begins, so the finished mesh can still be found from the job
		// when a later step fails.
		Context.Trace(TEXT("mesh_asset_id"), MeshAssetId);

		const FVector2D PbrAt = FTeskuScenePieces::CanvasPosition(3, Task.Row);
		TValueOrError<FString, FTeskuError> PbrNode = Api.CreateNode(Task.Graph, TEXT("generate-pbr-textures"), PbrAt.X, PbrAt.Y);
		if (PbrNode.HasError()) { return Fail(PbrNode.StealError()); }
		const FString PbrNodeId = PbrNode.StealValue();
		Context.Trace(TEXT("pbr_node_id"), PbrNodeId);
		// Ties the PBR node to the mesh. MeshAssetId is not passed to RunProjectPbr, so this link
		// has to exist before the run.
		TValueOrError<FString, FTeskuError> PbrLink = Api.CreateLink(Task.Graph, MeshNodeId, PbrNodeId, FString(), FString());
		if (PbrLink.HasError()) { return Fail(PbrLink.StealError()); }

		Context.Progress(FString::Printf(TEXT("%s: adding PBR..."), *Task.Label), -1.0f);
		Context.Trace(TEXT("stage"), TEXT("pbr"));
		TValueOrError<FString, FTeskuError> PbrRun = Api.RunProjectPbr(Task.Graph, PbrNodeId, FString());
		if (PbrRun.HasError()) { return Fail(PbrRun.StealError()); }
		Context.Trace(TEXT("pbr_execution_id"), PbrRun.GetValue());
		TValueOrError<void, FTeskuError> PbrDone = FTeskuScenePieces::WaitForSceneRun(Context, Api, Slot, Task.Label, PbrRun.GetValue(), Task.Timings.PbrPollSeconds,
			Task.Timings.PbrTimeoutSeconds, TEXT("pbr"), TEXT("PBR"));
		if (PbrDone.HasError()) { return MakeError(PbrDone.StealError()); }

		TValueOrError<FString, FTeskuError> PbrAsset =
			Api.ReadNodeOutput(Task.Graph, PbrNodeId, TEXT("texture_asset_id"), Task.Timings.OutputAttempts, Task.Timings.OutputRetrySeconds);
		if (PbrAsset.HasError()) { return Fail(PbrAsset.StealError()); }
		const FString PbrAssetId = PbrAsset.StealValue();
		Context.Trace(TEXT("stage"), TEXT("done"));
		Context.Trace(TEXT("pbr_asset_id"), PbrAssetId);

		// The job counts as complete here although minting goes on at the service; the returned
		// pbr_asset_id is what import_scene_asset needs later.
		Context.Progress(FString::Printf(TEXT("%s: PBR done; Tesku is minting it."), *Task.Label), 1.0f);
		const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetStringField(TEXT("label"), Task.Label);
		Result->SetStringField(TEXT("mesh_node_id"), MeshNodeId);
		Result->SetStringField(TEXT("mesh_asset_id"), MeshAssetId);
		Result->SetStringField(TEXT("pbr_node_id"), PbrNodeId);
		Result->SetStringField(TEXT("pbr_asset_id"), PbrAssetId);
		Result->SetObjectField(TEXT("options"), Options);
		Result->SetStringField(TEXT("project"), Task.Project.Name);
		return MakeValue(Result);
	}
}

// Checks what can be checked before a job exists, so a bad option is answered directly and creates
// no node. The node id, image id and row are passed on as given, without a check here.
FTeskuSceneJobs::FJobResult FTeskuSceneJobs::SubmitSceneMesh(const FString& GenerationNodeId, const FString& ImageAssetId, const FString& Label, int32 Row,
	const FString& Model, int32 PolygonCount, const FString& Texture)
{
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, true);
	if (Session.HasError()) { return MakeError(Session.StealError()); }
	TValueOrError<FTeskuStudioProject, FTeskuError> Project = FTeskuScenePieces::ResolveSaveProject();
	if (Project.HasError()) { return MakeError(Project.StealError()); }

	FTeskuSceneMeshTask Task;
	// Cleaned before the options are checked, because the error below already uses the label.
	Task.Label = FTeskuScenePieces::CleanSceneLabel(Label);
	TValueOrError<FTeskuGen3dSelection, FTeskuError> Selection = FTeskuScenePieces::CheckSceneMeshOptions(Model, PolygonCount, Texture);
	if (Selection.HasError())
	{
		FTeskuError Error = Selection.StealError();
		Error.Message = FString::Printf(TEXT("%s: %s"), *Task.Label, *Error.Message);
		return MakeError(MoveTemp(Error));
	}
	Task.Settings = Session.StealValue();
	Task.Project = Project.StealValue();
	// Read from the project stored in the task, so it has to follow the assignment above; Project
	// has already given up its value.
	Task.Graph = Task.Project.Graph();
	Task.GenerationNodeId = GenerationNodeId;
	Task.ImageAssetId = ImageAssetId;
	Task.Row = Row;
	Task.Selection = Selection.StealValue();
	Task.Timings = FTeskuGenerateService::Get().Timings;

	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("label"), Task.Label);
	Params->SetObjectField(TEXT("options"), Task.Selection.OptionsBody());
	const FString First = FString::Printf(TEXT("%s: starting..."), *Task.Label);
	// The task moves into the lambda, so Params and First are built from it beforehand. The step
	// takes it by const reference, which works because the lambda owns it while the step runs.
	return FTeskuJobManager::Get().Start(TEXT("scene_mesh"), Params, NAME_None, FString(), First,
		[Task = MoveTemp(Task)](FTeskuJobContext& Context) { return Tesku::Private::SceneMeshJob::SceneMeshStep(Context, Task); });
}
