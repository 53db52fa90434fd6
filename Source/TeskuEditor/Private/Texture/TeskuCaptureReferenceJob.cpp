/*
 * Turns something in the level into an asset on the service and reports it as a JSON object with
 * the new id. The mode picks one of two paths: a picture of the view, or the target mesh exported
 * as GLB. Both paths fetch their bytes through Context.OnMain, upload them from the worker thread
 * and then fill the same Result object. The first error ends the job, so an answer always carries
 * an asset id.
 */
#include "Texture/TeskuCaptureReferenceJob.h"

#include "Api/TeskuTextureApi.h"
#include "Dom/JsonObject.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJobContext.h"
#include "Texture/TeskuLookNames.h"
#include "Texture/TeskuReferenceCapture.h"
#include "Texture/TeskuTextureJobInputs.h"

namespace Tesku::Private::CaptureReferenceJob
{
	/** The upload's error with its message inside a sentence; kind and code kept. */
	FTeskuError UploadFailed(const FTeskuError& Error)
	{
		FTeskuError Copy = Error;
		Copy.Message = FString::Printf(TEXT("Upload failed: %s"), *Error.Message);
		return Copy;
	}
}

TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuTexture::RunCaptureReferenceJob(FTeskuJobContext& Context, const FTeskuCaptureInput& Input)
{
	using namespace Tesku::Private::CaptureReferenceJob;
	const FTeskuHttpClient Client(Input.Settings.ApiKey, Input.Settings.ApiEndpoint);
	const FTeskuTextureApi Api(Client, Context.CancelFlag());
	TSharedPtr<FJsonObject> Result = MakeShared<FJsonObject>();
	Result->SetStringField(TEXT("mode"), Input.Mode);

	// The comparison ignores case, and every other mode text goes down the picture path, where
	// CaptureByMode has to deal with it.
	if (!Input.Mode.Equals(TEXT("SELECTED_MESH"), ESearchCase::IgnoreCase))
	{
		Context.Progress(TEXT("Capturing..."), -1.0f);
		// The closure runs on another thread, so it holds its own copy of the mode instead of a
		// reference into Input.
		const FString Mode = Input.Mode;
		TValueOrError<FTeskuCaptureImage, FTeskuError> Captured =
			Context.OnMain<FTeskuCaptureImage>([Mode]() { return TeskuCapture::CaptureByMode(Mode); }, 120.0);
		if (Captured.HasError()) { return MakeError(Captured.StealError()); }
		// Image refers into Captured, so Captured must not be moved from before the last field
		// below is read.
		const FTeskuCaptureImage& Image = Captured.GetValue();
		Context.Progress(TEXT("Uploading the image..."), 0.5f);
		TValueOrError<FString, FTeskuError> Uploaded = Api.UploadStudioImage(Image.Png, FString::Printf(TEXT("unreal-%s.png"), *Image.Source));
		if (Uploaded.HasError()) { return MakeError(UploadFailed(Uploaded.GetError())); }
		Result->SetStringField(TEXT("asset_id"), Uploaded.GetValue());
		Result->SetStringField(TEXT("type"), TEXT("IMAGE"));
		Result->SetStringField(TEXT("source"), Image.Source);
		Result->SetNumberField(TEXT("width"), Image.Width);
		Result->SetNumberField(TEXT("height"), Image.Height);
		return MakeValue(Result);
	}

	// The target's label and paths were taken on the game thread when the job started.
	const FString Label = Input.Label;
	Context.Progress(FString::Printf(TEXT("Exporting '%s'..."), *Label), -1.0f);
	const FTeskuMeshTarget Target = Input.Target;
	TValueOrError<FTeskuGlbExport, FTeskuError> Exported =
		Context.OnMain<FTeskuGlbExport>([Target]() { return ExportTargetForUpload(Target); }, 600.0);
	if (Exported.HasError()) { return MakeError(Exported.StealError()); }
	Context.Progress(TEXT("Uploading the mesh..."), 0.4f);
	// The label is free text, so it is cleaned before it becomes a file name: "Crate/01" uploads
	// as "Crate_01.glb", and a blank label as "mesh.glb".
	TValueOrError<FString, FTeskuError> Uploaded = Api.UploadMesh(Exported.GetValue().Bytes, CleanFileName(Label) + TEXT(".glb"));
	if (Uploaded.HasError()) { return MakeError(UploadFailed(Uploaded.GetError())); }
	Result->SetStringField(TEXT("asset_id"), Uploaded.GetValue());
	Result->SetStringField(TEXT("type"), TEXT("MESH"));
	Result->SetStringField(TEXT("object"), Label);
	Result->SetObjectField(TEXT("target"), Input.TargetJson);
	return MakeValue(Result);
}
