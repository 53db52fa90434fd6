// Baselines: the materials a mesh asset or one actor's mesh component showed before the first
// look, PBR result, image or atlas material was put on it, kept once in its asset record so a
// reset can put them back however many results came between. Game thread, inside the caller's
// transaction.
#pragma once

#include "CoreMinimal.h"
#include "UObject/SoftObjectPtr.h"

class UMaterialInterface;
class UObject;

namespace TeskuTexture
{
	/**
	 * The object's current baseline: for a Static Mesh one entry per slot; for a Static Mesh
	 * component its own override per slot of its mesh (of its material count without a mesh),
	 * null where it has none, and one null entry when that count is 0. Empty for other objects.
	 */
	TESKUEDITOR_API TArray<TSoftObjectPtr<UMaterialInterface>> CurrentBaseline(UObject* Object);
	/** Records the baseline in the object's record (made when missing) unless one is recorded already. */
	TESKUEDITOR_API void RememberOriginalMaterials(UObject* Object);
	/** The object carries a record (none is made) with a baseline. */
	TESKUEDITOR_API bool HasOriginalMaterials(UObject* Object);
	/** Puts the baseline back and clears it; false, changing nothing, when none is recorded. */
	TESKUEDITOR_API bool RestoreOriginalMaterials(UObject* Object);
}
