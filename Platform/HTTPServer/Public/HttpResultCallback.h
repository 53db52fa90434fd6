// FHttpResultCallback: how a handler hands its reply to the server.
#pragma once

#include "CoreMinimal.h"

struct FHttpServerResponse;

/** Takes the reply of one request. Call it once, now or later, from the game thread or any other
 *  thread; a call after the client left or the listener stopped is dropped. */
typedef TFunction<void(TUniquePtr<FHttpServerResponse>&& Response)> FHttpResultCallback;
