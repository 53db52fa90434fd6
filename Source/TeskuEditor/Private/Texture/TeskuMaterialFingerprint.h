// The fingerprint of a mesh's materials: one stable text of its slot names, material paths,
// texture paths and parameter values, by which a change of any of them can be told.
#pragma once

#include "CoreMinimal.h"

class UMaterialInterface;
class UStaticMesh;

namespace TeskuTexture
{
	/** The fingerprint of the materials given for the mesh's slots, in slot order. */
	TESKUEDITOR_API FString MaterialFingerprintOf(const UStaticMesh* Mesh, const TArray<UMaterialInterface*>& Materials);
}
