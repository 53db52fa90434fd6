/*
 * Registers the AudioEditor module with the engine's default module class.
 */
#include "Modules/ModuleInterface.h"
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, AudioEditor)
