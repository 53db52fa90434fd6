#include "TeskuTextureBuilder.h"

#include "Templates/Casts.h"
#include "Engine/Texture2D.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "ImageUtils.h"
#include "ImageWrapperLimits.h"
#include "Modules/ModuleManager.h"
#include "TeskuAssetPackages.h"
#include "UObject/Package.h"

#include <cstring>

namespace Tesku::Private::TextureBuilder
{
	IImageWrapperModule& ImageWrappers()
	{
		return FModuleManager::LoadModuleChecked<IImageWrapperModule>(FName(TEXT("ImageWrapper")));
	}

	/** A wrapper holding the bytes with a header inside the image caps; null otherwise. */
	TSharedPtr<IImageWrapper> OpenImage(const TArray<uint8>& Bytes)
	{
		if (Bytes.IsEmpty() || Bytes.Num() > UE::ImageWrapper::MaxCompressedImageBytes)
		{
			return nullptr;
		}
		IImageWrapperModule& Wrappers = ImageWrappers();
		const EImageFormat Format = Wrappers.DetectImageFormat(Bytes.GetData(), Bytes.Num());
		if (Format == EImageFormat::Invalid)
		{
			return nullptr;
		}
		TSharedPtr<IImageWrapper> Wrapper = Wrappers.CreateImageWrapper(Format);
		if (!Wrapper || !Wrapper->SetCompressed(Bytes.GetData(), Bytes.Num()))
		{
			return nullptr;
		}
		const int64 Width = Wrapper->GetWidth();
		const int64 Height = Wrapper->GetHeight();
		if (Width < 1 || Height < 1 || Width > UE::ImageWrapper::MaxImageDimension || Height > UE::ImageWrapper::MaxImageDimension ||
			Width * Height > UE::ImageWrapper::MaxImagePixels)
		{
			return nullptr;
		}
		return Wrapper;
	}

	void ApplyRole(UTexture2D& Texture, ETeskuTextureRole Role)
	{
		switch (Role)
		{
		case ETeskuTextureRole::Color:
			Texture.SRGB = true;
			Texture.CompressionSettings = TC_Default;
			Texture.LODGroup = TEXTUREGROUP_World;
			break;
		case ETeskuTextureRole::Normal:
			Texture.SRGB = false;
			Texture.CompressionSettings = TC_Normalmap;
			Texture.LODGroup = TEXTUREGROUP_WorldNormalMap;
			// The package's maps are OpenGL-style; the engine's are DirectX-style.
			Texture.bFlipGreenChannel = true;
			break;
		case ETeskuTextureRole::Orm:
		case ETeskuTextureRole::Metallic:
		case ETeskuTextureRole::Roughness:
			Texture.SRGB = false;
			Texture.CompressionSettings = TC_Masks;
			Texture.LODGroup = TEXTUREGROUP_WorldSpecular;
			break;
		default:
			Texture.SRGB = false;
			Texture.CompressionSettings = TC_Default;
			Texture.LODGroup = TEXTUREGROUP_World;
			break;
		}
		Texture.MipGenSettings = TMGS_FromTextureGroup;
	}

	FString DecodeWarning(const TCHAR* MapName)
	{
		return FString::Printf(TEXT("Could not decode the %s map; packed a constant instead."), MapName);
	}
}

UTexture2D* FTeskuTextureBuilder::CreateTextureFromPixels(const TArray<uint8>& Pixels, int32 Width, int32 Height, const FString& Folder,
	const FString& Name, ETeskuTextureRole Role, int32 MaxTextureSize, TArray<FString>& Warnings)
{
	if (Width <= 0 || Height <= 0 || int64(Width) * int64(Height) * 4 != int64(Pixels.Num()))
	{
		Warnings.Add(FString::Printf(TEXT("Texture %s: pixel buffer does not match %dx%d."), *Name, Width, Height));
		return nullptr;
	}
	UTexture2D* Texture = Cast<UTexture2D>(FTeskuAssetPackages::FindExistingAsset(Folder, Name, UTexture2D::StaticClass()));
	const bool bNew = Texture == nullptr;
	if (Texture)
	{
		Texture->PreEditChange(nullptr);
		Texture->Modify();
	}
	else
	{
		TValueOrError<UPackage*, FTeskuError> Package = FTeskuAssetPackages::PrepareAssetPackage(Folder, Name, UTexture2D::StaticClass());
		if (Package.HasError())
		{
			Warnings.Add(Package.GetError().Message);
			return nullptr;
		}
		Texture = NewObject<UTexture2D>(Package.GetValue(), UTexture2D::StaticClass(), FName(*Name), RF_Public | RF_Standalone);
		if (!Texture)
		{
			return nullptr;
		}
	}
	Texture->Source.Init(Width, Height, 1, 1, TSF_BGRA8, Pixels.GetData());
	Tesku::Private::TextureBuilder::ApplyRole(*Texture, Role);
	if (MaxTextureSize > 0)
	{
		Texture->MaxTextureSize = MaxTextureSize;
	}
	Texture->UpdateResource();
	FTeskuAssetPackages::FinishAssetEdit(Texture, bNew);
	return Texture;
}

