// LogTesku: the log category of the core and editor modules.
#pragma once

#include "CoreMinimal.h"

TESKUCORE_API DECLARE_LOG_CATEGORY_EXTERN(LogTesku, Log, All);
