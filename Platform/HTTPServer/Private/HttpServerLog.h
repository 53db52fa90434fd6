/*
 * Declares the log category the server's sources share; HttpServerModule.cpp defines it.
 */
#pragma once

#include "CoreMinimal.h"

DECLARE_LOG_CATEGORY_EXTERN(LogHttpServerModule, Log, All);
