/*
 * Serves Slate brushes for picture files: each request is checked against the file's time stamp on
 * disk, and the picture is decoded, shrunk and wrapped when no current brush is held. FindMade
 * settles hits and known failures; the rest go through Load at once or through Queue to a worker,
 * and both roads meet in MakeBrush. Worker answers wait in a locked list that TakeDecoded empties
 * from a ticker, with InFlight and Generation deciding whether an answer still counts. Ids without
 * a file are gathered into one load_thumbnails command per tick.
 */
#include "Thumbnails/TeskuThumbnailCache.h"

#include <atomic>
#include <cstring>
#include "Async/Async.h"
#include "Brushes/SlateDynamicImageBrush.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuEnvelope.h"
#include "Containers/Ticker.h"
#include "CoreGlobals.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "HAL/FileManager.h"
#include "HAL/IConsoleManager.h"
#include "HAL/PlatformTime.h"
#include "IImageWrapper.h"
#include "IImageWrapperModule.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/FileHelper.h"
#include "Misc/Paths.h"
#include "Misc/ScopeLock.h"
#include "Modules/ModuleManager.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "SystemImageDecoder.h"
#include "TeskuLog.h"
#include "TeskuWebP.h"

namespace Tesku::Private::ThumbnailCache
{
	constexpr int32 MinImageBytes = 16;
	// The copy's file name carries no bucket, so one size alone may use it; a second size would
	// overwrite the first.
	constexpr int32 CopyBucket = 128;
	// MakeBrush and CountDecode share this key, so failures from both add up in one count.
	const TCHAR* const FailedWord = TEXT("failed");

	// The sides come in as int64, so the product cannot wrap once both are bounded. A 16384 x
	// 16384 picture passes the side test but has 268435456 pixels, far over the 16777216 of
	// ThumbnailCaps, so both tests are needed.
	bool FitsCaps(int64 Width, int64 Height, const FTeskuImageCaps& Caps)
	{
		return Width >= 1 && Height >= 1 && Width <= FTeskuThumbnailCache::MaxSide && Height <= FTeskuThumbnailCache::MaxSide
			&& Width * Height <= Caps.MaxPixels;
	}

	/** The file's bytes, its size asked first so nothing over the cap is read. */
	bool ReadCapped(const FString& Path, int64 MaxBytes, TArray<uint8>& OutBytes)
	{
		const int64 Size = IFileManager::Get().FileSize(*Path);
		if (Size < MinImageBytes || Size > MaxBytes) { return false; }
		// The length is tested again because the file may have grown between the size query and
		// the read.
		return FFileHelper::LoadFileToArray(OutBytes, *Path, FILEREAD_Silent) && OutBytes.Num() <= MaxBytes;
	}

	/** B, G, R, A bytes of exactly the size into pixels (FColor keeps that byte order). */
	bool TakeBgra(const TArray<uint8>& Bgra, int32 Width, int32 Height, const FTeskuImageCaps& Caps, int32& OutWidth, int32& OutHeight,
		TArray<FColor>& OutPixels)
	{
		// The exact byte count is what makes the memcpy below fit: a padded or short buffer is
		// refused before the outputs are touched.
		if (!FitsCaps(Width, Height, Caps) || Bgra.Num() != (int64)Width * Height * 4) { return false; }
		OutPixels.SetNumUninitialized(Width * Height);
		std::memcpy(OutPixels.GetData(), Bgra.GetData(), Bgra.Num());
		OutWidth = Width;
		OutHeight = Height;
		return true;
	}

	/** Job threads never load a module: the image wrapper is loaded on the game thread at start-up. */
	IImageWrapperModule* ImageWrappers()
	{
		// Off the game thread this is a plain lookup that gives null while the module is not
		// loaded; callers test for null and treat it as a failed decode or a skipped write.
		return IsInGameThread() ? FModuleManager::LoadModulePtr<IImageWrapperModule>(TEXT("ImageWrapper"))
								: FModuleManager::GetModulePtr<IImageWrapperModule>(TEXT("ImageWrapper"));
	}

	// Both paths are made absolute first, since a relative and an absolute spelling of one folder
	// would not match. With no folder set, nothing counts as inside it.
	bool IsInThumbnailsFolder(const FString& Path)
	{
		const FString Folder = FTeskuConfig::Effective().Storage().ThumbnailsDir();
		return !Folder.IsEmpty() && FPaths::IsUnderDirectory(FPaths::ConvertRelativePathToFull(Path), FPaths::ConvertRelativePathToFull(Folder));
	}

	// The time stamp gives a changed file a new name, so the renderer does not hand back the old
	// picture's resource. The same version made again gets the same name, which ReleaseParked has
	// to allow for.
	FString ResourceName(const FString& Path, const FDateTime& TimeStamp, int32 Bucket)
	{
		return FString::Printf(TEXT("TeskuThumb_%s_%lld_%d"), *FPaths::GetBaseFilename(Path), (long long)TimeStamp.GetTicks(), Bucket);
	}

