/*
 * Declares three keyboard commands and connects them to the level editor's global command list.
 * Registering the set creates the commands with their default chords; BindLevelEditorCommands then
 * maps each one to a static function that opens what it stands for, and UnbindLevelEditorCommands
 * takes the mappings out again. Both look the list up on every call and do nothing while it is
 * unavailable, so binding has to come after registration and after the level editor module has
 * loaded.
 */
#include "UI/Windows/TeskuUiCommands.h"

#include "Framework/Commands/UICommandList.h"
#include "Framework/Docking/TabManager.h"
#include "LevelEditor.h"
#include "Modules/ModuleManager.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Windows/STeskuBlockouts.h"
#include "UI/Windows/STeskuPalette.h"

#define LOCTEXT_NAMESPACE "TeskuUiCommands"

namespace Tesku::Private::UiCommands
{
	const FName LevelEditorName(TEXT("LevelEditor"));
	const FName MainTabId(TEXT("TeskuTab"));

	void OpenMainTab()
	{
		FGlobalTabmanager::Get()->TryInvokeTab(MainTabId);
	}

	/** The level editor's global list, or null while the level editor is not loaded or the set is not registered. */
	TSharedPtr<FUICommandList> LevelEditorList()
	{
		// Checked before the callers use the set's Get() and before GetModuleChecked(), which
		// assert when the set is unregistered or the module is absent. IsModuleLoaded() does not
		// load the module.
		if (!FTeskuUiCommands::IsRegistered() || !FModuleManager::Get().IsModuleLoaded(LevelEditorName)) { return nullptr; }
		return FModuleManager::GetModuleChecked<FLevelEditorModule>(LevelEditorName).GetGlobalLevelEditorActions();
	}
}

FTeskuUiCommands::FTeskuUiCommands()
	: TCommands<FTeskuUiCommands>(TEXT("Tesku"), LOCTEXT("Context", "Tesku"), TEXT("LevelEditor"), FTeskuStyle::GetStyleSetName())
{
}

void FTeskuUiCommands::RegisterCommands()
{
	// The macro takes the command's name from the member's name, and chords changed by the user
	// are stored under it, so renaming a member loses them.
	UI_COMMAND(OpenPalette, "Search Tesku and place",
		"Open a search at the mouse: type, pick with the arrow keys, Enter places it under the mouse (a placeholder stands in while it downloads)",
		EUserInterfaceActionType::Button, FInputChord(EModifierKey::Control | EModifierKey::Shift, EKeys::I));
	UI_COMMAND(OpenTab, "Open the Tesku tab", "Open or bring forward the Tesku tab", EUserInterfaceActionType::Button,
		FInputChord(EModifierKey::Control | EModifierKey::Shift, EKeys::M));
	UI_COMMAND(ReplaceBlockouts, "Replace with Tesku assets",
		"Replace the selected blockouts (boxes named Table, Chair_02, or Tesku placeholders) with matching Tesku assets",
		EUserInterfaceActionType::Button, FInputChord(EModifierKey::Control | EModifierKey::Shift, EKeys::B));
}

void BindLevelEditorCommands()
{
	using namespace Tesku::Private::UiCommands;
	const TSharedPtr<FUICommandList> List = LevelEditorList();
	if (!List.IsValid()) { return; }
	const FTeskuUiCommands& Commands = FTeskuUiCommands::Get();
	const TPair<TSharedPtr<FUICommandInfo>, FExecuteAction> Mappings[] = {
		{Commands.OpenPalette, FExecuteAction::CreateStatic(&STeskuPalette::Open)},
		{Commands.OpenTab, FExecuteAction::CreateStatic(&OpenMainTab)},
		{Commands.ReplaceBlockouts, FExecuteAction::CreateStatic(&STeskuBlockouts::Open)},
	};
	for (const TPair<TSharedPtr<FUICommandInfo>, FExecuteAction>& Mapping : Mappings)
	{
		// A mapping made earlier (by an earlier bind or by the user's own tool) stays as it is.
		if (!List->IsActionMapped(Mapping.Key)) { List->MapAction(Mapping.Key, Mapping.Value); }
	}
}

void UnbindLevelEditorCommands()
{
	using namespace Tesku::Private::UiCommands;
	// Unbind while the set is still registered: after unregistering, the list comes back null and
	// the mappings stay in place.
	const TSharedPtr<FUICommandList> List = LevelEditorList();
	if (!List.IsValid()) { return; }
	const FTeskuUiCommands& Commands = FTeskuUiCommands::Get();
	for (const TSharedPtr<FUICommandInfo>& Command : {Commands.OpenPalette, Commands.OpenTab, Commands.ReplaceBlockouts}) { List->UnmapAction(Command); }
}

#undef LOCTEXT_NAMESPACE
