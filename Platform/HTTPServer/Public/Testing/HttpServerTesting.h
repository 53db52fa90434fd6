// Test seams of the HTTP server: requests that never touch a socket (for peers other than
// loopback, which real traffic here cannot have) and counts of the open connections.
#pragma once

#include "CoreMinimal.h"
#include "HttpResultCallback.h"
#include "HttpServerConstants.h"
#include "HttpServerRequest.h"

class IHttpRouter;

namespace UE::Testing
{
	/** A request as the server would parse it from the verb and target ("/jobs/7?wait=1"), with
	 *  the peer 127.0.0.1:50000; false when the target would be refused (400). */
	HTTPSERVER_API bool MakeHttpServerRequest(EHttpServerRequestVerbs Verb, const FString& Target, FHttpServerRequest& OutRequest);

	/** Puts the request through the router's header checks, preprocessors and routes as if it had
	 *  arrived on a connection; an unanswered request gets the server's 404 through OnComplete. */
	HTTPSERVER_API void DispatchHttpRequest(const TSharedRef<IHttpRouter>& Router, const FHttpServerRequest& Request, const FHttpResultCallback& OnComplete);

	/** Open connections of the port's listener (closing ones included). */
	HTTPSERVER_API int32 NumHttpConnections(uint32 Port);
}
