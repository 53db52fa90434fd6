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

	TSharedPtr<IImageWrapper> WrapBgra(const void* Pixels, int64 Size, int32 Width, int32 Height)
	{
		IImageWrapperModule* Wrappers = FModuleManager::LoadModulePtr<IImageWrapperModule>(TEXT("ImageWrapper"));
		const TSharedPtr<IImageWrapper> Png = Wrappers ? Wrappers->CreateImageWrapper(EImageFormat::PNG) : nullptr;
		if (!Png.IsValid() || !Png->SetRaw(Pixels, Size, Width, Height, ERGBFormat::BGRA, 8)) { return nullptr; }
		return Png;
	}

	bool Compress(const TSharedPtr<IImageWrapper>& Png, TArray<uint8>& OutPng)
	{
		if (!Png.IsValid()) { return false; }
		OutPng = Png->GetCompressed();
		return OutPng.Num() > 0;
	}

	bool EncodeBgra(const void* Pixels, int64 Size, int32 Width, int32 Height, TArray<uint8>& OutPng)
	{
		return Compress(WrapBgra(Pixels, Size, Width, Height), OutPng);
	}
}

bool FTeskuGlbSlotSource::CanCopySourceInSteps() const
{
	return IsValid(Texture) && Texture->Source.IsValid() && Texture->Source.GetFormat() == TSF_BGRA8 && Texture->Source.bSRGBForImages;
}

bool FTeskuGlbSlotSource::CopySourceStep(FCopiedPixels& Pixels, int64 MaxBytes) const
{
	if (!CanCopySourceInSteps())
	{
		Pixels.Bytes.Empty();
		return false;
	}
	FTextureSource& Source = Texture->Source;
	const int64 Size = Source.CalcMipSize(0);
	if (Pixels.SourceId != Source.GetId() || Pixels.Width != Source.GetSizeX() || Pixels.Height != Source.GetSizeY() || Pixels.Bytes.Max() < Size)
	{
		Pixels.Bytes.Empty();
		// Room only: its pages are faulted in by the copies, a step's worth at a time.
		Pixels.Bytes.Reserve((int32)Size);
		Pixels.Width = Source.GetSizeX();
		Pixels.Height = Source.GetSizeY();
		Pixels.SourceId = Source.GetId();
	}
	const uint8* Data = Source.LockMipReadOnly(0);
	if (!Data)
	{
		Source.UnlockMip(0);
		Pixels.Bytes.Empty();
		return false;
	}
	const int64 Piece = FMath::Min<int64>(FMath::Max<int64>(MaxBytes, 1), Size - Pixels.Bytes.Num());
	Pixels.Bytes.Append(Data + Pixels.Bytes.Num(), (int32)Piece);
	Source.UnlockMip(0);
	return Pixels.Bytes.Num() < Size;
}

bool FTeskuGlbSlotSource::EncodeCopiedPixels(const FCopiedPixels& Pixels, TArray<uint8>& OutPng)
{
	using namespace Tesku::Private::GlbSlotSource;
	if (Pixels.Bytes.IsEmpty()) { return false; }
	return EncodeBgra(Pixels.Bytes.GetData(), Pixels.Bytes.Num(), Pixels.Width, Pixels.Height, OutPng);
}

TSharedPtr<IImageWrapper> FTeskuGlbSlotSource::TexturePixels() const
{
	using namespace Tesku::Private::GlbSlotSource;
	if (!Texture) { return nullptr; }
	// The full-size source, never the built data: the service paints at the texture's own size.
	FTextureSource& Source = Texture->Source;
	if (!Source.IsValid()) { return nullptr; }
	if (Source.GetFormat() == TSF_BGRA8 && Source.bSRGBForImages)
	{
		// Already 8-bit sRGB BGRA: the wrapper takes the source's own bytes, with no image copy first (64 MiB at 4096 px).
		const uint8* Pixels = Source.LockMipReadOnly(0);
		TSharedPtr<IImageWrapper> Png = Pixels ? WrapBgra(Pixels, Source.CalcMipSize(0), Source.GetSizeX(), Source.GetSizeY()) : nullptr;
		Source.UnlockMip(0);
		return Png;
	}
	FImage Image;
	if (!Source.GetMipImage(Image, 0, 0, 0)) { return nullptr; }
	Image.ChangeFormat(ERawImageFormat::BGRA8, EGammaSpace::sRGB);
	return WrapBgra(Image.RawData.GetData(), Image.RawData.Num(), Image.SizeX, Image.SizeY);
}

bool FTeskuGlbSlotSource::IsTintEncoded() const
{
	using namespace Tesku::Private::GlbSlotSource;
	FScopeLock Guard(&TintLock);
	return KeptTints().Contains(FColor(Tint.R, Tint.G, Tint.B, 255));
}

bool FTeskuGlbSlotSource::EncodePng(TArray<uint8>& OutPng) const
{
	OutPng.Reset();
	if (Encoded.IsValid())
	{
		OutPng = *Encoded;
		return true;
	}
	if (Texture)
	{
		return Tesku::Private::GlbSlotSource::Compress(TexturePixels(), OutPng);
	}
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
