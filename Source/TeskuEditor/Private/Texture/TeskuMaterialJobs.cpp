/*
 * Runs the two background jobs that end in a material: one has the service generate PBR maps from
 * an image, the other takes the maps of a library asset. Both download the maps into memory, then
 * hand them to MakeMaterialAndApply on the main thread, since assets and actors are touched there.
 * Network work stays in the job and gets the context's cancel flag. Each step returns its error at
 * once, so nothing is created in the project unless the maps have arrived.
 */
#include "Texture/TeskuMaterialJobs.h"

#include "Api/TeskuAssetFiles.h"
#include "Api/TeskuLibraryApi.h"
#include "Api/TeskuRunState.h"
#include "Api/TeskuTextureApi.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Http/TeskuHttpClient.h"
#include "Http/TeskuRequestOptions.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "ImageUtils.h"
#include "Jobs/TeskuJobContext.h"
#include "Misc/FileHelper.h"
#include "Modules/ModuleManager.h"
#include "Misc/Paths.h"
#include "Services/TeskuLibraryService.h"
#include "Texture/TeskuMaterialApply.h"
#include "Texture/TeskuMaterialStarts.h"
#include "Texture/TeskuSavedJson.h"
#include "Texture/TeskuTextureJobInputs.h"
#include "Thumbnails/TeskuThumbnailCache.h"

namespace Tesku::Private::MaterialJobs
{
	/** The longest side the service takes. */
	constexpr int32 SentSide = 2048;

	/** PNG, JPEG or WebP by the bytes themselves, whatever the file is called. */
	bool IsUploadableImageType(const TArray<uint8>& Bytes)
	{
		// WebP is tested on its own because the format check below accepts only PNG and JPEG.
		if (FTeskuThumbnailCache::IsWebP(Bytes)) { return true; }
		IImageWrapperModule& Wrappers = FModuleManager::LoadModuleChecked<IImageWrapperModule>(FName(TEXT("ImageWrapper")));
		const EImageFormat Format = Wrappers.DetectImageFormat(Bytes.GetData(), Bytes.Num());
		return Format == EImageFormat::PNG || Format == EImageFormat::JPEG;
	}

	// Copies the whole error and replaces only the message, so its code and other details still
	// reach the caller.
	FTeskuError Reworded(const FTeskuError& Error, const FString& Message)
	{
		FTeskuError Copy = Error;
		Copy.Message = Message;
		return Copy;
	}

	/** Every map into memory; a failure names the map. */
	TValueOrError<TeskuTexture::FMapBytes, FTeskuError> DownloadMaps(const FTeskuHttpClient& Client, FTeskuJobContext& Context, const TMap<FString, FString>& Urls)
	{
		FTeskuRequestOptions Options;
		Options.Cancel = Context.CancelFlag();
		FString Failed;
		TValueOrError<TMap<FString, TArray<uint8>>, FTeskuError> Downloaded = Client.DownloadMany(Urls, Options, &Failed);
		if (Downloaded.HasError())
		{
			// Failed holds the key of the map that went wrong, which the plain download error
			// would not tell the user.
			return MakeError(Reworded(Downloaded.GetError(), FString::Printf(TEXT("Downloading the %s map failed: %s"), *Failed, *Downloaded.GetError().Message)));
		}
		return MakeValue(Downloaded.StealValue());
	}

	// A TMap promises no useful key order; sorting keeps the "maps" list the same from run to run.
	TArray<FString> SortedNames(const TeskuTexture::FMapBytes& Maps)
	{
		TArray<FString> Names;
		Maps.GetKeys(Names);
		Names.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
		return Names;
	}

	/** "Material '%s' ready" and where it went; the job's last message and an info line. */
	void Close(FTeskuJobContext& Context, const TSharedPtr<FJsonObject>& Result)
	{
		// Reads "objects" and "material", so the result must come from MakeMaterialAndApply. With
		// two objects the line ends "ready on 2 object(s).", with none just "ready."
		const int32 Objects = Result->GetArrayField(TEXT("objects")).Num();
		const FString Line = FString::Printf(TEXT("Material '%s' ready"), *Result->GetStringField(TEXT("material")))
			+ (Objects > 0 ? FString::Printf(TEXT(" on %d object(s)."), Objects) : FString(TEXT(".")));
		Context.Progress(Line, 1.0f);
		Context.Info(Line);
	}

	TArray<TSharedPtr<FJsonValue>> SizeJson(int32 Width, int32 Height)
	{
		return {MakeShared<FJsonValueNumber>(Width), MakeShared<FJsonValueNumber>(Height)};
	}
}

