// The editor surfaces that start and stop with the module: job notifications, the asset details
// customisations and the context menus.
#pragma once

#include "CoreMinimal.h"

/** Starts the notifications of ended jobs. */
TESKUEDITOR_API void StartJobToasts();
/** Stops them. */
TESKUEDITOR_API void StopJobToasts();
/** Registers the details customisations of imported assets. */
TESKUEDITOR_API void RegisterDetailsCustomizations();
/** Unregisters them. */
TESKUEDITOR_API void UnregisterDetailsCustomizations();

namespace TeskuMenus
{
	/** Extends the Content Browser's and the level's context menus; MainTabId is the tab they open. */
	TESKUEDITOR_API void Register(FName MainTabId);
}