	// OutReply may be null when the caller has no use for the answer, as in FlushRequests. The
	// retry field is left out, not sent as false, for an ordinary request.
	void RunLoadThumbnails(const TArray<FString>& AssetIds, bool bRetry, FTeskuEnvelope* OutReply)
	{
		TArray<TSharedPtr<FJsonValue>> Ids;
		for (const FString& Id : AssetIds) { Ids.Add(MakeShared<FJsonValueString>(Id)); }
		const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
		Params->SetArrayField(TEXT("asset_ids"), Ids);
		if (bRetry) { Params->SetBoolField(TEXT("retry"), true); }
		FTeskuEnvelope Reply = FTeskuCommandRegistry::Get().Execute(FName(TEXT("load_thumbnails")), Params, ETeskuScope::Local, 120.0);
		if (OutReply) { *OutReply = MoveTemp(Reply); }
	}
}

bool FTeskuThumbnailCache::IsWebP(const TArray<uint8>& Bytes)
{
	// A RIFF file has its tag at bytes 0 to 3, a length at 4 to 7, which is skipped here, and the
	// form type at 8 to 11. The length test comes first and keeps both compares in bounds.
	return Bytes.Num() > 12 && std::memcmp(Bytes.GetData(), "RIFF", 4) == 0 && std::memcmp(Bytes.GetData() + 8, "WEBP", 4) == 0;
}

bool FTeskuThumbnailCache::DecodeWebP(const TArray<uint8>& Bytes, int32& OutWidth, int32& OutHeight, TArray<FColor>& OutPixels, const FTeskuImageCaps& Caps)
{
	using namespace Tesku::Private::ThumbnailCache;
	int32 Width = 0;
	int32 Height = 0;
	// The header gives the size first, so an oversized picture is refused before any buffer is made.
	if (Bytes.Num() > Caps.MaxBytes || !TeskuWebP::GetInfo(Bytes.GetData(), Bytes.Num(), Width, Height) || !FitsCaps(Width, Height, Caps)) { return false; }
	// Decoding goes into a local array and the outputs are set after success, so a failure
	// half-way leaves the caller's values alone.
	TArray<FColor> Pixels;
	Pixels.SetNumUninitialized(Width * Height);
	if (!TeskuWebP::DecodeBGRAInto(Bytes.GetData(), Bytes.Num(), reinterpret_cast<uint8*>(Pixels.GetData()), (int64)Width * Height * 4, Width * 4))
	{
		return false;
	}
	OutPixels = MoveTemp(Pixels);
	OutWidth = Width;
	OutHeight = Height;
	return true;
}

bool FTeskuThumbnailCache::DecodeWithImageWrapper(const TArray<uint8>& Bytes, int32& OutWidth, int32& OutHeight, TArray<FColor>& OutPixels,
	const FTeskuImageCaps& Caps)
{
	using namespace Tesku::Private::ThumbnailCache;
	IImageWrapperModule* Module = ImageWrappers();
	if (!Module || Bytes.Num() > Caps.MaxBytes) { return false; }
	// The format is judged from the bytes, so a file with a misleading extension still finds its
	// decoder.
	const EImageFormat Format = Module->DetectImageFormat(Bytes.GetData(), Bytes.Num());
	if (Format == EImageFormat::Invalid) { return false; }
	const TSharedPtr<IImageWrapper> Wrapper = Module->CreateImageWrapper(Format);
	if (!Wrapper.IsValid() || !Wrapper->SetCompressed(Bytes.GetData(), Bytes.Num())) { return false; }
	// The sides come from the header; nothing is decoded for a picture over the caps.
	const int64 Width = Wrapper->GetWidth();
	const int64 Height = Wrapper->GetHeight();
	if (!FitsCaps(Width, Height, Caps)) { return false; }
	TArray<uint8> Raw;
	if (!Wrapper->GetRaw(ERGBFormat::BGRA, 8, Raw)) { return false; }
	// Narrowing the sides to int32 loses nothing, because FitsCaps has already held both to
	// MaxSide.
	return TakeBgra(Raw, (int32)Width, (int32)Height, Caps, OutWidth, OutHeight, OutPixels);
}

bool FTeskuThumbnailCache::DecodeWithWic(const TArray<uint8>& Bytes, int32& OutWidth, int32& OutHeight, TArray<FColor>& OutPixels, const FTeskuImageCaps& Caps)
{
	using namespace Tesku::Private::ThumbnailCache;
	if (Bytes.Num() > Caps.MaxBytes) { return false; }
	int32 Width = 0;
	int32 Height = 0;
	TArray<uint8> Bgra;
	// TakeBgra applies the side and pixel caps to the size the codec reports, and checks that the
	// byte count agrees with it.
	return UE::ImageWrapper::DecodeWithSystemCodec(Bytes.GetData(), Bytes.Num(), Width, Height, Bgra)
		&& TakeBgra(Bgra, Width, Height, Caps, OutWidth, OutHeight, OutPixels);
}

