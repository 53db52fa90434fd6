/*
 * Supplies the class registration for UInterface and defines nothing else.
 */
#include "UObject/Interface.h"

#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(UInterface)
