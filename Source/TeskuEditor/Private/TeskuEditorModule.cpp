/*
 * Brings the Tesku editor features up and takes them down with the module. StartupModule fills the
 * command registry first, then sets up the style, tabs, menus and engine delegates. Work that
 * needs a running editor waits for HandlePostEngineInit, which schedules the search reindex, a
 * delayed library check and, if the settings ask for it, the servers. The delegate handles and the
 * ticker handle are kept as members so that ShutdownModule can remove callbacks that point at this
 * object.
 */
#include "TeskuEditorModule.h"

#include "Commands/TeskuCommandRegistry.h"
#include "Commands/TeskuEditorControl.h"
#include "Commands/TeskuCoreCommands.h"
#include "History/TeskuHistory.h"
#include "Commands/TeskuRunInTransaction.h"
#include "Components/StaticMeshComponent.h"
#include "CoreGlobals.h"
#include "Editor.h"
#include "EditorDelegates.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Docking/TabManager.h"
#include "GameFramework/Actor.h"
#include "HAL/IConsoleManager.h"
#include "Integration/TeskuAssetDetailsCustomization.h"
#include "Integration/TeskuJobToasts.h"
#include "Integration/TeskuKeyCheck.h"
#include "Integration/TeskuMenus.h"
#include "Integration/TeskuSettingsCustomization.h"
#include "Misc/App.h"
#include "Misc/CoreDelegates.h"
#include "IImageWrapperModule.h"
#include "Modules/ModuleManager.h"
#include "Place/TeskuPlaceDropList.h"
#include "PropertyEditorModule.h"
#include "Search/TeskuLocalLibrary.h"
#include "Search/TeskuRegistryTagIndex.h"
#include "Search/TeskuSearchIndex.h"
#include "Search/TeskuSearchReindexer.h"
#include "Server/TeskuServers.h"
#include "Services/TeskuGenerateService.h"
#include "Services/TeskuLibraryService.h"
#include "Settings/TeskuConfig.h"
#include "Settings/TeskuSettings.h"
#include "TeskuBlueprintLibrary.h"
#include "TeskuEditorCommands.h"
#include "TeskuEditorState.h"
#include "TeskuLog.h"
#include "Texture/TeskuTextureState.h"
#include "ToolMenus.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Main/STeskuPanel.h"
#include "UI/Windows/STeskuPalette.h"
#include "UI/Windows/STeskuSimInfo.h"
#include "UI/Windows/TeskuUiCommands.h"
#include "Widgets/Docking/SDockTab.h"
#include "Widgets/Layout/SScrollBox.h"

#define LOCTEXT_NAMESPACE "TeskuEditor"

// Registering, opening and unregistering the tabs go by these names, so they have to stay the same
// for as long as the module is loaded.
const FName FTeskuEditorModule::TabId(TEXT("TeskuTab"));
const FName FTeskuEditorModule::SimInfoTabId(TEXT("TeskuSimInfoTab"));

namespace Tesku::Private::EditorModule
{
	const TCHAR* const StateProviderName = TEXT("editor");
	const FName PropertyEditorName(TEXT("PropertyEditor"));

	// Console objects register themselves when constructed, so these are known as soon as the
	// module's binary is loaded, before StartupModule runs.
	FAutoConsoleCommand GOpenTabCommand(TEXT("Tesku.OpenTab"), TEXT("Open the Tesku tab."),
		FConsoleCommandDelegate::CreateStatic(&FTeskuEditorModule::OpenTeskuTab));
	FAutoConsoleCommand GPaletteCommand(TEXT("Tesku.Palette"), TEXT("Open the search-and-place palette (Ctrl+Shift+I in the level)."),
		FConsoleCommandDelegate::CreateStatic(&STeskuPalette::Open));
	TAutoConsoleVariable<int32> GThumbnailsWic(TEXT("Tesku.Thumbnails.Wic"), 1,
		TEXT("1: decode WebP thumbnails with Windows Imaging Component when libwebp cannot (needs the optional WebP codec). 0: libwebp and the engine's image wrappers only."));

	// Registering and unregistering the settings layout must use the same name, so both ask here.
	FName SettingsClassName()
	{
		return UTeskuSettings::StaticClass()->GetFName();
	}
}

