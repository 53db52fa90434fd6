// CountTriangles: the triangle count an import reports for a mesh.
#pragma once

#include "CoreMinimal.h"

class UStaticMesh;

/** LOD 0's mesh description when valid, else render LOD 0, else 0 (also for a null mesh). */
TESKUEDITOR_API int32 CountTriangles(const UStaticMesh* Mesh);
