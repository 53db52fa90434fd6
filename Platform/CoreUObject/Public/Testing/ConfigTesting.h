// Test seam of the config system.
#pragma once

#include "CoreMinimal.h"

namespace UE::Testing
{
	/** Forgets every cached config file without writing it, so the next use reads the files on disk again. */
	COREUOBJECT_API void ResetConfigSystem();
}
