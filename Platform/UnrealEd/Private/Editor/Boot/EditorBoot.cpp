/*
 * Starts and stops the engine in one of several modes: an editor with a window, a headless one, a
 * commandlet, or a game without the editor. Boot sets the global flags, creates the engine object
 * and, for the two editor modes, sets up the Slate application, main window, modules and tick
 * hook. Shutdown takes the interface down first, then the engine and its worlds, and puts the
 * saved flags back. The namespace's globals remember what the boot itself made, so that an
 * application or module that was there before stays.
 */
#include "Editor/EditorBoot.h"

#include "CoreGlobals.h"
#include "Editor.h"
#include "Engine/World.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Docking/TabManager.h"
#include "GenericPlatform/GenericApplication.h"
#include "Misc/App.h"
#include "Misc/EngineLoop.h"
#include "Modules/ModuleManager.h"
#include "SEditorViewportArea.h"
#include "UObject/Package.h"

namespace Tesku::Private::EditorBoot
{
	EEditorBootMode GMode = EEditorBootMode::None;
	// Values of the process-wide flags from before the boot, put back by Shutdown.
	bool GIsEditorBefore = true;
	bool GCommandletBefore = false;
	/** Whether this boot made the application (a test may have made one itself). */
	bool GMadeSlate = false;
	/** The editor modules the boot loaded, unloaded again at shut-down. */
	TArray<FName> GLoadedEditorModules;
	FDelegateHandle GTickHook;
	// Weak, so that this global does not keep the window alive once Slate lets go of it.
	TWeakPtr<SWindow> GMainWindow;

	void StartEditorSide()
	{
		// Both editors host the application; the headless one on an off-screen desktop, where
		// windows are laid out and painted into element lists that no screen shows.
		if (!FSlateApplication::IsInitialized())
		{
			FSlateApplication::Create();
			GMadeSlate = true;
		}
		// The editor's main window fills the desktop's work area; tabs dock in it.
		FDisplayMetrics Desktop;
		FDisplayMetrics::RebuildDisplayMetrics(Desktop);
		const FPlatformRect& Area = Desktop.PrimaryDisplayWorkAreaRect;
		const TSharedRef<SWindow> MainWindow = SNew(SWindow)
			.Title(FText::FromString(TEXT("Unreal Editor")))
			.ClientSize(FVector2D(Area.Right - Area.Left, Area.Bottom - Area.Top))
			.ScreenPosition(FVector2D(Area.Left, Area.Top))
			.DPIScale(Desktop.GetPrimaryDPIScale())
			[SNew(SEditorViewportArea)];
		FSlateApplication::Get().AddWindow(MainWindow, true);
		FGlobalTabmanager::Get()->SetRootWindow(MainWindow);
		GMainWindow = MainWindow;
		// The editor's own modules that plug-ins extend, present in any editor.
		for (const TCHAR* Name : {TEXT("LevelEditor"), TEXT("StaticMeshEditor")})
		{
			const FName Module(Name);
			// Only a module that was not loaded before is recorded, so shutting down leaves
			// modules loaded by others in place.
			if (!FModuleManager::Get().IsModuleLoaded(Module) && FModuleManager::Get().ModuleExists(Name) && FModuleManager::Get().LoadModule(Module))
			{
				GLoadedEditorModules.Add(Module);
			}
		}
		GTickHook = FEngineLoop::AddTickHook(TEXT("Editor"), [](float DeltaSeconds)
		{
			if (GEditor) { GEditor->Tick(DeltaSeconds, false); }
		});
	}