bool FTeskuThumbnailCache::DecodeBytes(const TArray<uint8>& Bytes, int32& OutWidth, int32& OutHeight, TArray<FColor>& OutPixels,
	ETeskuThumbnailDecoder* OutDecoder, const FTeskuImageCaps& Caps)
{
	ETeskuThumbnailDecoder Decoder = ETeskuThumbnailDecoder::None;
	if (Bytes.Num() >= Tesku::Private::ThumbnailCache::MinImageBytes && Bytes.Num() <= Caps.MaxBytes)
	{
		// A WebP that libwebp refuses is never handed to the image wrappers.
		if (IsWebP(Bytes))
		{
			if (DecodeWebP(Bytes, OutWidth, OutHeight, OutPixels, Caps)) { Decoder = ETeskuThumbnailDecoder::LibWebP; }
		}
		else if (DecodeWithImageWrapper(Bytes, OutWidth, OutHeight, OutPixels, Caps))
		{
			Decoder = ETeskuThumbnailDecoder::ImageWrapper;
		}
		if (Decoder == ETeskuThumbnailDecoder::None && IsWicAllowed() && DecodeWithWic(Bytes, OutWidth, OutHeight, OutPixels, Caps))
		{
			Decoder = ETeskuThumbnailDecoder::Wic;
		}
	}
	// Written on failure too, so the caller reads None and not a value left from an earlier call.
	if (OutDecoder) { *OutDecoder = Decoder; }
	return Decoder != ETeskuThumbnailDecoder::None;
}

bool FTeskuThumbnailCache::DecodeFile(const FString& Path, int32& OutWidth, int32& OutHeight, TArray<FColor>& OutPixels,
	ETeskuThumbnailDecoder* OutDecoder, const FTeskuImageCaps& Caps)
{
	// Set before reading, because a file that ReadCapped refuses returns without reaching
	// DecodeBytes, which would otherwise set it.
	if (OutDecoder) { *OutDecoder = ETeskuThumbnailDecoder::None; }
	TArray<uint8> Bytes;
	if (!Tesku::Private::ThumbnailCache::ReadCapped(Path, Caps.MaxBytes, Bytes)) { return false; }
	return DecodeBytes(Bytes, OutWidth, OutHeight, OutPixels, OutDecoder, Caps);
}

const TCHAR* FTeskuThumbnailCache::DecoderName(ETeskuThumbnailDecoder Decoder)
{
	// These words are also the keys of Counts, so changing one changes what DecoderCounts reports.
	switch (Decoder)
	{
	case ETeskuThumbnailDecoder::LibWebP: return TEXT("libwebp");
	case ETeskuThumbnailDecoder::Wic: return TEXT("wic");
	case ETeskuThumbnailDecoder::ImageWrapper: return TEXT("image_wrapper");
	case ETeskuThumbnailDecoder::PngCache: return TEXT("png_cache");
	default: return TEXT("none");
	}
}

bool FTeskuThumbnailCache::IsWicAllowed()
{
	// The editor module declares the variable; before it exists the default (on) holds.
	static IConsoleVariable* const Variable = IConsoleManager::Get().FindConsoleVariable(TEXT("Tesku.Thumbnails.Wic"));
	// Once the variable is found, its value is still read on each call, so switching it takes
	// effect at the next decode.
	return !Variable || Variable->GetInt() != 0;
}

FString FTeskuThumbnailCache::LibWebPVersion()
{
	// libwebp packs its version as one byte each for major, minor and revision: 0x010302 gives
	// "1.3.2".
	const int32 Version = TeskuWebP::DecoderVersion();
	return FString::Printf(TEXT("%d.%d.%d"), (Version >> 16) & 255, (Version >> 8) & 255, Version & 255);
}

FString FTeskuThumbnailCache::KeyFor(const FString& Path, int32 Bucket)
{
	// The file "a.webp" has the key "a.webp" at 128 and "a.webp@256" at 256. Brushes and InFlight
	// both use these keys, so one file can be held and decoded at several sizes independently.
	return Bucket == 128 ? Path : FString::Printf(TEXT("%s@%d"), *Path, Bucket);
}

// Each target pixel copies one source pixel, found by multiplying its position by Step. For 1000 x
// 500 with Largest 128, Scale is 0.128 and Step 7.8125, giving 128 x 64; the last row, 63, reads
// source row 492.
void FTeskuThumbnailCache::Downscale(TArray<FColor>& InOutPixels, int32& InOutWidth, int32& InOutHeight, int32 Largest)
{
	const int32 Width = InOutWidth;
	const int32 Height = InOutHeight;
	// Besides pictures that are small enough, this leaves alone an array whose length does not
	// match its sides, which the loops below would read out of bounds.
	if ((Width <= Largest && Height <= Largest) || Largest < 1 || InOutPixels.Num() != (int64)Width * Height) { return; }
	const float Scale = (float)Largest / (float)FMath::Max(Width, Height);
	const float Step = 1.0f / Scale;
	// The floor of 1 keeps very long pictures from vanishing: 4000 x 10 shrunk to 128 would have a
	// height of 0.32, which rounds to 0.
	const int32 NewWidth = FMath::Max(1, FMath::FloorToInt(Width * Scale + 0.5f));
	const int32 NewHeight = FMath::Max(1, FMath::FloorToInt(Height * Scale + 0.5f));
	TArray<FColor> Small;
	Small.SetNumUninitialized(NewWidth * NewHeight);
	for (int32 Y = 0; Y < NewHeight; ++Y)
	{
		// The clamp, like the one for columns, keeps float rounding from stepping past the last
		// source row.
		const int32 SourceY = FMath::Min(Height - 1, (int32)(Y * Step));
		for (int32 X = 0; X < NewWidth; ++X)
		{
			Small[Y * NewWidth + X] = InOutPixels[SourceY * Width + FMath::Min(Width - 1, (int32)(X * Step))];
		}
	}
	InOutPixels = MoveTemp(Small);
	InOutWidth = NewWidth;
	InOutHeight = NewHeight;
}