// Goes through upload (for a file only), generation, polling, download and application in that
// order. A file path takes precedence over ImageAssetId, because the upload's id replaces it.
TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuTexture::RunImagePbrJob(FTeskuJobContext& Context, const FTeskuImageMaterialInput& Input)
{
	using namespace Tesku::Private::MaterialJobs;
	const FTeskuHttpClient Client(Input.Settings.ApiKey, Input.Settings.ApiEndpoint);
	const FTeskuTextureApi Api(Client, Context.CancelFlag());
	FString SourceAssetId = Input.ImageAssetId;
	// Stays a JSON null unless the image is scaled, so "resized" is present in every successful
	// result.
	TSharedPtr<FJsonValue> Resized = MakeShared<FJsonValueNull>();

	if (!Input.FilePath.IsEmpty())
	{
		TArray<uint8> Bytes;
		// Read again under the cap the command checked: the file may have grown since.
		if (!FFileHelper::LoadFileToArray(Bytes, *Input.FilePath))
		{
			return MakeError(FTeskuError::Service(FString::Printf(TEXT("Could not read %s."), *Input.FilePath), TEXT("not_found")));
		}
		if (Bytes.Num() > MaxMaterialImageBytes)
		{
			return MakeError(FTeskuError::Service(FString::Printf(TEXT("The image is over %d MB."), (int32)(MaxMaterialImageBytes / (1024 * 1024))), TEXT("invalid_params")));
		}
		FString UploadName = FPaths::GetCleanFilename(Input.FilePath);
		int32 Width = 0;
		int32 Height = 0;
		TArray<FColor> Pixels;
		// Only a picture that decodes within the image caps goes up, as on every other upload.
		if (!IsUploadableImageType(Bytes) || !FTeskuThumbnailCache::DecodeBytes(Bytes, Width, Height, Pixels))
		{
			return MakeError(FTeskuError::InvalidParams(FString::Printf(TEXT("%s is not a PNG, JPEG or WebP image that can be read; nothing was uploaded."),
				*FPaths::GetCleanFilename(Input.FilePath))));
		}
		// An image of at most 2048 px on its longer side, say 2048 x 1024, goes up with its
		// original bytes. Only a larger one is scaled and encoded again.
		if (FMath::Max(Width, Height) > SentSide)
		{
			Context.Progress(FString::Printf(TEXT("Scaling the image to fit %d px..."), SentSide), -1.0f);
			const FIntPoint Sent = FTeskuTextureApi::SentSize(Width, Height);
			TArray<FColor> Scaled;
			FImageUtils::ImageResize(Width, Height, Pixels, Sent.X, Sent.Y, Scaled, true, false);
			TArray<uint8> Png;
			FImageUtils::PNGCompressImageArray(Sent.X, Sent.Y, Scaled, Png);
			// The cap is checked a second time because a PNG can be larger than the JPEG or WebP
			// it was made from, even with fewer pixels.
			if (Png.Num() > MaxMaterialImageBytes)
			{
				return MakeError(FTeskuError::Service(
					FString::Printf(TEXT("The image is still over 10 MB after scaling it to %d px. Save a smaller copy."), SentSide), TEXT("invalid_params")));
			}
			Bytes = MoveTemp(Png);
			// The bytes are PNG now, so the name must follow: "brick.jpg" is sent as "brick.png".
			UploadName = FPaths::GetBaseFilename(Input.FilePath) + TEXT(".png");
			// Width and Height are still those of the file, so "from" is the original size and
			// "to" the size sent.
			TSharedRef<FJsonObject> Change = MakeShared<FJsonObject>();
			Change->SetArrayField(TEXT("from"), SizeJson(Width, Height));
			Change->SetArrayField(TEXT("to"), SizeJson(Sent.X, Sent.Y));
			Resized = MakeShared<FJsonValueObject>(Change);
			Context.Warning(FString::Printf(TEXT("The image is %d x %d px; Tesku takes up to %d px, so a %d x %d px copy was sent."), Width, Height, SentSide,
				Sent.X, Sent.Y));
		}
		Context.Progress(TEXT("Uploading the image..."), -1.0f);
		TValueOrError<FString, FTeskuError> Uploaded = Api.UploadStudioImage(Bytes, UploadName);
		if (Uploaded.HasError()) { return MakeError(Reworded(Uploaded.GetError(), FString::Printf(TEXT("Upload failed: %s"), *Uploaded.GetError().Message))); }
		// From here on an uploaded file and an image already on the service are handled alike.
		SourceAssetId = Uploaded.StealValue();
	}

	Context.Progress(TEXT("Generating PBR maps from the image..."), 0.1f);
	TValueOrError<FString, FTeskuError> Started = Api.ExecuteImage(SourceAssetId, Input.TilingMode, Input.bDisplacement);
	if (Started.HasError()) { return MakeError(Reworded(Started.GetError(), FString::Printf(TEXT("Image PBR failed: %s"), *Started.GetError().Message))); }
	const FString ExecutionId = Started.GetValue();
	FTeskuJobContext* Progress = &Context;
	// Blocks the job until the run ends, fails or times out; the callback only passes the status
	// on as progress text.
	TValueOrError<FTeskuRunState, FTeskuError> Waited = Api.WaitRun(ExecutionId, FTeskuTextureApi::ImagePbrPollInterval, FTeskuTextureApi::ImagePbrPollTimeout,
		[Progress](const FString& Status) { Progress->Progress(FString::Printf(TEXT("Generating PBR maps (%s)..."), *Status.ToLower()), -1.0f); }, true);
	if (Waited.HasError()) { return MakeError(Waited.StealError()); }
	const FTeskuRunState& Run = Waited.GetValue();
	// A run that succeeded but brought no maps counts as a failure too, since there would be
	// nothing to build from.
	if (!Run.Succeeded() || Run.Maps.IsEmpty())
	{
		// The service's own message wins. Without one the status is named, and with neither the
		// text reads "Image PBR ended without maps."
		const FString Message = !Run.ErrorMessage.IsEmpty() ? Run.ErrorMessage
			: FString::Printf(TEXT("Image PBR ended %s."), Run.Status.IsEmpty() ? TEXT("without maps") : *Run.Status);
		return MakeError(FTeskuError::Service(Message, TEXT("image_pbr_failed")));
	}

	Context.Progress(TEXT("Downloading the maps..."), 0.8f);
	TValueOrError<FMapBytes, FTeskuError> Maps = DownloadMaps(Client, Context, Run.Maps);
	if (Maps.HasError()) { return MakeError(Maps.StealError()); }
	const FMapBytes MapSet = Maps.StealValue();
	// Metres to centimetres: 0.05 becomes 5. With displacement off, -1 tells BuildMaterialFromMaps
	// to wire no height, even if a height map was returned.
	const float ScaleCm = Input.bDisplacement ? (float)(Input.DisplacementScaleM * 100.0) : -1.0f;
	const FString Name = Input.MaterialName;
	const FTeskuMaterialTargets Targets = Input.Targets;
	// The lambda captures copies, so the main thread's work does not depend on this function's
	// locals or on Input. The execution id is passed as the asset id and so becomes the material's
	// tag.
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Made = Context.OnMain<TSharedPtr<FJsonObject>>(
		[MapSet, Name, Targets, ScaleCm, ExecutionId]() { return MakeMaterialAndApply(MapSet, Name, Targets, ScaleCm, ExecutionId); }, 300.0);
	if (Made.HasError()) { return MakeError(Made.StealError()); }

	const TSharedPtr<FJsonObject> Result = Made.StealValue();
	Result->SetStringField(TEXT("tiling_mode"), Input.TilingMode);
	Result->SetBoolField(TEXT("displacement"), Input.bDisplacement);
	if (Input.bDisplacement)
	{
		Result->SetNumberField(TEXT("displacement_scale"), Input.DisplacementScaleM);
		// "displaced" says what the build really wired, which can differ from what was asked: the
		// request may be on and the service still return no height map.
		if (Result->GetBoolField(TEXT("displaced")))
		{
			Context.Info(TEXT("The height map is wired to the material's displacement. Unreal shows it on Nanite meshes only, with tessellation allowed in the project (r.Nanite.AllowTessellation=1); elsewhere the material looks the same without it."));
		}
		else
		{
			Context.Warning(TEXT("Tesku returned no displacement map for this image."));
		}
	}
	Result->SetField(TEXT("resized"), Resized);
	// Comes after the displacement notes so that the ready line is the job's last message. The
	// fields added below are not needed by it.
	Close(Context, Result);
	Result->SetStringField(TEXT("execution_id"), ExecutionId);
	Result->SetStringField(TEXT("source_asset_id"), SourceAssetId);
	Result->SetArrayField(TEXT("maps"), JsonStringArray(SortedNames(MapSet)));
	return MakeValue(Result);
}

