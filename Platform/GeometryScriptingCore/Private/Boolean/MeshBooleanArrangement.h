// The boolean of two closed meshes of our own: vertices snapped to a fine integer grid so that
// orientation tests are exact, both surfaces split along their intersection (points named by the
// edge and triangle that make them, so neighbours share them), pieces kept by which side of the
// other mesh they lie on, and the halves joined at the shared points. Input that lines up exactly,
// which those tests leave unsettled, goes to the cut along planes (MeshBooleanPlanes.h).
#pragma once

#include "CoreMinimal.h"
#include "Operations/MeshSoup.h"

namespace UE::Geometry
{
	enum class EMeshBooleanKind : uint8
	{
		Union,
		Intersection,
		Difference
	};

	/**
	 * A op B into Out. Fails (Out untouched, the reason in OutError) only when neither way gives a
	 * closed result.
	 */
	bool ComputeMeshBoolean(const FMeshSoup& A, const FMeshSoup& B, EMeshBooleanKind Kind, FMeshSoup& Out, FString& OutError);
}
