// The editor module's start-up and shut-down: what each boot mode registers, what the engine's
// events do after start-up, and that shut-down leaves nothing of the module behind.
#include "EditorModuleTest.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>
#include "Commands/TeskuCommandBuilder.h"
#include "Commands/TeskuPolicy.h"
#include "Components/StaticMeshComponent.h"
#include "Containers/Ticker.h"
#include "Editor.h"
#include "Editor/Transaction.h"
#include "Editor/Transactor.h"
#include "EditorDelegates.h"
#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "FakeService.h"
#include "Framework/Docking/TabManager.h"
#include "HAL/IConsoleManager.h"
#include "Misc/OutputDeviceRedirector.h"
#include "Jobs/TeskuJobManager.h"
#include "Misc/CoreDelegates.h"
#include "PhysicsEngine/BodySetup.h"
#include "Place/TeskuPlaceDropList.h"
#include "Place/TeskuPlaceholder.h"
#include "PropertyEditorModule.h"
#include "Search/TeskuSearchReindexer.h"
#include "Server/TeskuHttpHost.h"
#include "Server/TeskuServers.h"
#include "Services/TeskuGenerateService.h"
#include "Styling/SlateStyleRegistry.h"
#include "Support/HttpTestClient.h"
#include "TeskuAssetUserData.h"
#include "TeskuEditorCommands.h"
#include "TeskuLibrary.h"
#include "TeskuLog.h"
#include "Commands/TeskuEditorControl.h"
#include "Testing/EngineLoopTesting.h"
#include "Testing/LogCapture.h"
#include "ToolMenus.h"
#include "UI/Main/STeskuPanel.h"
#include "UObject/Package.h"

namespace
{
	// Loads and unloads the editor module in its boot modes and compares what it puts into the
	// process-wide registries, delegates and tickers with what is left afterwards. Start only
	// boots and loads; work that waits for the engine is set off by broadcasting OnPostEngineInit
	// by hand, and AdvanceTicker then moves time forward so that delayed steps can fire.
	// StopModule unloads the module but keeps the command registry, the job list and the generate
	// service, which is why tests reset these or measure against a count taken earlier.
	const char* const CoreCommands[] = {"get_state", "get_configuration", "configure", "check_update", "refresh_credits", "refresh_pricing",
		"list_jobs", "get_job", "wait_job", "cancel_job", "list_failures"};
	// The 42 control tools, then the editor control's own four.
	const char* const ControlTools[] = {"list_actors", "get_actor", "spawn_static_mesh", "set_transform", "delete_actors", "select", "duplicate",
		"attach", "set_folder", "set_visibility", "save_level", "open_level", "new_level", "list_assets", "save_assets", "delete_assets",
		"import_file", "list_material_slots", "assign_material", "set_material_params", "create_material_instance", "frame", "look_at",
		"set_view_mode", "set_viewport", "create_camera", "render_image", "lighting_preset", "play", "stop", "model_create", "model_edit",
		"model_uv", "uv_check", "model_to_asset", "model_info", "set_sockets", "list_sockets", "make_level_instance", "ui_locate", "ui_list",
		"open_tesku_tab"};
	// These four are checked apart from the 42 because their remote access follows its own set
	// below, not the bLocalOnly flag.
	const char* const EditorControlTools[] = {"viewport_screenshot", "list_objects", "execute_python", "execute_console_command"};
	// Of the editor control's four only these go over the agent connection.
	const std::set<std::string> RemoteEditorControlTools = {"viewport_screenshot", "list_objects"};
	// Five of the 42 control tools. They must carry bLocalOnly and be refused by the remote
	// policy, while the other 37 must be neither.
	const std::set<std::string> LocalOnlyTools = {"open_level", "import_file", "open_tesku_tab", "ui_locate", "ui_list"};

	/** What Blueprints and Python see of the registry. */
	std::vector<std::string> RegisteredNames()
	{
		std::vector<std::string> Names;
		for (const FString& Name : UTeskuLibrary::AllCommands()) { Names.push_back(Utf8(Name)); }
		return Names;
	}

