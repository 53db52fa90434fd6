/*
 * Registers the function library base class, which adds no properties.
 */
#include "Kismet/BlueprintFunctionLibrary.h"

#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(UBlueprintFunctionLibrary)
