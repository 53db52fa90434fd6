// The recipes' log: started voices at verbose level; hits, breaks, shots and commands at display level.
#pragma once

#include "CoreMinimal.h"

TESKURECIPES_API DECLARE_LOG_CATEGORY_EXTERN(LogTeskuRecipes, Log, All);
