// Test seams of the HTTP module.
#pragma once

#include "HAL/Platform.h"

namespace UE::Testing
{
	/** Requests of the loaded HTTP module still being processed; 0 when it is not loaded. */
	HTTP_API int32 NumActiveHttpRequests();
	/** Easy handles the HTTP thread has open right now (transfers in flight). */
	HTTP_API int32 NumHttpTransfersInFlight();
}
