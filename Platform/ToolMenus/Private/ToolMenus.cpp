/*
 * Keeps a process-wide registry of named menus and turns one into a widget on demand. Registration
 * code finds or creates a menu and adds sections and entries, which take the owner on top of a
 * shared stack unless they bring their own, so that one call can later take out what an owner
 * added. Opening has two steps: GenerateMenu merges the parent chain into a fresh copy and runs
 * the dynamic parts with the opening context, then GenerateWidget feeds that copy to an
 * FMenuBuilder.
 */
#include "ToolMenus.h"

#include "Framework/MultiBox/MultiBoxBuilder.h"
#include "Widgets/SNullWidget.h"

namespace Tesku::Private::ToolMenus
{
	// The last element is the current owner. As a function-local static, the stack is built on
	// first use, so owners can be pushed during the static initialisation of other code.
	TArray<FToolMenuOwner>& OwnerStack()
	{
		static TArray<FToolMenuOwner> Stack;
		return Stack;
	}

	FSimpleMulticastDelegate& StartupCallbacks()
	{
		static FSimpleMulticastDelegate Callbacks;
		return Callbacks;
	}

	/** Copies a section's entries into the made menu, making dynamic entries with the context. */
	void AppendSection(FToolMenuSection& Into, const FToolMenuSection& From, const FToolMenuContext& Context)
	{
		// A child section without a label keeps the one its parent gave. The text is evaluated
		// only for this test; the attribute itself is copied, so a bound label stays live.
		if (!From.Label.Get(FText::GetEmpty()).IsEmpty())
		{
			Into.Label = From.Label;
		}
		for (const FToolMenuEntry& Entry : From.Blocks)
		{
			if (Entry.DynamicConstruct.IsBound())
			{
				// The delegate fills a scratch section, so the name replacement in
				// FToolMenuSection::AddEntry acts only among the entries it makes and cannot
				// overwrite ones already merged. The dynamic entry is a placeholder and is not
				// copied itself.
				FToolMenuSection Made(Into.Name, Into.Label);
				Made.Context = Context;
				Entry.DynamicConstruct.Execute(Made);
				for (const FToolMenuEntry& Dynamic : Made.Blocks)
				{
					Into.Blocks.Add(Dynamic);
				}
				continue;
			}
			Into.Blocks.Add(Entry);
		}
	}

	// Declared ahead because the two functions call each other: AddEntry fills submenus through
	// FillBuilder.
	void FillBuilder(FMenuBuilder& Builder, const UToolMenu& Menu);

	// The tests run from the most specific kind to the plain entry, and the first match wins. An
	// entry with both a submenu and a command is therefore shown as a submenu.
	void AddEntry(FMenuBuilder& Builder, const FToolMenuEntry& Entry, const FToolMenuContext& Context)
	{
		const FSlateIcon Icon = Entry.Icon.Get(FSlateIcon());
		if (Entry.Type == EMultiBlockType::Separator)
		{
			Builder.AddMenuSeparator(Entry.Name);
			return;
		}
		if (Entry.Type == EMultiBlockType::Widget && Entry.Widget.IsValid())
		{
			Builder.AddWidget(Entry.Widget.ToSharedRef(), Entry.Label.Get(FText::GetEmpty()));
			return;
		}
		if (Entry.IsSubMenu())
		{
			// The submenu is built later, when the builder calls the lambda, by which time the
			// made menu may be gone. Name, delegate and context are therefore captured by value.
			const FNewToolMenuDelegate MakeMenu = Entry.SubMenu;
			const FToolMenuContext SubContext = Context;
			const FName SubName = Entry.Name;
			Builder.AddSubMenu(Entry.Label, Entry.ToolTip, FNewMenuDelegate::CreateLambda([MakeMenu, SubContext, SubName](FMenuBuilder& SubBuilder)
			{
				// Lives only for this call. The delegate must not keep the pointer, and
				// FillBuilder has to run before the lambda returns.
				UToolMenu SubMenu(SubName, NAME_None, EMultiBoxType::Menu);
				SubMenu.Context = SubContext;
				MakeMenu.ExecuteIfBound(&SubMenu);
				FillBuilder(SubBuilder, SubMenu);
			}), Entry.bOpenSubMenuOnClick, Icon);
			return;
		}
		if (Entry.IsCommand())
		{
			// A list set on the entry wins over those of the context. The lookup is done once, as
			// the entry is built, and the lambdas hold the list alive. With no list the entry
			// still appears, but CanExecuteAction answers false.
			TSharedPtr<const FUICommandList> List = Entry.CommandList.IsValid() ? Entry.CommandList : Context.GetActionListForCommand(Entry.Command);
			const TSharedRef<const FUICommandInfo> Command = Entry.Command.ToSharedRef();
			const FUIAction Action(
				FExecuteAction::CreateLambda([List, Command]() { if (List.IsValid()) { List->ExecuteAction(Command); } }),
				FCanExecuteAction::CreateLambda([List, Command]() { return List.IsValid() && List->CanExecuteAction(Command); }),
				FGetActionCheckState::CreateLambda([List, Command]() { return List.IsValid() ? List->GetCheckState(Command) : ECheckBoxState::Unchecked; }));
			// Label, tooltip and icon each fall back to the command's own separately, so an entry
			// can override just one of them.
			Builder.AddMenuEntry(Entry.Label.IsSet() ? Entry.Label : TAttribute<FText>(Command->GetLabel()),
				Entry.ToolTip.IsSet() ? Entry.ToolTip : TAttribute<FText>(Command->GetDescription()), Icon.IsSet() ? Icon : Command->GetIcon(), Action, Entry.Name,
				Command->GetUserInterfaceType());
			return;
		}
		Builder.AddMenuEntry(Entry.Label, Entry.ToolTip, Icon, Entry.Action.Resolve(Context), Entry.Name, Entry.UserInterfaceActionType);
	}