void FTeskuEditorModule::StartupModule()
{
	using namespace Tesku::Private::EditorModule;
	FTeskuCoreCommands::RegisterAll();
	FTeskuEditorCommands::RegisterLibrary();
	FTeskuEditorCommands::RegisterGenerate();
	FTeskuEditorCommands::RegisterSimInfo();
	FTeskuEditorCommands::RegisterTexture();
	FTeskuEditorCommands::RegisterSimReadyPolish();
	FTeskuEditorCommands::RegisterScenes();
	FTeskuEditorCommands::RegisterBlockouts();
	FTeskuEditorCommands::RegisterHistory();
	FTeskuEditorCommands::RegisterParentMaterial();
	FTeskuEditorCommands::RegisterBatches();
	FTeskuEditorCommands::RegisterSearch();
	FTeskuEditorCommands::RegisterLooks();
	FTeskuSearchIndex::RegisterTags();
	FTeskuRegistryTagIndex::Get().Start();

	// ShutdownModule clears this only after the servers have stopped, so a command that arrives
	// until then still finds the hook.
	FTeskuCommandRegistry::Get().SetUndoHook(&RunInTransaction);
	FTeskuCoreCommands::AddStateProvider(StateProviderName, &WriteEditorState);
	FTeskuEditorControl::Register();
	FTeskuEditorCommands::RegisterControl();

	// Comes before the tabs and menus, whose icons name this style set.
	FTeskuStyle::Create();
	// Job threads decode pictures but never load a module: the image wrappers are loaded here.
	FModuleManager::LoadModuleChecked<IImageWrapperModule>(TEXT("ImageWrapper"));
	FModuleManager::LoadModuleChecked<FPropertyEditorModule>(PropertyEditorName).RegisterCustomClassLayout(
		SettingsClassName(), FOnGetDetailCustomizationInstance::CreateStatic(&FTeskuSettingsCustomization::MakeInstance));
	RegisterTabs();
	// The menu system may not be up yet when the module starts, so the menus are extended from a
	// callback. It holds a raw pointer to this object, which ShutdownModule withdraws.
	UToolMenus::RegisterStartupCallback(FSimpleMulticastDelegate::FDelegate::CreateRaw(this, &FTeskuEditorModule::RegisterMenus));

	// AddRaw keeps a bare pointer and doesn't extend the module's life. Each of the three handles
	// must therefore be kept and removed at shutdown, or the engine would call into a destroyed
	// object.
	PostEngineInitHandle = FCoreDelegates::OnPostEngineInit.AddRaw(this, &FTeskuEditorModule::HandlePostEngineInit);
	NewActorsDroppedHandle = FEditorDelegates::OnNewActorsDropped.AddRaw(this, &FTeskuEditorModule::HandleNewActorsDropped);
	PreExitHandle = FCoreDelegates::OnEnginePreExit.AddRaw(this, &FTeskuEditorModule::HandlePreExit);
	FTeskuHistory::Get().Bind();

	// A commandlet has no one at the screen, so it stops here with the commands, tabs and
	// delegates registered. Anything that a commandlet needs has to go above this line.
	if (IsRunningCommandlet()) { return; }
	StartJobToasts();
	FTeskuUiCommands::Register();
	BindLevelEditorCommands();
}

