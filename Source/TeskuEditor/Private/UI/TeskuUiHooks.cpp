// These surfaces are not in this build yet; the module calls them in their place in its order.
#include "UI/TeskuUiHooks.h"

void RegisterDetailsCustomizations() {}
void UnregisterDetailsCustomizations() {}
