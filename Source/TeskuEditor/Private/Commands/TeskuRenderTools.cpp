// render_image: a still of the level from a camera or the viewport's view, captured into a render
// target, written as a PNG among the session renders and answered with a small preview.
#include "Commands/TeskuViewportTools.h"

#include "Camera/CameraComponent.h"
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuCommandHelpers.h"
#include "Commands/TeskuEditorControlOps.h"
#include "Commands/TeskuParams.h"
#include "Commands/TeskuSchema.h"
#include "Commands/TeskuViewHelpers.h"
#include "Components/SceneCaptureComponent2D.h"
#include "Dom/JsonObject.h"
#include "Engine/SceneCapture2D.h"
#include "Engine/TextureRenderTarget2D.h"
#include "Engine/World.h"
#include "GameFramework/Actor.h"
#include "HAL/FileManager.h"
#include "ImageUtils.h"
#include "LevelEditorViewport.h"
#include "Misc/Base64.h"
#include "Misc/DateTime.h"
#include "RenderingThread.h"
#include "Services/TeskuSessionRenders.h"
#include "Storage/TeskuFiles.h"
#include "Texture/TeskuReferenceCapture.h"
#include "TextureResource.h"
#include "UObject/Package.h"

namespace Tesku::Private::RenderTools
{
	FTeskuSchemaProperty Prop(const TCHAR* Name, const TSharedPtr<FJsonObject>& Schema) { return MakeTuple(FString(Name), Schema); }

	// The eye of one render. Location is in Unreal's centimetres, and CameraName goes into the
	// answer as the source of the view.
	struct FRenderView
	{
		FVector Location = FVector::ZeroVector;
		FRotator Rotation = FRotator::ZeroRotator;
		double FovDegrees = 90.0;
		FString CameraName;
	};

	/** The file name without ".png" (a dated one when none is given); RenderFilePath checks it. */
	FString ReadRenderName(const TSharedPtr<FJsonObject>& Params)
	{
		FString Name = FTeskuParams::Str(Params, TEXT("name"), FString());
		if (Name.IsEmpty()) { Name = FString::Printf(TEXT("render_%s"), *FDateTime::Now().ToString(TEXT("%Y%m%d_%H%M%S"))); }
		// RenderImage adds ".png" to the name it reports, so a given "shot.PNG" is cut to "shot"
		// here and does not end up with two extensions.
		if (Name.EndsWith(TEXT(".png"), ESearchCase::IgnoreCase)) { Name.LeftChopInline(4); }
		return Name;
	}

	// Picks the eye in a fixed order: the named actor, then the active camera, then the first
	// level viewport. A name that does not resolve is an error and does not fall back to the next
	// choice, so a mistyped camera cannot give a picture from somewhere else.
	TValueOrError<FRenderView, FTeskuError> ResolveRenderView(const TSharedPtr<FJsonObject>& Params)
	{
		FRenderView View;
		AActor* Actor = nullptr;
		const FString CameraName = FTeskuParams::Str(Params, TEXT("camera"), FString());
		if (!CameraName.IsEmpty())
		{
			TValueOrError<AActor*, FTeskuError> Resolved = TeskuCommands::ResolveActor(CameraName);
			if (Resolved.HasError()) { return MakeError(Resolved.StealError()); }
			Actor = Resolved.GetValue();
		}
		else { Actor = TeskuView::GetActiveCamera(); }

		if (Actor)
		{
			double Aspect = 0.0;
			// Only the field of view is kept; the picture's shape comes from the requested width
			// and height.
			TeskuView::GetCameraFovAndAspect(Actor, View.FovDegrees, Aspect);
			// The camera component can sit away from the actor's root, so its own transform is
			// used. An actor without one is viewed from its root, and one without a root keeps the
			// default location and rotation.
			const USceneComponent* Eye = Actor->FindComponentByClass<UCameraComponent>();
			if (!Eye) { Eye = Actor->GetRootComponent(); }
			if (Eye)
			{
				const FTransform Transform = Eye->GetComponentTransform();
				View.Location = Transform.GetLocation();
				View.Rotation = Transform.Rotator();
			}
			View.CameraName = Actor->GetActorLabel();
			return MakeValue(MoveTemp(View));
		}
		const TArray<FLevelEditorViewportClient*> Viewports = TeskuView::GetLevelViewportClients();
		if (Viewports.IsEmpty())
		{
			return MakeError(TeskuCommands::MakeError(TEXT("No camera given, no active camera and no level viewport: create_camera first."), TEXT("no_camera")));
		}
		View.Location = Viewports[0]->GetViewLocation();
		View.Rotation = Viewports[0]->GetViewRotation();
		View.FovDegrees = Viewports[0]->ViewFOV;
		View.CameraName = TEXT("viewport");
		return MakeValue(MoveTemp(View));
	}