// Best effort: without the PNG wrapper, or when saving fails, the caller still has its pixels and
// the source is simply decoded again next time.
void FTeskuThumbnailCache::WritePngCopy(const FString& SourcePath, int32 Width, int32 Height, const TArray<FColor>& Pixels)
{
	IImageWrapperModule* Module = Tesku::Private::ThumbnailCache::ImageWrappers();
	const TSharedPtr<IImageWrapper> Writer = Module ? Module->CreateImageWrapper(EImageFormat::PNG) : nullptr;
	if (!Writer.IsValid() || !Writer->SetRaw(Pixels.GetData(), (int64)Pixels.Num() * 4, Width, Height, ERGBFormat::BGRA, 8)) { return; }
	const TArray<uint8> Png = Writer->GetCompressed(0);
	// A copy that comes out torn does not decode, and the WebP is read and copied again.
	if (!Png.IsEmpty() && !FFileHelper::SaveArrayToFile(Png, *(SourcePath + TEXT(".png"))))
	{
		UE_LOG(LogTesku, Verbose, TEXT("Could not write the PNG copy of %s"), *SourcePath);
	}
}

FTeskuThumbnailCache& FTeskuThumbnailCache::Get()
{
	static FTeskuThumbnailCache* Cache = []()
	{
		static FTeskuThumbnailCache Instance;
		return &Instance;
	}();
	// The comma expression binds the library event once, after the cache exists. The bound lambda
	// calls Get when the event fires, not while this static is being set.
	static const bool bWatching = (WatchLibrary(), true);
	(void)bWatching;
	return *Cache;
}

void FTeskuThumbnailCache::WatchLibrary()
{
	// Kept between calls so that rebinding first removes the earlier lambda; the unset handle of
	// the first call matches nothing. The lambda drops paths alone, since brushes are checked
	// against their file's time stamp on each request anyway.
	static FDelegateHandle Watch;
	FTeskuLibraryService& Library = FTeskuLibraryService::Get();
	Library.OnChanged.Remove(Watch);
	Watch = Library.OnChanged.AddLambda([]() { FTeskuThumbnailCache::Get().ClearPaths(); });
}

// A false return means the caller should hand back OutBrush as it is: the brush on a hit, null for
// a missing file or a known failure. On true, any outdated brush or failure mark is already gone
// and OutTimeStamp is the version to decode.
bool FTeskuThumbnailCache::FindMade(const FString& Path, int32 Pixels, FDateTime& OutTimeStamp, const FSlateBrush*& OutBrush)
{
	OutBrush = nullptr;
	if (Path.IsEmpty()) { return false; }
	// The disk is asked on each request, which is how a replaced file is noticed without a file
	// watcher. MinValue is the file manager's answer for a file that does not exist.
	OutTimeStamp = IFileManager::Get().GetTimeStamp(*Path);
	if (OutTimeStamp == FDateTime::MinValue()) { return false; }
	if (const FDateTime* Marked = FailedFiles.Find(Path))
	{
		// The mark belongs to the path, not the bucket, so a file that failed at 128 is not tried
		// at 512 either. Any other time stamp, even an older one, counts as a new version and
		// clears the mark.
		if (*Marked == OutTimeStamp) { return false; }
		FailedFiles.Remove(Path);
	}
	const FString Key = KeyFor(Path, BucketFor(Pixels));
	if (FTeskuThumbnailEntry* Entry = Brushes.Find(Key))
	{
		if (Entry->TimeStamp == OutTimeStamp)
		{
			// Evict orders brushes by this stamp, so a hit must renew it or brushes in constant
			// use would be dropped first.
			Entry->LastUse = ++UseCounter;
			OutBrush = Entry->Brush.Get();
			return false;
		}
		Remove(Key);
	}
	return true;
}

const FSlateBrush* FTeskuThumbnailCache::FindOrLoad(const FString& Path, int32 Pixels)
{
	FDateTime TimeStamp;
	const FSlateBrush* Brush = nullptr;
	if (!FindMade(Path, Pixels, TimeStamp, Brush)) { return Brush; }
	const int32 Bucket = BucketFor(Pixels);
	// Made here: a decode of it on its way is no longer wanted.
	InFlight.Remove(KeyFor(Path, Bucket));
	return Load(Path, TimeStamp, Bucket);
}

namespace Tesku::Private::ThumbnailCache
{
	/** Whether the file's small picture goes through a PNG copy beside it. Game thread (it reads the settings). */
	bool TakesCopyRoad(const FString& Path, int32 Bucket)
	{
		// Copies live only beside downloaded WebP thumbnails, never beside the user's own pictures.
		return Bucket == CopyBucket && Path.EndsWith(TEXT(".webp"), ESearchCase::IgnoreCase) && IsInThumbnailsFolder(Path);
	}

