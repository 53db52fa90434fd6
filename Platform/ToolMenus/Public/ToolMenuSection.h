// FToolMenuSection: a named, labelled group of entries in a menu; its entries can be made on each
// opening (dynamic entries) with the menu's context.
#pragma once

#include "CoreMinimal.h"
#include "ToolMenuEntry.h"

struct TOOLMENUS_API FToolMenuSection
{
	FToolMenuSection() = default;
	FToolMenuSection(FName InName, const TAttribute<FText>& InLabel) : Name(InName), Label(InLabel) {}

	FToolMenuEntry& AddEntry(const FToolMenuEntry& Entry);
	FToolMenuEntry& AddMenuEntry(const FName InName, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip, const TAttribute<FSlateIcon>& InIcon,
		const FToolUIActionChoice& InAction, const EUserInterfaceActionType UserInterfaceActionType = EUserInterfaceActionType::Button);
	FToolMenuEntry& AddMenuEntry(const TSharedPtr<const FUICommandInfo>& InCommand, const TAttribute<FText>& InLabelOverride = TAttribute<FText>(),
		const TAttribute<FText>& InToolTipOverride = TAttribute<FText>(), const TAttribute<FSlateIcon>& InIconOverride = TAttribute<FSlateIcon>());
	FToolMenuEntry& AddSubMenu(const FName InName, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip, const FNewToolMenuDelegate& InMakeMenu,
		bool bInOpenSubMenuOnClick = false, const TAttribute<FSlateIcon>& InIcon = TAttribute<FSlateIcon>());
	FToolMenuEntry& AddSeparator(const FName InName);
	/** Entries made by the delegate each time the menu is made, with this section and its context. */
	void AddDynamicEntry(const FName InName, const FNewToolMenuSectionDelegate& InConstruct);
	FToolMenuEntry* FindEntry(const FName InName);
	template <typename ContextType>
	ContextType* FindContext() const { return Context.FindContext<ContextType>(); }

	FName Name;
	TAttribute<FText> Label;
	TArray<FToolMenuEntry> Blocks;
	FToolMenuOwner Owner;
	FToolMenuContext Context;
	/** A section made anew on every opening (see UToolMenu::AddDynamicSection). */
	FNewToolMenuDelegate DynamicSection;
};
