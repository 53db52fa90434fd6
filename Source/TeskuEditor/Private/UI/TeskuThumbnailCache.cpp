/*
 * Turns picture files and downloaded bytes into BGRA pixels and keeps the results in memory by
 * path and size bucket. FindOrLoadPicture looks in the cache, then tries a PNG copy, then hands
 * the file's bytes to DecodeBytes, and shrinks what it gets with Fit. DecodeBytes tries its
 * decoders in a fixed order and counts the outcome. The shared maps are touched under Lock while
 * decoding runs outside it; the lock is recursive, so a method that holds it may call another that
 * takes it.
 */
#include "UI/TeskuThumbnailCache.h"

#include <cstring>
#include "HAL/FileManager.h"
#include "HAL/IConsoleManager.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "ImageCore.h"
#include "ImageWrapperLimits.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Modules/ModuleManager.h"
#include "SystemImageDecoder.h"
#include "TeskuWebP.h"
#include "Brushes/SlateDynamicImageBrush.h"

namespace Tesku::Private::ThumbnailCache
{
	TAutoConsoleVariable<int32> CVarWic(TEXT("Tesku.Thumbnails.Wic"), 1,
		TEXT("1: decode WebP thumbnails with Windows Imaging Component when libwebp cannot (needs the optional WebP codec). 0: libwebp and the engine's image wrappers only."));

	constexpr int32 WebPHeaderBytes = 16;

	bool IsWebP(const TArray<uint8>& Bytes)
	{
		// WebP is a RIFF container: RIFF at byte 0, a four-byte size, then WEBP at byte 8. The
		// length is tested first so that neither compare reads past the array.
		return Bytes.Num() >= WebPHeaderBytes && std::memcmp(Bytes.GetData(), "RIFF", 4) == 0 && std::memcmp(Bytes.GetData() + 8, "WEBP", 4) == 0;
	}

	bool FitsCaps(int64 Width, int64 Height)
	{
		// Sides and area are separate limits: 16384 x 1024 is exactly 4096 * 4096 pixels and
		// passes, while 8192 x 4096 is refused although each side is allowed. The int64 parameters
		// keep the product from overflowing.
		return Width >= 1 && Height >= 1 && Width <= FTeskuThumbnailCache::MaxSide && Height <= FTeskuThumbnailCache::MaxSide
			&& Width * Height <= FTeskuThumbnailCache::MaxThumbnailPixels;
	}

	/** B, G, R, A bytes of the size into pixels. */
	bool ToPicture(const TArray<uint8>& Bgra, int32 Width, int32 Height, FTeskuThumbnailCache::FPicture& OutPicture)
	{
		// Surplus bytes are tolerated, too few are refused: a 2 x 2 picture needs 16. The cap test
		// also keeps the int32 product in the allocation below in range.
		if (!FitsCaps(Width, Height) || Bgra.Num() < (int64)Width * Height * 4) { return false; }
		OutPicture.Width = Width;
		OutPicture.Height = Height;
		OutPicture.Pixels.SetNumUninitialized(Width * Height);
		// FColor is laid out B, G, R, A: the bytes copy as they are.
		std::memcpy(OutPicture.Pixels.GetData(), Bgra.GetData(), (size_t)Width * Height * 4);
		return true;
	}

	bool DecodeWebP(const TArray<uint8>& Bytes, FTeskuThumbnailCache::FPicture& OutPicture)
	{
		int32 Width = 0;
		int32 Height = 0;
		// The header gives the size first, so an oversized picture is refused before any pixel is made.
		if (!TeskuWebP::GetInfo(Bytes.GetData(), Bytes.Num(), Width, Height) || !FitsCaps(Width, Height)) { return false; }
		TArray<uint8> Bgra;
		// Four bytes a pixel with no padding between rows, hence the stride of Width * 4 below;
		// ToPicture copies the block as one piece and relies on that.
		Bgra.SetNumUninitialized((int64)Width * Height * 4);
		if (!TeskuWebP::DecodeBGRAInto(Bytes.GetData(), Bytes.Num(), Bgra.GetData(), Bgra.Num(), Width * 4)) { return false; }
		return ToPicture(Bgra, Width, Height, OutPicture);
	}

