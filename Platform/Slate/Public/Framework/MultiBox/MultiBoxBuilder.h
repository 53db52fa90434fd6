// FMenuBuilder: builds a menu widget of sections, entries (label, tool tip, icon, action with
// can-execute and check state, or a command of a command list), separators, widgets and
// submenus. Each entry is a button holding its label; a submenu opens on hover or click. A
// searchable menu (the default) has a search field at the top that keeps the entries whose
// label holds the typed words.
#pragma once

#include "CoreMinimal.h"
#include "Framework/Commands/UIAction.h"
#include "Misc/Attribute.h"
#include "Framework/Commands/UICommandInfo.h"
#include "Framework/Commands/UICommandList.h"
#include "Textures/SlateIcon.h"

class SWidget;
class FMenuBuilder;
class FExtender;
class ISlateStyle;

DECLARE_DELEGATE_OneParam(FNewMenuDelegate, FMenuBuilder&);

class SLATE_API FMenuBuilder
{
public:
	FMenuBuilder(const bool bInShouldCloseWindowAfterMenuSelection, TSharedPtr<const FUICommandList> InCommandList = nullptr,
		TSharedPtr<FExtender> InExtender = nullptr, const bool bInCloseSelfOnly = false, const ISlateStyle* InStyleSet = nullptr,
		const bool bInSearchable = true)
		: bCloseAfterSelection(bInShouldCloseWindowAfterMenuSelection), bSearchable(bInSearchable), CommandList(InCommandList)
	{
	}

	void BeginSection(FName InExtensionHook, const TAttribute<FText>& InHeadingText = FText::GetEmpty());
	void EndSection() {}
	void AddMenuSeparator(FName InExtensionHook = NAME_None);
	/** An entry for a command of the builder's command list, with the command's label and chord. */
	void AddMenuEntry(const TSharedPtr<const FUICommandInfo>& InCommand, FName InExtensionHook = NAME_None,
		const TAttribute<FText>& InLabelOverride = TAttribute<FText>(), const TAttribute<FText>& InToolTipOverride = TAttribute<FText>(),
		const FSlateIcon& InIconOverride = FSlateIcon());
	void AddMenuEntry(const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip, const FSlateIcon& InIcon, const FUIAction& UIAction,
		FName InExtensionHook = NAME_None, const EUserInterfaceActionType UserInterfaceActionType = EUserInterfaceActionType::Button);
	void AddSubMenu(const TAttribute<FText>& InMenuLabel, const TAttribute<FText>& InToolTip, const FNewMenuDelegate& InSubMenu,
		const bool bInOpenSubMenuOnClick = false, const FSlateIcon& InIcon = FSlateIcon());
	void AddWidget(TSharedRef<SWidget> InWidget, const FText& Label, bool bNoIndent = false);

	/** The menu as a widget. */
	TSharedRef<SWidget> MakeWidget();

	/** What an entry is, for the widget and for tests. */
	struct FEntry
	{
		enum class EKind : uint8 { Heading, Separator, Action, SubMenu, Widget };
		EKind Kind = EKind::Action;
		FName Name;
		TAttribute<FText> Label;
		TAttribute<FText> ToolTip;
		FSlateIcon Icon;
		FUIAction Action;
		EUserInterfaceActionType Type = EUserInterfaceActionType::Button;
		FText InputText;
		FNewMenuDelegate SubMenu;
		/** A submenu that opens on a click only, not when the pointer rests on it. */
		bool bOpenSubMenuOnClick = false;
		TSharedPtr<SWidget> Widget;
	};
	const TArray<FEntry>& GetEntries() const { return Entries; }

private:
	bool bCloseAfterSelection = true;
	bool bSearchable = true;
	TSharedPtr<const FUICommandList> CommandList;
	TArray<FEntry> Entries;
};
