// ETeskuScope: who is calling a command, which decides what the remote-scope policy applies.
#pragma once

#include "CoreMinimal.h"

/** The caller's scope; only Remote (1) is restricted, any other value behaves as Local. */
enum class ETeskuScope : uint8
{
	/** Panels, Blueprints and Python, the local servers. */
	Local = 0,
	/** The relay to the hosted agent endpoint. */
	Remote = 1,
};
