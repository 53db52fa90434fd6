// These surfaces are not in this build yet; the module calls them in their place in its order.
#include "UI/TeskuUiHooks.h"

void StartJobToasts() {}
void StopJobToasts() {}
void RegisterDetailsCustomizations() {}
void UnregisterDetailsCustomizations() {}
void TeskuMenus::Register(FName) {}