	FTeskuError ReadBackFailed() { return TeskuCommands::MakeError(TEXT("The render could not be read back."), TEXT("render_failed")); }

	/** The view captured into a new render target and read back as Width x Height 8-bit colours. */
	TValueOrError<TArray<FColor>, FTeskuError> Capture(UWorld* World, const FRenderView& View, int32 Width, int32 Height)
	{
		UTextureRenderTarget2D* Target = TeskuCapture::NewCaptureTarget(Width, Height, FLinearColor::Black);
		ASceneCapture2D* Capturer = TeskuCapture::SpawnCaptureCarrier(World, View.Location, View.Rotation);
		USceneCaptureComponent2D* Component = Capturer ? Capturer->GetCaptureComponent2D() : nullptr;
		// The carrier may have been spawned without a usable component, so it is removed before
		// the error is returned and does not stay in the level.
		if (!Component)
		{
			if (Capturer) { Capturer->Destroy(false, false); }
			return MakeError(TeskuCommands::MakeError(TEXT("The scene capture could not be created."), TEXT("render_failed")));
		}
		// Automatic captures are turned off, so the explicit CaptureScene calls below decide when
		// the picture is taken.
		Component->bCaptureEveryFrame = false;
		Component->bCaptureOnMovement = false;
		Component->FOVAngle = float(View.FovDegrees);
		// The final colour after tone mapping, which suits the 8-bit values read back below.
		Component->CaptureSource = SCS_FinalColorLDR;
		Component->TextureTarget = Target;
		// The second capture lets effects that build up over frames settle.
		Component->CaptureScene();
		Component->CaptureScene();
		// The captures are work for the render thread; this waits for it to finish before the
		// pixels are read.
		FlushRenderingCommands();

		TArray<FColor> Pixels;
		FTextureRenderTargetResource* Resource = Target->GameThread_GetRenderTargetResource();
		// The outcome is kept in a flag, not returned at once, so that the carrier is destroyed on
		// failure as well.
		const bool bRead = Resource && Resource->ReadPixels(Pixels, FReadSurfaceDataFlags(), FIntRect(0, 0, Width, Height));
		// A helper of the render only: taking it away leaves the level as it was, not dirty.
		Capturer->Destroy(false, false);
		// From here on the array holds exactly Width x Height pixels, which the PNG encoding and
		// the downscale rely on. The product is taken in 64 bits so that it cannot overflow.
		if (!bRead || (int64)Pixels.Num() != (int64)Width * Height) { return MakeError(ReadBackFailed()); }
		return MakeValue(MoveTemp(Pixels));
	}

	// Success is judged by the output: an empty array means that the encoding failed.
	bool EncodePng(const TArray<FColor>& Pixels, int32 Width, int32 Height, TArray<uint8>& OutPng)
	{
		FImageUtils::PNGCompressImageArray(Width, Height, Pixels, OutPng);
		return !OutPng.IsEmpty();
	}