	void FillBuilder(FMenuBuilder& Builder, const UToolMenu& Menu)
	{
		for (const FToolMenuSection& Section : Menu.Sections)
		{
			Builder.BeginSection(Section.Name, Section.Label);
			for (const FToolMenuEntry& Entry : Section.Blocks)
			{
				AddEntry(Builder, Entry, Menu.Context);
			}
			Builder.EndSection();
		}
	}
}

// Turns a context-aware action into the plain FUIAction that the builder takes, by binding a copy
// of the context into each delegate. ToolAction counts only when its execute delegate is bound;
// otherwise the plain Action is returned as it stands.
FUIAction FToolUIActionChoice::Resolve(const FToolMenuContext& Context) const
{
	if (!ToolAction.ExecuteAction.IsBound())
	{
		return Action;
	}
	const FToolUIAction Tool = ToolAction;
	FUIAction Resolved;
	Resolved.ExecuteAction = FExecuteAction::CreateLambda([Tool, Context]() { Tool.ExecuteAction.ExecuteIfBound(Context); });
	// The optional delegates are wrapped only when bound. An unbound one stays unbound in the
	// result, so FUIAction's own default applies, and the lambda can call Execute without a check.
	if (Tool.CanExecuteAction.IsBound())
	{
		Resolved.CanExecuteAction = FCanExecuteAction::CreateLambda([Tool, Context]() { return Tool.CanExecuteAction.Execute(Context); });
	}
	if (Tool.GetActionCheckState.IsBound())
	{
		Resolved.GetActionCheckState = FGetActionCheckState::CreateLambda([Tool, Context]() { return Tool.GetActionCheckState.Execute(Context); });
	}
	if (Tool.IsActionVisibleDelegate.IsBound())
	{
		Resolved.IsVisibleDelegate = FIsActionButtonVisible::CreateLambda([Tool, Context]() { return Tool.IsActionVisibleDelegate.Execute(Context); });
	}
	return Resolved;
}

// Copies the action mapped at this moment, so later changes to the list's mapping are not seen. A
// command the list doesn't map leaves both actions empty.
FToolUIActionChoice::FToolUIActionChoice(const TSharedPtr<const FUICommandInfo>& InCommand, const FUICommandList& InCommandList)
{
	if (const FUIAction* Mapped = InCommandList.GetActionForCommand(InCommand))
	{
		Action = *Mapped;
	}
}

FToolMenuOwnerScoped::FToolMenuOwnerScoped(const FToolMenuOwner& InOwner) : Owner(InOwner)
{
	UToolMenus::PushOwner(InOwner);
}

FToolMenuOwnerScoped::~FToolMenuOwnerScoped()
{
	UToolMenus::PopOwner(Owner);
}