	void StopEditorSide()
	{
		// The hook goes first, so that no editor tick runs on a half-dismantled interface.
		if (GTickHook.IsValid())
		{
			FEngineLoop::RemoveTickHook(GTickHook);
			GTickHook.Reset();
		}
		for (const FName& Module : GLoadedEditorModules) { FModuleManager::Get().UnloadModule(Module); }
		GLoadedEditorModules.Empty();
		// GMode still names the running mode here, because Shutdown clears it last; the other
		// modes opened no main window.
		if (GMode == EEditorBootMode::Editor || GMode == EEditorBootMode::HeadlessEditor)
		{
			FGlobalTabmanager::Get()->CloseAllAreas();
			const TSharedPtr<SWindow> MainWindow = GMainWindow.Pin();
			if (MainWindow.IsValid() && FSlateApplication::IsInitialized())
			{
				FSlateApplication::Get().DestroyWindowImmediately(MainWindow.ToSharedRef());
			}
			GMainWindow.Reset();
		}
		if (GMadeSlate)
		{
			FSlateApplication::Shutdown();
			GMadeSlate = false;
		}
	}
}

namespace UE::Editor
{
	void Boot(EEditorBootMode Mode)
	{
		using namespace Tesku::Private::EditorBoot;
		// A running boot is ended first, which also restores the flags, so the values saved below
		// are the ones from outside any boot. Boot with None is therefore just a shutdown.
		Shutdown();
		if (Mode == EEditorBootMode::None) { return; }
		GIsEditorBefore = GIsEditor;
		GCommandletBefore = IsRunningCommandlet();
		GMode = Mode;

		const bool bEditor = Mode == EEditorBootMode::Editor || Mode == EEditorBootMode::HeadlessEditor;
		GIsEditor = bEditor || Mode == EEditorBootMode::Commandlet;
		SetIsRunningCommandlet(Mode == EEditorBootMode::Commandlet);
		UE::Core::SetCanEverRender(Mode != EEditorBootMode::Commandlet);

		if (bEditor)
		{
			UEditorEngine* Editor = NewObject<UEditorEngine>(GetTransientPackage(), NAME_None, RF_Transient);
			Editor->AddToRoot();
			Editor->InitEditor();
			GEditor = Editor;
			GEngine = Editor;
			StartEditorSide();
			return;
		}
		UEngine* Engine = NewObject<UEngine>(GetTransientPackage(), NAME_None, RF_Transient);
		Engine->AddToRoot();
		if (Mode == EEditorBootMode::NoEditor)
		{
			// Only this mode gets a game world; for a commandlet, Boot creates neither a world nor
			// a context.
			FWorldContext& Context = Engine->CreateNewWorldContext(EWorldType::Game);
			UWorld* World = UWorld::CreateWorld(EWorldType::Game, true);
			if (World) { World->InitWorld(); }
			Context.SetCurrentWorld(World);
		}
		GEngine = Engine;
	}

	void Shutdown()
	{
		using namespace Tesku::Private::EditorBoot;
		if (GMode == EEditorBootMode::None) { return; }
		// Modules and tabs go while GEditor is still set, so their shut-down code can reach it.
		StopEditorSide();
		if (GEditor)
		{
			GEditor->ShutdownEditor();
			GEditor = nullptr;
		}
		if (GEngine)
		{
			// The loop walks a copy, because destroying a context changes the engine's own list.
			// In the editor modes ShutdownEditor has already done this work on the same object.
			for (const FWorldContext* Context : TArray<FWorldContext*>(GEngine->GetWorldContexts()))
			{
				UWorld* World = Context->World();
				if (World && IsValid(World)) { World->DestroyWorld(true); }
				GEngine->DestroyWorldContext(World);
			}
			GEngine->RemoveFromRoot();
			GEngine->MarkAsGarbage();
			GEngine = nullptr;
		}
		GIsEditor = GIsEditorBefore;
		SetIsRunningCommandlet(GCommandletBefore);
		UE::Core::SetCanEverRender(false);
		GMode = EEditorBootMode::None;
	}

	EEditorBootMode GetBootMode()
	{
		return Tesku::Private::EditorBoot::GMode;
	}

	bool CanShowInterface()
	{
		return GetBootMode() == EEditorBootMode::Editor;
	}

	TSharedPtr<SWindow> GetMainWindow()
	{
		return Tesku::Private::EditorBoot::GMainWindow.Pin();
	}
}
