// Nothing is decoded here: loading the module is all a caller asks of it, and IsModuleLoaded
// shows that it did.
#include "Modules/ModuleInterface.h"
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, BinkAudioDecoder)