// Needs no upload or generation: the asset's files are looked up, its maps downloaded and the
// material made. The asset id serves as tag, so a later run can find its own folder again.
TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> TeskuTexture::RunLibraryMaterialJob(FTeskuJobContext& Context, const FTeskuLibraryMaterialInput& Input)
{
	using namespace Tesku::Private::MaterialJobs;
	const FTeskuHttpClient Client(Input.Settings.ApiKey, Input.Settings.ApiEndpoint);
	const FTeskuLibraryApi Library(Client);
	FTeskuRequestOptions Options;
	Options.Cancel = Context.CancelFlag();
	TMap<FString, FString> Errors;
	// Two kinds of failure come back: an error for the request as a whole, or a successful answer
	// that lacks this asset, with a reason possibly in Errors.
	TValueOrError<TMap<FString, FTeskuAssetFiles>, FTeskuError> Fetched = Library.FetchAssetFiles({Input.AssetId}, Options, &Errors);
	if (Fetched.HasError()) { return MakeError(Fetched.StealError()); }
	const FTeskuAssetFiles* Files = Fetched.GetValue().Find(Input.AssetId);
	if (!Files)
	{
		const FString* Reason = Errors.Find(Input.AssetId);
		return MakeError(FTeskuError::Service(Reason ? FString::Printf(TEXT("Tesku could not give this asset: %s."), **Reason)
			: FString(TEXT("No such asset in your Tesku library.")), TEXT("not_found")));
	}
	// Copied because the posted lambdas may run after this job has returned.
	const FString AssetId = Input.AssetId;
	const bool bMaterial = Files->IsMaterial();
	// Posted before the maps are checked, so the library learns the asset's kind even when the job
	// then stops for lack of maps.
	Context.PostMain([AssetId, bMaterial]() { FTeskuLibraryService::Get().NoteKinds({{AssetId, bMaterial}}); });
	// The maps decide, not the kind: an asset that is not a material still passes if it has
	// texture maps.
	if (Files->Maps.IsEmpty()) { return MakeError(FTeskuError::Service(TEXT("This asset has no texture maps. Pick a PBR material."), TEXT("no_maps"))); }

	Context.Progress(TEXT("Downloading the maps..."), 0.3f);
	TValueOrError<FMapBytes, FTeskuError> Maps = DownloadMaps(Client, Context, Files->Maps);
	if (Maps.HasError()) { return MakeError(Maps.StealError()); }
	const FMapBytes MapSet = Maps.StealValue();
	const FString Name = Input.MaterialName;
	const bool bNameGiven = Input.bNameGiven;
	const FTeskuMaterialTargets Targets = Input.Targets;
	// There is no displacement switch here, so a height map among the asset's maps is wired unless
	// the scale is negative.
	const float ScaleCm = (float)(Input.DisplacementScaleM * 100.0);
	TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> Made = Context.OnMain<TSharedPtr<FJsonObject>>([MapSet, Name, bNameGiven, Targets, ScaleCm, AssetId]()
		{
			// A name the user gave is kept even if its folder holds another asset's material; only
			// a derived name is numbered. The choice is made on the main thread because it loads
			// assets, and right before the build, so no other main-thread work can take the folder
			// in between.
			const FString Chosen = bNameGiven ? Name : ChooseMaterialName(Name, AssetId);
			return MakeMaterialAndApply(MapSet, Chosen, Targets, ScaleCm, AssetId);
		}, 300.0);
	if (Made.HasError()) { return MakeError(Made.StealError()); }
	const TSharedPtr<FJsonObject> Result = Made.StealValue();
	Close(Context, Result);
	Result->SetStringField(TEXT("asset_id"), AssetId);
	// Reached only after the material was made, so failed jobs do not enter the recent list. The
	// entry gets the name before numbering: "Brick", even when the material was made as "Brick 2".
	Context.PostMain([AssetId, Name]()
		{
			FTeskuLibraryService& Service = FTeskuLibraryService::Get();
			FString ProjectId;
			FString ProjectName;
			Service.ResolveAssetProject(AssetId, ProjectId, ProjectName);
			Service.RecordRecent(AssetId, Name, ProjectId);
		});
	Result->SetArrayField(TEXT("maps"), JsonStringArray(SortedNames(MapSet)));
	return MakeValue(Result);
}

// Decodes the whole picture to learn its size and drops the pixels, so true also means that the
// file can be read as an image. The sizes start at 0, and a decode that yields a zero side counts
// as a failure; use them only when this returns true.
bool TeskuTexture::ReadImageSize(const FString& Path, int32& OutWidth, int32& OutHeight)
{
	TArray<FColor> Pixels;
	OutWidth = 0;
	OutHeight = 0;
	return FTeskuThumbnailCache::DecodeFile(Path, OutWidth, OutHeight, Pixels) && OutWidth > 0 && OutHeight > 0;
}
