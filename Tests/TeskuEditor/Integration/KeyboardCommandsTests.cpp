// The keyboard command set: registered and mapped into the level editor at start-up (not in a
// commandlet), valid chords, a chord that opens the main tab, one mapping per command, and
// nothing left after shut-down.
#include "Module/EditorModuleTest.h"

#include "Framework/Commands/InputBindingManager.h"
#include "Framework/Commands/UICommandList.h"
#include "Framework/Docking/TabManager.h"
#include "Input/Events.h"
#include "LevelEditor.h"
#include "PropertyEditorModule.h"
#include "UI/Windows/TeskuUiCommands.h"
#include "Widgets/Docking/SDockTab.h"

namespace
{
	class FTeskuKeyboardCommandsTest : public FEditorModuleTest
	{
	protected:
		// Reaches the list through the level editor module, not the plug-in, so it can still be
		// asked after StopModule. GetModuleChecked needs that module to be loaded already.
		static FUICommandList& LevelEditorList()
		{
			return *FModuleManager::GetModuleChecked<FLevelEditorModule>(TEXT("LevelEditor")).GetGlobalLevelEditorActions();
		}

		// Needs a registered set, since Get reads it. The order matters: the start-up test matches
		// these by index against its table of expected values.
		static TArray<TSharedPtr<FUICommandInfo>> Commands()
		{
			const FTeskuUiCommands& Set = FTeskuUiCommands::Get();
			return {Set.OpenPalette, Set.OpenTab, Set.ReplaceBlockouts};
		}

		void SetUp() override
		{
			FEditorModuleTest::SetUp();
			// The module's start-up registers the settings layout there.
			FModuleManager::LoadModuleChecked<FPropertyEditorModule>(TEXT("PropertyEditor")).GetClassNameToDetailLayoutNameMap();
		}

		// Sends the key with Shift and Ctrl held and Alt up, straight to the command list and
		// without any window focus. The result is true when a mapped command took the chord.
		static bool Press(const FKey& Key)
		{
			return LevelEditorList().ProcessCommandBindings(Key, FModifierKeysState(true, true, false), false);
		}
	};
}

TEST_F(FTeskuKeyboardCommandsTest, StartUpMapsTheThreeCommandsWithTheirChords)
{
	Start(EEditorBootMode::Editor);
	// An ASSERT, because Commands() and the Get() call further down need the set to exist.
	ASSERT_TRUE(FTeskuUiCommands::IsRegistered());
	const TSharedPtr<FBindingContext> Context = FInputBindingManager::Get().GetContextByName(TEXT("Tesku"));
	ASSERT_TRUE(Context.IsValid());
	EXPECT_EQ(Context->GetContextParent(), FName(TEXT("LevelEditor")));
	EXPECT_EQ(Utf8(Context->GetContextDesc().ToString()), "Tesku");

	struct FExpected
	{
		const char* Name;
		const char* Label;
		FKey Key;
	};
	// Has to stay in the order of Commands(), because the loop pairs the two by index.
	const FExpected Expected[] = {
		{"OpenPalette", "Search Tesku and place", EKeys::I},
		{"OpenTab", "Open the Tesku tab", EKeys::M},
		{"ReplaceBlockouts", "Replace with Tesku assets", EKeys::B},
	};
	const TArray<TSharedPtr<FUICommandInfo>> Infos = Commands();
	for (int32 Index = 0; Index < Infos.Num(); ++Index)
	{
		const FUICommandInfo& Info = *Infos[Index];
		const FInputChord& Chord = Info.GetDefaultChord(EMultipleKeyBindingIndex::Primary);
		EXPECT_EQ(Utf8(Info.GetCommandName().ToString()), Expected[Index].Name);
		EXPECT_EQ(Utf8(Info.GetLabel().ToString()), Expected[Index].Label);
		EXPECT_EQ(Info.GetUserInterfaceType(), EUserInterfaceActionType::Button);
		EXPECT_TRUE(Chord.IsValidChord()) << Expected[Index].Name;
		EXPECT_FALSE(Chord.Key.IsModifierKey()) << Expected[Index].Name;
		// Compares the whole chord, so an extra or missing modifier fails as well as a wrong key.
		// For the first row it has to be exactly Ctrl+Shift+I.
		EXPECT_EQ(Chord, FInputChord(EModifierKey::Control | EModifierKey::Shift, Expected[Index].Key)) << Expected[Index].Name;
		EXPECT_FALSE(Info.GetDefaultChord(EMultipleKeyBindingIndex::Secondary).IsValidChord()) << Expected[Index].Name;
		EXPECT_TRUE(LevelEditorList().IsActionMapped(Infos[Index])) << Expected[Index].Name;
	}
	EXPECT_FALSE(FTeskuUiCommands::Get().OpenPalette->GetDescription().IsEmpty());
}

