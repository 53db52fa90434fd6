// The Auto PBR run: the queue's PENDING and ERROR meshes exported, uploaded and given PBR maps by
// the service in groups of four (one batch, or one run per mesh), then shown as a new look, each
// item's status written as it goes.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"
#include "Texture/TeskuLookMaps.h"
#include "Texture/TeskuMeshTarget.h"

class FJsonObject;
class FTeskuHttpClient;
class FTeskuJobContext;
struct FTeskuPbrQueueItem;
struct FTeskuPbrRunInput;

/** One exported mesh of a group, held only until its upload. */
struct FTeskuPbrExport
{
	int32 QueueIndex = INDEX_NONE;
	FString Name;
	TArray<uint8> Glb;
};

/** What one mesh's service run gave. */
struct FTeskuPbrMeshResult
{
	bool bOk = false;
	FString Message;
	/** The execution id, or the uploaded mesh's asset id for a batch entry without one. */
	FString RunId;
	TeskuTexture::FMapBytes Maps;
};

namespace TeskuTexture
{
	/** The actor named by the item's actor path (never its asset instead), else the asset; empty when gone. */
	TESKUEDITOR_API FTeskuMeshTarget QueueItemTarget(const FTeskuPbrQueueItem& Item);
	/** Game thread: exports the items' meshes, marking those that cannot go; the queue is saved after. */
	TESKUEDITOR_API TArray<FTeskuPbrExport> ExportQueueMeshes(const TArray<int32>& Indices, FTeskuJobContext* Context = nullptr);
	/** Worker thread: one run's maps into memory, or why there are none. */
	TESKUEDITOR_API FTeskuPbrMeshResult DownloadPbrMaps(const FTeskuHttpClient& Client, FTeskuJobContext& Context, const FString& RunId, const FString& Status,
		const TMap<FString, FString>& MapUrls, const FString& ErrorCode, const FString& ErrorMessage);
	/** Game thread: each result as a look on its mesh asset, or the item's error; the queue is saved after. */
	TESKUEDITOR_API void ApplyPbrResults(const TArray<int32>& Indices, const TMap<int32, FTeskuPbrMeshResult>& Results, FTeskuJobContext& Context);
	/** Worker thread: the job body of kind "generate_pbr". */
	TESKUEDITOR_API TValueOrError<TSharedPtr<FJsonObject>, FTeskuError> RunBatchPbrJob(FTeskuJobContext& Context, const FTeskuPbrRunInput& Input);
	/** The wait callbacks: each status the service reports, posted to the item(s) on the game thread. */
	TESKUEDITOR_API void ReportPbrItemProgress(FTeskuJobContext& Context, int32 Index, const FString& Status);
	TESKUEDITOR_API void ReportPbrBatchProgress(FTeskuJobContext& Context, const TArray<int32>& Indices, const FString& Status);
	/** Game thread, when the run's job ends (not when it was abandoned). */
	TESKUEDITOR_API void OnAutoPbrJobEnded();
	/** The run's groups: the indices cut into consecutive runs of at most four. */
	TESKUEDITOR_API TArray<TArray<int32>> PbrGroups(const TArray<int32>& Indices);
}
