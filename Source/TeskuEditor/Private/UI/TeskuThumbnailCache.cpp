#include "UI/TeskuThumbnailCache.h"

#include "HAL/FileManager.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "ImageWrapperLimits.h"
#include "Misc/FileHelper.h"
#include "Modules/ModuleManager.h"

bool FTeskuThumbnailCache::DecodeFile(const FString& Path, int32& OutWidth, int32& OutHeight, TArray<FColor>& OutPixels)
{
	OutWidth = 0;
	OutHeight = 0;
	OutPixels.Reset();

	const int64 FileBytes = IFileManager::Get().FileSize(*Path);
	if (FileBytes <= 0 || FileBytes > UE::ImageWrapper::MaxCompressedImageBytes)
	{
		return false;
	}
	TArray<uint8> Bytes;
	if (!FFileHelper::LoadFileToArray(Bytes, *Path))
	{
		return false;
	}

	// WebP goes to the libwebp wrapper, everything else to the wrapper its signature names; both
	// read the header first, so an oversized picture is refused before any pixel is decoded.
	IImageWrapperModule& Module = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
	const EImageFormat Format = Module.DetectImageFormat(Bytes.GetData(), Bytes.Num());
	if (Format == EImageFormat::Invalid)
	{
		return false;
	}
	const TSharedPtr<IImageWrapper> Wrapper = Module.CreateImageWrapper(Format);
	if (!Wrapper.IsValid() || !Wrapper->SetCompressed(Bytes.GetData(), Bytes.Num()))
	{
		return false;
	}
	const int64 Width = Wrapper->GetWidth();
	const int64 Height = Wrapper->GetHeight();
	if (Width < 1 || Height < 1 || Width > MaxSide || Height > MaxSide || Width * Height > UE::ImageWrapper::MaxImagePixels)
	{
		return false;
	}
	TArray<uint8> Raw;
	if (!Wrapper->GetRaw(ERGBFormat::BGRA, 8, Raw) || Raw.Num() != Width * Height * 4)
	{
		return false;
	}
	OutPixels.SetNumUninitialized((int32)(Width * Height));
	for (int32 Index = 0; Index < OutPixels.Num(); ++Index)
	{
		const uint8* Pixel = Raw.GetData() + (int64)Index * 4;
		OutPixels[Index] = FColor(Pixel[2], Pixel[1], Pixel[0], Pixel[3]);
	}
	OutWidth = (int32)Width;
	OutHeight = (int32)Height;
	return true;
}
