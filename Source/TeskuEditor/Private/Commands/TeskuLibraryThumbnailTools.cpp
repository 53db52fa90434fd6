// load_thumbnails, the "thumbnails" block of get_state and the thumbnail PNG writer the library
// service makes a maps-only asset's picture with.
#include "Commands/TeskuLibraryTools.h"

#include <cstring>
#include "Commands/TeskuParams.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "ImageCore.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Misc/Paths.h"
#include "Modules/ModuleManager.h"
#include "Settings/TeskuConfig.h"
#include "Storage/TeskuFiles.h"
#include "TeskuLog.h"
#include "Thumbnails/TeskuThumbnailCache.h"

namespace Tesku::Private::LibraryThumbnailTools
{
	constexpr int32 ThumbnailSide = 256;

	/** A decoded picture: its size and B, G, R, A pixels, top row first. */
	struct FThumbnailPicture
	{
		int32 Width = 0;
		int32 Height = 0;
		TArray<FColor> Pixels;
	};

	/** The picture with its longer side at most Longest (sides rounded half up, at least 1), resized
	 *  by the engine's image resize in sRGB; as it is when it fits. */
	FThumbnailPicture Fit(FThumbnailPicture&& Picture, int32 Longest)
	{
		const int32 Side = FMath::Max(Picture.Width, Picture.Height);
		if (Side <= Longest || Side <= 0) { return MoveTemp(Picture); }
		const double Scale = (double)Longest / Side;
		const int32 Width = FMath::Max(1, (int32)FMath::FloorToInt(Picture.Width * Scale + 0.5));
		const int32 Height = FMath::Max(1, (int32)FMath::FloorToInt(Picture.Height * Scale + 0.5));
		if (Width == Picture.Width && Height == Picture.Height) { return MoveTemp(Picture); }
		FImage Source(Picture.Width, Picture.Height, ERawImageFormat::BGRA8, EGammaSpace::sRGB);
		std::memcpy(Source.RawData.GetData(), Picture.Pixels.GetData(), Source.RawData.Num());
		FImage Small;
		Source.ResizeTo(Small, Width, Height, ERawImageFormat::BGRA8, EGammaSpace::sRGB);
		FThumbnailPicture Out;
		Out.Width = Width;
		Out.Height = Height;
		Out.Pixels.SetNumUninitialized(Width * Height);
		std::memcpy(Out.Pixels.GetData(), Small.RawData.GetData(), Small.RawData.Num());
		return Out;
	}

	/** Deletes a thumbnail that would not decode, and its decoded copy, so that the next job fetches it again. */
	void DropUndecodable(const FString& AssetId)
	{
		const FString Path = FTeskuLibraryService::Get().ThumbnailPath(AssetId);
		if (Path.IsEmpty()) { return; }
		FTeskuThumbnailCache& Cache = FTeskuThumbnailCache::Get();
		if (Cache.FileStatus(Path) != ETeskuThumbnailStatus::Failed) { return; }
		// Where no brush can be made (a headless editor) a good file is marked too: only one that
		// truly does not decode is fetched again.
		int32 Width = 0;
		int32 Height = 0;
		TArray<FColor> Pixels;
		if (FTeskuThumbnailCache::DecodeFile(Path, Width, Height, Pixels, nullptr, FTeskuThumbnailCache::ThumbnailCaps)) { return; }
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
		FTeskuThumbnailCache::Get().ClearRequested();
	}
	return JobAnswer(Library.LoadThumbnails(AssetIds));
}

bool TeskuLibraryTools::WriteThumbnailPng(const TArray<uint8>& ImageBytes, const FString& PngPath)
{
	using namespace Tesku::Private::LibraryThumbnailTools;
	FThumbnailPicture Picture;
	ETeskuThumbnailDecoder Decoder = ETeskuThumbnailDecoder::None;
	FTeskuThumbnailCache::DecodeBytes(ImageBytes, Picture.Width, Picture.Height, Picture.Pixels, &Decoder, FTeskuThumbnailCache::ThumbnailCaps);
	FTeskuThumbnailCache::Get().CountDecode(Decoder);
	if (Decoder == ETeskuThumbnailDecoder::None || Picture.Width <= 0 || Picture.Height <= 0 || Picture.Pixels.Num() < (int64)Picture.Width * Picture.Height) { return false; }

	Picture = Fit(MoveTemp(Picture), ThumbnailSide);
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
	TSharedPtr<FJsonObject> Section = MakeShared<FJsonObject>();
	Section->SetStringField(TEXT("libwebp"), FTeskuThumbnailCache::LibWebPVersion());
	Section->SetBoolField(TEXT("wic_fallback"), FTeskuThumbnailCache::IsWicAllowed());
	TSharedPtr<FJsonObject> Decoded = MakeShared<FJsonObject>();
	for (const TPair<FString, int32>& Count : FTeskuThumbnailCache::Get().DecoderCounts()) { Decoded->SetNumberField(Count.Key, Count.Value); }
	Section->SetObjectField(TEXT("decoded"), Decoded);
	State.SetObjectField(TEXT("thumbnails"), Section);
}
