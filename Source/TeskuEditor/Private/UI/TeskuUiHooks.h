// The editor surfaces that start and stop with the module: the asset details customisations.
#pragma once

#include "CoreMinimal.h"

/** Registers the details customisations of imported assets. */
TESKUEDITOR_API void RegisterDetailsCustomizations();
/** Unregisters them. */
TESKUEDITOR_API void UnregisterDetailsCustomizations();