FToolMenuEntry FToolMenuEntry::InitMenuEntry(const FName InName, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip,
	const TAttribute<FSlateIcon>& InIcon, const FToolUIActionChoice& InAction, const EUserInterfaceActionType InUserInterfaceActionType, const FName)
{
	FToolMenuEntry Entry;
	Entry.Name = InName;
	Entry.Label = InLabel;
	Entry.ToolTip = InToolTip;
	Entry.Icon = InIcon;
	Entry.Action = InAction;
	Entry.UserInterfaceActionType = InUserInterfaceActionType;
	return Entry;
}

FToolMenuEntry FToolMenuEntry::InitMenuEntry(const TSharedPtr<const FUICommandInfo>& InCommand, const TAttribute<FText>& InLabelOverride,
	const TAttribute<FText>& InToolTipOverride, const TAttribute<FSlateIcon>& InIconOverride, const FName, const FName InNameOverride)
{
	FToolMenuEntry Entry;
	// An explicit name wins; otherwise the command's name is used, so adding the same command
	// twice to a section replaces the first entry. With neither, the entry stays unnamed.
	Entry.Name = InNameOverride.IsNone() && InCommand.IsValid() ? InCommand->GetCommandName() : InNameOverride;
	Entry.Command = InCommand;
	Entry.Label = InLabelOverride;
	Entry.ToolTip = InToolTipOverride;
	Entry.Icon = InIconOverride;
	Entry.UserInterfaceActionType = InCommand.IsValid() ? InCommand->GetUserInterfaceType() : EUserInterfaceActionType::Button;
	return Entry;
}

// The bound delegate is what makes this a submenu, as Type keeps its default. If InMakeMenu is
// unbound, IsSubMenu is false and the entry is drawn as a plain one.
FToolMenuEntry FToolMenuEntry::InitSubMenu(const FName InName, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip,
	const FNewToolMenuDelegate& InMakeMenu, bool bInOpenSubMenuOnClick, const TAttribute<FSlateIcon>& InIcon)
{
	FToolMenuEntry Entry;
	Entry.Name = InName;
	Entry.Label = InLabel;
	Entry.ToolTip = InToolTip;
	Entry.SubMenu = InMakeMenu;
	Entry.bOpenSubMenuOnClick = bInOpenSubMenuOnClick;
	Entry.Icon = InIcon;
	return Entry;
}

FToolMenuEntry FToolMenuEntry::InitToolBarButton(const FName InName, const FToolUIActionChoice& InAction, const TAttribute<FText>& InLabel,
	const TAttribute<FText>& InToolTip, const TAttribute<FSlateIcon>& InIcon, const EUserInterfaceActionType InUserInterfaceActionType)
{
	FToolMenuEntry Entry = InitMenuEntry(InName, InLabel, InToolTip, InIcon, InAction, InUserInterfaceActionType);
	Entry.Type = EMultiBlockType::ToolBarButton;
	return Entry;
}

FToolMenuEntry FToolMenuEntry::InitToolBarButton(const TSharedPtr<const FUICommandInfo>& InCommand, const TAttribute<FText>& InLabelOverride,
	const TAttribute<FText>& InToolTipOverride, const TAttribute<FSlateIcon>& InIconOverride)
{
	FToolMenuEntry Entry = InitMenuEntry(InCommand, InLabelOverride, InToolTipOverride, InIconOverride);
	Entry.Type = EMultiBlockType::ToolBarButton;
	return Entry;
}

FToolMenuEntry FToolMenuEntry::InitWidget(const FName InName, const TSharedRef<SWidget>& InWidget, const FText& InLabel, bool bNoIndent)
{
	FToolMenuEntry Entry;
	Entry.Name = InName;
	Entry.Type = EMultiBlockType::Widget;
	Entry.Widget = InWidget;
	Entry.Label = InLabel;
	return Entry;
}

FToolMenuEntry FToolMenuEntry::InitSeparator(const FName InName)
{
	FToolMenuEntry Entry;
	Entry.Name = InName;
	Entry.Type = EMultiBlockType::Separator;
	return Entry;
}

