// FTeskuThumbnailCache: thumbnail files turned into Slate brushes and kept per file, size bucket and
// time stamp (at most 400, the least used quarter dropped first), the files that would not decode,
// the asset ids asked for, and the image decoders the rest of the editor module reads pictures with.
// The decoders keep no state and run on any thread; everything else runs on the game thread. Tiles
// decode a few pictures a frame at once and hand the rest to workers, their brushes made at later frames.
#pragma once

#include "CoreMinimal.h"
#include "ImageWrapperLimits.h"
#include "Misc/DateTime.h"

struct FSlateBrush;
struct FSlateDynamicImageBrush;

/** What an asset's or a file's thumbnail is doing. */
enum class ETeskuThumbnailStatus : uint8
{
	Ready = 0,
	Missing = 1,
	Loading = 2,
	Failed = 3,
};

/** Which decoder gave a picture; DecoderName gives the word it is counted under. */
enum class ETeskuThumbnailDecoder : uint8
{
	None = 0,
	LibWebP = 1,
	Wic = 2,
	ImageWrapper = 3,
	PngCache = 4,
};

/** The most bytes a decoder reads and the most pixels it may make, checked before decoding. */
struct FTeskuImageCaps
{
	int64 MaxBytes = 0;
	int64 MaxPixels = 0;
};

/** One brush of the cache. */
struct FTeskuThumbnailEntry
{
	TSharedPtr<FSlateDynamicImageBrush> Brush;
	/** The file's modification time when the brush was made. */
	FDateTime TimeStamp;
	/** The use stamp of the brush's making or last hit. */
	uint64 LastUse = 0;
};

/** A picture decoded for a bucket, on its way to becoming a brush. */
struct FTeskuThumbnailDecoded
{
	FString Path;
	FDateTime TimeStamp;
	int32 Bucket = 128;
	/** The cache's reset count when the decode was asked for. */
	uint64 Generation = 0;
	int32 Width = 0;
	int32 Height = 0;
	TArray<FColor> Pixels;
	/** None when nothing decoded it. */
	ETeskuThumbnailDecoder Decoder = ETeskuThumbnailDecoder::None;
};

class TESKUEDITOR_API FTeskuThumbnailCache
{
public:
	/** Sides outside 1 to this many pixels are refused. */
	static constexpr int32 MaxSide = 16384;
	/** Thumbnails (and their PNG copies) are read from at most this many bytes and pixels. */
	static constexpr int64 MaxThumbnailBytes = 32ll * 1024 * 1024;
	static constexpr int64 MaxThumbnailPixels = 4096ll * 4096;
	/** The caps of thumbnails, and of any other picture the editor reads (the image wrappers'). */
	static constexpr FTeskuImageCaps ThumbnailCaps{MaxThumbnailBytes, MaxThumbnailPixels};
	static constexpr FTeskuImageCaps ImageCaps{UE::ImageWrapper::MaxCompressedImageBytes, UE::ImageWrapper::MaxImagePixels};
	/** A new brush past this many first drops the least used quarter. */
	static constexpr int32 MaxBrushes = 400;
	/** At most this many brushes a frame are made from pictures decoded on workers. */
	static constexpr int32 MaxBrushesPerFrame = 24;
	/** A tile decodes on the game thread until its pictures took this long in the frame. */
	static constexpr double DefaultFrameBudgetSeconds = 0.025;

	// Decoders: 8-bit B, G, R, A pixels (FColor's own byte order), top row first, rows packed.

	/** The file's picture; false when it is missing, unreadable, under 16 bytes, over the caps or
	 *  not a picture any decoder takes. A WebP file libwebp refuses goes to no other decoder. */
	static bool DecodeFile(const FString& Path, int32& OutWidth, int32& OutHeight, TArray<FColor>& OutPixels,
		ETeskuThumbnailDecoder* OutDecoder = nullptr, const FTeskuImageCaps& Caps = ImageCaps);
	/** The same on bytes in memory. */
	static bool DecodeBytes(const TArray<uint8>& Bytes, int32& OutWidth, int32& OutHeight, TArray<FColor>& OutPixels,
		ETeskuThumbnailDecoder* OutDecoder = nullptr, const FTeskuImageCaps& Caps = ImageCaps);
	/** libwebp alone; the outputs stay as they were on failure. */
	static bool DecodeWebP(const TArray<uint8>& Bytes, int32& OutWidth, int32& OutHeight, TArray<FColor>& OutPixels,
		const FTeskuImageCaps& Caps = ImageCaps);
	/** More than 12 bytes starting RIFF....WEBP. */
	static bool IsWebP(const TArray<uint8>& Bytes);
	/** The engine's image wrappers (PNG, JPEG, ...); sides read from the header before decoding. */
	static bool DecodeWithImageWrapper(const TArray<uint8>& Bytes, int32& OutWidth, int32& OutHeight, TArray<FColor>& OutPixels,
		const FTeskuImageCaps& Caps = ImageCaps);
	/** The system's own decoder (Windows Imaging Component), tried last. */
	static bool DecodeWithWic(const TArray<uint8>& Bytes, int32& OutWidth, int32& OutHeight, TArray<FColor>& OutPixels,
		const FTeskuImageCaps& Caps = ImageCaps);

	/** "none", "libwebp", "wic", "image_wrapper" or "png_cache". */
	static const TCHAR* DecoderName(ETeskuThumbnailDecoder Decoder);
	/** Whether Tesku.Thumbnails.Wic lets the system's decoder be tried. */
	static bool IsWicAllowed();
	/** The linked libwebp as "major.minor.revision". */
	static FString LibWebPVersion();