	/** The file's pixels at the bucket, from its PNG copy when that is current, else decoded (and a
	 *  copy written when on the copy road); Decoder stays None when nothing decodes. Any thread. */
	void DecodeForBucket(FTeskuThumbnailDecoded& Out, bool bCopyRoad)
	{
		if (bCopyRoad)
		{
			const FString Copy = Out.Path + TEXT(".png");
			const FDateTime CopyStamp = IFileManager::Get().GetTimeStamp(*Copy);
			TArray<uint8> Bytes;
			// A copy at least as new as the source was made from this version; an older one
			// belongs to a file since replaced. If the copy cannot be read or decoded, control
			// falls through to the source, which then writes a new copy.
			if (CopyStamp != FDateTime::MinValue() && CopyStamp >= Out.TimeStamp && ReadCapped(Copy, FTeskuThumbnailCache::ThumbnailCaps.MaxBytes, Bytes)
				&& FTeskuThumbnailCache::DecodeWithImageWrapper(Bytes, Out.Width, Out.Height, Out.Pixels, FTeskuThumbnailCache::ThumbnailCaps))
			{
				// The image wrapper did the decoding, but the picture is counted as png_cache to
				// tell copies from first-hand decodes.
				Out.Decoder = ETeskuThumbnailDecoder::PngCache;
				// Usually does nothing, since copies are written already shrunk; it still holds a
				// larger PNG at that path to the bucket.
				FTeskuThumbnailCache::Downscale(Out.Pixels, Out.Width, Out.Height, Out.Bucket);
				return;
			}
		}
		if (!FTeskuThumbnailCache::DecodeFile(Out.Path, Out.Width, Out.Height, Out.Pixels, &Out.Decoder, FTeskuThumbnailCache::ThumbnailCaps))
		{
			Out.Decoder = ETeskuThumbnailDecoder::None;
			return;
		}
		FTeskuThumbnailCache::Downscale(Out.Pixels, Out.Width, Out.Height, Out.Bucket);
		// Written after Downscale, so the copy holds the small picture and later reads skip the
		// full-size decode.
		if (bCopyRoad) { FTeskuThumbnailCache::WritePngCopy(Out.Path, Out.Width, Out.Height, Out.Pixels); }
	}
}

/** A decode queued to a worker: its answers wait here until the game thread makes their brushes. */
struct FTeskuThumbnailCache::FDecodeQueue
{
	// Guards Done, which workers append to and the game thread empties. Running is atomic so that
	// NumDecoding can read it without the lock.
	FCriticalSection Lock;
	TArray<FTeskuThumbnailDecoded> Done;
	std::atomic<int32> Running{0};
};

void FTeskuThumbnailCache::LogDecodersOnce()
{
	if (bLoggedDecoders) { return; }
	bLoggedDecoders = true;
	UE_LOG(LogTesku, Log, TEXT("Thumbnails: libwebp %s, WIC fallback %s."), *LibWebPVersion(), IsWicAllowed() ? TEXT("on") : TEXT("off"));
}

const FSlateBrush* FTeskuThumbnailCache::Load(const FString& Path, const FDateTime& TimeStamp, int32 Bucket)
{
	using namespace Tesku::Private::ThumbnailCache;
	LogDecodersOnce();
	// Generation keeps its default here: this result goes straight to MakeBrush, and TakeDecoded
	// alone compares it.
	FTeskuThumbnailDecoded Decoded;
	Decoded.Path = Path;
	Decoded.TimeStamp = TimeStamp;
	Decoded.Bucket = Bucket;
	DecodeForBucket(Decoded, TakesCopyRoad(Path, Bucket));
	return MakeBrush(Decoded);
}

// The common end of both decode roads. It records the outcome under the time stamp the decode was
// asked for, not the file's present one, so a file changed in the meantime is seen as new at the
// next request.
const FSlateBrush* FTeskuThumbnailCache::MakeBrush(FTeskuThumbnailDecoded& Decoded)
{
	using namespace Tesku::Private::ThumbnailCache;
	const FString& Path = Decoded.Path;
	if (Decoded.Decoder == ETeskuThumbnailDecoder::None)
	{
		FailedFiles.Add(Path, Decoded.TimeStamp);
		++Counts.FindOrAdd(FailedWord);
		UE_LOG(LogTesku, Verbose, TEXT("Thumbnail could not be decoded: %s"), *Path);
		return nullptr;
	}
	++Counts.FindOrAdd(DecoderName(Decoded.Decoder));

	TArray<uint8> Bytes;
	// FColor lies in memory as B, G, R, A, so the pixels can be copied as raw bytes, four to a
	// pixel.
	Bytes.SetNumUninitialized((int64)Decoded.Pixels.Num() * 4);
	std::memcpy(Bytes.GetData(), Decoded.Pixels.GetData(), Bytes.Num());
	const TSharedPtr<FSlateDynamicImageBrush> Brush = FSlateDynamicImageBrush::CreateWithImageData(FName(*ResourceName(Path, Decoded.TimeStamp, Decoded.Bucket)),
		FVector2D((float)Decoded.Width, (float)Decoded.Height), Bytes, FLinearColor(1.0f, 1.0f, 1.0f, 1.0f), ESlateBrushTileType::NoTile,
		ESlateBrushImageType::FullColor);
	if (!Brush.IsValid())
	{
		// Nothing can show it here (no renderer): not decoded again until the file changes.
		FailedFiles.Add(Path, Decoded.TimeStamp);
		return nullptr;
	}
	// Room is made before adding, so the new brush cannot be among those dropped. At 400 brushes,
	// 100 go and the new one makes 301.
	if (Brushes.Num() >= MaxBrushes) { Evict(); }
	// FindMade and TakeDecoded remove an outdated entry beforehand, which parks its brush;
	// overwriting it here instead could free a brush still being painted.
	FTeskuThumbnailEntry& Entry = Brushes.Add(KeyFor(Path, Decoded.Bucket));
	Entry.Brush = Brush;
	Entry.TimeStamp = Decoded.TimeStamp;
	Entry.LastUse = ++UseCounter;
	return Brush.Get();
}

