// The editor module's surfaces as start-up leaves them and shut-down takes them away: the toolbar
// button, the context menus, the job toasts, the key check's followed jobs and the details wrap.
#include "Module/EditorModuleTest.h"

#include "Engine/StaticMesh.h"
#include "Engine/StaticMeshActor.h"
#include "Engine/World.h"
#include "Editor.h"
#include "Integration/TeskuAssetDetailsCustomization.h"
#include "Integration/TeskuJobToasts.h"
#include "Integration/TeskuKeyCheck.h"
#include "Misc/CoreDelegates.h"
#include "PropertyEditorModule.h"
#include "Selection.h"
#include "ToolMenus.h"

namespace
{
	// Adds two things to the module fixture: the property editor module, loaded before start-up,
	// and a check on what a generated menu shows. The tests call Start with a boot mode and then
	// broadcast OnPostEngineInit themselves, so work bound to that delegate has run before they
	// look.
	class FTeskuModuleSurfacesTest : public FEditorModuleTest
	{
	protected:
		void SetUp() override
		{
			FEditorModuleTest::SetUp();
			// The module's start-up registers the settings layout there.
			FModuleManager::LoadModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor")).GetClassNameToDetailLayoutNameMap();
		}

		static bool HasTeskuSection(FName MenuName)
		{
			// Generated instead of looked up, so dynamic sections are filled in now. The context
			// is empty: a section that depends on a selected actor has to read it from the editor.
			const TSharedPtr<UToolMenu> Menu = UToolMenus::Get()->GenerateMenu(MenuName, FToolMenuContext());
			const FToolMenuSection* Section = Menu.IsValid() ? Menu->FindSection(TEXT("Tesku")) : nullptr;
			return Section && !Section->Blocks.IsEmpty();
		}
	};
}

TEST_F(FTeskuModuleSurfacesTest, StartUpAddsTheSurfacesAndShutDownLeavesNone)
{
	Start(EEditorBootMode::Editor);
	FCoreDelegates::OnPostEngineInit.Broadcast();
	UToolMenu* Toolbar = UToolMenus::Get()->FindMenu(TEXT("LevelEditor.LevelEditorToolBar.User"));
	ASSERT_NE(Toolbar, nullptr);
	ASSERT_NE(Toolbar->FindSection(TEXT("Tesku")), nullptr);
	EXPECT_NE(Toolbar->FindSection(TEXT("Tesku"))->FindEntry(TEXT("OpenTesku")), nullptr);
	EXPECT_TRUE(AreJobToastsStarted());
	EXPECT_EQ(WrappedDetailClasses().Num(), 3);

	// A selected blockout gets the level menu's section while the module runs.
	UStaticMesh* Cube = LoadObject<UStaticMesh>(nullptr, TEXT("/Engine/BasicShapes/Cube.Cube"));
	AStaticMeshActor* Table = GEditor->GetEditorWorldContext().World()->SpawnActor<AStaticMeshActor>(FVector::ZeroVector, FRotator::ZeroRotator);
	Table->GetStaticMeshComponent()->SetStaticMesh(Cube);
	// Selects without a notification. That is enough here, as the menu is generated after this
	// line.
	GEditor->SelectActor(Table, true, false, true);
	EXPECT_TRUE(HasTeskuSection(TEXT("LevelEditor.ActorContextMenu")));

	StopModule();
	UToolMenu* After = UToolMenus::Get()->FindMenu(TEXT("LevelEditor.LevelEditorToolBar.User"));
	const FToolMenuSection* Section = After ? After->FindSection(TEXT("Tesku")) : nullptr;
	// The menu and its section may outlive the module; it is the entry that must be gone.
	EXPECT_TRUE(!Section || !const_cast<FToolMenuSection*>(Section)->FindEntry(TEXT("OpenTesku")));
	// Table is still selected, so a false here comes from the shut-down and not from a lost
	// selection.
	EXPECT_FALSE(HasTeskuSection(TEXT("LevelEditor.ActorContextMenu")));
	EXPECT_FALSE(AreJobToastsStarted());
	EXPECT_TRUE(WrappedDetailClasses().IsEmpty());
	EXPECT_EQ(FTeskuKeyCheck::Get().NumFollowedJobs(), 0);
}

TEST_F(FTeskuModuleSurfacesTest, ACommandletStartsNoToastsAndWrapsNoDetails)
{
	Start(EEditorBootMode::Commandlet);
	// The same broadcast as in the editor test, so the boot mode is what makes the difference.
	FCoreDelegates::OnPostEngineInit.Broadcast();
	EXPECT_FALSE(AreJobToastsStarted());
	EXPECT_TRUE(WrappedDetailClasses().IsEmpty());
}
