// FHttpRouteHandle: names one bound route, to unbind it later.
#pragma once

#include "CoreMinimal.h"
#include "HttpPath.h"
#include "HttpRequestHandler.h"
#include "HttpServerConstants.h"

/** One bound route. */
struct FHttpRouteHandleInternal
{
	FHttpRouteHandleInternal(const FHttpPath& InPath, EHttpServerRequestVerbs InVerbs, const FHttpRequestHandler& InHandler)
		: Path(InPath.GetPath()), Verbs(InVerbs), Handler(InHandler) {}

	const FString Path;
	const EHttpServerRequestVerbs Verbs;
	const FHttpRequestHandler Handler;
};

/** Null when the route could not be bound. */
typedef TSharedPtr<FHttpRouteHandleInternal> FHttpRouteHandle;
