/*
 * Keeps tab spawners and live tabs by id, and gives each spawned tab a place on screen.
 * TryInvokeTab is the way in: it brings a live tab forward, or finds a spawner, runs its delegate
 * in SpawnTab and hands the result to FGlobalTabmanager::PlaceNewTab. Placement is shared by all
 * managers, because the global one holds the root window and the dock column built inside it. The
 * root window, column and frame are held weakly there, so they are pinned and checked on each use.
 * OnTabClosed takes a tab back out of the live list and the column.
 */
#include "Framework/Docking/TabManager.h"

#include "Framework/Application/SlateApplication.h"
#include "HAL/PlatformApplicationMisc.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SNullWidget.h"
#include "Widgets/SWindow.h"

// The entry and its group refer to each other: the entry holds the group and the group lists the
// tab id. Both sides change together here, and setting the same group again still leaves the id
// listed.
FTabSpawnerEntry& FTabSpawnerEntry::SetGroup(const TSharedRef<FWorkspaceItem>& InGroup)
{
	if (Group.IsValid())
	{
		Group->RemoveTabId(TabId);
	}
	Group = InGroup;
	InGroup->AddTabId(TabId);
	return *this;
}

// An id has at most one entry in Spawners, since an older one is removed before the new one is
// added at the end. The returned reference is to an entry owned by that list, so it must not be
// kept past unregistering the id.
FTabSpawnerEntry& FTabManager::RegisterTabSpawner(const FName TabId, const FOnSpawnTab& OnSpawnTab)
{
	UnregisterTabSpawner(TabId);
	Spawners.Add(MakeShared<FTabSpawnerEntry>(TabId, OnSpawnTab));
	return *Spawners.Last();
}

bool FTabManager::UnregisterTabSpawner(const FName TabId)
{
	// The predicate does work as well as matching: a matching entry leaves its group before the
	// list lets go of it. The result is true when at least one entry went.
	return Spawners.RemoveAll([&TabId](const TSharedRef<FTabSpawnerEntry>& Entry)
	{
		if (Entry->GetTabType() != TabId)
		{
			return false;
		}
		if (Entry->GetGroup().IsValid())
		{
			Entry->GetGroup()->RemoveTabId(TabId);
		}
		return true;
	}) > 0;
}

void FTabManager::UnregisterAllTabSpawners()
{
	Spawners.Empty();
}

bool FTabManager::HasTabSpawner(FName TabId) const
{
	return FindSpawnerForTab(TabId).IsValid();
}

// The pointer does not own the entry; it is null for an unknown id and must not outlive the
// registration.
const FTabSpawnerEntry* FTabManager::FindTabSpawner(FName TabId) const
{
	return FindSpawnerForTab(TabId).Get();
}

TArray<FName> FTabManager::GetTabSpawnerIds() const
{
	TArray<FName> Ids;
	for (const TSharedRef<FTabSpawnerEntry>& Entry : Spawners)
	{
		Ids.Add(Entry->GetTabType());
	}
	return Ids;
}

TSharedPtr<FTabSpawnerEntry> FTabManager::FindSpawnerForTab(FName TabId) const
{
	for (const TSharedRef<FTabSpawnerEntry>& Entry : Spawners)
	{
		if (Entry->GetTabType() == TabId)
		{
			return Entry;
		}
	}
	return nullptr;
}

TSharedPtr<SDockTab> FTabManager::FindExistingLiveTab(const FName TabId) const
{
	for (const TSharedRef<SDockTab>& Tab : LiveTabs)
	{
		// The layout identifier is what SpawnTab stamps on a tab, so tabs are found by their
		// spawner's id and not by their label. A closed tab still in the list is passed over,
		// which lets a new one be spawned.
		if (Tab->GetLayoutIdentifier() == TabId && !Tab->IsClosed())
		{
			return Tab;
		}
	}
	return nullptr;
}

TArray<TSharedRef<SDockTab>> FTabManager::GetLiveTabs() const
{
	return LiveTabs;
}

// The spawn delegate must be bound, which TryInvokeTab checks before coming here. An icon or label
// set by the delegate is kept, and the spawner's own fill the gaps. The label has to be settled
// before placement, because PlaceNewTab may use it as a window title.
TSharedRef<SDockTab> FTabManager::SpawnTab(FTabSpawnerEntry& Spawner)
{
	const TSharedPtr<SWindow> Owner = FGlobalTabmanager::Get()->GetRootWindow();
	TSharedRef<SDockTab> Tab = Spawner.GetSpawnDelegate().Execute(FSpawnTabArgs(Owner, Spawner.GetTabType()));
	Tab->SetLayoutIdentifier(Spawner.GetTabType());
	if (!Tab->GetTabIcon().IsSet())
	{
		Tab->SetTabIcon(Spawner.GetIcon());
	}
	if (Tab->GetTabLabel().IsEmpty())
	{
		Tab->SetLabel(Spawner.GetDisplayName());
	}
	LiveTabs.Add(Tab);
	FGlobalTabmanager::Get()->PlaceNewTab(Tab);
	return Tab;
}

