/*
 * Defines the log categories and registers the module with the default implementation.
 */
#include "CoreUObjectLog.h"
#include "Modules/ModuleManager.h"

DEFINE_LOG_CATEGORY(LogUObjectGlobals);
DEFINE_LOG_CATEGORY(LogSavePackage);
DEFINE_LOG_CATEGORY(LogLinker);

IMPLEMENT_MODULE(FDefaultModuleImpl, CoreUObject)
