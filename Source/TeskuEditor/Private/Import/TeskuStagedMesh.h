// FTeskuStagedMesh: one static mesh the stage import made in the staging folder, and where it goes.
#pragma once

#include "CoreMinimal.h"

class UStaticMesh;

struct FTeskuStagedMesh
{
	/** A static mesh in the import's staging folder. */
	UStaticMesh* Mesh = nullptr;
	/** The part or entity name; empty for a single collapsed or merged mesh. */
	FString Name;
	/** The USD path of the part or entity prim; empty when it cannot be told. */
	FString PrimPath;
	/** Where the mesh goes, relative to the root's parent; the identity for a single mesh. */
	FTransform Transform = FTransform::Identity;
	/** True for the entries of keep-parts mode. */
	bool bKeptPart = false;
};
