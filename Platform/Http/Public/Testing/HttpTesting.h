// Test seams of the HTTP module.
#pragma once

#include "HAL/Platform.h"

namespace UE::Testing
{
	/** Requests of the loaded HTTP module still being processed; 0 when it is not loaded. */
	HTTP_API int32 NumActiveHttpRequests();
	/** Easy handles the HTTP thread has open right now (transfers in flight). */
	HTTP_API int32 NumHttpTransfersInFlight();
	/** Off: a request that must not repeat may go on a kept-alive connection, so a test can see
	 *  the transport refuse to send it again when that connection closes. On by default. */
	HTTP_API void SetSendOnceOnFreshConnection(bool bFresh);
}
