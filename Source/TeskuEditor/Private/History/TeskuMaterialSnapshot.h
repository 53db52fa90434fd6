// FTeskuMaterialSnapshot: the materials one mesh component shows at one moment, one per slot.
#pragma once

#include "CoreMinimal.h"
#include "UObject/ObjectPtr.h"
#include "UObject/WeakObjectPtrTemplates.h"

class UMaterialInterface;
class UStaticMeshComponent;

struct FTeskuMaterialSnapshot
{
	TWeakObjectPtr<UStaticMeshComponent> Component;
	/** Any slot may be null (the mesh's own material then shows). Kept alive by the holder's
	 *  reference report while a run is under way. */
	TArray<TObjectPtr<UMaterialInterface>> Materials;
};
