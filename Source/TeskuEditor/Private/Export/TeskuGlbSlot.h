// FTeskuGlbSlot: a material slot of an upload: its name and the material it takes its base colour from.
#pragma once

#include "CoreMinimal.h"

class UMaterialInterface;

struct FTeskuGlbSlot
{
	FString Name;
	UMaterialInterface* Material = nullptr;
};
