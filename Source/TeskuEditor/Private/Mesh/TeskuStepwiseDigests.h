// The size from which a mesh's digests (geometry key, fingerprint head) are read in steps with the
// engine loop running between them, rather than in one go on the game thread.
#pragma once

#include "CoreMinimal.h"

namespace Tesku::Private::StepwiseDigests
{
	/** From this many triangles of LOD 0 a digest is read in steps. */
	TESKUEDITOR_API int32 MinTriangles();
	/** Sets that bound (0 or less: the usual one again), so tests reach the stepped path with small meshes. */
	TESKUEDITOR_API void SetMinTrianglesForTesting(int32 Triangles);
}
