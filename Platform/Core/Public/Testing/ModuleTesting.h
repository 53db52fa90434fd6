// Test seam of the module manager: act as if a module (a plug-in's) were switched off.
#pragma once

#include "HAL/Platform.h"
#include "UObject/NameTypes.h"

namespace UE::Testing
{
	/**
	 * While unavailable, the module counts as not linked in: not loaded, not loadable, not found
	 * (a module already loaded stays in memory, hidden). Switching it back on shows it again.
	 */
	CORE_API void SetModuleUnavailable(FName ModuleName, bool bUnavailable);
}
