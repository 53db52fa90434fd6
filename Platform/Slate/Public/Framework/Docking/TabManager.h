// FTabManager and FGlobalTabmanager: tab spawners by id, one live tab per id (invoking it again
// brings it forward), nomad tabs of the whole editor, tab managers per asset editor, and the
// editor's root window, where new tabs dock. Without an application no tab can be shown, so none
// is invoked.
#pragma once

#include "CoreMinimal.h"
#include "Framework/Docking/WorkspaceItem.h"
#include "Textures/SlateIcon.h"
#include "Widgets/Docking/SDockTab.h"

class SWindow;

/** What a spawner is told when its tab is made. */
struct FSpawnTabArgs
{
	FSpawnTabArgs(const TSharedPtr<SWindow>& InOwnerWindow, FName InTabId) : OwnerWindow(InOwnerWindow), TabId(InTabId) {}
	TSharedPtr<SWindow> GetOwnerWindow() const { return OwnerWindow; }
	FName GetTabId() const { return TabId; }

private:
	TSharedPtr<SWindow> OwnerWindow;
	FName TabId;
};

DECLARE_DELEGATE_RetVal_OneParam(TSharedRef<SDockTab>, FOnSpawnTab, const FSpawnTabArgs&);

namespace ETabSpawnerMenuType
{
	enum Type : uint8 { Enabled, Disabled, Hidden };
}

/** One registered spawner and what the window menu shows of it. */
class SLATE_API FTabSpawnerEntry
{
public:
	FTabSpawnerEntry(FName InTabId, const FOnSpawnTab& InOnSpawnTab) : TabId(InTabId), OnSpawnTab(InOnSpawnTab) {}

	FTabSpawnerEntry& SetDisplayName(const FText& InName) { DisplayName = InName; return *this; }
	FTabSpawnerEntry& SetTooltipText(const FText& InText) { TooltipText = InText; return *this; }
	FTabSpawnerEntry& SetIcon(const FSlateIcon& InIcon) { Icon = InIcon; return *this; }
	FTabSpawnerEntry& SetGroup(const TSharedRef<FWorkspaceItem>& InGroup);
	FTabSpawnerEntry& SetMenuType(const TAttribute<ETabSpawnerMenuType::Type>& InType) { MenuType = InType; return *this; }

	FName GetTabType() const { return TabId; }
	const FText& GetDisplayName() const { return DisplayName; }
	const FText& GetTooltipText() const { return TooltipText; }
	const FSlateIcon& GetIcon() const { return Icon; }
	TSharedPtr<FWorkspaceItem> GetGroup() const { return Group; }
	ETabSpawnerMenuType::Type GetMenuType() const { return MenuType.Get(ETabSpawnerMenuType::Enabled); }
	const FOnSpawnTab& GetSpawnDelegate() const { return OnSpawnTab; }

private:
	FName TabId;
	FOnSpawnTab OnSpawnTab;
	FText DisplayName;
	FText TooltipText;
	FSlateIcon Icon;
	TSharedPtr<FWorkspaceItem> Group;
	TAttribute<ETabSpawnerMenuType::Type> MenuType;
};

class SLATE_API FTabManager : public TSharedFromThis<FTabManager>
{
public:
	explicit FTabManager(const TSharedPtr<SDockTab>& InOwnerTab = nullptr) : OwnerTab(InOwnerTab) {}
	virtual ~FTabManager() = default;

	FTabSpawnerEntry& RegisterTabSpawner(const FName TabId, const FOnSpawnTab& OnSpawnTab);
	bool UnregisterTabSpawner(const FName TabId);
	void UnregisterAllTabSpawners();
	bool HasTabSpawner(FName TabId) const;
	const FTabSpawnerEntry* FindTabSpawner(FName TabId) const;
	/** Spawners in the order they were registered. */
	TArray<FName> GetTabSpawnerIds() const;

	/** The live tab with the id brought forward, or a new one from its spawner; null without one
	 *  or without an application. */
	TSharedPtr<SDockTab> TryInvokeTab(const FName TabId);
	TSharedPtr<SDockTab> FindExistingLiveTab(const FName TabId) const;
	/** Live tabs, oldest first. */
	TArray<TSharedRef<SDockTab>> GetLiveTabs() const;
	TSharedPtr<SDockTab> GetOwnerTab() const { return OwnerTab.Pin(); }
	/** Tells the manager a tab closed, so the id can be spawned again. */
	virtual void OnTabClosed(const TSharedRef<SDockTab>& Tab);

protected:
	virtual TSharedPtr<FTabSpawnerEntry> FindSpawnerForTab(FName TabId) const;
	TSharedRef<SDockTab> SpawnTab(FTabSpawnerEntry& Spawner);

	TArray<TSharedRef<FTabSpawnerEntry>> Spawners;
	TArray<TSharedRef<SDockTab>> LiveTabs;
	TWeakPtr<SDockTab> OwnerTab;
};

class SLATE_API FGlobalTabmanager : public FTabManager
{
public:
	static const TSharedRef<FGlobalTabmanager>& Get();

	FTabSpawnerEntry& RegisterNomadTabSpawner(const FName TabId, const FOnSpawnTab& OnSpawnTab);
	void UnregisterNomadTabSpawner(const FName TabId);
	bool HasNomadTabSpawner(FName TabId) const;
	/** A tab manager for a major tab (an asset editor's), whose spawners live in it. */
	TSharedRef<FTabManager> NewTabManager(const TSharedRef<SDockTab>& InOwnerTab);
	void SetRootWindow(const TSharedRef<SWindow>& InRootWindow);
	TSharedPtr<SWindow> GetRootWindow() const { return RootWindow.Pin(); }
	/** Shows a new tab: docked in the root window when there is one (in a column beside what the
	 *  window shows), else in a window of its own. */
	void PlaceNewTab(const TSharedRef<SDockTab>& Tab);
	/** Moves a tab into a floating window of that position and size, a child of the root window
	 *  (what a user does by dragging the tab out). The window is answered. */
	TSharedRef<SWindow> FloatTab(const TSharedRef<SDockTab>& Tab, const FVector2D& Position, const FVector2D& Size);
	/** Closes every live tab and forgets the root window, keeping the spawners (the editor's
	 *  interface going down). */
	void CloseAllAreas();
	/** Closes every live tab and forgets every spawner and sub-manager (between tests). */
	void ResetForTesting();

	virtual void OnTabClosed(const TSharedRef<SDockTab>& Tab) override;

protected:
	virtual TSharedPtr<FTabSpawnerEntry> FindSpawnerForTab(FName TabId) const override;

private:
	/** The root window's dock area, made around its content at the first docked tab. */
	TSharedPtr<class SVerticalBox> FindOrMakeDockArea();
	void Undock(const TSharedRef<SDockTab>& Tab);

	TArray<TSharedRef<FTabSpawnerEntry>> NomadSpawners;
	TArray<TWeakPtr<FTabManager>> SubManagers;
	TWeakPtr<SWindow> RootWindow;
	TWeakPtr<class SVerticalBox> DockArea;
	/** The root window's content once tabs dock: what it showed, then the column of docked tabs. */
	TWeakPtr<SWidget> DockFrame;
	/** The part of the root window's width the docked tabs take beside what it shows. */
	static constexpr float DockedColumnShare = 0.35f;
};
