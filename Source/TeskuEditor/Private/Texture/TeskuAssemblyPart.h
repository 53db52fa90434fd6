// FTeskuAssemblyPart: one Static Mesh actor of an agent-built asset, as it was when the parts were
// collected; any of the three may have died since.
#pragma once

#include "CoreMinimal.h"
#include "Texture/TeskuMeshTarget.h"
#include "UObject/WeakObjectPtrTemplates.h"

class AActor;
class UStaticMesh;
class UStaticMeshComponent;

struct FTeskuAssemblyPart
{
	TWeakObjectPtr<AActor> Actor;
	/** The actor's first Static Mesh component that shows a mesh. */
	TWeakObjectPtr<UStaticMeshComponent> Component;
	/** The mesh that component showed. */
	TWeakObjectPtr<UStaticMesh> Mesh;

	/** The part as a mesh target, so liveness and fingerprints follow the targets' one rule. */
	FTeskuMeshTarget AsTarget() const
	{
		FTeskuMeshTarget Target;
		Target.Mesh = Mesh;
		Target.Actor = Actor;
		Target.Component = Component;
		return Target;
	}
};