TSharedPtr<SDockTab> FTabManager::TryInvokeTab(const FName TabId)
{
	if (!FSlateApplication::IsInitialized())
	{
		return nullptr;
	}
	// Invoking an id whose tab is open activates that tab instead of running the delegate a second
	// time.
	if (const TSharedPtr<SDockTab> Existing = FindExistingLiveTab(TabId))
	{
		Existing->ActivateInParent();
		return Existing;
	}
	const TSharedPtr<FTabSpawnerEntry> Spawner = FindSpawnerForTab(TabId);
	if (!Spawner.IsValid() || !Spawner->GetSpawnDelegate().IsBound())
	{
		return nullptr;
	}
	TSharedRef<SDockTab> Tab = SpawnTab(*Spawner);
	Tab->ActivateInParent();
	return Tab;
}

void FTabManager::OnTabClosed(const TSharedRef<SDockTab>& Tab)
{
	LiveTabs.Remove(Tab);
}

const TSharedRef<FGlobalTabmanager>& FGlobalTabmanager::Get()
{
	// Made on the first call and shared from then on.
	static const TSharedRef<FGlobalTabmanager> Instance = MakeShared<FGlobalTabmanager>();
	return Instance;
}

FTabSpawnerEntry& FGlobalTabmanager::RegisterNomadTabSpawner(const FName TabId, const FOnSpawnTab& OnSpawnTab)
{
	UnregisterNomadTabSpawner(TabId);
	NomadSpawners.Add(MakeShared<FTabSpawnerEntry>(TabId, OnSpawnTab));
	return *NomadSpawners.Last();
}

void FGlobalTabmanager::UnregisterNomadTabSpawner(const FName TabId)
{
	NomadSpawners.RemoveAll([&TabId](const TSharedRef<FTabSpawnerEntry>& Entry)
	{
		if (Entry->GetTabType() != TabId)
		{
			return false;
		}
		if (Entry->GetGroup().IsValid())
		{
			Entry->GetGroup()->RemoveTabId(TabId);
		}
		return true;
	});
}

bool FGlobalTabmanager::HasNomadTabSpawner(FName TabId) const
{
	return NomadSpawners.ContainsByPredicate([&TabId](const TSharedRef<FTabSpawnerEntry>& Entry) { return Entry->GetTabType() == TabId; });
}

TSharedPtr<FTabSpawnerEntry> FGlobalTabmanager::FindSpawnerForTab(FName TabId) const
{
	// Nomad spawners are searched first, so one of them hides an ordinary spawner registered here
	// under the same id.
	for (const TSharedRef<FTabSpawnerEntry>& Entry : NomadSpawners)
	{
		if (Entry->GetTabType() == TabId)
		{
			return Entry;
		}
	}
	return FTabManager::FindSpawnerForTab(TabId);
}

TSharedRef<FTabManager> FGlobalTabmanager::NewTabManager(const TSharedRef<SDockTab>& InOwnerTab)
{
	TSharedRef<FTabManager> Manager = MakeShared<FTabManager>(InOwnerTab);
	SubManagers.Add(Manager);
	return Manager;
}

void FGlobalTabmanager::SetRootWindow(const TSharedRef<SWindow>& InRootWindow)
{
	// The column and frame belong to the old window's content. Forgetting them makes the next
	// placement build new ones, while setting the same window again keeps its docked tabs where
	// they are.
	if (RootWindow.Pin() != InRootWindow)
	{
		DockArea.Reset();
		DockFrame.Reset();
	}
	RootWindow = InRootWindow;
}

TSharedPtr<SVerticalBox> FGlobalTabmanager::FindOrMakeDockArea()
{
	const TSharedPtr<SWindow> Root = RootWindow.Pin();
	if (!Root.IsValid())
	{
		return nullptr;
	}
	TSharedPtr<SVerticalBox> Area = DockArea.Pin();
	const TSharedPtr<SWidget> Frame = DockFrame.Pin();
	// Live pointers are not enough: the window must still show the frame built here. If its
	// content has been replaced since, a new frame is built around whatever it shows now.
	if (Area.IsValid() && Frame.IsValid() && Root->GetContent() == Frame.ToSharedRef())
	{
		return Area;
	}
	// The window keeps what it showed (the level editor's viewport) and gives the docked tabs a
	// column beside it; a window that showed nothing gives them all of it.
	const TSharedRef<SWidget> Existing = Root->GetContent();
	Area = SNew(SVerticalBox);
	TSharedRef<SHorizontalBox> Split = SNew(SHorizontalBox);
	if (Existing != SNullWidget::NullWidget)
	{
		// The column gives its width back when its last tab closes.
		const TWeakPtr<SVerticalBox> Column = Area;
		// Both widths are computed from the column's slot count each time they are read, so
		// opening or closing a tab needs no resizing call. If the share were 0.3, the old content
		// would take 0.7; with no tabs the column takes 0.0 and the old content 1.0.
		auto ColumnShare = [Column]()
		{
			const TSharedPtr<SVerticalBox> Tabs = Column.Pin();
			return Tabs.IsValid() && Tabs->NumSlots() > 0 ? DockedColumnShare : 0.0f;
		};
		Split->AddSlot().FillWidth(TAttribute<float>::CreateLambda([ColumnShare]() { return 1.0f - ColumnShare(); }))[Existing];
		Split->AddSlot().FillWidth(TAttribute<float>::CreateLambda(ColumnShare))[Area.ToSharedRef()];
	}
	else
	{
		Split->AddSlot().FillWidth(1.0f)[Area.ToSharedRef()];
	}
	Root->SetContent(Split);
	DockArea = Area;
	DockFrame = Split;
	return Area;
}

