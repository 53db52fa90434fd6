// The material fingerprint: 40 lower-case hexadecimal digits that change whenever a mesh's LOD 0
// geometry or UVs, its slot names, the materials its slots show, any texture, vector or scalar
// override along their instance chains (a re-imported texture included) or the base material's
// compiled state change. A kept fingerprint is checked with MatchesKeptFingerprint, which also
// accepts the form earlier builds wrote (the description's SHA-1 heading the text); new ones are
// always written in the current form.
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
	/** The kind the text's head (the description's hash) is kept under in the mesh-derived cache, per mesh and revision. */
	TESKUEDITOR_API FName MaterialFingerprintHeadKind();
	/** The fingerprint as earlier builds made it, the description's SHA-1 heading the text; empty without a mesh. Never written now. */
	TESKUEDITOR_API FString EarlierMaterialFingerprintOf(const UStaticMesh* Mesh, const TArray<UMaterialInterface*>& Materials);
	/** True when a kept fingerprint (any case) is the mesh's with these materials now, in the current or the earlier form; empty never is. */
	TESKUEDITOR_API bool MatchesKeptFingerprint(const FString& Kept, const UStaticMesh* Mesh, const TArray<UMaterialInterface*>& Materials);
}