	// Counts ended jobs as well as running ones, since List(false) returns both. A caller who
	// wants only the new jobs takes a count beforehand and subtracts it.
	int32 JobsOfKind(const TCHAR* Kind)
	{
		int32 Count = 0;
		for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(false)) { Count += Job->Kind == Kind ? 1 : 0; }
		return Count;
	}

	/** Runs the core ticker's clock forward by that many seconds, in frames. */
	void AdvanceTicker(double Seconds)
	{
		// Half-second steps add up exactly in floating point, so 2.5 gives five ticks. A span that
		// is no multiple of 0.5 is rounded up: 2.3 would also give five ticks, or 2.5 seconds.
		for (double Done = 0.0; Done < Seconds; Done += 0.5) { FTSTicker::GetCoreTicker().Tick(0.5f); }
	}
}

TEST_F(FEditorModuleTest, StartupRegistersTheCoreCommandsAndTheControlToolsOnceInEveryEditorMode)
{
	// Filled by the first mode and used as the reference for the later ones.
	std::vector<std::string> EditorNames;
	for (const EEditorBootMode Mode : {EEditorBootMode::Editor, EEditorBootMode::HeadlessEditor, EEditorBootMode::Commandlet})
	{
		SCOPED_TRACE(static_cast<int>(Mode));
		// The registry outlives the module. Without this reset the second mode would find the
		// names the first one left, and the lookups would prove nothing about its own start.
		FTeskuCommandRegistry::Get().Reset();
		Start(Mode);
		const std::vector<std::string> Names = RegisteredNames();
		for (const char* Name : CoreCommands) { EXPECT_NE(std::find(Names.begin(), Names.end(), Name), Names.end()) << Name; }
		for (const char* Name : ControlTools)
		{
			const FTeskuCommand* Command = FTeskuCommandRegistry::Get().Find(FName(Name));
			// A fatal check, because the lines after it read through the pointer.
			ASSERT_NE(Command, nullptr) << Name;
			EXPECT_TRUE(Command->Group.StartsWith(TEXT("unreal."), ESearchCase::CaseSensitive)) << Name << " is in " << Utf8(Command->Group);
			const bool bLocalOnly = LocalOnlyTools.count(Name) > 0;
			EXPECT_EQ(Command->bLocalOnly, bLocalOnly) << Name;
			EXPECT_EQ(FTeskuPolicy::IsRemoteAllowed(FName(Name)), !bLocalOnly) << Name;
		}
		// A tool dropped from the table would simply not be looked up, so the size is checked as
		// well.
		EXPECT_EQ(std::size(ControlTools), 42u);
		for (const char* Name : EditorControlTools)
		{
			const FTeskuCommand* Command = FTeskuCommandRegistry::Get().Find(FName(Name));
			ASSERT_NE(Command, nullptr) << Name;
			EXPECT_TRUE(Command->Group.StartsWith(TEXT("unreal."), ESearchCase::CaseSensitive)) << Name;
			// Only viewport_screenshot and list_objects may be run remotely; execute_python and
			// execute_console_command must be refused.
			EXPECT_EQ(FTeskuPolicy::IsRemoteAllowed(FName(Name)), RemoteEditorControlTools.count(Name) > 0) << Name;
		}
		EXPECT_TRUE(FTeskuCommandRegistry::Get().HasUndoHook());
		EXPECT_TRUE(State()->HasField(TEXT("editor")));
		if (EditorNames.empty()) { EditorNames = Names; }
		// Comparing vectors covers the order of the names too. In the first mode the list is
		// compared with itself.
		EXPECT_EQ(Names, EditorNames) << "every mode registers the same names";

		// Either registrar called again adds nothing; so does starting again into the kept registry.
		FTeskuEditorControl::Register();
		FTeskuEditorCommands::RegisterControl();
		EXPECT_EQ(RegisteredNames(), Names);
		// The module has to be unloaded first, or the next LoadModule would return the running one
		// and its start-up would not be repeated. The registry is left filled on purpose here.
		StopModule();
		Start(Mode);
		EXPECT_EQ(RegisteredNames(), Names);
		StopModule();
	}
}

