// The thumbnail cache's side that tiles use: brushes over the decoded pictures, the asset ids'
// thumbnail files, their state, and the requests for the missing ones.
#include "UI/TeskuThumbnailCache.h"

#include <cstring>
#include "Brushes/SlateDynamicImageBrush.h"
#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuScope.h"
#include "Containers/Ticker.h"
#include "Dom/JsonObject.h"
#include "Dom/JsonValue.h"
#include "Jobs/TeskuJob.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/ScopeLock.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "TeskuLog.h"

namespace Tesku::Private::ThumbnailRequests
{
	const TCHAR* const LoadThumbnails = TEXT("load_thumbnails");
	constexpr double RequestTimeoutSeconds = 120.0;
	// AssetState asks at this size, which falls in the smallest bucket, so the brush it leaves in
	// the cache also serves tiles of up to 128 pixels.
	constexpr int32 StatePixels = 128;

	FTeskuEnvelope RunLoad(const TArray<FString>& AssetIds, bool bRetry)
	{
		TArray<TSharedPtr<FJsonValue>> Ids;
		for (const FString& Id : AssetIds) { Ids.Add(MakeShared<FJsonValueString>(Id)); }
		const TSharedPtr<FJsonObject> Params = MakeShared<FJsonObject>();
		Params->SetArrayField(TEXT("asset_ids"), Ids);
		// The field is sent only for a retry; a normal load leaves it out.
		if (bRetry) { Params->SetBoolField(TEXT("retry"), true); }
		return FTeskuCommandRegistry::Get().Execute(FName(LoadThumbnails), Params, ETeskuScope::Local, RequestTimeoutSeconds);
	}

	FString ErrorMessage(const FTeskuEnvelope& Envelope)
	{
		const TSharedPtr<FJsonObject>* Error = nullptr;
		FString Message;
		// A missing body or error object gives an empty message, so callers can log the result
		// without checking it.
		if (Envelope.Body.IsValid() && Envelope.Body->TryGetObjectField(TEXT("error"), Error) && Error && (*Error).IsValid())
		{
			(*Error)->TryGetStringField(TEXT("message"), Message);
		}
		return Message;
	}

	/** A running load_thumbnails job that lists the id. */
	bool IsBeingLoaded(const FString& AssetId)
	{
		for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(true))
		{
			// Kind and ids are compared without case, and a job without parameters or an asset_ids
			// array is passed over.
			if (!Job->Kind.Equals(LoadThumbnails, ESearchCase::IgnoreCase) || !Job->Params.IsValid()) { continue; }
			const TArray<TSharedPtr<FJsonValue>>* Ids = nullptr;
			if (!Job->Params->TryGetArrayField(TEXT("asset_ids"), Ids) || Ids == nullptr) { continue; }
			for (const TSharedPtr<FJsonValue>& Value : *Ids)
			{
				FString Id;
				if (Value.IsValid() && Value->TryGetString(Id) && Id.Equals(AssetId, ESearchCase::IgnoreCase)) { return true; }
			}
		}
		return false;
	}
}

const FSlateBrush* FTeskuThumbnailCache::FindOrLoad(const FString& Path, int32 Pixels)
{
	if (Path.IsEmpty()) { return nullptr; }
	// The same key as the decoded picture's, which lets Forget drop the brush and the picture of a
	// bucket together.
	const FString Found = Key(Path, SizeBucket(Pixels));
	{
		FScopeLock Guard(&Lock);
		if (const TSharedPtr<FSlateDynamicImageBrush>* Brush = Brushes.Find(Found)) { return Brush->Get(); }
	}
	const TSharedPtr<const FPicture> Picture = FindOrLoadPicture(Path, Pixels);
	if (!Picture.IsValid()) { return nullptr; }
	TArray<uint8> Bytes;
	// The brush is made from raw bytes, four a pixel: a 128 x 64 picture takes 32,768.
	Bytes.SetNumUninitialized(Picture->Pixels.Num() * 4);
	std::memcpy(Bytes.GetData(), Picture->Pixels.GetData(), (size_t)Bytes.Num());
	// Slate finds a dynamic image by its resource name, so bucket and path are part of it to keep
	// the sizes of one file apart.
	const TSharedPtr<FSlateDynamicImageBrush> Brush = FSlateDynamicImageBrush::CreateWithImageData(
		FName(*(TEXT("TeskuThumb|") + Found)), FVector2D(Picture->Width, Picture->Height), Bytes);
	if (!Brush.IsValid()) { return nullptr; }
	FScopeLock Guard(&Lock);
	// The caller gets a plain pointer and this entry keeps it alive, so an entry must leave the
	// map through Retire and not be freed on the spot.
	Brushes.Add(Found, Brush);
	return Brush.Get();
}

