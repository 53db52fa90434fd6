/*
 * Registers MovieScene with the default module class, adding no startup code.
 */
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, MovieScene)