// Adds a copy of the entry, or overwrites the one with the same name. The returned reference
// points into Blocks, so a later addition to or removal from the section can invalidate it.
FToolMenuEntry& FToolMenuSection::AddEntry(const FToolMenuEntry& Entry)
{
	// Copied first because the owner may have to be filled in, and because Entry may itself refer
	// to an element of Blocks, which Add could move.
	FToolMenuEntry Added = Entry;
	if (!Added.Owner.IsSet())
	{
		Added.Owner = UToolMenus::CurrentOwner();
	}
	// An entry of the same name replaces the older one where it stood.
	if (!Added.Name.IsNone())
	{
		// With Open and Save in the section, adding another Save overwrites index 1 and the order
		// stays the same. The new entry's owner comes with it, so unregistering the older owner no
		// longer removes it. Unnamed entries skip this search and pile up.
		for (FToolMenuEntry& Existing : Blocks)
		{
			if (Existing.Name == Added.Name)
			{
				Existing = Added;
				return Existing;
			}
		}
	}
	Blocks.Add(Added);
	return Blocks.Last();
}

FToolMenuEntry& FToolMenuSection::AddMenuEntry(const FName InName, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip,
	const TAttribute<FSlateIcon>& InIcon, const FToolUIActionChoice& InAction, const EUserInterfaceActionType UserInterfaceActionType)
{
	return AddEntry(FToolMenuEntry::InitMenuEntry(InName, InLabel, InToolTip, InIcon, InAction, UserInterfaceActionType));
}

FToolMenuEntry& FToolMenuSection::AddMenuEntry(const TSharedPtr<const FUICommandInfo>& InCommand, const TAttribute<FText>& InLabelOverride,
	const TAttribute<FText>& InToolTipOverride, const TAttribute<FSlateIcon>& InIconOverride)
{
	return AddEntry(FToolMenuEntry::InitMenuEntry(InCommand, InLabelOverride, InToolTipOverride, InIconOverride));
}

FToolMenuEntry& FToolMenuSection::AddSubMenu(const FName InName, const TAttribute<FText>& InLabel, const TAttribute<FText>& InToolTip,
	const FNewToolMenuDelegate& InMakeMenu, bool bInOpenSubMenuOnClick, const TAttribute<FSlateIcon>& InIcon)
{
	return AddEntry(FToolMenuEntry::InitSubMenu(InName, InLabel, InToolTip, InMakeMenu, bInOpenSubMenuOnClick, InIcon));
}

FToolMenuEntry& FToolMenuSection::AddSeparator(const FName InName)
{
	return AddEntry(FToolMenuEntry::InitSeparator(InName));
}

// Stores one placeholder that carries the delegate; AppendSection runs it each time the menu is
// made. Being named, it is replaced by a later entry of the same name like any other.
void FToolMenuSection::AddDynamicEntry(const FName InName, const FNewToolMenuSectionDelegate& InConstruct)
{
	FToolMenuEntry Entry;
	Entry.Name = InName;
	Entry.DynamicConstruct = InConstruct;
	AddEntry(Entry);
}

FToolMenuEntry* FToolMenuSection::FindEntry(const FName InName)
{
	for (FToolMenuEntry& Entry : Blocks)
	{
		if (Entry.Name == InName)
		{
			return &Entry;
		}
	}
	return nullptr;
}

// Finds the section or appends a new one. An existing section keeps its place, entries and owner,
// and its label changes only when one is passed. The reference points into Sections, so don't hold
// it across the addition of another section.
FToolMenuSection& UToolMenu::AddSection(const FName SectionName, const TAttribute<FText>& InLabel)
{
	if (FToolMenuSection* Existing = FindSection(SectionName))
	{
		if (InLabel.IsSet())
		{
			Existing->Label = InLabel;
		}
		return *Existing;
	}
	FToolMenuSection Section(SectionName, InLabel);
	Section.Owner = UToolMenus::CurrentOwner();
	Sections.Add(Section);
	return Sections.Last();
}

FToolMenuSection& UToolMenu::FindOrAddSection(const FName SectionName)
{
	FToolMenuSection* Existing = FindSection(SectionName);
	return Existing != nullptr ? *Existing : AddSection(SectionName);
}

FToolMenuSection* UToolMenu::FindSection(const FName SectionName)
{
	for (FToolMenuSection& Section : Sections)
	{
		if (Section.Name == SectionName)
		{
			return &Section;
		}
	}
	return nullptr;
}

// Only stores the delegate. GenerateMenu runs it against the menu being made, so what it adds
// there doesn't collect in the registered menu from one opening to the next.
void UToolMenu::AddDynamicSection(const FName SectionName, const FNewToolMenuDelegate& InConstruct)
{
	FToolMenuSection& Section = AddSection(SectionName);
	Section.DynamicSection = InConstruct;
}

FToolMenuEntry& UToolMenu::AddMenuEntry(const FName SectionName, const FToolMenuEntry& Args)
{
	return FindOrAddSection(SectionName).AddEntry(Args);
}

