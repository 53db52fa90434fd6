#include "Engine/DataTable.h"

#include "UObject/PropertyTable.h"

IMPLEMENT_STRUCT(FTableRowBase, TEXT("/Script/Engine"))
