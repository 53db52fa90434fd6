// FTeskuMaterialTargets: what a material made from an image or a library asset is put on: level
// actors' mesh components (as overrides) and the slots of one Static Mesh asset; nothing when only
// the material is wanted.
#pragma once

#include "CoreMinimal.h"
#include "UObject/WeakObjectPtrTemplates.h"

class AActor;
class UStaticMesh;

struct FTeskuMaterialTargets
{
	/** Actors whose mesh component gets the material, in the order found. */
	TArray<TWeakObjectPtr<AActor>> Actors;
	/** The Static Mesh asset named by its path, or none. */
	TWeakObjectPtr<UStaticMesh> Mesh;
	/** With Mesh, only the slot of this name; empty for every slot. */
	FString Slot;
	/** The mesh's object name first (when set), then each actor's label. */
	TArray<FString> Names;
};
