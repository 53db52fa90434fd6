// The lists of Static Meshes the project tools work over: the imported ones under the content root,
// and the meshes of resolved command targets.
#pragma once

#include "Commands/TeskuCommandTarget.h"
#include "CoreMinimal.h"

class UStaticMesh;

namespace TeskuMeshLists
{
	/** The meshes with the asset record under the content root, by package name; only those of the project (name or id, without case) when one is given. Loads them. */
	TArray<UStaticMesh*> CollectTeskuMeshes(const FString& Project);
	/** The mesh of each target in order, each once; targets without a mesh are left out. */
	TArray<UStaticMesh*> MeshesOfTargets(const TArray<FTeskuCommandTarget>& Targets);
}
