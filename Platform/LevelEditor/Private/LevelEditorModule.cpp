#include "LevelEditor.h"

#include "Framework/Commands/UICommandList.h"
#include "Modules/ModuleManager.h"

IMPLEMENT_MODULE(FLevelEditorModule, LevelEditor)

void FLevelEditorModule::StartupModule()
{
	GlobalLevelEditorActions = MakeShared<FUICommandList>();
}

void FLevelEditorModule::ShutdownModule()
{
	GlobalLevelEditorActions.Reset();
}

TSharedRef<FUICommandList> FLevelEditorModule::GetGlobalLevelEditorActions() const
{
	if (!GlobalLevelEditorActions.IsValid())
	{
		const_cast<FLevelEditorModule*>(this)->GlobalLevelEditorActions = MakeShared<FUICommandList>();
	}
	return GlobalLevelEditorActions.ToSharedRef();
}
