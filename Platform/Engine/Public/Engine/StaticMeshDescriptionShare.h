// A static mesh's LOD description shared read-only with a worker: the mesh takes a copy of its own
// before it next changes it, so what the worker reads never moves while the game thread goes on.
#pragma once

#include "CoreMinimal.h"

class UStaticMesh;
struct FMeshDescription;

namespace UE::Engine::StaticMeshes
{
	/** Game thread: the LOD's description as it is now (after a build running on a worker); null when it has none. Any thread may read it. */
	ENGINE_API TSharedPtr<const FMeshDescription> ShareMeshDescription(const UStaticMesh& Mesh, int32 LodIndex);
}
