// FLevelEditorModule: the level editor's module ("LevelEditor"): the global command list that
// keyboard commands of the level editor are mapped into, and the widgets of the level viewports.
#pragma once

#include "CoreMinimal.h"
#include "Modules/ModuleInterface.h"

class FLevelEditorViewportClient;
class FUICommandList;
class SLevelViewport;

class LEVELEDITOR_API FLevelEditorModule : public IModuleInterface
{
public:
	void StartupModule() override;
	void ShutdownModule() override;

	/** Commands that work anywhere in the level editor. */
	TSharedRef<FUICommandList> GetGlobalLevelEditorActions() const;

	/** The viewport the user works in (the current level editing client's), or null without one. */
	TSharedPtr<SLevelViewport> GetFirstActiveLevelViewport();
	TSharedPtr<SLevelViewport> GetFirstActiveViewport() { return GetFirstActiveLevelViewport(); }
	/** The widgets of the editor's level viewports, in the editor's order. */
	TArray<TSharedRef<SLevelViewport>> GetLevelViewports();

private:
	TSharedPtr<FUICommandList> GlobalLevelEditorActions;
	TArray<TSharedRef<SLevelViewport>> Viewports;
};