TEST_F(FTeskuKeyboardCommandsTest, CtrlShiftMOpensOrBringsForwardTheMainTab)
{
	Start(EEditorBootMode::Editor);
	// The tab has to be absent at first, or the press below could not be credited with opening it.
	ASSERT_FALSE(FGlobalTabmanager::Get()->FindExistingLiveTab(FName(TEXT("TeskuTab"))).IsValid());
	EXPECT_TRUE(Press(EKeys::M));
	const TSharedPtr<SDockTab> Tab = FGlobalTabmanager::Get()->FindExistingLiveTab(FName(TEXT("TeskuTab")));
	ASSERT_TRUE(Tab.IsValid());
	EXPECT_TRUE(Press(EKeys::M));
	EXPECT_EQ(FGlobalTabmanager::Get()->FindExistingLiveTab(FName(TEXT("TeskuTab"))), Tab);
	// FindExistingLiveTab hands back a single tab and would not reveal a duplicate, so the live
	// tabs with this identifier are counted as well.
	int32 Live = 0;
	for (const TSharedRef<SDockTab>& Each : FGlobalTabmanager::Get()->GetLiveTabs()) { Live += Each->GetLayoutIdentifier() == FName(TEXT("TeskuTab")) ? 1 : 0; }
	EXPECT_EQ(Live, 1);
	// Without the Shift the chord is not the plug-in's.
	EXPECT_FALSE(LevelEditorList().ProcessCommandBindings(EKeys::M, FModifierKeysState(false, true, false), false));
}

TEST_F(FTeskuKeyboardCommandsTest, BindingTwiceMapsOnceAndShutDownLeavesNothing)
{
	Start(EEditorBootMode::Editor);
	// The count is taken after start-up and compared with itself, because the list may also hold
	// mappings that are not the plug-in's.
	const int32 Mapped = LevelEditorList().NumMappedActions();
	BindLevelEditorCommands();
	EXPECT_EQ(LevelEditorList().NumMappedActions(), Mapped);

	// Fetched before StopModule, because Commands() cannot read the set once it is unregistered.
	// The shared pointers keep the command infos alive, so they can still be looked up and named
	// below.
	const TArray<TSharedPtr<FUICommandInfo>> Infos = Commands();
	StopModule();
	for (const TSharedPtr<FUICommandInfo>& Info : Infos) { EXPECT_FALSE(LevelEditorList().IsActionMapped(Info)) << Utf8(Info->GetCommandName().ToString()); }
	EXPECT_FALSE(FTeskuUiCommands::IsRegistered());
	EXPECT_FALSE(FInputBindingManager::Get().GetContextByName(TEXT("Tesku")).IsValid());
	// The list itself is still there, so a false result means the chord has no mapping left, not
	// that nothing could be asked.
	EXPECT_FALSE(Press(EKeys::M));
}

// A commandlet skips the registration altogether. The explicit bind at the end has to return
// without mapping and without registering the set as a side effect.
TEST_F(FTeskuKeyboardCommandsTest, ACommandletRegistersAndMapsNothing)
{
	Start(EEditorBootMode::Commandlet);
	EXPECT_FALSE(FTeskuUiCommands::IsRegistered());
	EXPECT_FALSE(FInputBindingManager::Get().GetContextByName(TEXT("Tesku")).IsValid());
	// A bind asked for anyway finds no set to map.
	BindLevelEditorCommands();
	EXPECT_FALSE(FTeskuUiCommands::IsRegistered());
}
