// FLevelEditorModule: the level editor's module ("LevelEditor"): the global command list that
// keyboard commands of the level editor are mapped into.
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

class FUICommandList;

class LEVELEDITOR_API FLevelEditorModule : public IModuleInterface
{
public:
	void StartupModule() override;
	void ShutdownModule() override;

	/** Commands that work anywhere in the level editor. */
	TSharedRef<FUICommandList> GetGlobalLevelEditorActions() const;

private:
	TSharedPtr<FUICommandList> GlobalLevelEditorActions;
};
