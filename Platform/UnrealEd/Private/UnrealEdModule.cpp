#include "CoreMinimal.h"

#include "EditorLog.h"
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FDefaultModuleImpl, UnrealEd)

DEFINE_LOG_CATEGORY(LogEditor);
DEFINE_LOG_CATEGORY(LogEditorTransaction);
DEFINE_LOG_CATEGORY(LogEditorSelection);