// With a root window the tab joins its column; without one it gets a window of its own, 800 by
// 600.
void FGlobalTabmanager::PlaceNewTab(const TSharedRef<SDockTab>& Tab)
{
	if (!FSlateApplication::IsInitialized())
	{
		return;
	}
	// The window is laid out at once, so the new tab has its place before the next frame.
	if (const TSharedPtr<SVerticalBox> Area = FindOrMakeDockArea())
	{
		// Equal fill weights share the height evenly: two tabs get half each, three a third each.
		Area->AddSlot().FillHeight(1.0f)[Tab];
		Tab->SetParentWindow(RootWindow.Pin());
		FSlateApplication::Get().ArrangeWindow(RootWindow.Pin().ToSharedRef());
		return;
	}
	TSharedRef<SWindow> Window = SNew(SWindow).Title(Tab->GetTabLabel()).ClientSize(FVector2D(800.0, 600.0))
		.DPIScale(FPlatformApplicationMisc::GetDPIScaleFactorAtPoint(0.0f, 0.0f))[Tab];
	FSlateApplication::Get().AddWindow(Window, true);
	Tab->SetParentWindow(Window);
	FSlateApplication::Get().ArrangeWindow(Window);
}

void FGlobalTabmanager::Undock(const TSharedRef<SDockTab>& Tab)
{
	if (const TSharedPtr<SVerticalBox> Area = DockArea.Pin())
	{
		Area->RemoveSlot(Tab);
	}
}

// Moves a tab into a new window. It is taken out of its old place first, either the dock column or
// the window it had to itself, so that two parents never hold it at once.
TSharedRef<SWindow> FGlobalTabmanager::FloatTab(const TSharedRef<SDockTab>& Tab, const FVector2D& Position, const FVector2D& Size)
{
	const TSharedPtr<SWindow> Old = Tab->GetParentWindow();
	const TSharedPtr<SWindow> Root = RootWindow.Pin();
	if (Old.IsValid() && Old == Root)
	{
		Undock(Tab);
	}
	else if (Old.IsValid())
	{
		// Emptied before it is destroyed, so the old window no longer holds the tab that is about
		// to move.
		Old->SetContent(SNullWidget::NullWidget);
		if (FSlateApplication::IsInitialized())
		{
			FSlateApplication::Get().DestroyWindowImmediately(Old.ToSharedRef());
		}
	}
	TSharedRef<SWindow> Window = SNew(SWindow).Title(Tab->GetTabLabel()).ClientSize(Size).ScreenPosition(Position)
		.DPIScale(FPlatformApplicationMisc::GetDPIScaleFactorAtPoint((float)Position.X, (float)Position.Y))[Tab];
	if (FSlateApplication::IsInitialized())
	{
		if (Root.IsValid())
		{
			FSlateApplication::Get().AddWindowAsNativeChild(Window, Root.ToSharedRef(), true);
		}
		else
		{
			FSlateApplication::Get().AddWindow(Window, true);
		}
	}
	// Recorded even without an application, so a later FloatTab knows which window to empty.
	Tab->SetParentWindow(Window);
	return Window;
}

void FGlobalTabmanager::OnTabClosed(const TSharedRef<SDockTab>& Tab)
{
	FTabManager::OnTabClosed(Tab);
	Undock(Tab);
}

void FGlobalTabmanager::CloseAllAreas()
{
	// The loop runs over a copy, because OnTabClosed removes from LiveTabs and would otherwise
	// change the array being walked.
	const TArray<TSharedRef<SDockTab>> Tabs = LiveTabs;
	for (const TSharedRef<SDockTab>& Tab : Tabs)
	{
		Tab->RequestCloseTab();
	}
	// Whatever is still listed after its close request is dropped too.
	LiveTabs.Empty();
	RootWindow.Reset();
	DockArea.Reset();
	DockFrame.Reset();
}

void FGlobalTabmanager::ResetForTesting()
{
	// Closes tabs over a copy as CloseAllAreas does, then also forgets spawners and sub-managers,
	// so one test's registrations do not reach the next.
	const TArray<TSharedRef<SDockTab>> Tabs = LiveTabs;
	for (const TSharedRef<SDockTab>& Tab : Tabs)
	{
		Tab->RequestCloseTab();
	}
	LiveTabs.Empty();
	Spawners.Empty();
	NomadSpawners.Empty();
	SubManagers.Empty();
	RootWindow.Reset();
	DockArea.Reset();
	DockFrame.Reset();
}
