// IHttpRouter: the routes and request preprocessors of one listening port.
#pragma once

#include "CoreMinimal.h"
#include "HttpPath.h"
#include "HttpRequestHandler.h"
#include "HttpRouteHandle.h"
#include "HttpServerConstants.h"

/**
 * Routes requests of one port. Preprocessors see every request first, in the order they were
 * registered. Then the routes: a path segment ":name" matches any one segment and fills the
 * request's PathParams; literal segments compare without regard to case. A request is offered to
 * the route matching most of its path first (a route also takes the paths below it), literal
 * matches before ":name" ones; a handler answering false passes it on. Unanswered requests get 404.
 * Game thread only.
 */
class IHttpRouter
{
public:
	virtual ~IHttpRouter() = default;

	/** Null when the path is not valid, the handler is unbound, or the path and a verb are bound already. */
	virtual FHttpRouteHandle BindRoute(const FHttpPath& HttpPath, const EHttpServerRequestVerbs& HttpVerbs, const FHttpRequestHandler& Handler) = 0;
	virtual void UnbindRoute(const FHttpRouteHandle& RouteHandle) = 0;

	virtual FDelegateHandle RegisterRequestPreprocessor(FHttpRequestHandler RequestPreprocessor) = 0;
	virtual void UnregisterRequestPreprocessor(const FDelegateHandle& RequestPreprocessorHandle) = 0;

	/**
	 * Checks that see each request as soon as its headers are read, before its body (the request's
	 * Body is empty then), in the order they were registered. One that answers refuses the request:
	 * its body is never read, an "Expect: 100-continue" gets no interim reply, and the connection
	 * closes after the answer. Requests they let pass go on to the preprocessors above.
	 */
	virtual FDelegateHandle RegisterRequestHeaderPreprocessor(FHttpRequestHandler HeaderPreprocessor) = 0;
	virtual void UnregisterRequestHeaderPreprocessor(const FDelegateHandle& HeaderPreprocessorHandle) = 0;

	/** The largest body this port's requests may have, at most the server's own cap
	 *  (UE::HttpServer::MaxRequestBodyBytes); 0 or less restores that cap. Larger ones get 413. */
	virtual void SetMaxRequestBodyBytes(int64 MaxBytes) = 0;
	virtual int64 GetMaxRequestBodyBytes() const = 0;
};