void UToolMenu::RemoveSection(const FName SectionName)
{
	Sections.RemoveAll([&SectionName](const FToolMenuSection& Section) { return Section.Name == SectionName; });
}

UToolMenus* UToolMenus::Get()
{
	static UToolMenus Instance;
	return &Instance;
}

FDelegateHandle UToolMenus::RegisterStartupCallback(const FSimpleMulticastDelegate::FDelegate& InDelegate)
{
	// Menus may be registered from the start here: the callback runs at once, and is kept so that
	// UnRegisterStartupCallback finds it.
	const FDelegateHandle Handle = Tesku::Private::ToolMenus::StartupCallbacks().Add(InDelegate);
	// Runs before the handle is returned, so the callback cannot count on its caller having stored
	// that handle yet.
	InDelegate.ExecuteIfBound();
	return Handle;
}

void UToolMenus::UnRegisterStartupCallback(FDelegateHandle InHandle)
{
	Tesku::Private::ToolMenus::StartupCallbacks().Remove(InHandle);
}

void UToolMenus::UnRegisterStartupCallback(const void* UserPointer)
{
	Tesku::Private::ToolMenus::StartupCallbacks().RemoveAll(UserPointer);
}

// Removes what an owner added in three steps per menu: its entries, the dynamic delegates of its
// sections, then those of its sections that are left empty. A section it owns that still holds
// another owner's entry stays, so that entry isn't lost with it.
void UToolMenus::UnregisterOwner(FToolMenuOwner InOwner)
{
	// An unset owner compares equal to another unset one, so without this test the call would
	// strip the entries that were added with no owner.
	if (!InOwner.IsSet())
	{
		return;
	}
	for (TPair<FName, TSharedPtr<UToolMenu>>& Pair : Get()->Menus)
	{
		UToolMenu& Menu = *Pair.Value;
		for (FToolMenuSection& Section : Menu.Sections)
		{
			Section.Blocks.RemoveAll([&InOwner](const FToolMenuEntry& Entry) { return Entry.Owner == InOwner; });
			if (Section.Owner == InOwner)
			{
				Section.DynamicSection.Unbind();
			}
		}
		Menu.Sections.RemoveAll([&InOwner](const FToolMenuSection& Section) { return Section.Owner == InOwner && Section.Blocks.Num() == 0; });
	}
}

// A menu can be extended before it is registered. ExtendMenu then creates it with default parent
// and type, and the first registration fills these in while keeping the sections already added.
// Later registrations return the same menu and leave its parent and type alone.
UToolMenu* UToolMenus::RegisterMenu(const FName Name, const FName Parent, EMultiBoxType Type, bool bWarnIfAlreadyRegistered)
{
	UToolMenu* Menu = ExtendMenu(Name);
	if (!Menu->bRegistered)
	{
		Menu->bRegistered = true;
		Menu->MenuParent = Parent;
		Menu->MenuType = Type;
	}
	return Menu;
}

UToolMenu* UToolMenus::ExtendMenu(const FName Name)
{
	if (TSharedPtr<UToolMenu>* Found = Menus.Find(Name))
	{
		return Found->Get();
	}
	// Held by pointer, so the address returned here stays valid while the map grows.
	TSharedPtr<UToolMenu> Menu = MakeShared<UToolMenu>(Name, NAME_None, EMultiBoxType::Menu);
	Menus.Add(Name, Menu);
	return Menu.Get();
}

UToolMenu* UToolMenus::FindMenu(const FName Name)
{
	TSharedPtr<UToolMenu>* Found = Menus.Find(Name);
	return Found != nullptr ? Found->Get() : nullptr;
}

bool UToolMenus::IsMenuRegistered(const FName Name) const
{
	const TSharedPtr<UToolMenu>* Found = Menus.Find(Name);
	return Found != nullptr && (*Found)->bRegistered;
}

// The map owns the menu, so raw pointers obtained earlier from RegisterMenu, ExtendMenu or
// FindMenu must not be used after this.
void UToolMenus::RemoveMenu(const FName Name)
{
	Menus.Remove(Name);
}

