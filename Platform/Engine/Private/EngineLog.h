// The log categories of the engine module.
#pragma once

#include "CoreMinimal.h"

DECLARE_LOG_CATEGORY_EXTERN(LogEngine, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogActor, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogSpawn, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogPhysics, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogStaticMesh, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogLevel, Log, All);
