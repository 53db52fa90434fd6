/*
 * Resets configuration for tests by having GConfig drop its files.
 */
#include "Testing/ConfigTesting.h"

#include "Misc/ConfigCacheIni.h"

namespace UE::Testing
{
	void ResetConfigSystem()
	{
		GConfig->DropAllFiles();
	}
}
