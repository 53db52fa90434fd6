// The material fingerprint: 40 lower-case hexadecimal digits that change whenever a mesh's LOD 0
// geometry or UVs, its slot names, the materials its slots show, any texture, vector or scalar
// override along their instance chains (a re-imported texture included) or the base material's
// compiled state change. Callers compare kept and fresh fingerprints as texts, without case.
#pragma once

#include "CoreMinimal.h"

class UMaterialInterface;
class UStaticMesh;

namespace TeskuTexture
{
	/** The fingerprint of the mesh with these materials for its slots, in slot order; empty without a mesh. */
	TESKUEDITOR_API FString MaterialFingerprintOf(const UStaticMesh* Mesh, const TArray<UMaterialInterface*>& Materials);
	/** The text that is hashed: the description's hash, then "|slot:", "|mat:", override and "|state:" parts. */
	TESKUEDITOR_API FString MaterialFingerprintText(const UStaticMesh* Mesh, const TArray<UMaterialInterface*>& Materials);
}
