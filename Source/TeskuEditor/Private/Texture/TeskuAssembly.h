// FTeskuAssembly: an agent-built asset: Static Mesh actors hanging under one root actor, treated
// by the texture jobs as one thing. There is no asset object: it exists while the attachment does.
#pragma once

#include "CoreMinimal.h"
#include "Texture/TeskuAssemblyPart.h"
#include "UObject/WeakObjectPtrTemplates.h"

class AActor;

struct FTeskuAssembly
{
	TWeakObjectPtr<AActor> Root;
	/** In the order the parts were found; never empty for a collected asset. Copies may share a mesh. */
	TArray<FTeskuAssemblyPart> Parts;
};