UTexture2D* FTeskuTextureBuilder::CreateTextureFromUsd(const TArray<uint8>& Bytes, const FString& Folder, const FString& Name, ETeskuTextureRole Role,
	int32 MaxTextureSize, TArray<FString>& Warnings)
{
	int32 Width = 0;
	int32 Height = 0;
	TArray<uint8> Pixels;
	if (!DecodeUsdTexture(Bytes, Width, Height, Pixels))
	{
		Warnings.Add(FString::Printf(TEXT("Could not decode texture %s (%d bytes); skipped."), *Name, Bytes.Num()));
		return nullptr;
	}
	return CreateTextureFromPixels(Pixels, Width, Height, Folder, Name, Role, MaxTextureSize, Warnings);
}

bool FTeskuTextureBuilder::DecodeUsdTexture(const TArray<uint8>& Bytes, int32& OutWidth, int32& OutHeight, TArray<uint8>& OutPixels)
{
	OutWidth = 0;
	OutHeight = 0;
	OutPixels.Reset();
	const TSharedPtr<IImageWrapper> Wrapper = Tesku::Private::TextureBuilder::OpenImage(Bytes);
	if (!Wrapper)
	{
		return false;
	}
	TArray<uint8> Raw;
	if (!Wrapper->GetRaw(ERGBFormat::BGRA, 8, Raw))
	{
		return false;
	}
	const int64 Width = Wrapper->GetWidth();
	const int64 Height = Wrapper->GetHeight();
	const int64 Expected = Width * Height * 4;
	if (Width < 1 || Height < 1 || Expected >= (int64(1) << 31) || int64(Raw.Num()) != Expected)
	{
		return false;
	}
	OutWidth = int32(Width);
	OutHeight = int32(Height);
	OutPixels = MoveTemp(Raw);
	return true;
}

bool FTeskuTextureBuilder::ReadImageSize(const TArray<uint8>& Bytes, int32& OutWidth, int32& OutHeight)
{
	OutWidth = 0;
	OutHeight = 0;
	const TSharedPtr<IImageWrapper> Wrapper = Tesku::Private::TextureBuilder::OpenImage(Bytes);
	if (!Wrapper)
	{
		return false;
	}
	OutWidth = Wrapper->GetWidth();
	OutHeight = Wrapper->GetHeight();
	return OutWidth > 0 && OutHeight > 0;
}

bool FTeskuTextureBuilder::DecodeOrmInput(const TArray<uint8>* Bytes, int32 Width, int32 Height, TArray<uint8>& OutPixels, TArray<FString>& Warnings,
	const TCHAR* MapName)
{
	OutPixels.Reset();
	if (!Bytes || Bytes->IsEmpty())
	{
		return false;
	}
	int32 DecodedWidth = 0;
	int32 DecodedHeight = 0;
	TArray<uint8> Decoded;
	if (!DecodeUsdTexture(*Bytes, DecodedWidth, DecodedHeight, Decoded))
	{
		Warnings.Add(Tesku::Private::TextureBuilder::DecodeWarning(MapName));
		return false;
	}
	if (DecodedWidth == Width && DecodedHeight == Height)
	{
		OutPixels = MoveTemp(Decoded);
		return true;
	}
	const int64 Count = int64(Width) * int64(Height);
	if (Width <= 0 || Height <= 0 || Count > UE::ImageWrapper::MaxImagePixels)
	{
		return false;
	}
	TArray<FColor> Source;
	Source.SetNumUninitialized(DecodedWidth * DecodedHeight);
	std::memcpy(Source.GetData(), Decoded.GetData(), Decoded.Num());
	Decoded.Empty();
	TArray<FColor> Resized;
	FImageUtils::ImageResize(DecodedWidth, DecodedHeight, Source, Width, Height, Resized, false, true);
	if (int64(Resized.Num()) != Count)
	{
		return false;
	}
	OutPixels.SetNumUninitialized(int32(Count * 4));
	std::memcpy(OutPixels.GetData(), Resized.GetData(), OutPixels.Num());
	return true;
}

