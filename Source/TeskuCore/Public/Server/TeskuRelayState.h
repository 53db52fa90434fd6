// ETeskuRelayState: where the connection to the service's hosted agent endpoint stands.
#pragma once

#include "CoreMinimal.h"

enum class ETeskuRelayState : uint8
{
	/** Not running: at first, after a stop, after a settings or start failure. */
	Off = 0,
	/** The thread was started; the first connect is under way. */
	Connecting = 1,
	/** A channel token is held and the thread polls. */
	Connected = 2,
	/** The last connect or poll failed; the thread waits out its back-off. */
	Retrying = 3,
	/** Another editor took over the account's channel; the thread has ended. */
	Replaced = 4,
	/** The service refused the key or the channel; the thread has ended. */
	Refused = 5,
};
