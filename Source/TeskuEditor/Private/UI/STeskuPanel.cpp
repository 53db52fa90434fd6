/*
 * The main panel: it tracks the active tab, shows its name as the page title and remembers it in
 * the project's user state. Every tab change goes through SetActiveTab, whether it comes from
 * OpenTab by name or from ShowInProject and ShowRemoteLibrary, which also choose the Library's
 * view. The latest constructed panel registers itself in GLivePanel, where Get finds it.
 */
#include "UI/STeskuPanel.h"

#include "Settings/TeskuProjectUserState.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

const FTeskuUiActions& STeskuPanel::UiActions()
{
	static const FTeskuUiActions Actions = TeskuUi::MakeActions({
		{TEXT("Header.CheckUpdate"), TEXT("check_update")},
		{TEXT("Header.State"), TEXT("get_state")},
		{TEXT("Header.RelayConnect"), TEXT("relay_connect")},
		{TEXT("Header.RelayDisconnect"), TEXT("relay_disconnect")},
	});
	return Actions;
}

const TArray<FString>& STeskuPanel::UiInputs()
{
	static const TArray<FString> Inputs = TeskuUi::MakeInputs({TEXT("Header.Settings"), TEXT("Header.Connection"), TEXT("Header.Servers"),
		TEXT("Header.ConnectAgent"), TEXT("Header.SetKey"), TEXT("Header.GetUpdate"), TEXT("Header.Links"), TEXT("Header.Credits"),
		TEXT("Tab.Library"), TEXT("Tab.Create"), TEXT("Tab.Retexture"), TEXT("Tab.Jobs"), TEXT("Retexture.Mode.Retexture"),
		TEXT("Retexture.Mode.AutoPbr")});
	return Inputs;
}

namespace Tesku::Private::Panel
{
	// Weak, so that being findable through Get does not keep the panel alive.
	TWeakPtr<STeskuPanel> GLivePanel;
}

// By the time a shared widget's destructor runs, weak pointers to it no longer pin. A valid
// GLivePanel here therefore means another panel, which must stay registered.
STeskuPanel::~STeskuPanel()
{
	// A newer panel may already have taken the place.
	if (!Tesku::Private::Panel::GLivePanel.IsValid()) { Tesku::Private::Panel::GLivePanel.Reset(); }
}

void STeskuPanel::Construct(const FArguments&)
{
	const UTeskuProjectUserState* State = UTeskuProjectUserState::Get();
	const int32 Stored = State ? State->LastTab : 0;
	// The stored index may not fit the tab list, so it is checked first: with four tabs, a stored
	// 7 or -1 falls back to 0, the Library.
	ActiveTab = TabNames().IsValidIndex(Stored) ? Stored : 0;
	ChildSlot
	[
		SNew(SVerticalBox)
		+ SVerticalBox::Slot().AutoHeight()[SAssignNew(PageTitle, STextBlock).Text(FText::FromString(GetActiveTabName()))]
	];
	// SharedThis needs a shared pointer to own the widget already, which holds in Construct but
	// not in a constructor.
	Tesku::Private::Panel::GLivePanel = SharedThis(this);
}

TSharedPtr<STeskuPanel> STeskuPanel::Get()
{
	return Tesku::Private::Panel::GLivePanel.Pin();
}

const TArray<FString>& STeskuPanel::TabNames()
{
	// The order matters: the position is what LastTab stores between sessions, and ShowInProject
	// and ShowRemoteLibrary open the Library as index 0. Moving a name changes what both mean.
	static const TArray<FString> Names = {TEXT("Library"), TEXT("Create"), TEXT("Retexture"), TEXT("Jobs")};
	return Names;
}

bool STeskuPanel::OpenTab(const FString& TabName)
{
	// Case is ignored, so "jobs" opens index 3. An unknown name returns false and leaves the
	// active tab as it was.
	const int32 Index = TabNames().IndexOfByPredicate([&TabName](const FString& Name) { return Name.Equals(TabName, ESearchCase::IgnoreCase); });
	if (Index == INDEX_NONE) { return false; }
	SetActiveTab(Index);
	return true;
}

FString STeskuPanel::GetActiveTabName() const
{
	// Indexes without a check, relying on ActiveTab being a valid tab index.
	return TabNames()[ActiveTab];
}

void STeskuPanel::ShowInProject(const FString& SearchText)
{
	SetActiveTab(0);
	LibraryView = ELibraryView::Project;
	LibrarySearchText = SearchText;
	// The count rises on every call, so a repeated request differs from the last one even when the
	// text is the same.
	++LibrarySearchCount;
}

void STeskuPanel::ShowRemoteLibrary()
{
	SetActiveTab(0);
	LibraryView = ELibraryView::Remote;
}

// Index must be valid in TabNames(), since the title lookup below uses it unchecked; Construct and
// OpenTab test theirs beforehand.
void STeskuPanel::SetActiveTab(int32 Index)
{
	ActiveTab = Index;
	if (PageTitle.IsValid()) { PageTitle->SetText(FText::FromString(GetActiveTabName())); }
	UTeskuProjectUserState* State = UTeskuProjectUserState::Get();
	// Saves only on a real change, so choosing the open tab again writes nothing. Without a user
	// state the tab still switches but is not remembered.
	if (State && State->LastTab != Index)
	{
		State->LastTab = Index;
		State->Save();
	}
}
