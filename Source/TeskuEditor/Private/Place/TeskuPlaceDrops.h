// Library drops: a placeholder stands where a library asset goes while the library downloads and
// imports it; the arriving mesh takes the placeholder's place. Game thread only.
#pragma once

#include "CoreMinimal.h"
#include "Place/TeskuDropAsset.h"
#include "TeskuError.h"

class AActor;
class ATeskuPlaceholder;
class FJsonObject;
class FTeskuJob;
class FTeskuPlaceDropList;
class UTexture2D;
struct FTeskuWaitingDrop;

namespace TeskuPlace
{
	/** The largest picture file and the most pixels a placeholder picture is decoded from. */
	constexpr int64 MaxPictureFileBytes = 32ll * 1024 * 1024;
	constexpr int64 MaxPicturePixels = 4096ll * 4096;

	/** The asset's name, thumbnail and listing size, from the open project, the cache or the listing; never fails. */
	TESKUEDITOR_API FTeskuDropAsset FindDropAsset(const FString& AssetId);
	/** A transient placeholder at the transform whose import starts (or queues) at once:
	 *  {"placeholder", "asset_id", "size_known", "job_id"? | "queued", "queue_id", "message"}. On an error nothing is left. */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> SpawnDropPlaceholder(FTeskuPlaceDropList& List, const FTeskuDropAsset& Asset,
		const FTransform& Transform);
	/** Starts or queues the library import of the drop's asset, to land where its placeholder then stands. */
	TESKUEDITOR_API TValueOrError<void, FTeskuError> StartPlaceDrop(FTeskuPlaceDropList& List, FTeskuWaitingDrop& Drop);
	/** Starts the failed placeholders among the actors again; answers how many started. */
	TESKUEDITOR_API int32 RetryPlaceDrop(FTeskuPlaceDropList& List, const TArray<AActor*>& Actors);
	/** Forgets the placeholder's drops and destroys it (the asset took its place). */
	TESKUEDITOR_API void DiscardPlaceholder(AActor* Actor);
	/** A transient BGRA texture of the picture; null when it cannot be read or is over the caps. */
	TESKUEDITOR_API UTexture2D* LoadThumbnailTexture(const FString& Path);
	/** Name, size, label, folder, picture, badge, facing and "Starting..." of a drop placeholder. */
	TESKUEDITOR_API void DressDropPlaceholder(ATeskuPlaceholder* Placeholder, const FTeskuDropAsset& Asset);
	/** The failure text of the asset in a library import's result ("failed" entries); empty when none. */
	TESKUEDITOR_API FString DropFailureText(const TSharedPtr<FJsonObject>& Result, const FString& AssetId);
	/** A queued drop's import started: the placeholder's drops take the job's id. */
	TESKUEDITOR_API void NoteDropJobStarted(const TWeakObjectPtr<AActor>& Placeholder, const TSharedRef<FTeskuJob>& Job);
	/** Deselects and destroys the actor in its world, unless it is garbage already. */
	TESKUEDITOR_API void DestroyWithEditor(AActor* Actor);
	/** "V(0)", or "V(X=-400.00)" with only the parts that are not zero. */
	TESKUEDITOR_API FString DropLocationText(const FVector& Location);
}
