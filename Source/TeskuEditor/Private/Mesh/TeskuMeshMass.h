// TeskuMeshMass: what a Static Mesh's body weighs now, read from its simple collision: whether it
// has any, the volume of its shapes and the mass its body has.
#pragma once

#include "CoreMinimal.h"

class UStaticMesh;

namespace TeskuMeshMass
{
	/** True when the mesh's body has at least one simple-collision shape. */
	TESKUEDITOR_API bool HasSimpleCollision(const UStaticMesh* Mesh);
	/** The volume in cm^3 of the body's simple-collision shapes; 0 without a body or for a volume that is not a number. */
	TESKUEDITOR_API float CollisionVolumeCm3(const UStaticMesh* Mesh);
	/** The mass in kg the mesh's body has now: its override, else its volume at its physical material's density. */
	TESKUEDITOR_API float MassKg(const UStaticMesh* Mesh);
}
