// load_thumbnails, the "thumbnails" block of get_state and the thumbnail PNG writer the library
// service makes a maps-only asset's picture with.
#include "Commands/TeskuLibraryTools.h"

#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuFiles.h"
#include "TeskuLog.h"
#include "TeskuWebP.h"
#include "UI/TeskuThumbnailCache.h"

namespace Tesku::Private::LibraryThumbnailTools
{
	constexpr int32 ThumbnailSide = 256;
	constexpr int32 RetryCheckPixels = 128;

	/** Deletes a thumbnail that would not decode, and its decoded copy, so that the next job fetches it again. */
	void DropUndecodable(const FString& AssetId)
	{
		const FString Path = FTeskuLibraryService::Get().ThumbnailPath(AssetId);
		if (Path.IsEmpty()) { return; }
		FTeskuThumbnailCache& Cache = FTeskuThumbnailCache::Get();
		if (Cache.FindOrLoadPicture(Path, RetryCheckPixels) || !Cache.IsMarkedFailed(Path)) { return; }
		// Only ever a file of the thumbnails folder.
		const FString Folder = FTeskuConfig::Effective().Storage().ThumbnailsDir();
		if (Folder.IsEmpty() || !FPaths::IsUnderDirectory(FPaths::ConvertRelativePathToFull(Path), FPaths::ConvertRelativePathToFull(Folder))) { return; }
		UE_LOG(LogTesku, Log, TEXT("Thumbnail for %s would not decode; fetching it again."), *AssetId);
		IFileManager::Get().Delete(*Path, false, true, true);
		IFileManager::Get().Delete(*(Path + TEXT(".png")), false, true, true);
		Cache.Forget(Path);
	}
}

FTeskuCommandResult TeskuLibraryTools::LoadThumbnails(const TSharedPtr<FJsonObject>& Params)
{
	const TArray<FString> AssetIds = FTeskuParams::Strings(Params, TEXT("asset_ids"));
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	if (AssetIds.IsEmpty()) { return JobAnswer(Library.ThumbnailsJob()); }
	if (FTeskuParams::Bool(Params, TEXT("retry"), false))
	{
		for (const FString& AssetId : AssetIds) { Tesku::Private::LibraryThumbnailTools::DropUndecodable(AssetId); }
		FTeskuThumbnailCache::Get().ClearAsked();
	}
	return JobAnswer(Library.LoadThumbnails(AssetIds));
}

bool TeskuLibraryTools::WriteThumbnailPng(const TArray<uint8>& ImageBytes, const FString& PngPath)
{
	using namespace Tesku::Private::LibraryThumbnailTools;
	FTeskuThumbnailCache::FPicture Picture;
	if (!FTeskuThumbnailCache::Get().DecodeBytes(ImageBytes, Picture)) { return false; }
	if (Picture.Width <= 0 || Picture.Height <= 0 || Picture.Pixels.Num() < (int64)Picture.Width * Picture.Height) { return false; }

	Picture = FTeskuThumbnailCache::Fit(MoveTemp(Picture), ThumbnailSide);
	for (FColor& Pixel : Picture.Pixels) { Pixel.A = 255; }

	IImageWrapperModule* Module = FModuleManager::LoadModulePtr<IImageWrapperModule>(TEXT("ImageWrapper"));
	const TSharedPtr<IImageWrapper> Writer = Module ? Module->CreateImageWrapper(EImageFormat::PNG) : nullptr;
	if (!Writer.IsValid() || !Writer->SetRaw(Picture.Pixels.GetData(), (int64)Picture.Pixels.Num() * 4, Picture.Width, Picture.Height, ERGBFormat::BGRA, 8)) { return false; }
	const TArray<uint8> Png = Writer->GetCompressed();
	if (Png.IsEmpty()) { return false; }
	IFileManager::Get().MakeDirectory(*FPaths::GetPath(PngPath), true);
	return FTeskuFiles::WriteFileAtomically(PngPath, Png);
}

void TeskuLibraryTools::ThumbnailStateSection(FJsonObject& State)
{
	const int32 Version = TeskuWebP::DecoderVersion();
	TSharedPtr<FJsonObject> Section = MakeShared<FJsonObject>();
	Section->SetStringField(TEXT("libwebp"), FString::Printf(TEXT("%d.%d.%d"), (Version >> 16) & 0xFF, (Version >> 8) & 0xFF, Version & 0xFF));
	Section->SetBoolField(TEXT("wic_fallback"), FTeskuThumbnailCache::SystemCodecAllowed());
	TSharedPtr<FJsonObject> Decoded = MakeShared<FJsonObject>();
	for (const TPair<FString, int32>& Count : FTeskuThumbnailCache::Get().DecoderCounts()) { Decoded->SetNumberField(Count.Key, Count.Value); }
	Section->SetObjectField(TEXT("decoded"), Decoded);
	State.SetObjectField(TEXT("thumbnails"), Section);
}
