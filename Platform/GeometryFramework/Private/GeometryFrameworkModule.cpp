/*
 * Registers the module with the default implementation.
 */
#include "CoreMinimal.h"
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, GeometryFramework)
