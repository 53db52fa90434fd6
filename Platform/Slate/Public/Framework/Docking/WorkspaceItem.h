// FWorkspaceItem: a group of tab spawners in the window menu (a category with a name and icon).
#pragma once

#include "CoreMinimal.h"
#include "Textures/SlateIcon.h"

// Forms a tree of named groups, each listing the ids of the tabs filed under it. A group owns its
// children through shared references and points back to its parent weakly, so holding a child does
// not keep the parent alive. Tabs are held by name only, which leaves the group independent of the
// spawners' lifetime.
class SLATE_API FWorkspaceItem : public TSharedFromThis<FWorkspaceItem>
{
public:
	static TSharedRef<FWorkspaceItem> NewGroup(const FText& DisplayName, const FSlateIcon& Icon = FSlateIcon(), bool bSortChildren = false);
	static TSharedRef<FWorkspaceItem> NewGroup(const FText& DisplayName, const FText& TooltipText, const FSlateIcon& Icon = FSlateIcon(), bool bSortChildren = false);

	TSharedRef<FWorkspaceItem> AddGroup(const FText& DisplayName, const FSlateIcon& Icon = FSlateIcon(), bool bSortChildren = false);
	void AddItem(const TSharedRef<FWorkspaceItem>& Item);
	void RemoveItem(const TSharedRef<FWorkspaceItem>& Item);
	const FText& GetDisplayName() const { return DisplayName; }
	const FText& GetTooltipText() const { return TooltipText; }
	const FSlateIcon& GetIcon() const { return Icon; }
	const TArray<TSharedRef<FWorkspaceItem>>& GetChildItems() const { return Children; }
	// Null for a group without a parent and for one whose parent has been destroyed, so test it
	// before use.
	TSharedPtr<FWorkspaceItem> GetParent() const { return Parent.Pin(); }
	/** Tabs filed under this group, by id. */
	void AddTabId(FName TabId) { TabIds.AddUnique(TabId); }
	void RemoveTabId(FName TabId) { TabIds.Remove(TabId); }
	const TArray<FName>& GetTabIds() const { return TabIds; }

	FWorkspaceItem(const FText& InDisplayName, const FText& InTooltipText, const FSlateIcon& InIcon)
		: DisplayName(InDisplayName), TooltipText(InTooltipText), Icon(InIcon)
	{
	}

private:
	FText DisplayName;
	FText TooltipText;
	FSlateIcon Icon;
	TArray<TSharedRef<FWorkspaceItem>> Children;
	// Weak because Children holds strong references: a strong link back would make a cycle that
	// never frees.
	TWeakPtr<FWorkspaceItem> Parent;
	TArray<FName> TabIds;
};
