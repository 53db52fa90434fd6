#include "TeskuGlbSlotSource.h"

#include "Engine/Texture.h"
#include "HAL/CriticalSection.h"
#include "Misc/ScopeLock.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "ImageCore.h"
#include "Modules/ModuleManager.h"

namespace Tesku::Private::GlbSlotSource
{
	/** Solid images are kept encoded for this many tints at most. */
	constexpr int32 MaxKeptTints = 16;

	FCriticalSection TintLock;
	TMap<FColor, TArray<uint8>>& KeptTints()
	{
		static TMap<FColor, TArray<uint8>> Kept;
		return Kept;
	}

	bool EncodeBgra(const void* Pixels, int64 Size, int32 Width, int32 Height, TArray<uint8>& OutPng)
	{
		IImageWrapperModule* Wrappers = FModuleManager::LoadModulePtr<IImageWrapperModule>(TEXT("ImageWrapper"));
		const TSharedPtr<IImageWrapper> Png = Wrappers ? Wrappers->CreateImageWrapper(EImageFormat::PNG) : nullptr;
		if (!Png.IsValid() || !Png->SetRaw(Pixels, Size, Width, Height, ERGBFormat::BGRA, 8)) { return false; }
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
		FTextureSource& Source = Texture->Source;
		if (!Source.IsValid()) { return false; }
		if (Source.GetFormat() == TSF_BGRA8 && Source.bSRGBForImages)
		{
			// Already 8-bit sRGB BGRA: encoded from the source's own bytes, with no image copy (64 MiB at 4096 px).
			const uint8* Pixels = Source.LockMipReadOnly(0);
			const bool bEncoded = Pixels && Tesku::Private::GlbSlotSource::EncodeBgra(Pixels, Source.CalcMipSize(0), Source.GetSizeX(), Source.GetSizeY(), OutPng);
			Source.UnlockMip(0);
			return bEncoded;
		}
		if (!Source.GetMipImage(Image, 0, 0, 0)) { return false; }
		Image.ChangeFormat(ERawImageFormat::BGRA8, EGammaSpace::sRGB);
	}
	else
	{
		// A solid image of a tint is the same file every time: it is encoded once and kept.
		using namespace Tesku::Private::GlbSlotSource;
		const FColor Solid(Tint.R, Tint.G, Tint.B, 255);
		FScopeLock Guard(&TintLock);
		if (const TArray<uint8>* Kept = KeptTints().Find(Solid))
		{
			OutPng = *Kept;
			return true;
		}
		// Filled in one pass: the pixels are written once, never cleared first.
		TArray<FColor> Pixels;
		Pixels.Init(Solid, TintImageSize * TintImageSize);
		const bool bEncoded = EncodeBgra(Pixels.GetData(), (int64)Pixels.Num() * sizeof(FColor), TintImageSize, TintImageSize, OutPng);
		Pixels.Empty();
		if (!bEncoded) { return false; }
		if (KeptTints().Num() >= MaxKeptTints) { KeptTints().Reset(); }
		KeptTints().Add(Solid, OutPng);
		return true;
	}
	return Tesku::Private::GlbSlotSource::EncodeBgra(Image.RawData.GetData(), Image.RawData.Num(), Image.SizeX, Image.SizeY, OutPng);
}
