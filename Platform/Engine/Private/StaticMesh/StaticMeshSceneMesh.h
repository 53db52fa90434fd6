// The static mesh's side of its components' scene proxies.
#pragma once

#include "CoreMinimal.h"

class FPrimitiveSceneProxy;
class UStaticMesh;

namespace UE::Engine::Private
{
	/** Points the proxy at the mesh's first LOD: its render data, or its description while it has none (then nothing is kept between frames). */
	void SetStaticMeshSource(const UStaticMesh& Mesh, FPrimitiveSceneProxy& Proxy);
}
