// FTeskuEditorModule: switches the editor side of the plug-in on and off in a fixed order: the
// command groups and the control tools, the undo hook, the "editor" state block, the style set,
// the settings layout, the two tabs, the toolbar and the engine events; after the engine is up
// the details customisations, the re-index, the library check and the local servers.
#pragma once

#include "CoreMinimal.h"
#include "Containers/Ticker.h"
#include "Modules/ModuleInterface.h"

class AActor;
struct FSpawnTabArgs;
class SDockTab;
class UObject;

class TESKUEDITOR_API FTeskuEditorModule : public IModuleInterface
{
public:
	/** The ids of the main tab and of the sim information tab. */
	static const FName TabId;
	static const FName SimInfoTabId;
	/** Seconds after the engine is up before the library listing is checked. */
	static constexpr float LibraryCheckDelaySeconds = 3.0f;

	void StartupModule() override;
	void ShutdownModule() override;

	/** Opens the main tab, or brings it forward. */
	static void OpenTeskuTab();

	/** Whether the engine's events are bound (between start-up and shut-down). */
	bool IsBoundToEngine() const { return PostEngineInitHandle.IsValid() || NewActorsDroppedHandle.IsValid() || PreExitHandle.IsValid(); }
	/** Whether the library check waits to fire. */
	bool IsLibraryCheckPending() const { return LibraryCheckTicker.IsValid(); }

private:
	void HandlePostEngineInit();
	void HandlePreExit();
	void HandleNewActorsDropped(const TArray<UObject*>& DroppedObjects, const TArray<AActor*>& DroppedActors);
	void RegisterMenus();
	bool LoadLibraryAtStartup(float DeltaTime);
	void RegisterTabs();
	void UnregisterTabs();

	static TSharedRef<SDockTab> SpawnTeskuTab(const FSpawnTabArgs& Args);
	static TSharedRef<SDockTab> SpawnSimInfoTab(const FSpawnTabArgs& Args);

	FDelegateHandle PostEngineInitHandle;
	FDelegateHandle NewActorsDroppedHandle;
	FDelegateHandle PreExitHandle;
	FTSTicker::FDelegateHandle LibraryCheckTicker;
};
