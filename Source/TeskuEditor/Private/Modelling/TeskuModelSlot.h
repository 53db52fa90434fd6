// FTeskuModelSlot: one material slot of a model; a model's slot list is kept in its actor tags.
#pragma once

#include "CoreMinimal.h"

/** A named, tinted material slot; its place in the model's list is the material id its triangles carry. */
struct FTeskuModelSlot
{
	FString Name;
	FLinearColor Color = FLinearColor::White;
};
