#include "TeskuGlbSlotSource.h"

#include "Engine/Texture.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "ImageCore.h"
#include "Modules/ModuleManager.h"

namespace Tesku::Private::GlbSlotSource
{
	bool EncodeBgra(const FImage& Image, TArray<uint8>& OutPng)
	{
		IImageWrapperModule* Wrappers = FModuleManager::LoadModulePtr<IImageWrapperModule>(TEXT("ImageWrapper"));
		const TSharedPtr<IImageWrapper> Png = Wrappers ? Wrappers->CreateImageWrapper(EImageFormat::PNG) : nullptr;
		if (!Png.IsValid() || !Png->SetRaw(Image.RawData.GetData(), Image.RawData.Num(), Image.SizeX, Image.SizeY, ERGBFormat::BGRA, 8)) { return false; }
		OutPng = Png->GetCompressed();
		return OutPng.Num() > 0;
	}
}

bool FTeskuGlbSlotSource::EncodePng(TArray<uint8>& OutPng) const
{
	OutPng.Reset();
	FImage Image;
	if (Texture)
	{
		// The full-size source, never the built data: the service paints at the texture's own size.
		if (!Texture->Source.IsValid() || !Texture->Source.GetMipImage(Image, 0, 0, 0)) { return false; }
		Image.ChangeFormat(ERawImageFormat::BGRA8, EGammaSpace::sRGB);
	}
	else
	{
		Image.Init(TintImageSize, TintImageSize, ERawImageFormat::BGRA8, EGammaSpace::sRGB);
		const FColor Solid(Tint.R, Tint.G, Tint.B, 255);
		for (FColor& Pixel : Image.AsBGRA8()) { Pixel = Solid; }
	}
	return Tesku::Private::GlbSlotSource::EncodeBgra(Image, OutPng);
}