// Goes from what can call in to what is called: delegates and tickers first, then the services and
// servers, then the undo hook, menus, tabs and layouts, and the style set at the end. Keep that
// order when adding a step, so that no live callback reaches a part already shut down.
void FTeskuEditorModule::ShutdownModule()
{
	using namespace Tesku::Private::EditorModule;
	if (PostEngineInitHandle.IsValid()) { FCoreDelegates::OnPostEngineInit.Remove(PostEngineInitHandle); }
	if (NewActorsDroppedHandle.IsValid()) { FEditorDelegates::OnNewActorsDropped.Remove(NewActorsDroppedHandle); }
	if (PreExitHandle.IsValid()) { FCoreDelegates::OnEnginePreExit.Remove(PreExitHandle); }
	PostEngineInitHandle.Reset();
	NewActorsDroppedHandle.Reset();
	PreExitHandle.Reset();
	// A check still waiting would otherwise call into a module that is gone.
	if (LibraryCheckTicker.IsValid())
	{
		FTSTicker::RemoveTicker(LibraryCheckTicker);
		LibraryCheckTicker.Reset();
	}

	// A default-project step left pending would start a job for a module that is gone.
	FTeskuGenerateService::Get().StopDefaultProjectTicker();
	StopJobToasts();
	FTeskuKeyCheck::Get().Shutdown();
	FTeskuHistory::Get().Shutdown();
	PendingPlaceDrops().Reset();
	UnbindLevelEditorCommands();
	FTeskuUiCommands::Unregister();
	FTeskuCoreCommands::RemoveStateProvider(StateProviderName);
	FTeskuSearchReindexer::Get().Shutdown();
	FTeskuLocalLibrary::Get().Shutdown();
	FTeskuRegistryTagIndex::Get().Shutdown();
	// HandlePreExit stops the servers too; this call covers a module that is unloaded while the
	// engine runs on.
	FTeskuServers::StopAll();
	// Nothing can call a command any more; the hook's transactions belong to an editor going away.
	FTeskuCommandRegistry::Get().SetUndoHook(nullptr);

	UToolMenus::UnRegisterStartupCallback(this);
	// The menu object can be gone already when the engine exits, so it is tested before its
	// entries are removed by owner.
	if (UToolMenus::Get()) { UToolMenus::UnregisterOwner(this); }
	UnregisterTabs();
	// GetModulePtr gives null when the property editor is not loaded, where a checked load would
	// bring it back in the middle of a shutdown.
	if (FPropertyEditorModule* PropertyEditor = FModuleManager::GetModulePtr<FPropertyEditorModule>(PropertyEditorName))
	{
		PropertyEditor->UnregisterCustomClassLayout(SettingsClassName());
	}
	UnregisterDetailsCustomizations();
	// The panels that listen to it are gone by now.
	FTeskuTextureState::Shutdown();
	// Last: icons of tabs and menus name the set until they are gone.
	FTeskuStyle::Shutdown();
}

// Static, so the console command and the toolbar button can bind it without a module object.
void FTeskuEditorModule::OpenTeskuTab()
{
	FGlobalTabmanager::Get()->TryInvokeTab(TabId);
}

void FTeskuEditorModule::HandlePostEngineInit()
{
	// Without GEditor there is no editor to serve, and a commandlet gets none of the steps below,
	// the servers included.
	if (!GEditor || IsRunningCommandlet()) { return; }
	RegisterDetailsCustomizations();
	FTeskuSearchReindexer::Get().ScheduleAtStartup();
	// Unattended and automation runs skip the library check. The handle test keeps a second ticker
	// from being added while one still waits, which would leave the first without a handle to
	// remove it by.
	if (!FApp::IsUnattended() && !GIsAutomationTesting && !LibraryCheckTicker.IsValid())
	{
		LibraryCheckTicker = FTSTicker::GetCoreTicker().AddTicker(
			FTickerDelegate::CreateRaw(this, &FTeskuEditorModule::LoadLibraryAtStartup), LibraryCheckDelaySeconds);
	}
	// A failed start is logged as a warning and start-up goes on; it does not hold back the rest
	// of the editor.
	if (UTeskuSettings::GetChecked().bAutostartServers)
	{
		const TValueOrError<void, FTeskuError> Started = FTeskuServers::StartFromSettings();
		if (Started.HasError()) { UE_LOG(LogTesku, Warning, TEXT("Tesku servers did not start: %s"), *Started.GetError().Message); }
	}
}

// Runs early in the engine's exit, ahead of the module's own shutdown, so the servers stop while
// the rest of the engine is still there.
void FTeskuEditorModule::HandlePreExit()
{
	FTeskuServers::StopAll();
}

// Handles actors dropped into a level in two steps: their static mesh components get the body
// settings, then the pending place drops are told of the actors.
void FTeskuEditorModule::HandleNewActorsDropped(const TArray<UObject*>&, const TArray<AActor*>& DroppedActors)
{
	for (AActor* Actor : DroppedActors)
	{
		if (!Actor) { continue; }
		TArray<UStaticMeshComponent*> Components;
		Actor->GetComponents(Components);
		for (UStaticMeshComponent* Component : Components) { UTeskuBlueprintLibrary::ApplyTeskuBodySettings(Component); }
	}
	// Comes after the loop, so the components already have their settings. It passes the whole
	// list on, null entries included.
	PendingPlaceDrops().OnActorsDropped(DroppedActors);
}

// Called once by the core ticker after the delay. Each path returns false, which tells the ticker
// not to call again.
bool FTeskuEditorModule::LoadLibraryAtStartup(float)
{
	// The ticker is finished once this call returns, so the handle is dropped here and
	// ShutdownModule has nothing left to remove.
	LibraryCheckTicker.Reset();
	// Without a key no listing is asked for and nothing is logged.
	if (!FTeskuConfig::Effective().HasKey()) { return false; }
	const FTeskuLibraryService::FJobResult Started = FTeskuLibraryService::Get().LoadAllAssets(false);
	// A busy refusal means the listing is being read already, which is what was wanted.
	if (Started.HasError() && Started.GetError().Kind != ETeskuErrorKind::Busy)
	{
		UE_LOG(LogTesku, Verbose, TEXT("Library check at start-up not started: %s"), *Started.GetError().Message);
	}
	return false;
}

