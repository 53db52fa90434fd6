// UToolMenus: every menu and toolbar by name. Modules register menus, extend them (also before
// they are registered), remove what an owner added, and the editor makes a menu for showing with
// a context: parents' entries first, dynamic sections and entries rebuilt on each opening.
#pragma once

#include "CoreMinimal.h"
#include "ToolMenu.h"
#include "ToolMenuContext.h"
#include "ToolMenuEntry.h"
#include "ToolMenuOwner.h"
#include "ToolMenuSection.h"

class SWidget;

class TOOLMENUS_API UToolMenus
{
public:
	static UToolMenus* Get();
	static bool IsToolMenuUIEnabled() { return true; }

	/** Runs the callback once menus may be registered: at once when they may already. */
	static FDelegateHandle RegisterStartupCallback(const FSimpleMulticastDelegate::FDelegate& InDelegate);
	static void UnRegisterStartupCallback(FDelegateHandle InHandle);
	static void UnRegisterStartupCallback(const void* UserPointer);
	/** Removes every section and entry the owner added, from every menu. */
	static void UnregisterOwner(FToolMenuOwner InOwner);

	UToolMenu* RegisterMenu(const FName Name, const FName Parent = NAME_None, EMultiBoxType Type = EMultiBoxType::Menu, bool bWarnIfAlreadyRegistered = true);
	/** The menu to add to, made (not registered) when it does not exist yet. */
	UToolMenu* ExtendMenu(const FName Name);
	UToolMenu* FindMenu(const FName Name);
	bool IsMenuRegistered(const FName Name) const;
	void RemoveMenu(const FName Name);
	/** The menu as shown with the context: a new menu each time. */
	TSharedPtr<UToolMenu> GenerateMenu(const FName Name, const FToolMenuContext& InMenuContext);
	TSharedRef<SWidget> GenerateWidget(const FName Name, const FToolMenuContext& InMenuContext);
	static TSharedRef<SWidget> GenerateWidget(const UToolMenu& Menu);
	void RefreshAllWidgets() {}

	/** The owner entries are filed under while an FToolMenuOwnerScoped lives. */
	static FToolMenuOwner CurrentOwner();
	static void PushOwner(const FToolMenuOwner& InOwner);
	static void PopOwner(const FToolMenuOwner& InOwner);
	/** Names of every menu known, registered or only extended. */
	TArray<FName> GetMenuNames() const;
	/** Forgets every menu and startup callback (between tests). */
	void ResetForTesting();

private:
	TMap<FName, TSharedPtr<UToolMenu>> Menus;
};