TEST_F(FEditorModuleTest, StartupWithAnInterfaceRegistersTheTabsStyleLayoutAndToolbarButton)
{
	Start(EEditorBootMode::Editor);
	EXPECT_TRUE(FGlobalTabmanager::Get()->HasNomadTabSpawner(FTeskuEditorModule::TabId));
	EXPECT_TRUE(FGlobalTabmanager::Get()->HasNomadTabSpawner(FTeskuEditorModule::SimInfoTabId));
	const FTabSpawnerEntry* Spawner = FGlobalTabmanager::Get()->FindTabSpawner(FTeskuEditorModule::TabId);
	// The display name and icon are read through this pointer, so a missing spawner ends the test.
	ASSERT_NE(Spawner, nullptr);
	EXPECT_EQ(Utf8(Spawner->GetDisplayName().ToString()), "Tesku");
	EXPECT_EQ(Spawner->GetIcon().GetStyleName(), FName(TEXT("Tesku.TabIcon")));
	EXPECT_NE(FSlateStyleRegistry::FindSlateStyle(FName(TEXT("TeskuStyle"))), nullptr);
	FPropertyEditorModule& Details = FModuleManager::LoadModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor"));
	// The map is keyed by class name, so the settings class's name being there shows that a custom
	// layout is registered for it.
	EXPECT_TRUE(Details.GetClassNameToDetailLayoutNameMap().Contains(UTeskuSettings::StaticClass()->GetFName()));
	UToolMenu* Toolbar = UToolMenus::Get()->FindMenu(TEXT("LevelEditor.LevelEditorToolBar.User"));
	ASSERT_NE(Toolbar, nullptr);
	FToolMenuSection* Section = Toolbar->FindSection(TEXT("Tesku"));
	ASSERT_NE(Section, nullptr);
	EXPECT_NE(Section->FindEntry(TEXT("OpenTesku")), nullptr);

	// The console command opens the main tab once; a second time brings the same tab forward.
	IConsoleManager::Get().ProcessUserConsoleInput(TEXT("Tesku.OpenTab"), *GLog, nullptr);
	IConsoleManager::Get().ProcessUserConsoleInput(TEXT("Tesku.OpenTab"), *GLog, nullptr);
	int32 MainTabs = 0;
	// Tabs are told apart by their layout identifier, so other live tabs do not add to the count.
	for (const TSharedRef<SDockTab>& Tab : FGlobalTabmanager::Get()->GetLiveTabs()) { MainTabs += Tab->GetLayoutIdentifier() == FTeskuEditorModule::TabId ? 1 : 0; }
	EXPECT_EQ(MainTabs, 1);
	EXPECT_TRUE(STeskuPanel::Get().IsValid()) << "the main tab holds the main panel";
}

TEST_F(FEditorModuleTest, ShutdownLeavesNoStateBlockSpawnerEventHookOrPendingCheck)
{
	// Other code may have handlers on these delegates already, so their state before the start is
	// the measure for the state after shut-down, not a plain false.
	const bool bPostInitBefore = FCoreDelegates::OnPostEngineInit.IsBound();
	const bool bDroppedBefore = FEditorDelegates::OnNewActorsDropped.IsBound();
	const bool bPreExitBefore = FCoreDelegates::OnEnginePreExit.IsBound();
	FTeskuEditorModule& Module = Start(EEditorBootMode::Editor);
	FCoreDelegates::OnPostEngineInit.Broadcast();
	// The check must really be armed here; otherwise the quiet after shut-down would prove
	// nothing.
	ASSERT_TRUE(Module.IsLibraryCheckPending());
	// Without a key the check starts no job even in a running module. Setting one leaves the
	// shut-down as the reason that no job appears.
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("qoj_test_0123456789abcdef0123456789abcdef")}});

	StopModule();
	// get_state can still be run after the unload because its command stays in the registry; only
	// the editor block is gone from the answer.
	EXPECT_FALSE(State()->HasField(TEXT("editor")));
	EXPECT_TRUE(FTeskuCommandRegistry::Get().Contains(FName(TEXT("list_actors")))) << "the registry keeps the commands";
	EXPECT_FALSE(FTeskuCommandRegistry::Get().HasUndoHook());
	EXPECT_FALSE(FGlobalTabmanager::Get()->HasNomadTabSpawner(FTeskuEditorModule::TabId));
	EXPECT_FALSE(FGlobalTabmanager::Get()->HasNomadTabSpawner(FTeskuEditorModule::SimInfoTabId));
	EXPECT_EQ(FCoreDelegates::OnPostEngineInit.IsBound(), bPostInitBefore);
	EXPECT_EQ(FEditorDelegates::OnNewActorsDropped.IsBound(), bDroppedBefore);
	EXPECT_EQ(FCoreDelegates::OnEnginePreExit.IsBound(), bPreExitBefore);
	EXPECT_EQ(FSlateStyleRegistry::FindSlateStyle(FName(TEXT("TeskuStyle"))), nullptr);
	FPropertyEditorModule& Details = FModuleManager::LoadModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor"));
	EXPECT_FALSE(Details.GetClassNameToDetailLayoutNameMap().Contains(UTeskuSettings::StaticClass()->GetFName()));
	UToolMenu* Toolbar = UToolMenus::Get()->FindMenu(TEXT("LevelEditor.LevelEditorToolBar.User"));
	FToolMenuSection* Section = Toolbar ? Toolbar->FindSection(TEXT("Tesku")) : nullptr;
	// Passes when the menu is gone, when the section is gone, or when the section remains without
	// the button's entry.
	EXPECT_TRUE(!Section || !Section->FindEntry(TEXT("OpenTesku")));
	EXPECT_FALSE(FTeskuSearchReindexer::Get().IsScheduled());

	// The check armed before shut-down never fires into the module that is gone.
	const int32 Before = JobsOfKind(TEXT("load_all_assets"));
	// Five seconds is well past the three-second delay of the check.
	AdvanceTicker(5.0);
	EXPECT_EQ(JobsOfKind(TEXT("load_all_assets")), Before);
}

