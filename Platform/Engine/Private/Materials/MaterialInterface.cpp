#include "Materials/MaterialInterface.h"

#include "UObject/PropertyTable.h"

IMPLEMENT_CLASS(UMaterialInterface)