void FTeskuEditorModule::RegisterMenus()
{
	// Entries added while this is in scope carry the module as their owner, TeskuMenus' included;
	// UnregisterOwner finds them by it at shutdown.
	FToolMenuOwnerScoped OwnerScoped(this);
	if (UToolMenu* Toolbar = UToolMenus::Get()->ExtendMenu(TEXT("LevelEditor.LevelEditorToolBar.User")))
	{
		FToolMenuSection& Section = Toolbar->FindOrAddSection(TEXT("Tesku"));
		Section.AddEntry(FToolMenuEntry::InitToolBarButton(TEXT("OpenTesku"), FUIAction(FExecuteAction::CreateStatic(&FTeskuEditorModule::OpenTeskuTab)),
			LOCTEXT("ToolbarLabel", "Tesku"), LOCTEXT("ToolbarTip", "Open the Tesku tab"),
			FSlateIcon(FTeskuStyle::GetStyleSetName(), TEXT("Tesku.ToolbarIcon"))));
	}
	TeskuMenus::Register(TabId);
}

void FTeskuEditorModule::RegisterTabs()
{
	const FSlateIcon Icon(FTeskuStyle::GetStyleSetName(), TEXT("Tesku.TabIcon"));
	// The engine's workspace menu structure is not part of this build: the tabs share a group of their own.
	const TSharedRef<FWorkspaceItem> Group = FWorkspaceItem::NewGroup(LOCTEXT("WorkspaceGroup", "Tesku"), Icon);
	// The spawn functions are static, so the tab manager holds no pointer to this object. Their
	// code still goes away with the module, which is why UnregisterTabs has to run.
	FGlobalTabmanager::Get()->RegisterNomadTabSpawner(TabId, FOnSpawnTab::CreateStatic(&FTeskuEditorModule::SpawnTeskuTab))
		.SetDisplayName(LOCTEXT("TabTitle", "Tesku"))
		.SetTooltipText(LOCTEXT("TabTip", "Tesku library, sim-ready import and agent connection"))
		.SetGroup(Group)
		.SetIcon(Icon);
	FGlobalTabmanager::Get()->RegisterNomadTabSpawner(SimInfoTabId, FOnSpawnTab::CreateStatic(&FTeskuEditorModule::SpawnSimInfoTab))
		.SetDisplayName(LOCTEXT("SimInfoTabTitle", "Tesku Sim Info"))
		.SetTooltipText(LOCTEXT("SimInfoTabTip", "The selected Tesku asset's sim-ready data: materials, size, mass, density, friction, collision"))
		.SetGroup(Group)
		.SetIcon(Icon);
}

void FTeskuEditorModule::UnregisterTabs()
{
	// The tab manager here outlives the application, so the spawners go whenever they are there.
	for (const FName Id : {TabId, SimInfoTabId})
	{
		// The test lets this run when a spawner was not registered or has already been removed.
		if (FGlobalTabmanager::Get()->HasNomadTabSpawner(Id)) { FGlobalTabmanager::Get()->UnregisterNomadTabSpawner(Id); }
	}
}

// Builds a new panel at each spawn, so anything that must outlive a closed tab has to be kept
// outside the widget.
TSharedRef<SDockTab> FTeskuEditorModule::SpawnTeskuTab(const FSpawnTabArgs&)
{
	return SNew(SDockTab).TabRole(ETabRole::NomadTab)[SNew(STeskuPanel)];
}

// The scroll box keeps the lower rows within reach when the tab is docked in a small space.
TSharedRef<SDockTab> FTeskuEditorModule::SpawnSimInfoTab(const FSpawnTabArgs&)
{
	return SNew(SDockTab).TabRole(ETabRole::NomadTab)
	[
		SNew(SScrollBox) + SScrollBox::Slot().Padding(FMargin(8.0f))[SNew(STeskuSimInfo)]
	];
}

#undef LOCTEXT_NAMESPACE

// The second argument must be the module's own name, by which the module manager looks it up.
IMPLEMENT_MODULE(FTeskuEditorModule, TeskuEditor)
