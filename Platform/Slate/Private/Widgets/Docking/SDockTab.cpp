/*
 * Closes and activates dock tabs and builds the tree of workspace items. Closing asks for
 * permission, marks the tab closed, tells its own listener and then the tab manager, and last
 * destroys a floating window.
 */
#include "Widgets/Docking/SDockTab.h"

#include "Framework/Application/SlateApplication.h"
#include "Framework/Docking/TabManager.h"
#include "Framework/Docking/WorkspaceItem.h"

void SDockTab::Construct(const FArguments& InArgs)
{
	TabRole = InArgs._TabRole;
	Label = InArgs._Label;
	OnTabClosed = InArgs._OnTabClosed;
	CanCloseTab = InArgs._OnCanCloseTab;
	ChildSlot.Padding(InArgs._ContentPadding)[InArgs._Content.Widget];
}

bool SDockTab::RequestCloseTab()
{
	// Closing again reports success without notifying anyone twice.
	if (bClosed)
	{
		return true;
	}
	// An unbound delegate counts as consent; a refusal leaves the tab's state untouched.
	if (CanCloseTab.IsBound() && !CanCloseTab.Execute())
	{
		return false;
	}
	// Set before the callbacks run, so a listener that requests the close again returns at once
	// instead of recursing.
	bClosed = true;
	bForeground = false;
	// This strong reference keeps the tab alive while listeners drop theirs.
	const TSharedRef<SDockTab> Self = SharedThis(this);
	OnTabClosed.ExecuteIfBound(Self);
	FGlobalTabmanager::Get()->OnTabClosed(Self);
	// The window is pinned before the member is cleared, as it is still needed below.
	const TSharedPtr<SWindow> Window = ParentWindow.Pin();
	ParentWindow.Reset();
	// A docked tab leaves the root window standing; a floating one takes its window along.
	if (Window.IsValid() && Window != FGlobalTabmanager::Get()->GetRootWindow())
	{
		if (FSlateApplication::IsInitialized())
		{
			FSlateApplication::Get().DestroyWindowImmediately(Window.ToSharedRef());
		}
	}
	return true;
}

void SDockTab::ActivateInParent()
{
	bForeground = true;
	if (const TSharedPtr<SWindow> Window = ParentWindow.Pin())
	{
		Window->BringToFront();
		if (FSlateApplication::IsInitialized())
		{
			FSlateApplication::Get().SetActiveTopLevelWindow(Window);
		}
	}
}

TSharedRef<FWorkspaceItem> FWorkspaceItem::NewGroup(const FText& DisplayName, const FSlateIcon& Icon, bool bSortChildren)
{
	return MakeShared<FWorkspaceItem>(DisplayName, FText::GetEmpty(), Icon);
}

TSharedRef<FWorkspaceItem> FWorkspaceItem::NewGroup(const FText& DisplayName, const FText& TooltipText, const FSlateIcon& Icon, bool bSortChildren)
{
	return MakeShared<FWorkspaceItem>(DisplayName, TooltipText, Icon);
}

TSharedRef<FWorkspaceItem> FWorkspaceItem::AddGroup(const FText& InDisplayName, const FSlateIcon& InIcon, bool bSortChildren)
{
	TSharedRef<FWorkspaceItem> Group = NewGroup(InDisplayName, InIcon, bSortChildren);
	AddItem(Group);
	return Group;
}

void FWorkspaceItem::AddItem(const TSharedRef<FWorkspaceItem>& Item)
{
	// AsShared requires that this item is already owned by a shared pointer.
	Item->Parent = AsShared();
	Children.Add(Item);
}

void FWorkspaceItem::RemoveItem(const TSharedRef<FWorkspaceItem>& Item)
{
	Children.Remove(Item);
}