TEST_F(FEditorModuleTest, ShutdownRemovesAPendingDefaultProjectStep)
{
	Start(EEditorBootMode::Editor);
	FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("qoj_test_0123456789abcdef0123456789abcdef")}});
	// The reference is kept across StopModule, since the service's own flag is what shows that the
	// step was removed.
	FTeskuGenerateService& Generate = FTeskuGenerateService::Get();
	Generate.Reset();
	// No listing yet, so choosing the default leaves a step pending; asking again adds no second one.
	ASSERT_TRUE(Generate.SetSaveToDefault().HasValue());
	Generate.ScheduleDefaultProject();
	// Confirms that there is something for the shut-down to remove.
	EXPECT_TRUE(Generate.IsDefaultProjectScheduled());

	StopModule();
	EXPECT_FALSE(Generate.IsDefaultProjectScheduled());
	AdvanceTicker(2.0);
	EXPECT_EQ(JobsOfKind(TEXT("ensure_default_project")), 0) << "nothing fires after shut-down";
	// The service outlives the module, so the choice made here is cleared for later tests.
	Generate.Reset();
}

TEST_F(FEditorModuleTest, ACommandletDoesNoWorkAfterTheEngineIsUp)
{
	// The fixture turns autostart off. It is switched on here so that the boot mode, and not the
	// setting, is what keeps the servers from running.
	UTeskuSettings::Get()->bAutostartServers = true;
	FTeskuEditorModule& Module = Start(EEditorBootMode::Commandlet);
	FCoreDelegates::OnPostEngineInit.Broadcast();
	EXPECT_FALSE(Module.IsLibraryCheckPending());
	EXPECT_FALSE(FTeskuSearchReindexer::Get().IsScheduled());
	EXPECT_FALSE(FTeskuServers::IsRunning()) << "no server autostart in a commandlet";
}

