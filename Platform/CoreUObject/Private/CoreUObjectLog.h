// The log categories of the object system.
#pragma once

#include "CoreMinimal.h"

DECLARE_LOG_CATEGORY_EXTERN(LogUObjectGlobals, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogSavePackage, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogLinker, Log, All);