	bool DecodeWithWrappers(const TArray<uint8>& Bytes, FTeskuThumbnailCache::FPicture& OutPicture)
	{
		IImageWrapperModule& Module = FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
		// The signature in the bytes picks the wrapper, since no file name reaches this point.
		const EImageFormat Format = Module.DetectImageFormat(Bytes.GetData(), Bytes.Num());
		if (Format == EImageFormat::Invalid) { return false; }
		const TSharedPtr<IImageWrapper> Wrapper = Module.CreateImageWrapper(Format);
		if (!Wrapper.IsValid() || !Wrapper->SetCompressed(Bytes.GetData(), Bytes.Num())) { return false; }
		// The size is known once SetCompressed has succeeded, and GetRaw unpacks the whole
		// picture, so the caps are tested between the two.
		if (!FitsCaps(Wrapper->GetWidth(), Wrapper->GetHeight())) { return false; }
		TArray<uint8> Bgra;
		if (!Wrapper->GetRaw(ERGBFormat::BGRA, 8, Bgra)) { return false; }
		return ToPicture(Bgra, Wrapper->GetWidth(), Wrapper->GetHeight(), OutPicture);
	}

}

FTeskuThumbnailCache::FPicture FTeskuThumbnailCache::Fit(FPicture&& Picture, int32 Longest)
{
	const int32 Side = FMath::Max(Picture.Width, Picture.Height);
	// A picture within the limit is handed back by move, so nothing is enlarged; the second test
	// keeps a zero side out of the division below.
	if (Side <= Longest || Side <= 0) { return MoveTemp(Picture); }
	const double Scale = (double)Longest / Side;
	// For 1000 x 333 and Longest 256 the scale is 0.256, giving 256 and 85 (from 85.248). The
	// minimum of 1 saves thin pictures: the short side of 2000 x 1 would round from 0.128 to 0.
	const int32 Width = FMath::Max(1, (int32)FMath::FloorToInt(Picture.Width * Scale + 0.5));
	const int32 Height = FMath::Max(1, (int32)FMath::FloorToInt(Picture.Height * Scale + 0.5));
	if (Width == Picture.Width && Height == Picture.Height) { return MoveTemp(Picture); }
	FImage Source(Picture.Width, Picture.Height, ERawImageFormat::BGRA8, EGammaSpace::sRGB);
	// The length is the image's own byte count, so Pixels must hold Width * Height entries.
	std::memcpy(Source.RawData.GetData(), Picture.Pixels.GetData(), Source.RawData.Num());
	FImage Small;
	Source.ResizeTo(Small, Width, Height, ERawImageFormat::BGRA8, EGammaSpace::sRGB);
	FPicture Out;
	Out.Width = Width;
	Out.Height = Height;
	Out.Pixels.SetNumUninitialized(Width * Height);
	std::memcpy(Out.Pixels.GetData(), Small.RawData.GetData(), Small.RawData.Num());
	return Out;
}

const TCHAR* FTeskuThumbnailCache::DecoderWord(EDecoder Decoder)
{
	// These words are also the keys of Counts, so changing one changes what DecoderCounts reports.
	switch (Decoder)
	{
	case EDecoder::LibWebP: return TEXT("libwebp");
	case EDecoder::ImageWrapper: return TEXT("image_wrapper");
	case EDecoder::SystemCodec: return TEXT("wic");
	case EDecoder::PngCache: return TEXT("png_cache");
	case EDecoder::Failed: return TEXT("failed");
	default: return TEXT("none");
	}
}

FTeskuThumbnailCache& FTeskuThumbnailCache::Get()
{
	static FTeskuThumbnailCache Cache;
	return Cache;
}

bool FTeskuThumbnailCache::SystemCodecAllowed()
{
	// This read is meant for the game thread, which binds DecodeBytes to that thread too, as it
	// asks here before using the system's decoder.
	return Tesku::Private::ThumbnailCache::CVarWic.GetValueOnGameThread() != 0;
}

