// retexture_pending.json: per target, the finished 3D retexture of a run whose later steps failed,
// so the same request again runs only its PBR step. Game thread.
#pragma once

#include "CoreMinimal.h"

struct FTeskuGraphRef;
struct FTeskuRetextureRequest;

namespace TeskuTexture
{
	/** What a job logs when the run's entry could not be saved. */
	inline const TCHAR* const PendingSaveWarning = TEXT("Could not save retexture_pending.json; a retry runs the whole retexture again.");

	/** Sets the request's entry (replacing an earlier one of its key); false when the file could not be written. */
	TESKUEDITOR_API bool WritePendingRetexture(const FTeskuRetextureRequest& Request, const FTeskuGraphRef& Graph, const FString& EditNodeId,
		const FString& MeshAssetId, const FString& Quality);
	/** Removes the members of these keys, the others kept; false when the file could not be written. Nothing to remove writes nothing. */
	TESKUEDITOR_API bool RemovePendingRetextures(const TArray<FString>& Keys);
}