TEST_F(FEditorModuleTest, TheLibraryIsCheckedOnceThreeSecondsAfterTheEngineIsUpWhenAKeyIsSet)
{
	FFakeService Service;
	// Zero would mean that the fake service has no port to listen on.
	ASSERT_NE(Service.Start(), 0);
	// The listing's first page stalls, so the job runs until the test lets it go.
	Service.Route("*", "*", FFakeResponse::Stalled());

	struct FCase
	{
		const char* What;
		bool bKey;
		bool bUnattended;
		bool bAutomation;
		int32 Jobs;
	};
	// Two different gates are told apart. Without a key the check is still armed and then ends
	// without a job; in an unattended or automated run it is not armed at all.
	const FCase Cases[] = {
		{"no key", false, false, false, 0},
		{"a key", true, false, false, 1},
		{"unattended", true, true, false, 0},
		{"automation tests", true, false, true, 0},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.What);
		FTeskuConfig::ClearRuntimeOverrides();
		if (Case.bKey)
		{
			// The endpoint is pointed at the fake service, so the listing request ends at the
			// stalled route.
			FTeskuConfig::SetRuntimeOverrides({{TEXT("api_key"), TEXT("qoj_test_0123456789abcdef0123456789abcdef")},
				{TEXT("api_endpoint"), FString(Service.ApiRoot())}});
		}
		// Both flags have to be in place before the broadcast, because that is when the check is
		// armed or skipped.
		FApp::SetUnattended(Case.bUnattended);
		GIsAutomationTesting = Case.bAutomation;
		// Ended jobs stay listed, so only the ones this case starts count.
		const int32 Before = JobsOfKind(TEXT("load_all_assets"));
		FTeskuEditorModule& Module = Start(EEditorBootMode::HeadlessEditor);
		FCoreDelegates::OnPostEngineInit.Broadcast();
		EXPECT_EQ(Module.IsLibraryCheckPending(), !Case.bUnattended && !Case.bAutomation);
		// The two steps straddle the delay: 2.5 seconds is short of three, and one more second
		// makes 3.5.
		AdvanceTicker(2.5);
		EXPECT_EQ(JobsOfKind(TEXT("load_all_assets")) - Before, 0) << "not before 3 s";
		AdvanceTicker(1.0);
		EXPECT_EQ(JobsOfKind(TEXT("load_all_assets")) - Before, Case.Jobs);
		// Once the time is up nothing is pending in any of the cases, whether or not a job was
		// started.
		EXPECT_FALSE(Module.IsLibraryCheckPending());

		if (Case.Jobs > 0)
		{
			// A second check while the listing is read is refused as busy, and says nothing.
			LogTesku.SetVerbosity(ELogVerbosity::Verbose);
			FLogCapture Log;
			FCoreDelegates::OnPostEngineInit.Broadcast();
			EXPECT_TRUE(Module.IsLibraryCheckPending());
			AdvanceTicker(3.5);
			EXPECT_FALSE(Module.IsLibraryCheckPending()) << "the second check ran";
			// Still one job: the second check ran but added none beside the stalled listing.
			EXPECT_EQ(JobsOfKind(TEXT("load_all_assets")) - Before, 1);
			EXPECT_FALSE(Log.Contains(TEXT("Library check at start-up not started"))) << "a busy refusal is silent";
			// The running jobs are cancelled first and the stalled reply is released after that.
			// The loop is then pumped until the active list is empty, so that no job of this case
			// is still running when the module is unloaded.
			for (const TSharedRef<FTeskuJob>& Job : FTeskuJobManager::Get().List(true)) { FTeskuJobManager::Get().Cancel(Job->Id); }
			Service.ReleaseStalled();
			EXPECT_TRUE(UE::Testing::PumpUntil([] { return FTeskuJobManager::Get().List(true).IsEmpty(); }, 30.0));
		}
		StopModule();
		// The editor goes down as well, so that the next case boots from the beginning.
		UE::Editor::Shutdown();
		FTeskuJobManager::Get().DetachAll();
	}
	// Both flags belong to the whole process, and the last case leaves the automation flag on.
	FApp::SetUnattended(false);
	GIsAutomationTesting = false;
}

TEST_F(FEditorModuleTest, ServersStartWhenAskedAndAFailureIsOnlyAWarning)
{
	UTeskuSettings::Get()->bAutostartServers = true;
	// The capture is opened before the start so that the warning cannot slip past it.
	FLogCapture Log;
	// A port the host refuses: the servers cannot start.
	setenv("TESKU_MCP_PORT", "80", 1);
	Start(EEditorBootMode::HeadlessEditor);
	FCoreDelegates::OnPostEngineInit.Broadcast();
	// The variable is needed through the broadcast, which is where the servers try to start, and
	// is dropped straight afterwards.
	unsetenv("TESKU_MCP_PORT");
	EXPECT_FALSE(FTeskuServers::IsRunning());
	EXPECT_TRUE(Log.Contains(TEXT("Tesku servers did not start: "))) << "the warning names the reason";
	// Unloading lets the second Start run the module's start-up again, this time with a usable
	// port.
	StopModule();

	setenv("TESKU_MCP_PORT", std::to_string(FindFreePort()).c_str(), 1);
	Start(EEditorBootMode::HeadlessEditor);
	FCoreDelegates::OnPostEngineInit.Broadcast();
	// Removed before the fatal check below, which would otherwise leave the variable set for later
	// tests when it fails.
	unsetenv("TESKU_MCP_PORT");
	ASSERT_TRUE(FTeskuServers::IsRunning());
	// A find result of 0 means that the line begins with MCP, not merely that it contains it.
	EXPECT_EQ(Utf8(FTeskuServers::StatusLine()).find("MCP"), 0u) << Utf8(FTeskuServers::StatusLine());
	// Pre-exit stops them before the module goes.
	FCoreDelegates::OnEnginePreExit.Broadcast();
	EXPECT_FALSE(FTeskuServers::IsRunning());
}

