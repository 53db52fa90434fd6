// FToolMenuEntry: one entry of a menu or toolbar: a button, a check or radio entry, a command of
// a command list, a submenu, a widget, a heading or a separator, with its owner.
#pragma once

#include "CoreMinimal.h"
#include "Framework/Commands/UIAction.h"
#include "Misc/Attribute.h"
#include "Framework/Commands/UICommandInfo.h"
#include "Framework/Commands/UICommandList.h"
#include "Textures/SlateIcon.h"
#include "ToolMenuContext.h"
#include "ToolMenuOwner.h"

class SWidget;
// Forward declarations only: ToolMenuSection.h includes this header, so including it here would
// make a cycle.
class UToolMenu;
struct FToolMenuSection;

DECLARE_DELEGATE_OneParam(FToolMenuExecuteAction, const FToolMenuContext&);
DECLARE_DELEGATE_RetVal_OneParam(bool, FToolMenuCanExecuteAction, const FToolMenuContext&);
DECLARE_DELEGATE_RetVal_OneParam(ECheckBoxState, FToolMenuGetActionCheckState, const FToolMenuContext&);
DECLARE_DELEGATE_RetVal_OneParam(bool, FToolMenuIsActionButtonVisible, const FToolMenuContext&);
DECLARE_DELEGATE_OneParam(FNewToolMenuDelegate, UToolMenu*);
DECLARE_DELEGATE_OneParam(FNewToolMenuSectionDelegate, FToolMenuSection&);

/** An action that is told the menu's context. */
struct FToolUIAction
{
	FToolUIAction() = default;
	// Not explicit, so a bare execute delegate can stand in for a whole action; the other three
	// delegates then stay unbound.
	FToolUIAction(const FToolMenuExecuteAction& InExecute) : ExecuteAction(InExecute) {}
	FToolMenuExecuteAction ExecuteAction;
	FToolMenuCanExecuteAction CanExecuteAction;
	FToolMenuGetActionCheckState GetActionCheckState;
	FToolMenuIsActionButtonVisible IsActionVisibleDelegate;
};

/** An entry's action: a plain one, one told the context, or a command of a list. */
struct FToolUIActionChoice
{
	FToolUIActionChoice() = default;
	FToolUIActionChoice(const FUIAction& InAction) : Action(InAction) {}
	FToolUIActionChoice(const FExecuteAction& InExecute) : Action(InExecute) {}
	FToolUIActionChoice(const FToolUIAction& InToolAction) : ToolAction(InToolAction) {}
	// Takes a snapshot of the action the list maps to the command, and keeps no link to either.
	FToolUIActionChoice(const TSharedPtr<const FUICommandInfo>& InCommand, const FUICommandList& InCommandList);

	/** As a plain action, bound to the context it is shown with. */
	FUIAction Resolve(const FToolMenuContext& Context) const;

	FUIAction Action;
	// Wins over Action in Resolve as soon as its ExecuteAction is bound; binding only its other
	// delegates has no effect.
	FToolUIAction ToolAction;
};

enum class EMultiBlockType : uint8 { None, MenuEntry, ToolBarButton, ToolBarComboButton, Heading, Separator, Widget };

// One record serves for each kind of entry, and the filled fields decide how it is shown. Type
// settles separators and widgets; after that a bound SubMenu comes before a valid Command, and
// what remains is drawn from Action. The Init functions fill a consistent set of fields, so prefer
// them to setting fields by hand.
struct TOOLMENUS_API FToolMenuEntry
{
	FToolMenuEntry() = default;

	static FToolMenuEntry InitMenuEntry(const FName InName, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip,
		const TAttribute<FSlateIcon>& InIcon, const FToolUIActionChoice& InAction,
		const EUserInterfaceActionType InUserInterfaceActionType = EUserInterfaceActionType::Button, const FName InTutorialHighlightName = NAME_None);
	static FToolMenuEntry InitMenuEntry(const TSharedPtr<const FUICommandInfo>& InCommand, const TAttribute<FText>& InLabelOverride = TAttribute<FText>(),
		const TAttribute<FText>& InToolTipOverride = TAttribute<FText>(), const TAttribute<FSlateIcon>& InIconOverride = TAttribute<FSlateIcon>(),
		const FName InTutorialHighlightName = NAME_None, const FName InNameOverride = NAME_None);
	static FToolMenuEntry InitSubMenu(const FName InName, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip,
		const FNewToolMenuDelegate& InMakeMenu, bool bInOpenSubMenuOnClick = false, const TAttribute<FSlateIcon>& InIcon = TAttribute<FSlateIcon>());
	static FToolMenuEntry InitToolBarButton(const FName InName, const FToolUIActionChoice& InAction, const TAttribute<FText>& InLabel = TAttribute<FText>(),
		const TAttribute<FText>& InToolTip = TAttribute<FText>(), const TAttribute<FSlateIcon>& InIcon = TAttribute<FSlateIcon>(),
		const EUserInterfaceActionType InUserInterfaceActionType = EUserInterfaceActionType::Button);
	static FToolMenuEntry InitToolBarButton(const TSharedPtr<const FUICommandInfo>& InCommand, const TAttribute<FText>& InLabelOverride = TAttribute<FText>(),
		const TAttribute<FText>& InToolTipOverride = TAttribute<FText>(), const TAttribute<FSlateIcon>& InIconOverride = TAttribute<FSlateIcon>());
	static FToolMenuEntry InitWidget(const FName InName, const TSharedRef<SWidget>& InWidget, const FText& InLabel, bool bNoIndent = false);
	static FToolMenuEntry InitSeparator(const FName InName);

	// Set this before the menu is turned into a widget, as the list is looked up while the entry
	// is being built.
	void SetCommandList(const TSharedPtr<const FUICommandList>& InCommandList) { CommandList = InCommandList; }
	bool IsSubMenu() const { return SubMenu.IsBound(); }
	bool IsCommand() const { return Command.IsValid(); }

	// Identifies the entry within its section: adding another of the same name replaces it.
	// NAME_None opts out of that.
	FName Name;
	EMultiBlockType Type = EMultiBlockType::MenuEntry;
	EUserInterfaceActionType UserInterfaceActionType = EUserInterfaceActionType::Button;
	// For a command entry, leaving this, ToolTip or Icon unset means the command's own value is
	// shown.
	TAttribute<FText> Label;
	TAttribute<FText> ToolTip;
	TAttribute<FSlateIcon> Icon;
	/** The key chord shown beside the label. */
	TAttribute<FText> InputBindingLabel;
	FToolUIActionChoice Action;
	TSharedPtr<const FUICommandInfo> Command;
	// Takes precedence over the context's lists; when null, the first list in the context that
	// maps Command is used.
	TSharedPtr<const FUICommandList> CommandList;
	FNewToolMenuDelegate SubMenu;
	bool bOpenSubMenuOnClick = false;
	TSharedPtr<SWidget> Widget;
	// When bound, the entry is a placeholder: generating the menu runs this delegate and puts the
	// entries it makes in this position.
	FNewToolMenuSectionDelegate DynamicConstruct;
	// Left unset, it is filled with the current owner when the entry is added to a section; an
	// owner set beforehand is kept.
	FToolMenuOwner Owner;
};
