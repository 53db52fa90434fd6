/*
 * Starts and runs the job that turns a cropped picture into a generated reference image on the
 * project's canvas. The submit function checks the input, prepares the picture to upload and
 * gathers everything in a task, which it moves into the lambda given to the job manager. The job
 * then uploads the picture, builds an image node linked to a generation node, runs that node,
 * waits, and downloads the output. Later steps need the ids returned by earlier ones, so their
 * order is fixed and the first failure ends the job. A call slot is taken before the service is
 * called and given up during the wait.
 */
#include "Scene/TeskuSceneJobs.h"

#include "Api/TeskuExecutionState.h"
#include "Api/TeskuStudioApi.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Scene/TeskuSceneCallGate.h"
#include "Scene/TeskuScenePieces.h"
#include "Scene/TeskuSceneReferenceTask.h"
#include "Services/TeskuGenerateService.h"
#include "Settings/TeskuConfig.h"

namespace Tesku::Private::SceneReferenceJob
{
	using FObjectResult = TValueOrError<TSharedPtr<FJsonObject>, FTeskuError>;

	// Carries the job from the upload through to the result object, not just the upload. Service
	// errors go out through Fail with the label in front; a cancelled slot and an unreadable file
	// return directly.
	FObjectResult SceneUploadStep(FTeskuJobContext& Context, const FTeskuSceneReferenceTask& Task)
	{
		// Traced before the slot is asked for, so a job still queueing for one already shows what
		// it is about.
		Context.Trace(TEXT("stage"), TEXT("upload"));
		Context.Trace(TEXT("label"), Task.Label);
		Context.Trace(TEXT("project_id"), Task.Graph.ProjectId);
		Context.Trace(TEXT("graph_id"), Task.Graph.GraphId);
		Context.Trace(TEXT("crop_path"), Task.CropPath);

		// The slot watches the job's cancel flag, and a failed Acquire is reported as a
		// cancellation. WaitForSceneRun later releases and retakes this same slot, so it has to
		// live for the whole function.
		FTeskuSceneCallGate::FSlot Slot(Context.CancelFlag());
		if (!Slot.Acquire())
		{
			return MakeError(FTeskuError::Cancelled());
		}
		TArray<uint8> Bytes;
		// The file is read when the job runs, not when it is submitted, so it may have gone since
		// it was checked or written.
		if (!FFileHelper::LoadFileToArray(Bytes, *Task.UploadPath))
		{
			return MakeError(FTeskuError::Service(FString::Printf(TEXT("Could not read %s."), *Task.UploadPath), TEXT("file_not_found")));
		}

		// Client is declared before Api, so it is destroyed after the Api built on it.
		const FTeskuHttpClient Client(Task.Settings.ApiKey, Task.Settings.ApiEndpoint);
		const FTeskuStudioApi Api(Client, Context.CancelFlag());
		auto Fail = [&Task](FTeskuError Error) -> FObjectResult { return MakeError(FTeskuScenePieces::PrefixSceneError(Task.Label, MoveTemp(Error))); };

		Context.Progress(FString::Printf(TEXT("%s: uploading the crop..."), *Task.Label), -1.0f);
		TValueOrError<FString, FTeskuError> Upload = Api.UploadImage(Bytes, FPaths::GetCleanFilename(Task.UploadPath));
		if (Upload.HasError()) { return Fail(Upload.StealError()); }
		const FString CropAssetId = Upload.StealValue();
		// Each id is traced as soon as it is known, so a job that fails midway still shows what it
		// had already created on the service.
		Context.Trace(TEXT("stage"), TEXT("nodes"));
		Context.Trace(TEXT("crop_asset_id"), CropAssetId);

		// The crop goes in column 0 and the generation node in column 1 of the same row: row 2
		// puts them at (0, 800) and (400, 800).
		const FVector2D ImageAt = FTeskuScenePieces::CanvasPosition(0, Task.Row);
		TValueOrError<FString, FTeskuError> ImageNode = Api.CreateNode(Task.Graph, TEXT("image"), ImageAt.X, ImageAt.Y);
		if (ImageNode.HasError()) { return Fail(ImageNode.StealError()); }
		const FString ImageNodeId = ImageNode.StealValue();
		Context.Trace(TEXT("image_node_id"), ImageNodeId);
		TValueOrError<void, FTeskuError> SetImage = Api.SetNodeImage(Task.Graph, ImageNodeId, CropAssetId);
		if (SetImage.HasError()) { return Fail(SetImage.StealError()); }

		const FVector2D GenerationAt = FTeskuScenePieces::CanvasPosition(1, Task.Row);
		TValueOrError<FString, FTeskuError> GenerationNode = Api.CreateNode(Task.Graph, TEXT("image-generation"), GenerationAt.X, GenerationAt.Y);
		if (GenerationNode.HasError()) { return Fail(GenerationNode.StealError()); }
		const FString GenerationNodeId = GenerationNode.StealValue();
		Context.Trace(TEXT("generation_node_id"), GenerationNodeId);
		TValueOrError<void, FTeskuError> Mode = Api.SetGenerationMode(Task.Graph, GenerationNodeId, TEXT("object"));
		if (Mode.HasError()) { return Fail(Mode.StealError()); }
		TValueOrError<FString, FTeskuError> Link = Api.CreateLink(Task.Graph, ImageNodeId, GenerationNodeId, FString(), FString());
		if (Link.HasError()) { return Fail(Link.StealError()); }

		// The prompt can only be composed now, since the crop's asset id does not exist before the
		// upload.
		const FString Prompt = FTeskuScenePieces::ComposeScenePrompt(Task.Prompt, CropAssetId);
		Context.Progress(FString::Printf(TEXT("%s: generating the reference image..."), *Task.Label), -1.0f);
		Context.Trace(TEXT("stage"), TEXT("reference"));
		TValueOrError<FString, FTeskuError> Run = Api.RunImageGeneration(Task.Graph, GenerationNodeId, Prompt, {CropAssetId}, {CropAssetId});
		if (Run.HasError()) { return Fail(Run.StealError()); }
		const FString ExecutionId = Run.StealValue();
		Context.Trace(TEXT("reference_execution_id"), ExecutionId);

		// On success the slot is held again when this returns, which the output read and the
		// download below rely on.
		TValueOrError<void, FTeskuError> Done = FTeskuScenePieces::WaitForSceneRun(Context, Api, Slot, Task.Label, ExecutionId, Task.Timings.ImagePollSeconds,
			Task.Timings.ImageTimeoutSeconds, TEXT("reference"), TEXT("reference image"));
		// WaitForSceneRun has already put the label in front; going through Fail would give
		// "Chair: Chair: ...".
		if (Done.HasError()) { return MakeError(Done.StealError()); }

		TValueOrError<FString, FTeskuError> Output = Api.ReadNodeOutput(Task.Graph, GenerationNodeId, TEXT("image_asset_id"), Task.Timings.OutputAttempts,
			Task.Timings.OutputRetrySeconds);
		if (Output.HasError()) { return Fail(Output.StealError()); }
		const FString ImageAssetId = Output.StealValue();
		TValueOrError<FString, FTeskuError> Downloaded = FTeskuScenePieces::DownloadSceneImage(Api, Task.Settings, Task.Project.Name, ImageAssetId);
		if (Downloaded.HasError()) { return Fail(Downloaded.StealError()); }

		Context.Progress(FString::Printf(TEXT("%s: reference image ready."), *Task.Label), 1.0f);
		const TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
		Result->SetStringField(TEXT("label"), Task.Label);
		Result->SetStringField(TEXT("crop_asset_id"), CropAssetId);
		Result->SetStringField(TEXT("image_node_id"), ImageNodeId);
		Result->SetStringField(TEXT("generation_node_id"), GenerationNodeId);
		Result->SetStringField(TEXT("image_asset_id"), ImageAssetId);
		Result->SetStringField(TEXT("image_path"), Downloaded.GetValue());
		// The prompt as it was sent, with the crop's asset token in it, not the text the caller
		// entered.
		Result->SetStringField(TEXT("prompt"), Prompt);
		Result->SetStringField(TEXT("project"), Task.Project.Name);
		Result->SetObjectField(TEXT("framing"), Task.Framing);
		return MakeValue(Result);
	}
}

