// What the Geometry Script suites check meshes with: volume (positive when faces point out), UV
// ranges, and a fresh dynamic mesh object.
#pragma once

#include "CoreMinimal.h"
#include "DynamicMesh/DynamicMesh3.h"

class UDynamicMesh;

namespace Tesku::GeometryTests
{
	/** The enclosed volume by the divergence theorem; negative when the faces point in. */
	double SignedVolume(const UE::Geometry::FDynamicMesh3& Mesh);
	/** True when every triangle has UVs in layer 0 and all lie in 0..1. */
	bool AllUVsInUnitSquare(const UE::Geometry::FDynamicMesh3& Mesh);
	/** The number of triangles whose normal is within a degree of Direction. */
	int32 CountFacing(const UE::Geometry::FDynamicMesh3& Mesh, const FVector3d& Direction);
	UDynamicMesh* NewMesh();
}