TSharedPtr<UToolMenu> UToolMenus::GenerateMenu(const FName Name, const FToolMenuContext& InMenuContext)
{
	using namespace Tesku::Private::ToolMenus;
	UToolMenu* Leaf = FindMenu(Name);
	if (Leaf == nullptr)
	{
		return nullptr;
	}
	// The parent chain, root first: a child shows its parents' sections before its own.
	TArray<UToolMenu*> Chain;
	// Walks from the leaf up and inserts at the front: for C with parent B and B with parent A,
	// the chain becomes A, B, C. A parent that isn't in the registry ends the walk, and the
	// Contains test stops a loop of parents.
	for (UToolMenu* Each = Leaf; Each != nullptr && !Chain.Contains(Each); Each = Each->MenuParent.IsNone() ? nullptr : FindMenu(Each->MenuParent))
	{
		Chain.Insert(Each, 0);
	}
	TSharedRef<UToolMenu> Made = MakeShared<UToolMenu>(Name, Leaf->MenuParent, Leaf->MenuType);
	Made->bRegistered = Leaf->bRegistered;
	Made->Context = InMenuContext;
	TArray<FNewToolMenuDelegate> Dynamic;
	for (UToolMenu* Source : Chain)
	{
		for (const FToolMenuSection& Section : Source->Sections)
		{
			// Sections of one name merge across the chain: the parent's entries come first, the
			// child's are appended, and the owner ends up as that of the last source.
			FToolMenuSection& Into = Made->FindOrAddSection(Section.Name);
			Into.Context = InMenuContext;
			Into.Owner = Section.Owner;
			AppendSection(Into, Section, InMenuContext);
			if (Section.DynamicSection.IsBound())
			{
				// Collected rather than run here, so that each delegate finds the static sections
				// of the whole chain in place, and so that a section it adds cannot move Sections
				// while Into refers to it.
				Dynamic.Add(Section.DynamicSection);
			}
		}
	}
	// Dynamic sections are filled anew on every opening, told the menu being made.
	for (const FNewToolMenuDelegate& Construct : Dynamic)
	{
		Construct.Execute(&Made.Get());
	}
	return Made;
}

TSharedRef<SWidget> UToolMenus::GenerateWidget(const UToolMenu& Menu)
{
	// No command list goes to the builder, because AddEntry has already tied each command entry to
	// its own list or to one from the context.
	FMenuBuilder Builder(Menu.bShouldCloseWindowAfterMenuSelection, nullptr);
	Tesku::Private::ToolMenus::FillBuilder(Builder, Menu);
	return Builder.MakeWidget();
}

TSharedRef<SWidget> UToolMenus::GenerateWidget(const FName Name, const FToolMenuContext& InMenuContext)
{
	const TSharedPtr<UToolMenu> Made = GenerateMenu(Name, InMenuContext);
	return Made.IsValid() ? GenerateWidget(*Made) : SNullWidget::NullWidget;
}

FToolMenuOwner UToolMenus::CurrentOwner()
{
	const TArray<FToolMenuOwner>& Stack = Tesku::Private::ToolMenus::OwnerStack();
	return Stack.Num() > 0 ? Stack.Last() : FToolMenuOwner();
}

void UToolMenus::PushOwner(const FToolMenuOwner& InOwner)
{
	Tesku::Private::ToolMenus::OwnerStack().Add(InOwner);
}

void UToolMenus::PopOwner(const FToolMenuOwner& InOwner)
{
	TArray<FToolMenuOwner>& Stack = Tesku::Private::ToolMenus::OwnerStack();
	// Searches from the top rather than popping blindly, so scopes may end out of order. With A,
	// B, A on the stack, removing A takes the last one; removing A again leaves B as the current
	// owner. An owner that isn't there changes nothing.
	for (int32 Index = Stack.Num() - 1; Index >= 0; --Index)
	{
		if (Stack[Index] == InOwner)
		{
			Stack.RemoveAt(Index);
			return;
		}
	}
}

// Includes menus that were only extended and never registered; IsMenuRegistered tells them apart.
TArray<FName> UToolMenus::GetMenuNames() const
{
	TArray<FName> Names;
	for (const TPair<FName, TSharedPtr<UToolMenu>>& Pair : Menus)
	{
		Names.Add(Pair.Key);
	}
	return Names;
}

// Invalidates menu pointers obtained earlier. An FToolMenuOwnerScoped still alive does no harm
// when it ends, since PopOwner ignores an owner it cannot find.
void UToolMenus::ResetForTesting()
{
	Menus.Empty();
	Tesku::Private::ToolMenus::StartupCallbacks().Clear();
	Tesku::Private::ToolMenus::OwnerStack().Empty();
}