const FSlateBrush* FTeskuThumbnailCache::FindOrQueue(const FString& Path, int32 Pixels)
{
	FDateTime TimeStamp;
	const FSlateBrush* Brush = nullptr;
	if (!FindMade(Path, Pixels, TimeStamp, Brush)) { return Brush; }
	const int32 Bucket = BucketFor(Pixels);
	const FString Key = KeyFor(Path, Bucket);
	// The same version is already on a worker, so it is not queued twice. For another version the
	// old key is dropped, and TakeDecoded then ignores the outdated answer.
	if (const FDateTime* Queued = InFlight.Find(Key))
	{
		if (*Queued == TimeStamp) { return nullptr; }
		InFlight.Remove(Key);
	}
	// A few pictures are made at once, within the frame's share; the rest are decoded on workers.
	if (BudgetFrame != GFrameCounter.load())
	{
		BudgetFrame = GFrameCounter.load();
		SpentThisFrame = 0.0;
	}
	// Tested before the decode, not during it, so one picture may overrun the share: with 20 ms of
	// 25 ms spent, a 15 ms decode still runs here, and the next new picture is queued. A budget of
	// 0 sends them all to workers.
	if (SpentThisFrame < FrameBudgetSeconds)
	{
		const double Start = FPlatformTime::Seconds();
		Brush = Load(Path, TimeStamp, Bucket);
		SpentThisFrame += FPlatformTime::Seconds() - Start;
		return Brush;
	}
	Queue(Path, TimeStamp, Bucket);
	return nullptr;
}

void FTeskuThumbnailCache::Queue(const FString& Path, const FDateTime& TimeStamp, int32 Bucket)
{
	using namespace Tesku::Private::ThumbnailCache;
	LogDecodersOnce();
	// Workers only look the image wrappers up; they are loaded here.
	ImageWrappers();
	if (!Decodes.IsValid()) { Decodes = MakeShared<FDecodeQueue>(); }
	InFlight.Add(KeyFor(Path, Bucket), TimeStamp);
	FTeskuThumbnailDecoded Job;
	Job.Path = Path;
	Job.TimeStamp = TimeStamp;
	Job.Bucket = Bucket;
	Job.Generation = Generation;
	// Settled here because it reads the settings, which belongs to the game thread; the worker
	// receives just the answer.
	const bool bCopyRoad = TakesCopyRoad(Path, Bucket);
	// Raised before the task starts, so a decode waiting for a free thread already counts in
	// NumDecoding.
	++Decodes->Running;
	// The task holds its own reference to the queue and does not touch the cache. It adds its
	// answer before lowering Running, so once Running reads 0 the finished answers are in Done.
	Async(EAsyncExecution::ThreadPool, [Job = MoveTemp(Job), bCopyRoad, Queue = Decodes.ToSharedRef()]() mutable
		{
			DecodeForBucket(Job, bCopyRoad);
			FScopeLock Guard(&Queue->Lock);
			Queue->Done.Add(MoveTemp(Job));
			--Queue->Running;
		});
	// One ticker serves all queued decodes. The flag stays set until TakeDecoded returns false,
	// which also removes the ticker.
	if (bTakeQueued) { return; }
	bTakeQueued = true;
	FTSTicker::GetCoreTicker().AddTicker(TEXT("TeskuThumbnailDecodes"), 0.0f, [](float) { return FTeskuThumbnailCache::Get().TakeDecoded(); });
}

bool FTeskuThumbnailCache::TakeDecoded()
{
	TArray<FTeskuThumbnailDecoded> Taken;
	if (Decodes.IsValid())
	{
		// The lock covers just the move out of Done; brushes are made after it is released, so
		// workers are not held up meanwhile.
		FScopeLock Guard(&Decodes->Lock);
		// With 60 answers waiting, three ticks take 24, 24 and 12. Answers that turn out to be
		// outdated use up places too.
		const int32 Count = FMath::Min(Decodes->Done.Num(), MaxBrushesPerFrame);
		for (int32 Index = 0; Index < Count; ++Index) { Taken.Add(MoveTemp(Decodes->Done[Index])); }
		Decodes->Done.RemoveAt(0, Count);
	}
	for (FTeskuThumbnailDecoded& Decoded : Taken)
	{
		const FString Key = KeyFor(Decoded.Path, Decoded.Bucket);
		const FDateTime* Queued = InFlight.Find(Key);
		// A reset, a forgotten file or a newer version of it since the decode started: its answer is dropped.
		if (Decoded.Generation != Generation || !Queued || *Queued != Decoded.TimeStamp) { continue; }
		InFlight.Remove(Key);
		// A direct Load may have made this brush while the worker ran: one of the same version is
		// kept, any other is removed and replaced.
		const FTeskuThumbnailEntry* Made = Brushes.Find(Key);
		if (Made && Made->TimeStamp == Decoded.TimeStamp) { continue; }
		if (Made) { Remove(Key); }
		MakeBrush(Decoded);
	}
	// Answers whose key has left InFlight can no longer become brushes, so the ticker may stop
	// even while a worker finishes one. The next Queue starts it again.
	bTakeQueued = !InFlight.IsEmpty();
	return bTakeQueued;
}

