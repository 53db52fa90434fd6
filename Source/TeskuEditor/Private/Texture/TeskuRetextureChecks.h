// The checks run before a retexture (whether the mesh can be retextured, where the look goes,
// the image sent along) and the price of one retexture. Game thread; they change nothing.
#pragma once

#include "CoreMinimal.h"
#include "TeskuError.h"

struct FTeskuMeshTarget;

/** What the mesh check found: the reason a run cannot start (empty when none) and what a run will do to the mesh on its own. */
struct FTeskuRetextureMeshCheck
{
	FString Blocker;
	TArray<FString> Notes;
};

namespace TeskuTexture
{
	/** The largest side, in pixels, of a texture a retexture uploads. */
	inline constexpr int32 RetextureTextureLimitPx = 4096;

	/** Credits of one retexture with its PBR run from the account's prices; -1 when not known. Saturates at the 32-bit range. */
	TESKUEDITOR_API int32 RetextureCost(const FString& Workflow);
	/** The image's full path when it is a .png, .jpg, .jpeg or .webp file of at most LimitBytes. */
	TESKUEDITOR_API TValueOrError<FString, FTeskuError> CheckImageFile(const FString& Path, int64 LimitBytes);
	TESKUEDITOR_API FTeskuRetextureMeshCheck CheckRetextureMesh(const FTeskuMeshTarget& Target, bool bAutoUv);
	/** True: the look goes on this actor's component only; false: on the asset (every actor showing it). */
	TESKUEDITOR_API TValueOrError<bool, FTeskuError> ResolveApplyTo(const FString& ApplyTo, const FTeskuMeshTarget& Target);
	/** "replace", "new_object" or "add_material", without case. */
	TESKUEDITOR_API bool IsRetextureResult(const FString& Result);
	/** "target" or "family", without case. */
	TESKUEDITOR_API bool IsRetextureScope(const FString& Scope);
	/** "auto", "asset" or "actor", without case. */
	TESKUEDITOR_API bool IsRetextureApplyTo(const FString& ApplyTo);
}
