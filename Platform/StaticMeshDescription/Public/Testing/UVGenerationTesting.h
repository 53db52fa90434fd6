// Test seam of the UV generator: a generator that fails, or answers coordinates a test chose.
#pragma once

#include "CoreMinimal.h"
#include "MeshDescription.h"
#include "Templates/Function.h"

namespace UE::Testing
{
	/** While set, FStaticMeshOperations::GenerateUV answers through this instead; an empty function clears it. */
	STATICMESHDESCRIPTION_API void SetGenerateUVOverride(TFunction<bool(const FMeshDescription&, TMap<FVertexInstanceID, FVector2D>&)> Override);
}
