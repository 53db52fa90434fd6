// Boot modes: what each mode answers, and fresh engine objects per boot.
#include "EditorTestSupport.h"

#include "CoreGlobals.h"
#include "Editor/Transactor.h"
#include "Engine/Level.h"
#include "Framework/Application/SlateApplication.h"
#include "LevelEditorSubsystem.h"
#include "Modules/ModuleManager.h"
#include "Misc/App.h"
#include "Selection.h"

using FBootModeTest = FEditorTest;

TEST_F(FBootModeTest, EachModeAnswersAsTheEngineDoes)
{
	struct FCase
	{
		EEditorBootMode Mode;
		const char* Name;
		bool bEditor;
		bool bIsEditor;
		bool bCommandlet;
		bool bCanRender;
		bool bInterface;
		bool bSlate;
	};
	const FCase Cases[] = {
		{EEditorBootMode::Editor, "editor", true, true, false, true, true, true},
		{EEditorBootMode::HeadlessEditor, "headless editor", true, true, false, true, false, false},
		{EEditorBootMode::Commandlet, "commandlet", false, true, true, false, false, false},
		{EEditorBootMode::NoEditor, "no editor", false, false, false, true, false, false},
	};
	for (const FCase& Case : Cases)
	{
		SCOPED_TRACE(Case.Name);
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
	FApp::SetUnattended(false);
	EXPECT_FALSE(FApp::IsUnattended());
}