TEST_F(FEditorModuleTest, DroppedActorsGetTheirBodySettingsAndADroppedPlaceholderTakesTheDraggedAsset)
{
	Start(EEditorBootMode::HeadlessEditor);
	UWorld* World = GEditor->GetEditorWorldContext().World();
	UStaticMesh* Mesh = NewObject<UStaticMesh>(CreatePackage(TEXT("/Game/Drop/SM_Crate")), TEXT("SM_Crate"), RF_Public | RF_Standalone);
	// The body setup has to exist before its default instance can be written through GetBodySetup.
	Mesh->CreateBodySetup();
	Mesh->GetBodySetup()->DefaultInstance.bUseCCD = true;
	Mesh->GetBodySetup()->DefaultInstance.LinearDamping = 0.4f;
	Mesh->AddAssetUserData(NewObject<UTeskuAssetUserData>(Mesh));
	AStaticMeshActor* Crate = World->SpawnActor<AStaticMeshActor>();
	Crate->GetStaticMeshComponent()->SetStaticMesh(Mesh);
	FTeskuDropAsset Dragged;
	Dragged.AssetId = TEXT("asset-crate");
	Dragged.DisplayName = TEXT("Crate");
	// The dragged list must be filled before the broadcast, because the placeholder takes its
	// asset from it there.
	PendingPlaceDrops().SetDraggedAssets({Dragged});
	ATeskuPlaceholder* Placeholder = World->SpawnActor<ATeskuPlaceholder>();

	// Both kinds of actor go through one broadcast: the mesh actor takes the body settings from
	// its mesh, and the placeholder takes the dragged asset.
	FEditorDelegates::OnNewActorsDropped.Broadcast(TArray<UObject*>{Mesh}, TArray<AActor*>{Crate, Placeholder});
	EXPECT_TRUE(Crate->GetStaticMeshComponent()->BodyInstance.bUseCCD);
	EXPECT_FLOAT_EQ(Crate->GetStaticMeshComponent()->BodyInstance.LinearDamping, 0.4f);
	// The library has no key here, so the start is refused; the drop waits for a retry.
	EXPECT_EQ(Utf8(Placeholder->AssetId), "asset-crate");
	// The list is used up by the drop, so a later placeholder cannot pick up the same asset again.
	EXPECT_TRUE(PendingPlaceDrops().Dragged.IsEmpty());
	EXPECT_TRUE(PendingPlaceDrops().WaitingPlaceholders().Contains(Placeholder));
	// The list is shared state and still holds a placeholder from this test's world, so it is
	// emptied before that world goes away.
	PendingPlaceDrops().Reset();
}

TEST_F(FEditorModuleTest, AnUndoableCommandThatFailsAfterAChangeLeavesOneStepOfItsName)
{
	Start(EEditorBootMode::HeadlessEditor);
	AStaticMeshActor* Actor = GEditor->GetEditorWorldContext().World()->SpawnActor<AStaticMeshActor>();
	// Empties the undo buffer after the spawn, so that the queue length below counts only what the
	// command adds.
	GEditor->ResetTransaction(FText::FromString(TEXT("test")));
	// The handler captures a raw actor pointer. That holds because the command is run only inside
	// this test, and the fixture's TearDown empties the registry.
	FTeskuCommandBuilder(TEXT("move_then_fail"))
		.Undoable(true)
		.Handler([Actor](const TSharedPtr<FJsonObject>&) -> FTeskuCommandResult
		{
			// Modify comes before the move so that the open transaction records the actor's
			// earlier state.
			Actor->Modify();
			Actor->SetActorLocation(FVector(100.0, 0.0, 0.0));
			return MakeError(FTeskuError::Service(TEXT("stopped halfway"), TEXT("halfway")));
		})
		.Register();
	EXPECT_FALSE(Run(TEXT("move_then_fail")).Ok());
	// Fatal, because the next line reads the transaction at index 0.
	ASSERT_EQ(GEditor->Trans->GetQueueLength(), 1);
	EXPECT_EQ(Utf8(GEditor->Trans->GetTransaction(0)->GetTitle().ToString()), "Tesku: move_then_fail");
	EXPECT_EQ(Actor->GetActorLocation(), FVector(100.0, 0.0, 0.0)) << "a failed command is not rolled back";
}
