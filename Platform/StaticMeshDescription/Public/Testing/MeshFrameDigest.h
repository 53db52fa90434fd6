// A short digest of a description's positions and every normal, tangent, binormal and sign array:
// a change of one bit in any of them shows, so runs of the frame code can be compared exactly.
#pragma once

#include "CoreMinimal.h"
#include "MeshDescription.h"

namespace UE::Testing
{
	/** The first 8 bytes of the SHA-1 of the arrays, in hex; an attribute the description lacks adds nothing. */
	STATICMESHDESCRIPTION_API FString MeshFrameDigest(const FMeshDescription& Mesh);
}
