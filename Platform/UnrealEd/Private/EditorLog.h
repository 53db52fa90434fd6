// The log categories of the editor module.
#pragma once

#include "CoreMinimal.h"

DECLARE_LOG_CATEGORY_EXTERN(LogEditor, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogEditorTransaction, Log, All);
DECLARE_LOG_CATEGORY_EXTERN(LogEditorSelection, Log, All);
