// Boot modes: what each mode answers, fresh engine objects per boot, and the off-screen desktop the
// headless editor lays its windows out on: the main window, its viewport and the tabs docked beside it.
#include "EditorTestSupport.h"

#include "CoreGlobals.h"
#include "Editor/Transactor.h"
#include "Engine/Level.h"
#include "Framework/Application/SlateApplication.h"
#include "Framework/Docking/TabManager.h"
#include "GenericPlatform/GenericApplication.h"
#include "HAL/PlatformApplicationMisc.h"
#include "Misc/ConfigCacheIni.h"
#include "UnrealClient.h"
#include "Widgets/Docking/SDockTab.h"
#include "Widgets/SWindow.h"
#include "LevelEditorSubsystem.h"
#include "Modules/ModuleManager.h"
#include "Misc/App.h"
#include "Selection.h"

using FBootModeTest = FEditorTest;

// Boots the engine in its different modes within one process and compares the global state with
// what each mode should answer. Boot may be called while an earlier boot is still up and replaces
// its objects, so pointers from before must not be used as live ones afterwards. The desktop test
// writes its settings to GConfig before it boots, then follows the layout through Slate ticks: a
// size read before the tick would still be the old one.
TEST_F(FBootModeTest, EachModeAnswersAsTheEngineDoes)
{
	struct FCase
	{
		EEditorBootMode Mode;
		const char* Name;
		// Whether GEditor exists, which is separate from GIsEditor: a commandlet runs with
		// GIsEditor true and no GEditor.
		bool bEditor;
		bool bIsEditor;
		bool bCommandlet;
		bool bCanRender;
		bool bInterface;
		bool bSlate;
	};
	const FCase Cases[] = {
		{EEditorBootMode::Editor, "editor", true, true, false, true, true, true},
		{EEditorBootMode::HeadlessEditor, "headless editor", true, true, false, true, false, true},
		{EEditorBootMode::Commandlet, "commandlet", false, true, true, false, false, false},
		{EEditorBootMode::NoEditor, "no editor", false, false, false, true, false, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// There is no Shutdown between passes, so each boot also has to clear what the previous
		// mode left, such as Slate when the commandlet follows the headless editor.
		UE::Editor::Boot(Case.Mode);
		EXPECT_EQ(UE::Editor::GetBootMode(), Case.Mode);
		EXPECT_EQ(GEditor != nullptr, Case.bEditor);
		EXPECT_NE(GEngine, nullptr);
		EXPECT_EQ(GIsEditor, Case.bIsEditor);
		EXPECT_EQ(IsRunningCommandlet(), Case.bCommandlet);
		EXPECT_EQ(FApp::CanEverRender(), Case.bCanRender);
		EXPECT_EQ(UE::Editor::CanShowInterface(), Case.bInterface);
		EXPECT_EQ(FSlateApplication::IsInitialized(), Case.bSlate);
		EXPECT_EQ(FModuleManager::Get().IsModuleLoaded(TEXT("LevelEditor")), Case.bEditor) << "the level editor comes with the editor";
		if (Case.bEditor)
		{
			UWorld* World = EditorWorld();
			ASSERT_NE(World, nullptr);
			EXPECT_EQ(World->WorldType, EWorldType::Editor);
			EXPECT_EQ(GEngine, GEditor);
			EXPECT_NE(GEditor->GetEditorSubsystem<ULevelEditorSubsystem>(), nullptr);
		}
		else if (Case.Mode == EEditorBootMode::NoEditor)
		{
			EXPECT_NE(GEngine->GetWorldOfType(EWorldType::Game), nullptr);
		}
	}
	// The last mode booted has an engine and can render but has no editor, so GEngine and
	// CanEverRender are the answers that change here.
	UE::Editor::Shutdown();
	EXPECT_EQ(GEditor, nullptr);
	EXPECT_EQ(GEngine, nullptr);
	EXPECT_FALSE(IsRunningCommandlet());
	EXPECT_FALSE(FApp::CanEverRender());
	EXPECT_FALSE(FSlateApplication::IsInitialized());
}

TEST_F(FBootModeTest, EachBootMakesFreshEngineObjects)
{
	UWorld* First = EditorWorld();
	Spawn(TEXT("Chair"));
	// Leaves a selection and two extra actors behind, so the empty state checked after the second
	// boot has something to differ from.
	GEditor->SelectActor(Spawn(TEXT("Lamp")), true, true);
	UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
	UWorld* Second = EditorWorld();
	EXPECT_NE(First, Second);
	EXPECT_FALSE(IsValid(First));
	EXPECT_EQ(Second->PersistentLevel->Actors.Num(), 1) << "only the world settings";
	EXPECT_EQ(GEditor->GetSelectedActorCount(), 0);
	EXPECT_EQ(GEditor->Trans->GetQueueLength(), 0);
}

TEST_F(FBootModeTest, UnattendedIsSettable)
{
	FApp::SetUnattended(true);
	EXPECT_TRUE(FApp::IsUnattended());
	// The flag is global, so the test ends with it off for whatever runs next.
	FApp::SetUnattended(false);
	EXPECT_FALSE(FApp::IsUnattended());
}

TEST_F(FBootModeTest, TheHeadlessEditorLaysItsWindowsOutOnAnOffScreenDesktop)
{
	struct FCase
	{
		const char* Name;
		int32 Width, Height;
		float Scale;
		// The size expected after the boot, which differs from the requested one where the request
		// is refused.
		FVector2D Window;
		float WindowScale;
	};
	// A width of 0 means that no keys are written. In the last row the width, the height and the
	// scale are all out of range, and the desktop returns to 1920 x 1080 at scale 1.
	const FCase Cases[] = {
		{"the default", 0, 0, 0.0f, FVector2D(1920, 1080), 1.0f},
		{"a larger desktop at 150 %", 2560, 1440, 1.5f, FVector2D(2560, 1440), 1.5f},
		{"sizes no monitor has", 10, 100000, 9.0f, FVector2D(1920, 1080), 1.0f},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
		// Emptied first, so the default case finds no keys and no case inherits values from the
		// one before.
		GConfig->EmptySection(TEXT("HeadlessEditor"), GEngineIni);
		if (Case.Width != 0)
		{
			GConfig->SetInt(TEXT("HeadlessEditor"), TEXT("DesktopWidth"), Case.Width, GEngineIni);
			GConfig->SetInt(TEXT("HeadlessEditor"), TEXT("DesktopHeight"), Case.Height, GEngineIni);
			GConfig->SetFloat(TEXT("HeadlessEditor"), TEXT("DesktopScale"), Case.Scale, GEngineIni);
		}
		UE::Editor::Boot(EEditorBootMode::HeadlessEditor);
		const TSharedPtr<SWindow> Main = UE::Editor::GetMainWindow();
		ASSERT_TRUE(Main.IsValid());
		EXPECT_EQ(FGlobalTabmanager::Get()->GetRootWindow(), Main) << "tabs dock in it";
		EXPECT_EQ(Main->GetPositionInScreen(), FVector2D(0, 0));
		EXPECT_EQ(Main->GetSizeInScreen(), Case.Window);
		EXPECT_FLOAT_EQ(Main->GetDPIScaleFactor(), Case.WindowScale);
		EXPECT_FLOAT_EQ(FPlatformApplicationMisc::GetDPIScaleFactorAtPoint(10.0f, 10.0f), Case.WindowScale);
		EXPECT_TRUE(Main->IsVisible()) << "shown, on a desktop no screen shows";

		// The level viewport fills the window, in the desktop's pixels, until a tab docks beside it.
		FSlateApplication::Get().Tick(ESlateTickType::Widgets);
		FViewport* Viewport = GEditor->GetActiveViewport();
		ASSERT_NE(Viewport, nullptr);
		EXPECT_EQ(Viewport->GetSizeXY(), FIntPoint(int32(Case.Window.X), int32(Case.Window.Y)));
		// The name is registered again on each pass, which is why the pass unregisters it at its
		// end.
		FGlobalTabmanager::Get()->RegisterNomadTabSpawner(TEXT("BootTestTab"), FOnSpawnTab::CreateLambda([](const FSpawnTabArgs&) { return SNew(SDockTab); }));
		const TSharedPtr<SDockTab> Tab = FGlobalTabmanager::Get()->TryInvokeTab(TEXT("BootTestTab"));
		ASSERT_TRUE(Tab.IsValid());
		EXPECT_EQ(Tab->GetParentWindow(), Main);
		FSlateApplication::Get().Tick(ESlateTickType::Widgets);
		// The tab reports its size in Slate units while the viewport counts pixels, so the scale
		// is multiplied in. At 150 % a tab 400 units wide covers 600 pixels and leaves 1960 of
		// 2560 to the viewport.
		const FVector2D TabPixels = Tab->GetCachedGeometry().GetLocalSize() * Tab->GetCachedGeometry().GetAccumulatedLayoutTransformScale();
		EXPECT_GT(TabPixels.X, 0.0);
		// The viewport has whole pixels and the tab may not, hence the tolerance of one pixel.
		EXPECT_NEAR(Viewport->GetSizeXY().X + TabPixels.X, Case.Window.X, 1.0) << "the viewport and the tab share the window's width";
		EXPECT_EQ(Viewport->GetSizeXY().Y, int32(Case.Window.Y));
		Tab->RequestCloseTab();
		// Closing only changes the layout tree; the viewport gets its width back when the widgets
		// are laid out again.
		FSlateApplication::Get().Tick(ESlateTickType::Widgets);
		EXPECT_EQ(Viewport->GetSizeXY().X, int32(Case.Window.X)) << "the tab's column goes with it";
		FGlobalTabmanager::Get()->UnregisterNomadTabSpawner(TEXT("BootTestTab"));
		UE::Editor::Shutdown();
		EXPECT_FALSE(FSlateApplication::IsInitialized());
	}
	// GConfig outlives the boots, so the last case's desktop must not reach later tests.
	GConfig->EmptySection(TEXT("HeadlessEditor"), GEngineIni);
}
