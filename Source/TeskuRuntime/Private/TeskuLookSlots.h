// Which material of a look a component slot takes; shared by the record's queries and by looks
// applied to components, so both read a look the same way.
#pragma once

#include "CoreMinimal.h"
#include "UObject/SoftObjectPtr.h"

struct FTeskuLook;
class UMaterialInterface;

/** The look's material for the slot by name (without case), else its "default" entry on a single-slot component; null when neither. */
const TSoftObjectPtr<UMaterialInterface>* TeskuLookMaterialForSlot(const FTeskuLook& Look, FName SlotName, int32 NumSlots);
