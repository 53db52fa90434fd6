// FHttpRequestHandler: a route handler or request preprocessor.
#pragma once

#include "CoreMinimal.h"
#include "HttpResultCallback.h"

struct FHttpServerRequest;

/** Answers true when it has taken the request (and calls the callback now or later); false lets
 *  the next preprocessor or route have it. */
DECLARE_DELEGATE_RetVal_TwoParams(bool, FHttpRequestHandler, const FHttpServerRequest&, const FHttpResultCallback&);