bool FTeskuThumbnailCache::DecodeFile(const FString& Path, int32& OutWidth, int32& OutHeight, TArray<FColor>& OutPixels)
{
	// Cleared up front and filled only after the last check, so a failure leaves a zero size and
	// no pixels.
	OutWidth = 0;
	OutHeight = 0;
	OutPixels.Reset();

	// A missing file has a size of -1, so one test refuses missing and empty files before anything
	// is loaded.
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
	// The exact length is required so that the loop below can read four bytes for each pixel
	// without further checks.
	if (!Wrapper->GetRaw(ERGBFormat::BGRA, 8, Raw) || Raw.Num() != Width * Height * 4)
	{
		return false;
	}
	OutPixels.SetNumUninitialized((int32)(Width * Height));
	for (int32 Index = 0; Index < OutPixels.Num(); ++Index)
	{
		const uint8* Pixel = Raw.GetData() + (int64)Index * 4;
		// The bytes come as B, G, R, A but the constructor takes R, G, B, A, hence the indices 2,
		// 1, 0, 3.
		OutPixels[Index] = FColor(Pixel[2], Pixel[1], Pixel[0], Pixel[3]);
	}
	OutWidth = (int32)Width;
	OutHeight = (int32)Height;
	return true;
}

bool FTeskuThumbnailCache::DecodeBytes(const TArray<uint8>& Bytes, FPicture& OutPicture, EDecoder* OutDecoder)
{
	using namespace Tesku::Private::ThumbnailCache;
	OutPicture = FPicture();
	EDecoder Decoder = EDecoder::Failed;
	// Empty input and input above 32 MiB reach no decoder but still count as failed, so each call
	// adds exactly one to the counts.
	if (!Bytes.IsEmpty() && Bytes.Num() <= MaxThumbnailBytes)
	{
		// A WebP that libwebp cannot decode falls through to the image wrappers and then to the
		// system's decoder, like any other format.
		if (IsWebP(Bytes) && DecodeWebP(Bytes, OutPicture)) { Decoder = EDecoder::LibWebP; }
		else if (DecodeWithWrappers(Bytes, OutPicture)) { Decoder = EDecoder::ImageWrapper; }
		else if (SystemCodecAllowed())
		{
			int32 Width = 0;
			int32 Height = 0;
			TArray<uint8> Bgra;
			if (UE::ImageWrapper::DecodeWithSystemCodec(Bytes.GetData(), Bytes.Num(), Width, Height, Bgra) && ToPicture(Bgra, Width, Height, OutPicture))
			{
				Decoder = EDecoder::SystemCodec;
			}
		}
	}
	if (Decoder == EDecoder::Failed) { OutPicture = FPicture(); }
	Count(Decoder);
	if (OutDecoder) { *OutDecoder = Decoder; }
	return Decoder != EDecoder::Failed;
}