int32 FTeskuThumbnailCache::NumDecoding() const
{
	return Decodes.IsValid() ? Decodes->Running.load() : 0;
}

bool FTeskuThumbnailCache::IsQueued(const FString& Path, int32 Pixels) const
{
	return InFlight.Contains(KeyFor(Path, BucketFor(Pixels)));
}

void FTeskuThumbnailCache::SetFrameBudgetForTesting(double Seconds)
{
	FrameBudgetSeconds = Seconds < 0.0 ? DefaultFrameBudgetSeconds : Seconds;
}

// Keys are copied out first because Remove changes the map. Each use takes a new value of
// UseCounter, so no two brushes tie in the sort.
void FTeskuThumbnailCache::Evict()
{
	TArray<TPair<uint64, FString>> Uses;
	Uses.Reserve(Brushes.Num());
	for (const TPair<FString, FTeskuThumbnailEntry>& Pair : Brushes) { Uses.Emplace(Pair.Value.LastUse, Pair.Key); }
	Uses.Sort([](const TPair<uint64, FString>& A, const TPair<uint64, FString>& B) { return A.Key < B.Key; });
	const int32 Count = Uses.Num() / 4;
	for (int32 Index = 0; Index < Count; ++Index) { Remove(Uses[Index].Value); }
}

// The brush moves to Parked instead of being destroyed, because a pointer to it may have been
// handed out earlier in the frame. Several removals before the next tick share one ticker.
void FTeskuThumbnailCache::Remove(const FString& Key)
{
	FTeskuThumbnailEntry Entry;
	if (!Brushes.RemoveAndCopyValue(Key, Entry)) { return; }
	if (Entry.Brush.IsValid()) { Parked.Add(MoveTemp(Entry.Brush)); }
	if (bReleaseQueued || Parked.IsEmpty()) { return; }
	bReleaseQueued = true;
	FTSTicker::GetCoreTicker().AddTicker(TEXT("TeskuThumbnailRelease"), 0.0f, [](float)
	{
		FTeskuThumbnailCache::Get().ReleaseParked();
		return false;
	});
}

void FTeskuThumbnailCache::ReleaseParked()
{
	// Cleared so that a later Remove can schedule another release; brushes that must stay parked
	// now wait for that one.
	bReleaseQueued = false;
	// The renderer keeps one resource per name: a parked brush whose name a live brush shares
	// (the same file made again) waits, or releasing it would blank the live one.
	TSet<FName> LiveNames;
	for (const TPair<FString, FTeskuThumbnailEntry>& Pair : Brushes)
	{
		if (Pair.Value.Brush.IsValid()) { LiveNames.Add(Pair.Value.Brush->GetResourceName()); }
	}
	Parked.RemoveAll([&LiveNames](const TSharedPtr<FSlateDynamicImageBrush>& Brush) { return !LiveNames.Contains(Brush->GetResourceName()); });
}

FString FTeskuThumbnailCache::PathFor(const FString& AssetId)
{
	if (AssetId.IsEmpty()) { return FString(); }
	// An empty answer is kept as well, so an asset without a file does not ask the library on each
	// paint; ClearPaths lets it be looked up again.
	if (const FString* Known = PathMemo.Find(AssetId)) { return *Known; }
	const FString Path = FTeskuLibraryService::Get().ThumbnailPath(AssetId);
	PathMemo.Add(AssetId, Path);
	return Path;
}

ETeskuThumbnailStatus FTeskuThumbnailCache::FileStatus(const FString& Path)
{
	// The load has to come first: it clears an outdated failure mark and sets a new one, so the
	// mark read below belongs to this attempt.
	if (FindOrLoad(Path, 128)) { return ETeskuThumbnailStatus::Ready; }
	return FailedFiles.Contains(Path) ? ETeskuThumbnailStatus::Failed : ETeskuThumbnailStatus::Missing;
}

bool FTeskuThumbnailCache::IsMarkedFailed(const FString& Path) const
{
	return FailedFiles.Contains(Path);
}

// While the library as a whole is busy, any asset counts as loading. Otherwise the id must be
// listed in the parameters of a load_thumbnails job; jobs without such a list are passed over.
bool FTeskuThumbnailCache::IsLoadingAsset(const FString& AssetId) const
{
	const FTeskuJobManager& Jobs = FTeskuJobManager::Get();
	if (Jobs.IsBusy(FTeskuLibraryService::BusyKey())) { return true; }
	for (const TSharedRef<FTeskuJob>& Job : Jobs.List(true))
	{
		const TArray<TSharedPtr<FJsonValue>>* Ids = nullptr;
		if (Job->Kind != TEXT("load_thumbnails") || !Job->Params.IsValid() || !Job->Params->TryGetArrayField(TEXT("asset_ids"), Ids)) { continue; }
		for (const TSharedPtr<FJsonValue>& Id : *Ids)
		{
			FString Text;
			if (Id.IsValid() && Id->TryGetString(Text) && Text == AssetId) { return true; }
		}
	}
	return false;
}

