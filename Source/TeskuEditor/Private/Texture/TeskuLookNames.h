// The names of generated assets: a look's content folder, look and asset name parts, file names,
// and the names of a mesh's material slots (which the uploaded GLB uses too, so results come back
// under them).
#pragma once

#include "CoreMinimal.h"
#include "Misc/Optional.h"
#include "TeskuError.h"

class UStaticMesh;

namespace TeskuTexture
{
	/** At most this many characters of a cleaned look name. */
	inline constexpr int32 MaxLookNameLength = 48;
	/** At most this many characters of a cleaned file name. */
	inline constexpr int32 MaxFileNameLength = 60;

	/**
	 * "<folder of the mesh's package>/Looks/<cleaned look name>". Without a mesh, or for a mesh on
	 * a mount nothing can be saved to (/Engine, /Temp), the folder is /Game/Tesku/Looks.
	 */
	TESKUEDITOR_API FString LookFolder(const UStaticMesh* Mesh, const FString& LookName);
	/** Trimmed; every character but ASCII letters and digits an "_", runs of "_" one, at most 48 long; "Look" when empty. */
	TESKUEDITOR_API FString CleanLookName(const FString& Text);
	/** Trimmed; ASCII letters, digits, spaces, "-" and "_" kept, every other character an "_" (runs kept), at most 60 long; "mesh" when empty. */
	TESKUEDITOR_API FString CleanFileName(const FString& Text);
	/** Why the mesh asset cannot take a look: it lies on a mount nothing is saved to (/Engine, /Temp), so the engine's content stays as it is. */
	TESKUEDITOR_API TOptional<FTeskuError> ReadOnlyMeshError(const UStaticMesh* Mesh);
	/** Each slot's MaterialSlotName; unnamed: "default" on a mesh of one slot, else "slot_%d". Empty without a mesh. */
	TESKUEDITOR_API TArray<FString> SlotNamesOf(const UStaticMesh* Mesh);
}
