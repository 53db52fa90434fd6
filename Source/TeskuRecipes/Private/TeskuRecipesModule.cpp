/*
 * Defines the shared log category and registers the module with default behaviour.
 */
#include "Modules/ModuleManager.h"
#include "TeskuRecipesLog.h"

DEFINE_LOG_CATEGORY(LogTeskuRecipes);

IMPLEMENT_MODULE(FDefaultModuleImpl, TeskuRecipes)
