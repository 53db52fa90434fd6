// Library thumbnails on disk: which assets lack one, the parallel downloader every library flow
// uses, and the picture format of downloaded bytes.
#include <atomic>
#include <cstring>
#include "HAL/FileManager.h"
#include "Http/TeskuHttpClient.h"
#include "Jobs/TeskuJobContext.h"
#include "Jobs/TeskuParallel.h"
#include "Misc/Paths.h"
#include "Services/Library/TeskuLibraryFileNames.h"
#include "Services/TeskuLibraryService.h"
#include "Storage/TeskuFiles.h"
#include "Storage/TeskuStorage.h"
#include "TeskuLog.h"

namespace
{
	using UE::Tesku::Library::NamesNoFile;

	// The text counts anywhere in the address and in any case, so a parameter such as
	// "X-Amz-Signature=" is recognised as well as a plain "Signature=".
	bool IsSigned(const FString& Url)
	{
		return Url.Contains(TEXT("Signature="), ESearchCase::IgnoreCase);
	}

	/** Pictures come over the web only, never from a file or another scheme. */
	bool IsWebAddress(const FString& Url)
	{
		return Url.StartsWith(TEXT("https://"), ESearchCase::IgnoreCase) || Url.StartsWith(TEXT("http://"), ESearchCase::IgnoreCase);
	}
}

// Searches the folder on each call and answers the picture's full path, or an empty string when
// the id names no file or nothing matches. MissingThumbnails relies on the empty answer to tell
// that a picture is still to be fetched.
FString FTeskuLibraryService::FindThumbnail(const FTeskuStorage& Storage, const FString& AssetId)
{
	if (NamesNoFile(AssetId)) { return FString(); }
	const FString Folder = Storage.ThumbnailsDir();
	const FString Safe = FTeskuStorage::SafeFileName(AssetId);
	TArray<FString> Names;
	IFileManager::Get().FindFiles(Names, *FPaths::Combine(Folder, Safe + TEXT(".*")), true, false);
	// "<id>.webp.png" is the copy of another file, and "<id>.x.png" another asset's picture.
	Names.RemoveAll([&Safe](const FString& Name) { return FPaths::GetBaseFilename(Name) != Safe; });
	if (Names.Num() == 0) { return FString(); }
	// The order in which a folder lists its files is not fixed, so sorting settles the choice:
	// with "a.png" and "a.jpg" present, "a.jpg" is taken. ReadThumbnailNames prefers the same
	// name.
	Names.Sort([](const FString& A, const FString& B) { return A.Compare(B, ESearchCase::IgnoreCase) < 0; });
	return FPaths::Combine(Folder, Names[0]);
}

// Keeps the first usable picture of each asset that has no file yet, in the order given. Each
// distinct id costs one folder search.
TArray<FTeskuLibraryService::FPicture> FTeskuLibraryService::MissingThumbnails(const TArray<FPicture>& Pictures, const FTeskuStorage& Storage)
{
	TArray<FPicture> Missing;
	TSet<FString> Seen;
	for (const FPicture& Picture : Pictures)
	{
		const FString& AssetId = Picture.Get<0>();
		// An entry without an address is passed over before its id is marked as seen, so a later
		// entry of the same asset that has one still counts.
		if (AssetId.IsEmpty() || Picture.Get<1>().IsEmpty() || Seen.Contains(AssetId)) { continue; }
		Seen.Add(AssetId);
		if (FindThumbnail(Storage, AssetId).IsEmpty()) { Missing.Add(Picture); }
	}
	return Missing;
}