TSharedPtr<const FTeskuThumbnailCache::FPicture> FTeskuThumbnailCache::FindOrLoadPicture(const FString& Path, int32 Pixels)
{
	using namespace Tesku::Private::ThumbnailCache;
	// The bucket, not the asked size, goes into the key: requests for 200 and 256 share one
	// picture, while 300 is served from 512.
	const int32 Bucket = SizeBucket(Pixels);
	const FString Found = Key(Path, Bucket);
	{
		FScopeLock Guard(&Lock);
		if (const TSharedPtr<const FPicture>* Cached = Pictures.Find(Found)) { return *Cached; }
		// Failure is marked by path alone, so a file that failed for one bucket is not read again
		// for another.
		if (Failed.Contains(Path)) { return nullptr; }
	}
	FPicture Picture;
	bool bDecoded = false;
	// A WebP the engine cannot show may have been kept as a PNG beside it.
	const FString PngCopy = Path + TEXT(".png");
	TArray<uint8> Bytes;
	// The copy is tried before the original and wins when it decodes; if it does not, the original
	// gets its turn. DecodeFile counts nothing itself, hence the count below.
	if (FPaths::FileExists(PngCopy) && DecodeFile(PngCopy, Picture.Width, Picture.Height, Picture.Pixels))
	{
		Count(EDecoder::PngCache);
		bDecoded = true;
	}
	else
	{
		const int64 FileBytes = IFileManager::Get().FileSize(*Path);
		if (FileBytes <= 0)
		{
			// Nothing there yet: not a failure, the download may still come.
			Count(EDecoder::None);
			return nullptr;
		}
		bDecoded = FileBytes <= MaxThumbnailBytes && FFileHelper::LoadFileToArray(Bytes, *Path) && DecodeBytes(Bytes, Picture);
		// DecodeBytes counts its own outcome; a file too large to be handed to it is counted here
		// instead.
		if (!bDecoded && FileBytes > MaxThumbnailBytes) { Count(EDecoder::Failed); }
	}
	// The lock was free during the decode, so another caller may have stored the same key
	// meanwhile. Add then replaces that entry, and earlier holders keep their picture through the
	// shared pointer.
	FScopeLock Guard(&Lock);
	if (!bDecoded)
	{
		Failed.Add(Path);
		return nullptr;
	}
	const TSharedPtr<const FPicture> Kept = MakeShared<FPicture>(Fit(MoveTemp(Picture), Bucket));
	Pictures.Add(Found, Kept);
	return Kept;
}

bool FTeskuThumbnailCache::IsMarkedFailed(const FString& Path) const
{
	FScopeLock Guard(&Lock);
	return Failed.Contains(Path);
}

void FTeskuThumbnailCache::Forget(const FString& Path)
{
	FScopeLock Guard(&Lock);
	TArray<TSharedPtr<FSlateDynamicImageBrush>> Dropped;
	// These have to be exactly the sizes SizeBucket can return; one left out would go on serving
	// the old picture after Forget.
	for (const int32 Bucket : {128, 256, 512})
	{
		Pictures.Remove(Key(Path, Bucket));
		TSharedPtr<FSlateDynamicImageBrush> Brush;
		if (Brushes.RemoveAndCopyValue(Key(Path, Bucket), Brush)) { Dropped.Add(Brush); }
	}
	Failed.Remove(Path);
	// Retire takes Lock again while Guard still holds it, which the recursive lock permits.
	Retire(MoveTemp(Dropped));
}

bool FTeskuThumbnailCache::NoteAsked(const FString& AssetId)
{
	FScopeLock Guard(&Lock);
	bool bAlready = false;
	// Test and mark are one step under the lock: the first call for an id returns true, later ones
	// false until the set is emptied.
	Asked.Add(AssetId, &bAlready);
	return !bAlready;
}

void FTeskuThumbnailCache::ClearAsked()
{
	FScopeLock Guard(&Lock);
	Asked.Empty();
}

TMap<FString, int32> FTeskuThumbnailCache::DecoderCounts() const
{
	FScopeLock Guard(&Lock);
	return Counts;
}

void FTeskuThumbnailCache::Reset()
{
	FScopeLock Guard(&Lock);
	Pictures.Empty();
	Failed.Empty();
	Asked.Empty();
	Counts.Empty();
	TArray<TSharedPtr<FSlateDynamicImageBrush>> Dropped;
	Brushes.GenerateValueArray(Dropped);
	Brushes.Empty();
	Retire(MoveTemp(Dropped));
	PathMemo.Empty();
	// A tick already scheduled for these ids finds the list empty and sends nothing.
	Pending.Empty();
}

void FTeskuThumbnailCache::Count(EDecoder Decoder)
{
	FScopeLock Guard(&Lock);
	++Counts.FindOrAdd(DecoderWord(Decoder));
}

FString FTeskuThumbnailCache::Key(const FString& Path, int32 Bucket)
{
	// Bucket 256 and a/b.webp give 256|a/b.webp. With the number first, a bar inside the path
	// cannot make two keys collide.
	return FString::Printf(TEXT("%d|%s"), Bucket, *Path);
}