ETeskuThumbnailStatus FTeskuThumbnailCache::AssetStatus(const FString& AssetId, bool bQueue)
{
	const FString Path = PathFor(AssetId);
	if (!Path.IsEmpty() && (bQueue ? FindOrQueue(Path, 128) : FindOrLoad(Path, 128))) { return ETeskuThumbnailStatus::Ready; }
	if (bQueue && !Path.IsEmpty() && IsQueued(Path, 128)) { return ETeskuThumbnailStatus::Loading; }
	const ETeskuThumbnailStatus Fallback = !Path.IsEmpty() && FailedFiles.Contains(Path) ? ETeskuThumbnailStatus::Failed : ETeskuThumbnailStatus::Missing;
	// A running load outranks a failure mark, since it may bring a file that does decode.
	return IsLoadingAsset(AssetId) ? ETeskuThumbnailStatus::Loading : Fallback;
}

void FTeskuThumbnailCache::RequestMissing(const FString& AssetId)
{
	if (AssetId.IsEmpty() || Requested.Contains(AssetId) || !PathFor(AssetId).IsEmpty()) { return; }
	// Without a key the id is not remembered, so it is asked for once one is set.
	if (!FTeskuConfig::Effective().HasKey()) { return; }
	// Remembered before the answer is known, so a request that fails is not repeated at each
	// paint; ClearRequested or Reset lifts this.
	Requested.Add(AssetId);
	Pending.Add(AssetId);
	// The first id of a batch schedules the ticker and later ones in the same frame join it.
	// FlushRequests empties the list, so the next id starts a new batch.
	if (Pending.Num() == 1)
	{
		FTSTicker::GetCoreTicker().AddTicker(TEXT("TeskuThumbnailRequests"), 0.0f, [](float) { return FTeskuThumbnailCache::Get().FlushRequests(); });
	}
}

bool FTeskuThumbnailCache::FlushRequests()
{
	// Pending is emptied before the command runs, so an id added during the call begins a new
	// batch with its own ticker.
	const TArray<FString> Ids = MoveTemp(Pending);
	Pending.Reset();
	if (!Ids.IsEmpty()) { Tesku::Private::ThumbnailCache::RunLoadThumbnails(Ids, false, nullptr); }
	return false;
}

void FTeskuThumbnailCache::Retry(const FString& AssetId)
{
	if (AssetId.IsEmpty()) { return; }
	// Marks the id as asked for, so RequestMissing does not send it a second time.
	Requested.Add(AssetId);
	FTeskuEnvelope Reply;
	Tesku::Private::ThumbnailCache::RunLoadThumbnails({AssetId}, true, &Reply);
	if (Reply.Ok()) { return; }
	const TSharedPtr<FJsonObject>* Error = nullptr;
	FString Message;
	if (Reply.Body.IsValid() && Reply.Body->TryGetObjectField(TEXT("error"), Error)) { (*Error)->TryGetStringField(TEXT("message"), Message); }
	UE_LOG(LogTesku, Log, TEXT("Thumbnail retry for %s: %s"), *AssetId, *Message);
}

void FTeskuThumbnailCache::Forget(const FString& Path)
{
	// These must be the sizes BucketFor can give; one left out would keep its brush. Dropping the
	// InFlight key makes a decode still on its way come to nothing.
	for (const int32 Bucket : {128, 256, 512})
	{
		Remove(KeyFor(Path, Bucket));
		InFlight.Remove(KeyFor(Path, Bucket));
	}
	FailedFiles.Remove(Path);
	// The memo is keyed by asset id, so finding the path means scanning the values, and more than
	// one id may name it.
	for (auto It = PathMemo.CreateIterator(); It; ++It)
	{
		if (It->Value == Path) { It.RemoveCurrent(); }
	}
}

void FTeskuThumbnailCache::ClearPaths()
{
	PathMemo.Empty();
}

void FTeskuThumbnailCache::ClearRequested()
{
	Requested.Empty();
}

void FTeskuThumbnailCache::Reset()
{
	// The keys are copied because Remove changes the map. Going through Remove, not Empty, parks
	// the brushes, so pointers already handed out last until the next tick.
	TArray<FString> Keys;
	Brushes.GetKeys(Keys);
	for (const FString& Key : Keys) { Remove(Key); }
	// Decodes still running finish on their workers; their answers are dropped when they come.
	++Generation;
	InFlight.Empty();
	if (Decodes.IsValid())
	{
		// Workers may be adding at this moment. Answers that arrive later carry the old Generation
		// and are dropped by TakeDecoded.
		FScopeLock Guard(&Decodes->Lock);
		Decodes->Done.Empty();
	}
	SpentThisFrame = 0.0;
	FailedFiles.Empty();
	PathMemo.Empty();
	Requested.Empty();
	Counts.Empty();
}

void FTeskuThumbnailCache::CountDecode(ETeskuThumbnailDecoder Decoder)
{
	// None is counted under "failed", as MakeBrush does, and not under the "none" that DecoderName
	// would give.
	++Counts.FindOrAdd(Decoder == ETeskuThumbnailDecoder::None ? Tesku::Private::ThumbnailCache::FailedWord : DecoderName(Decoder));
}