// The leading bytes decide first and the address is a fallback, so a JPEG served from an address
// ending in ".png" is named ".jpg". An empty answer means the format is unknown, and
// DownloadThumbnails then writes nothing.
FString FTeskuLibraryService::ImageExtension(const TArray<uint8>& Bytes, const FString& Url)
{
	const uint8* Data = Bytes.GetData();
	const int32 Num = Bytes.Num();
	if (Num >= 8 && Data[0] == 0x89 && Data[1] == 'P' && Data[2] == 'N' && Data[3] == 'G') { return TEXT(".png"); }
	if (Num >= 3 && Data[0] == 0xFF && Data[1] == 0xD8 && Data[2] == 0xFF) { return TEXT(".jpg"); }
	// Bytes 4 to 7 of a RIFF file hold its size, which differs from picture to picture, so they
	// are left out of the comparison.
	if (Num >= 12 && std::memcmp(Data, "RIFF", 4) == 0 && std::memcmp(Data + 8, "WEBP", 4) == 0) { return TEXT(".webp"); }

	FString Path = Url;
	int32 Query = INDEX_NONE;
	// The query has to go before the extension is read: "photo.JPEG?w=64" becomes "photo.JPEG",
	// then ".jpeg", and is answered as ".jpg".
	if (Path.FindChar(TEXT('?'), Query)) { Path.LeftInline(Query); }
	const FString Extension = (TEXT(".") + FPaths::GetExtension(Path)).ToLower();
	if (Extension == TEXT(".png") || Extension == TEXT(".jpg") || Extension == TEXT(".webp")) { return Extension; }
	if (Extension == TEXT(".jpeg")) { return TEXT(".jpg"); }
	return FString();
}

// Answers how many pictures were written, not how many were tried; one that fails is skipped and
// the rest go on. The workers capture this function's locals by reference, so RunInParallel must
// not return before they have all ended.
int32 FTeskuLibraryService::DownloadThumbnails(const FTeskuHttpClient& Client, const TArray<FPicture>& Pictures, const FTeskuStorage& Storage,
	FTeskuJobContext& Context, bool bReport)
{
	if (Pictures.Num() == 0) { return 0; }
	const FString Folder = Storage.ThumbnailsDir();
	IFileManager::Get().MakeDirectory(*Folder, true);

	FTeskuRequestOptions Options;
	Options.bRetry = false;
	Options.TimeoutSeconds = (float)ThumbnailTimeoutSeconds;
	Options.Cancel = Context.CancelFlag();
	Options.MaxBodyBytes = ThumbnailMaxBytes;

	std::atomic<int32> Next{0};
	std::atomic<int32> Saved{0};
	const int32 Total = Pictures.Num();
	UE::Tesku::RunInParallel(FMath::Min(Total, ThumbnailWorkers), TEXT("TeskuThumbnail"), [&](int32 Worker)
		{
			for (;;)
			{
				// The atomic counter gives each index to one worker. With three pictures and two
				// workers, 0, 1 and 2 are handed out once, and the later 3 and 4 end the two
				// loops.
				const int32 Index = Next.fetch_add(1);
				if (Index >= Total || Context.IsCancelled()) { return; }
				// Only the calling thread touches the job's record.
				if (bReport && Worker == 0) { Context.Progress(FString::Printf(TEXT("Loading thumbnails %d/%d..."), Index + 1, Total), -1.0f); }
				const FString& AssetId = Pictures[Index].Get<0>();
				const FString& Url = Pictures[Index].Get<1>();
				if (NamesNoFile(AssetId) || !IsWebAddress(Url)) { continue; }

				// The first try goes without the key; the second request below is made only after
				// this one has failed.
				TValueOrError<TArray<uint8>, FTeskuError> Bytes = Client.DownloadBytes(Url, false, Options);
				// The key goes only to the API's own address, never with a signed one: the signature is the permission.
				if (Bytes.HasError() && Bytes.GetError().Kind != ETeskuErrorKind::Cancelled && Bytes.GetError().Code != FTeskuHttpClient::TooLargeCode()
					&& Client.HasApiKey() && Client.SendsKeyTo(Url) && !IsSigned(Url))
				{
					Bytes = Client.DownloadBytes(Url, true, Options);
				}
				if (Bytes.HasError())
				{
					UE_LOG(LogTesku, Verbose, TEXT("Thumbnail of %s not loaded: %s"), *AssetId, *Bytes.GetError().Message);
					continue;
				}
				const FString Extension = ImageExtension(Bytes.GetValue(), Url);
				if (Extension.IsEmpty()) { continue; }
				const FString Path = FPaths::Combine(Folder, FTeskuStorage::SafeFileName(AssetId) + Extension);
				// The path is built from an asset id, so it is checked once more against the
				// folder before anything is written.
				if (!FTeskuFiles::IsInsideFolder(Path, Folder)) { continue; }
				if (FTeskuFiles::WriteFileAtomically(Path, Bytes.GetValue())) { Saved.fetch_add(1); }
			}
		});
	return Saved.load();
}