	// Session, world, name and view are checked before anything is captured. The full-size file is
	// then saved, and the same pixel buffer is shrunk for the preview.
	FTeskuCommandResult RenderImage(const TSharedPtr<FJsonObject>& Params)
	{
		if (!TeskuView::SessionCanRender())
		{
			return MakeError(TeskuCommands::MakeError(TEXT("This Unreal session cannot render (-NullRHI or a commandlet)."), TEXT("render_unavailable")));
		}
		UWorld* World = TeskuCommands::GetEditorWorld();
		if (!World) { return MakeError(TeskuCommands::MakeError(TEXT("No editor world."), TEXT("no_world"))); }
		const FString Name = ReadRenderName(Params);
		// Checked before the capture, so a refused name costs no rendering.
		TValueOrError<FString, FTeskuError> PathRead = TeskuEditorControl::RenderFilePath(Name);
		if (PathRead.HasError()) { return MakeError(PathRead.StealError()); }
		const FString Path = PathRead.StealValue();
		const int32 Width = FTeskuParams::Int(Params, TEXT("width"), 1920);
		const int32 Height = FTeskuParams::Int(Params, TEXT("height"), 1080);

		TValueOrError<FRenderView, FTeskuError> ViewRead = ResolveRenderView(Params);
		if (ViewRead.HasError()) { return MakeError(ViewRead.StealError()); }
		const FRenderView View = ViewRead.StealValue();

		TValueOrError<TArray<FColor>, FTeskuError> Captured = Capture(World, View, Width, Height);
		if (Captured.HasError()) { return MakeError(Captured.StealError()); }
		TArray<FColor> Pixels = Captured.StealValue();
		// A capture's alpha is coverage, not opacity; the file must be opaque.
		for (FColor& Pixel : Pixels) { Pixel.A = 255; }

		TArray<uint8> Png;
		const FString Dir = FTeskuSessionRenders::Dir();
		// The order matters: a failed encoding stops before the folder is made, and a missing
		// folder stops before the write. All three failures give the same write_failed answer.
		if (!EncodePng(Pixels, Width, Height, Png) || !IFileManager::Get().MakeDirectory(*Dir, true) || !FTeskuFiles::WriteFileAtomically(Path, Png))
		{
			return MakeError(TeskuCommands::MakeError(FString::Printf(TEXT("Could not write %s."), *Path), TEXT("write_failed")));
		}
		// Listed only after the write succeeded, so a failed render is not added to the session's
		// renders.
		FTeskuSessionRenders::Add(Path);

		TSharedPtr<FJsonObject> Result = TeskuCommands::NewResultInMetres();
		Result->SetStringField(TEXT("name"), Name + TEXT(".png"));
		Result->SetStringField(TEXT("file_path"), Path);
		Result->SetNumberField(TEXT("width"), Width);
		Result->SetNumberField(TEXT("height"), Height);
		Result->SetStringField(TEXT("camera"), View.CameraName);
		// Centimetres to metres, as the result promises: 250 becomes 2.5.
		Result->SetField(TEXT("eye"), TeskuCommands::VectorToJson(View.Location / 100.0));
		Result->SetField(TEXT("rotation_deg"), TeskuCommands::RotatorToJson(View.Rotation));

		if (FTeskuParams::Bool(Params, TEXT("return_image"), true))
		{
			int32 PreviewWidth = Width;
			int32 PreviewHeight = Height;
			// Overwrites Pixels and both preview sizes, so it has to come after the full-size file
			// is written. The reported width and height stay those of the file.
			TeskuViewportTools::DownscaleNearest(Pixels, PreviewWidth, PreviewHeight, FTeskuParams::Int(Params, TEXT("max_px"), 1024));
			TArray<uint8> Preview;
			// A preview that cannot be encoded is left out, and the call still succeeds because
			// the file is already saved.
			if (EncodePng(Pixels, PreviewWidth, PreviewHeight, Preview))
			{
				TSharedPtr<FJsonObject> Image = MakeShared<FJsonObject>();
				Image->SetStringField(TEXT("mime"), TEXT("image/png"));
				Image->SetStringField(TEXT("base64"), FBase64::Encode(Preview));
				Result->SetObjectField(TEXT("_image"), Image);
			}
		}
		return MakeValue(Result);
	}
}