bool FTeskuTextureBuilder::IsStandardIorEncoding(float Scale, float Bias)
{
	return FMath::Abs(Scale - StandardIorScale) <= 0.005f && FMath::Abs(Bias - StandardIorBias) <= 0.005f;
}

uint8 FTeskuTextureBuilder::IorTexelToSpecular(uint8 Texel, float Scale, float Bias)
{
	if (IsStandardIorEncoding(Scale, Bias))
	{
		return Texel;
	}
	const double Ior = double(Texel) / 255.0 * double(Scale) + double(Bias);
	const double Ratio = (Ior - 1.0) / (Ior + 1.0);
	const double Level = Ratio * Ratio * 12.5;
	if (!FMath::IsFinite(Level))
	{
		return 128;
	}
	return uint8(FMath::FloorToDouble(FMath::Clamp(Level, 0.0, 1.0) * 255.0 + 0.5));
}

UTexture2D* FTeskuTextureBuilder::BuildOrmTexture(const TArray<uint8>* MetallicBytes, const TArray<uint8>* RoughnessBytes,
	const TArray<uint8>* OcclusionBytes, const FString& Folder, const FString& Name, int32 MaxTextureSize, TArray<FString>& Warnings,
	const TArray<uint8>* IorBytes, float IorScale, float IorBias)
{
	const TArray<uint8>* Maps[] = {MetallicBytes, RoughnessBytes, OcclusionBytes, IorBytes};
	const TCHAR* MapNames[] = {TEXT("metallic"), TEXT("roughness"), TEXT("occlusion"), TEXT("ior")};
	int32 Width = 0;
	int32 Height = 0;
	for (const TArray<uint8>* Map : Maps)
	{
		int32 MapWidth = 0;
		int32 MapHeight = 0;
		if (Map && !Map->IsEmpty() && ReadImageSize(*Map, MapWidth, MapHeight) && int64(MapWidth) * MapHeight > int64(Width) * Height)
		{
			Width = MapWidth;
			Height = MapHeight;
		}
	}
	if (Width <= 0 || Height <= 0)
	{
		return nullptr;
	}
	TArray<uint8> Decoded[4];
	bool bHave[4] = {false, false, false, false};
	bool bAny = false;
	for (int32 Index = 0; Index < 4; ++Index)
	{
		bHave[Index] = DecodeOrmInput(Maps[Index], Width, Height, Decoded[Index], Warnings, MapNames[Index]);
		bAny |= bHave[Index];
	}
	if (!bAny)
	{
		return nullptr;
	}
	uint8 Specular[256];
	for (int32 Texel = 0; Texel < 256; ++Texel)
	{
		Specular[Texel] = IorTexelToSpecular(uint8(Texel), IorScale, IorBias);
	}
	const int64 Count = int64(Width) * Height;
	TArray<uint8> Pixels;
	Pixels.SetNumUninitialized(int32(Count * 4));
	uint8* Out = Pixels.GetData();
	// Each map's red channel (byte 2 of BGRA).
	for (int64 Pixel = 0; Pixel < Count; ++Pixel)
	{
		const int64 Red = Pixel * 4 + 2;
		Out[Pixel * 4 + 0] = bHave[0] ? Decoded[0][Red] : 0;
		Out[Pixel * 4 + 1] = bHave[1] ? Decoded[1][Red] : 128;
		Out[Pixel * 4 + 2] = bHave[2] ? Decoded[2][Red] : 255;
		Out[Pixel * 4 + 3] = bHave[3] ? Specular[Decoded[3][Red]] : 255;
	}
	return CreateTextureFromPixels(Pixels, Width, Height, Folder, Name, ETeskuTextureRole::Orm, MaxTextureSize, Warnings);
}