FString FTeskuThumbnailCache::PathFor(const FString& AssetId)
{
	if (AssetId.IsEmpty()) { return FString(); }
	// The cache subscribes to the library once per process, on the first lookup of a non-empty id.
	static bool bFollowsLibrary = false;
	if (!bFollowsLibrary)
	{
		bFollowsLibrary = true;
		// New files or a new listing may change any id's answer.
		FTeskuLibraryService::Get().OnChanged.AddLambda([]() {
			FTeskuThumbnailCache& Cache = FTeskuThumbnailCache::Get();
			FScopeLock Guard(&Cache.Lock);
			Cache.PathMemo.Empty();
		});
	}
	{
		FScopeLock Guard(&Lock);
		if (const FString* Known = PathMemo.Find(AssetId)) { return *Known; }
	}
	// The service is asked without holding the lock. An empty answer is remembered as well, so an
	// id without a file costs one lookup until the library changes.
	const FString Path = FTeskuLibraryService::Get().ThumbnailPath(AssetId);
	FScopeLock Guard(&Lock);
	PathMemo.Add(AssetId, Path);
	return Path;
}

ETeskuThumbState FTeskuThumbnailCache::AssetState(const FString& AssetId)
{
	using namespace Tesku::Private::ThumbnailRequests;
	const FString Path = PathFor(AssetId);
	ETeskuThumbState State = ETeskuThumbState::Missing;
	if (!Path.IsEmpty())
	{
		// Tested before the busy check, so a tile that has its picture stays Ready while the
		// library works.
		if (FindOrLoad(Path, StatePixels) != nullptr) { return ETeskuThumbState::Ready; }
		if (IsMarkedFailed(Path)) { State = ETeskuThumbState::Failed; }
	}
	// Loading takes precedence over Failed and Missing. The busy test comes first and spares the
	// walk through the job list.
	if (FTeskuJobManager::Get().IsBusy(FTeskuLibraryService::BusyKey()) || IsBeingLoaded(AssetId)) { return ETeskuThumbState::Loading; }
	return State;
}

void FTeskuThumbnailCache::QueueMissing(const FString& AssetId)
{
	if (AssetId.IsEmpty()) { return; }
	{
		FScopeLock Guard(&Lock);
		if (Asked.Contains(AssetId)) { return; }
	}
	// An id that has a file is not marked as asked, so it can still be requested if the file is
	// gone after a later library change.
	if (!PathFor(AssetId).IsEmpty()) { return; }
	// Without a key nothing is remembered, so the id is asked for once one is set.
	if (!FTeskuConfig::Effective().HasKey()) { return; }
	FScopeLock Guard(&Lock);
	Asked.Add(AssetId);
	Pending.Add(AssetId);
	// Only the first id of a batch schedules the tick; later ones just join the list. Ten tiles
	// asking in one frame make one command with ten ids, and returning false makes the ticker run
	// once.
	if (Pending.Num() == 1)
	{
		FTSTicker::GetCoreTicker().AddTicker(TEXT("TeskuThumbnailRequests"), 0.0f, [](float) {
			FTeskuThumbnailCache::Get().SendPending();
			return false;
		});
	}
}

void FTeskuThumbnailCache::SendPending()
{
	TArray<FString> Ids;
	{
		FScopeLock Guard(&Lock);
		// The list is taken under the lock and the command run after its release. Ids queued from
		// then on find an empty list and schedule a tick of their own.
		Ids = MoveTemp(Pending);
		Pending.Reset();
	}
	if (Ids.Num() > 0) { Tesku::Private::ThumbnailRequests::RunLoad(Ids, false); }
}

void FTeskuThumbnailCache::RequestMissing(const FString& AssetId)
{
	using namespace Tesku::Private::ThumbnailRequests;
	if (AssetId.IsEmpty()) { return; }
	{
		FScopeLock Guard(&Lock);
		// Marked without testing, so a retry goes out even for an id asked for before, while
		// QueueMissing then stays quiet about it.
		Asked.Add(AssetId);
	}
	const FTeskuEnvelope Envelope = RunLoad({AssetId}, true);
	if (!Envelope.Ok())
	{
		UE_LOG(LogTesku, Log, TEXT("Thumbnail retry for %s: %s"), *AssetId, *ErrorMessage(Envelope));
	}
}

void FTeskuThumbnailCache::Retire(TArray<TSharedPtr<FSlateDynamicImageBrush>>&& Dropped)
{
	if (Dropped.IsEmpty()) { return; }
	FScopeLock Guard(&Lock);
	// Read before the append: brushes already waiting mean a tick is scheduled, and it will
	// release this batch too.
	const bool bFirst = Retired.IsEmpty();
	Retired.Append(MoveTemp(Dropped));
	if (bFirst)
	{
		FTSTicker::GetCoreTicker().AddTicker(TEXT("TeskuThumbnailRetire"), 0.0f, [](float) {
			FTeskuThumbnailCache& Cache = FTeskuThumbnailCache::Get();
			FScopeLock Guard(&Cache.Lock);
			Cache.Retired.Empty();
			return false;
		});
	}
}