// Shrinks in place by picking one source pixel for each target pixel, without blending. 1920 x
// 1080 with MaxPx 1024 becomes 1024 x 576.
void TeskuViewportTools::DownscaleNearest(TArray<FColor>& Pixels, int32& Width, int32& Height, int32 MaxPx)
{
	const int64 Long = FMath::Max(Width, Height);
	// Images that already fit are left as they are, never enlarged. A limit of zero or less, or an
	// array that does not match the sizes, also changes nothing.
	if (MaxPx <= 0 || Long <= MaxPx || (int64)Pixels.Num() != (int64)Width * Height) { return; }
	// The scale is MaxPx / Long; whole-number arithmetic keeps floor(i / scale) exact.
	const int32 NewWidth = (int32)FMath::Max<int64>(1, (2 * Width * (int64)MaxPx + Long) / (2 * Long));
	// Adding Long before dividing by 2 * Long rounds to the nearest whole number. A very flat
	// image would round to zero, so the size is at least 1: 7680 x 16 at MaxPx 64 becomes 64 x 1.
	const int32 NewHeight = (int32)FMath::Max<int64>(1, (2 * Height * (int64)MaxPx + Long) / (2 * Long));
	TArray<FColor> Reduced;
	Reduced.SetNumUninitialized(NewWidth * NewHeight);
	for (int32 Row = 0; Row < NewHeight; ++Row)
	{
		// For 1920 x 1080 at MaxPx 1024, the last row, 575, reads source row 575 * 1920 / 1024 =
		// 1078. The Min keeps the index within the image.
		const int64 SourceRow = FMath::Min<int64>(Height - 1, Row * Long / MaxPx);
		for (int32 Column = 0; Column < NewWidth; ++Column)
		{
			const int64 SourceColumn = FMath::Min<int64>(Width - 1, Column * Long / MaxPx);
			Reduced[Row * NewWidth + Column] = Pixels[SourceRow * Width + SourceColumn];
		}
	}
	// Pixels and both sizes change together, so the array still matches Width x Height for the
	// encoder.
	Pixels = MoveTemp(Reduced);
	Width = NewWidth;
	Height = NewHeight;
}

void TeskuViewportTools::RegisterRenderTools()
{
	using namespace Tesku::Private::RenderTools;
	// The ranges for width, height and max_px are given in this schema; RenderImage uses the
	// numbers as it reads them.
	FTeskuCommandBuilder(TEXT("render_image"))
		.Group(TEXT("unreal.viewport"))
		.Desc(TEXT("Render a still with a SceneCapture2D from camera (default the active camera, else the viewport's view) at width x height (default 1920x1080) to Saved/Tesku/Renders/<name>.png. return_image (default true) adds a preview (max_px on the long edge, default 1024)."))
		.Params(FTeskuSchema::Object(
			{
				Prop(TEXT("camera"), FTeskuSchema::String(TEXT("camera actor"))),
				Prop(TEXT("width"), FTeskuSchema::Integer(TEXT("default 1920"), 16, 7680)),
				Prop(TEXT("height"), FTeskuSchema::Integer(TEXT("default 1080"), 16, 4320)),
				Prop(TEXT("name"), FTeskuSchema::String(TEXT("file name without extension (letters, digits, space, _ . -)"))),
				Prop(TEXT("return_image"), FTeskuSchema::Bool(TEXT("default true"))),
				Prop(TEXT("max_px"), FTeskuSchema::Integer(TEXT("preview long edge, default 1024"), 64, 4096)),
			},
			{}))
		.Handler(&RenderImage)
		.Register();
}
