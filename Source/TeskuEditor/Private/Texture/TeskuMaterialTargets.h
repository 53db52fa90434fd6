// FTeskuMaterialTargets: what a material made from an image or a library asset is put on: Static
// Mesh assets (all slots, or the one named) or level actors' mesh components; nothing when only
// the material is wanted.
#pragma once

#include "CoreMinimal.h"
#include "Texture/TeskuMeshTarget.h"

struct FTeskuMaterialTargets
{
	/** False: the material is only made. */
	bool bApply = true;
	/** With an asset target, only the slot of this name; empty for every slot. */
	FString Slot;
	/** In the order they were named; each an asset (mesh only) or an actor with its component. */
	TArray<FTeskuMeshTarget> Targets;

	/** The targets' labels, in order. */
	TArray<FString> Labels() const
	{
		TArray<FString> Out;
		for (const FTeskuMeshTarget& Target : Targets) { Out.Add(Target.Label()); }
		return Out;
	}
};