// Checks run one after another and the first failure is returned with no job started. Call it on
// the game thread, as ResolveSaveProject requires.
FTeskuSceneJobs::FJobResult FTeskuSceneJobs::SubmitSceneReference(const FString& Label, const FString& CropPath, const FString& Prompt, int32 Row,
	const FString& Framing, double Margin)
{
	TValueOrError<FTeskuEffectiveSettings, FTeskuError> Session = FTeskuConfig::OpenSession(true, true);
	if (Session.HasError()) { return MakeError(Session.StealError()); }
	TValueOrError<FString, FTeskuError> Crop = FTeskuScenePieces::ResolveCropPath(CropPath);
	if (Crop.HasError()) { return MakeError(Crop.StealError()); }
	TValueOrError<FString, FTeskuError> Checked = FTeskuScenePieces::CheckScenePrompt(Prompt);
	if (Checked.HasError()) { return MakeError(Checked.StealError()); }
	TValueOrError<FTeskuStudioProject, FTeskuError> Project = FTeskuScenePieces::ResolveSaveProject();
	if (Project.HasError()) { return MakeError(Project.StealError()); }
	// Case does not matter, so "Square" is accepted, but there is no default: an empty framing is
	// refused below.
	const bool bSquare = Framing.Equals(TEXT("square"), ESearchCase::IgnoreCase);
	if (!bSquare && !Framing.Equals(TEXT("as_is"), ESearchCase::IgnoreCase))
	{
		return MakeError(FTeskuError::Service(TEXT("framing must be one of ['as_is', 'square']."), TEXT("invalid_framing")));
	}
	// The margin is checked for "as_is" too, although only "square" uses it, so 0.6 is refused
	// with either framing.
	TValueOrError<void, FTeskuError> MarginOk = FTeskuScenePieces::CheckSceneMargin(Margin);
	if (MarginOk.HasError()) { return MakeError(MarginOk.StealError()); }

	// Values are moved out of the results only here, once every check has passed.
	FTeskuSceneReferenceTask Task;
	Task.Settings = Session.StealValue();
	Task.Project = Project.StealValue();
	Task.Label = FTeskuScenePieces::CleanSceneLabel(Label);
	Task.CropPath = Crop.StealValue();
	Task.Prompt = Checked.StealValue();
	Task.Row = Row;
	if (bSquare)
	{
		// Needs the task's cache folder and full crop path, so both are filled in above.
		const FString Output = FTeskuScenePieces::SquareCropPath(Task.Settings.CacheDir, Task.CropPath);
		// Framing happens in this call and not in the job, so a picture that cannot be framed is
		// reported straight to the caller.
		TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Framed = FTeskuScenePieces::FrameSceneCrop(Task.CropPath, Output, Margin);
		if (Framed.HasError())
		{
			FTeskuError Error = Framed.StealError();
			// Only the message is rewritten; the error keeps its kind and code.
			Error.Message = FString::Printf(TEXT("Could not frame %s: %s"), *FPaths::GetCleanFilename(Task.CropPath), *Error.Message);
			return MakeError(MoveTemp(Error));
		}
		Task.Framing = Framed.StealValue();
		Task.UploadPath = Output;
	}
	else
	{
		Task.Framing = MakeShared<FJsonObject>();
		Task.Framing->SetStringField(TEXT("framing"), TEXT("as_is"));
		// A crop that does not decode is still sent as it is; it only has no size to report.
		TValueOrError<FIntPoint, FTeskuError> Size = FTeskuScenePieces::ReadSceneImageSize(Task.CropPath);
		if (Size.HasValue())
		{
			// Width first, then height: a 640 by 480 crop is recorded as [640, 480].
			Task.Framing->SetArrayField(TEXT("source_size"),
				{MakeShared<FJsonValueNumber>((double)Size.GetValue().X), MakeShared<FJsonValueNumber>((double)Size.GetValue().Y)});
		}
		Task.UploadPath = Task.CropPath;
	}
	Task.Graph = Task.Project.Graph();
	// The job works with its own copy of the timings, so a later change in the service does not
	// reach a job already submitted.
	Task.Timings = FTeskuGenerateService::Get().Timings;

	const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
	Params->SetStringField(TEXT("label"), Task.Label);
	Params->SetNumberField(TEXT("row"), Row);
	const FString First = FString::Printf(TEXT("%s: starting..."), *Task.Label);
	// The capture moves Task away, so Params and First are built beforehand; Task must not be read
	// after this. The lambda owns the task, which therefore lives as long as the job's function
	// does.
	return FTeskuJobManager::Get().Start(TEXT("scene_reference"), Params, NAME_None, FString(), First,
		[Task = MoveTemp(Task)](FTeskuJobContext& Context) { return Tesku::Private::SceneReferenceJob::SceneUploadStep(Context, Task); });
}
