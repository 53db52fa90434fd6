// UToolMenu: a menu or toolbar by name: its sections in order, its parent (whose entries it
// shows first), and, when made for showing, the context it was opened with.
#pragma once

#include "CoreMinimal.h"
#include "ToolMenuContext.h"
#include "ToolMenuSection.h"

enum class EMultiBoxType : uint8 { MenuBar, ToolBar, VerticalToolBar, SlimHorizontalToolBar, UniformToolBar, Menu, ButtonRow };

class TOOLMENUS_API UToolMenu
{
public:
	UToolMenu() = default;
	UToolMenu(FName InName, FName InParent, EMultiBoxType InType) : MenuName(InName), MenuParent(InParent), MenuType(InType) {}

	FToolMenuSection& AddSection(const FName SectionName, const TAttribute<FText>& InLabel = TAttribute<FText>());
	FToolMenuSection& FindOrAddSection(const FName SectionName);
	FToolMenuSection* FindSection(const FName SectionName);
	/** A section the delegate fills each time the menu is made, told this menu and its context. */
	void AddDynamicSection(const FName SectionName, const FNewToolMenuDelegate& InConstruct);
	FToolMenuEntry& AddMenuEntry(const FName SectionName, const FToolMenuEntry& Args);
	void RemoveSection(const FName SectionName);
	template <typename ContextType>
	ContextType* FindContext() const { return Context.FindContext<ContextType>(); }

	FName GetMenuName() const { return MenuName; }
	FName GetMenuParent() const { return MenuParent; }
	EMultiBoxType GetMenuType() const { return MenuType; }
	bool IsRegistered() const { return bRegistered; }

	FName MenuName;
	FName MenuParent;
	EMultiBoxType MenuType = EMultiBoxType::Menu;
	TArray<FToolMenuSection> Sections;
	FToolMenuContext Context;
	bool bRegistered = false;
	bool bShouldCloseWindowAfterMenuSelection = true;
};
