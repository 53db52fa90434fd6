/*
 * Registers the suite's material class, in one source file only.
 */
#include "WorldTestSupport.h"

#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(UWorldTestMaterial)
