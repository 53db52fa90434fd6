// What the Geometry Script suites check meshes with: volume (positive when faces point out), UV
// ranges, a fresh dynamic mesh object, and prints of every id and value a mesh holds.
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
	/** Every id and value the mesh holds in id order (positions, corners, groups, material ids, UVs, normals): equal only for the same mesh. */
	uint64 MeshFingerprint(const UE::Geometry::FDynamicMesh3& Mesh);
	/**
	 * What MeshFingerprint leaves out: the edges with their triangles, each vertex's edges in order,
	 * each triangle's edges, the groups' range and each element's vertex.
	 */
	uint64 MeshTopologyFingerprint(const UE::Geometry::FDynamicMesh3& Mesh);
}
