// The boolean of two closed meshes for input that lines up exactly (faces in one plane, an edge
// through an edge, a corner on a face): each mesh's faces cut by the other's planes in a partition
// tree, with points within a small tolerance of a plane counted on it and faces in one plane kept
// once or dropped by which way they face; the pieces are then welded, their T-junctions closed
// and the result checked to be closed.
#pragma once

#include "CoreMinimal.h"
#include "Boolean/MeshBooleanArrangement.h"
#include "Operations/MeshSoup.h"

namespace UE::Geometry
{
	/**
	 * A op B into Out. Fails (Out untouched, the reason in OutError) when the pieces do not close
	 * up into a surface, or there would be too many of them.
	 */
	bool ComputeMeshBooleanByPlanes(const FMeshSoup& A, const FMeshSoup& B, EMeshBooleanKind Kind, FMeshSoup& Out, FString& OutError);
}