	/** 128, 256 or 512: the size a request for that many pixels is decoded at. */
	static constexpr int32 BucketFor(int32 Pixels) { return Pixels <= 128 ? 128 : (Pixels <= 256 ? 256 : 512); }
	/** The path at 128, "path@bucket" at the larger buckets. */
	static FString KeyFor(const FString& Path, int32 Bucket);
	/** Shrinks (never enlarges) to at most Largest on the longer side, nearest neighbour. */
	static void Downscale(TArray<FColor>& InOutPixels, int32& InOutWidth, int32& InOutHeight, int32 Largest);
	/** Writes the picture as PNG to Source + ".png", replacing an older copy. */
	static void WritePngCopy(const FString& SourcePath, int32 Width, int32 Height, const TArray<FColor>& Pixels);

	static FTeskuThumbnailCache& Get();
	/** Binds the cache to the library's change event (remembered paths are dropped when the library
	 *  changes), replacing its earlier binding; Get does it once. A test that cleared the event calls it again. */
	static void WatchLibrary();

	/**
	 * The file's brush at the size's bucket, made when the file is new or changed; null for no file,
	 * a file marked failed at this time stamp, or where no brush can be made. The pointer is good for
	 * the paint at hand: a brush the cache drops is released at the next core tick.
	 */
	const FSlateBrush* FindOrLoad(const FString& Path, int32 Pixels);
	/** The decoding step of FindOrLoad. */
	const FSlateBrush* Load(const FString& Path, const FDateTime& TimeStamp, int32 Bucket);
	/**
	 * A tile's FindOrLoad: the same brush, but once the frame's pictures took the frame's share of
	 * the game thread, a new one is decoded on a worker and null is answered until its brush is
	 * made, at a later frame. A failed decode marks the file as FindOrLoad does.
	 */
	const FSlateBrush* FindOrQueue(const FString& Path, int32 Pixels);
	/** Whether the file's picture at the size's bucket is being decoded on a worker. */
	bool IsQueued(const FString& Path, int32 Pixels) const;
	/** Decodes still running on workers, those of before a reset too. */
	int32 NumDecoding() const;
	/** Makes brushes of pictures decoded on workers, at most MaxBrushesPerFrame; true while more are
	 *  on their way. The core ticker runs it each frame while decodes are queued. */
	bool TakeDecoded();
	/** How long tiles decode on the game thread per frame (0: never; below 0: the default). */
	void SetFrameBudgetForTesting(double Seconds);

	/** The asset's thumbnail file as the library knows it (memoised, the empty answer too). */
	FString PathFor(const FString& AssetId);
	/** Ready (loading it when needed), Failed when marked, else Missing. */
	ETeskuThumbnailStatus FileStatus(const FString& Path);
	/** Ready when a brush can be given; else Loading while the library or a load_thumbnails job for
	 *  the id runs (or, asked with bQueue as tiles ask, while its picture decodes on a worker); else
	 *  Failed or Missing. */
	ETeskuThumbnailStatus AssetStatus(const FString& AssetId, bool bQueue = false);
	bool IsMarkedFailed(const FString& Path) const;

	/** Asks for a missing thumbnail once per process: the ids of one frame go out in one
	 *  load_thumbnails at the next tick. Nothing without an API key (the id is asked again later). */
	void RequestMissing(const FString& AssetId);
	/** Sends load_thumbnails with "retry" for the id at once. */
	void Retry(const FString& AssetId);
	/** Sends the ids waiting since the last tick; false, so the ticker runs once. */
	bool FlushRequests();

	/** Drops the file's brushes, its failure mark and the memoised paths naming it. */
	void Forget(const FString& Path);
	/** Forgets the memoised asset paths (the library changed). */
	void ClearPaths();
	/** Lets every id be asked for again (a retry of load_thumbnails). */
	void ClearRequested();
	/** Empties brushes, marks, paths, requested ids and counts. */
	void Reset();

	/** Decodes per decoder name since start-up, failures under "failed". */
	const TMap<FString, int32>& DecoderCounts() const { return Counts; }
	/** Counts a decode made outside the cache (the PNG writer), or a failure when None. */
	void CountDecode(ETeskuThumbnailDecoder Decoder);
	int32 NumBrushes() const { return Brushes.Num(); }

private:
	FTeskuThumbnailCache() = default;
	struct FDecodeQueue;
	/** False with the brush (or null) when the file needs no decode; true with its time stamp when it does. */
	bool FindMade(const FString& Path, int32 Pixels, FDateTime& OutTimeStamp, const FSlateBrush*& OutBrush);
	const FSlateBrush* MakeBrush(FTeskuThumbnailDecoded& Decoded);
	void Queue(const FString& Path, const FDateTime& TimeStamp, int32 Bucket);
	void LogDecodersOnce();
	void Remove(const FString& Key);
	void Evict();
	void ReleaseParked();
	bool IsLoadingAsset(const FString& AssetId) const;

	TMap<FString, FTeskuThumbnailEntry> Brushes;
	TMap<FString, FDateTime> FailedFiles;
	TMap<FString, FString> PathMemo;
	TSet<FString> Requested;
	TArray<FString> Pending;
	TMap<FString, int32> Counts;
	uint64 UseCounter = 0;
	bool bLoggedDecoders = false;
	/** Dropped brushes, released at the next core tick so pointers handed out this frame stay good. */
	TArray<TSharedPtr<FSlateDynamicImageBrush>> Parked;
	bool bReleaseQueued = false;
	/** Keys decoding on workers, with the time stamp they were asked at. */
	TMap<FString, FDateTime> InFlight;
	TSharedPtr<FDecodeQueue> Decodes;
	bool bTakeQueued = false;
	uint64 Generation = 0;
	uint64 BudgetFrame = ~0ull;
	double SpentThisFrame = 0.0;
	double FrameBudgetSeconds = DefaultFrameBudgetSeconds;
};
