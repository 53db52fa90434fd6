// FTeskuThumbnailCache: decoding of local picture files and downloaded thumbnail bytes into 8-bit
// BGRA pixels, the decoded thumbnails kept per size bucket, the files that would not decode, the
// thumbnails already asked for, and how often each decoder worked. Game thread, except the static
// file decode.
#pragma once

#include "CoreMinimal.h"
#include "HAL/CriticalSection.h"

struct FSlateBrush;
struct FSlateDynamicImageBrush;

/** What a tile can tell of an asset's thumbnail. */
enum class ETeskuThumbState : uint8
{
	Ready = 0,
	Missing = 1,
	Loading = 2,
	Failed = 3,
};

class TESKUEDITOR_API FTeskuThumbnailCache
{
public:
	/** Sides outside 1 to this many pixels are refused. */
	static constexpr int32 MaxSide = 16384;
	/** The most bytes a thumbnail is decoded from, and the most pixels it may decode to. */
	static constexpr int64 MaxThumbnailBytes = 32ll * 1024 * 1024;
	static constexpr int64 MaxThumbnailPixels = 4096ll * 4096;

	/** The decoded size a request for that many pixels is served from: a preview larger than a
	 *  library tile gets a sharper picture without one decode per size. */
	static constexpr int32 SizeBucket(int32 Pixels) { return Pixels <= 128 ? 128 : (Pixels <= 256 ? 256 : 512); }

	/** Which decoder gave a picture, counted under its word. */
	enum class EDecoder : uint8
	{
		None,
		LibWebP,
		ImageWrapper,
		SystemCodec,
		PngCache,
		Failed,
	};
	/** "none", "libwebp", "image_wrapper", "wic", "png_cache" or "failed". */
	static const TCHAR* DecoderWord(EDecoder Decoder);

	/** A decoded picture: its size and row-major BGRA pixels, top row first. */
	struct FPicture
	{
		int32 Width = 0;
		int32 Height = 0;
		TArray<FColor> Pixels;
	};

	static FTeskuThumbnailCache& Get();

	/** The picture with its longer side at most Longest (sides rounded half up, at least 1), area-averaged
	 *  down in sRGB; as it is when it fits. */
	static FPicture Fit(FPicture&& Picture, int32 Longest);

	/** True with the size and row-major BGRA pixels (top row first); false when the file is missing,
	 *  not a PNG, JPEG, TGA or WebP picture, damaged, or over the image wrapper's byte or pixel caps. */
	static bool DecodeFile(const FString& Path, int32& OutWidth, int32& OutHeight, TArray<FColor>& OutPixels);

	/** Image bytes to pixels: a RIFF/WEBP file by libwebp, anything else by the image wrappers, then by
	 *  the system's decoder when Tesku.Thumbnails.Wic is on. Over the byte or pixel caps it fails.
	 *  Counts the decoder that worked, or "failed". */
	bool DecodeBytes(const TArray<uint8>& Bytes, FPicture& OutPicture, EDecoder* OutDecoder = nullptr);

	/** The file's picture at the size's bucket (longer side at most the bucket), decoded once; null when
	 *  it cannot be given. A file that would not decode is marked failed and not read again until forgotten. */
	TSharedPtr<const FPicture> FindOrLoadPicture(const FString& Path, int32 Pixels);
	/** That picture as a brush the cache owns; null for an empty path, no picture, or where no image can
	 *  be made (no application). A brush dropped by Forget or Reset stays valid until the next core tick. */
	const FSlateBrush* FindOrLoad(const FString& Path, int32 Pixels);
	bool IsMarkedFailed(const FString& Path) const;
	/** Drops the file's pictures at every bucket and its failure mark. */
	void Forget(const FString& Path);

	/** The asset's thumbnail file as the library knows it, remembered per id until the library changes;
	 *  empty for an empty id or when there is none. */
	FString PathFor(const FString& AssetId);
	/** Ready with a picture; else Loading while the library is busy or a load_thumbnails job lists the id;
	 *  else Failed when its file would not decode, Missing otherwise. */
	ETeskuThumbState AssetState(const FString& AssetId);
	/** Asks once per id (while an account key is set) for a thumbnail the library has no file of; the ids
	 *  asked for before the next core tick go out as one load_thumbnails. */
	void QueueMissing(const FString& AssetId);
	/** Runs load_thumbnails for the id with retry at once; a refusal is logged. */
	void RequestMissing(const FString& AssetId);

	/** Thumbnails already asked for (by asset id), so that a missing one is asked for once. */
	bool NoteAsked(const FString& AssetId);
	void ClearAsked();

	/** Decoder words to how often each was the outcome since start-up; only words seen appear. */
	TMap<FString, int32> DecoderCounts() const;
	/** Whether Tesku.Thumbnails.Wic allows the system's decoder. */
	static bool SystemCodecAllowed();
	/** Everything forgotten and every count at zero (for tests). */
	void Reset();

private:
	void Count(EDecoder Decoder);
	static FString Key(const FString& Path, int32 Bucket);
	/** Keeps removed brushes alive until the next core tick, since a tile may still hold one this frame. */
	void Retire(TArray<TSharedPtr<FSlateDynamicImageBrush>>&& Brushes);
	void SendPending();

	mutable FCriticalSection Lock;
	TMap<FString, TSharedPtr<const FPicture>> Pictures;
	TSet<FString> Failed;
	TSet<FString> Asked;
	TMap<FString, int32> Counts;
	TMap<FString, TSharedPtr<FSlateDynamicImageBrush>> Brushes;
	TArray<TSharedPtr<FSlateDynamicImageBrush>> Retired;
	TMap<FString, FString> PathMemo;
	TArray<FString> Pending;
};
