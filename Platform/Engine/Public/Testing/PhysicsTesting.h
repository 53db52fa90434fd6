// Test seams of the physics data: a mesh that cannot get a body setup.
#pragma once

#include "CoreMinimal.h"

namespace UE::Testing
{
	/** While on, UStaticMesh::CreateBodySetup makes nothing. */
	ENGINE_API void SetBodySetupCreationRefused(bool bRefused);
}
