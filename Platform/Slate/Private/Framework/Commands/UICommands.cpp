/*
 * Implements commands with key chords, from registration to the running of their actions. Making a
 * command stores it in the binding manager under its context, where it can be looked up by name or
 * by chord. A command list separately maps commands to actions and consults appended lists after
 * its own. A key press becomes a chord, which is compared with the active chords of the mapped
 * commands, so a command that is registered but not mapped in a list does nothing there.
 */
#include "Framework/Commands/InputBindingManager.h"
#include "Framework/Commands/InputChord.h"
#include "Framework/Commands/UICommandInfo.h"
#include "Framework/Commands/UICommandList.h"

FText FInputChord::GetInputText() const
{
	if (!Key.IsValid())
	{
		return FText::GetEmpty();
	}
	// Modifiers are written in a fixed order, whatever order they were pressed in: S with Shift
	// and Ctrl reads "Ctrl+Shift+S". A chord without a valid key gave empty text above, even if
	// modifiers are set.
	FString Text;
	if (bCtrl)
	{
		Text += TEXT("Ctrl+");
	}
	if (bAlt)
	{
		Text += TEXT("Alt+");
	}
	if (bShift)
	{
		Text += TEXT("Shift+");
	}
	if (bCmd)
	{
		Text += TEXT("Cmd+");
	}
	return FText::FromString(Text + Key.GetDisplayName().ToString());
}

TMulticastDelegate<void()>& FBindingContext::CommandsChanged()
{
	// A function-local static, so the one shared event exists from the first call on, whichever
	// static initialiser makes it.
	static TMulticastDelegate<void()> Event;
	return Event;
}

void FUICommandInfo::MakeCommandInfo(const TSharedRef<FBindingContext>& InContext, TSharedPtr<FUICommandInfo>& OutCommand, const FName InCommandName,
	const FText& InCommandLabel, const FText& InCommandDesc, const FSlateIcon& InIcon, const EUserInterfaceActionType InUserInterfaceType,
	const FInputChord& InDefaultChord, const FInputChord& InAlternateDefaultChord)
{
	TSharedRef<FUICommandInfo> Command = MakeShared<FUICommandInfo>(InContext->GetContextName());
	Command->CommandName = InCommandName;
	Command->Label = InCommandLabel;
	Command->Description = InCommandDesc;
	Command->Icon = InIcon;
	Command->UserInterfaceType = InUserInterfaceType;
	// The defaults are kept apart from the active chords. Both start equal, and key presses are
	// matched against the active ones only.
	Command->DefaultChords[EMultipleKeyBindingIndex::Primary] = InDefaultChord;
	Command->DefaultChords[EMultipleKeyBindingIndex::Secondary] = InAlternateDefaultChord;
	Command->ActiveChords[EMultipleKeyBindingIndex::Primary] = InDefaultChord;
	Command->ActiveChords[EMultipleKeyBindingIndex::Secondary] = InAlternateDefaultChord;
	// Set before registration, so the caller's pointer is already filled when the manager takes
	// the command.
	OutCommand = Command;
	FInputBindingManager::Get().CreateInputCommand(InContext, Command);
}

const FInputChord& FUICommandInfo::GetFirstValidChord() const
{
	// Goes in index order, so a valid primary chord wins and the secondary is used only when the
	// primary is empty.
	for (const FInputChord& Chord : ActiveChords)
	{
		if (Chord.IsValidChord())
		{
			return Chord;
		}
	}
	// Static, because the function returns a reference that must outlive the call.
	static const FInputChord None;
	return None;
}

bool FUICommandInfo::HasActiveChord(const FInputChord& InChord) const
{
	for (const FInputChord& Chord : ActiveChords)
	{
		// The validity test keeps an unbound slot from matching an empty chord.
		if (Chord.IsValidChord() && Chord == InChord)
		{
			return true;
		}
	}
	return false;
}

FInputBindingManager& FInputBindingManager::Get()
{
	static FInputBindingManager Instance;
	return Instance;
}

// The result points into Contexts, so it must not be kept across a call that adds or removes a
// context.
const FInputBindingManager::FContextEntry* FInputBindingManager::FindEntry(FName InContextName) const
{
	for (const FContextEntry& Entry : Contexts)
	{
		if (Entry.Context->GetContextName() == InContextName)
		{
			return &Entry;
		}
	}
	return nullptr;
}

TSharedPtr<FBindingContext> FInputBindingManager::GetContextByName(const FName& InContextName) const
{
	const FContextEntry* Entry = FindEntry(InContextName);
	return Entry != nullptr ? Entry->Context : nullptr;
}

void FInputBindingManager::AddContext(const TSharedRef<FBindingContext>& InContext)
{
	// The first context registered under a name stays. A later object with the same name is
	// ignored, and its commands join the first one's entry.
	if (FindEntry(InContext->GetContextName()) == nullptr)
	{
		FContextEntry Entry;
		Entry.Context = InContext;
		Contexts.Add(Entry);
	}
}

void FInputBindingManager::RemoveContextByName(const FName& InContextName)
{
	// The entry owns the command array, so the context's commands leave the manager with it.
	// Holders of a command pointer keep theirs.
	Contexts.RemoveAll([&InContextName](const FContextEntry& Entry) { return Entry.Context->GetContextName() == InContextName; });
}

void FInputBindingManager::CreateInputCommand(const TSharedRef<FBindingContext>& InContext, const TSharedRef<FUICommandInfo>& InCommandInfo)
{
	// Makes sure that an entry of this name exists, so the loop below finds one.
	AddContext(InContext);
	for (FContextEntry& Entry : Contexts)
	{
		if (Entry.Context->GetContextName() == InContext->GetContextName())
		{
			// A command made again under the same name replaces the old one and goes to the end,
			// so names stay unique within a context.
			Entry.Commands.RemoveAll([&InCommandInfo](const TSharedPtr<FUICommandInfo>& Known) { return Known->GetCommandName() == InCommandInfo->GetCommandName(); });
			Entry.Commands.Add(InCommandInfo);
			return;
		}
	}
}

TSharedPtr<FUICommandInfo> FInputBindingManager::FindCommandInContext(const FName InContextName, const FName CommandName) const
{
	const FContextEntry* Entry = FindEntry(InContextName);
	if (Entry != nullptr)
	{
		for (const TSharedPtr<FUICommandInfo>& Command : Entry->Commands)
		{
			if (Command->GetCommandName() == CommandName)
			{
				return Command;
			}
		}
	}
	return nullptr;
}

TSharedPtr<FUICommandInfo> FInputBindingManager::FindCommandInContext(const FName InContextName, const FInputChord& InChord, bool bCheckDefault) const
{
	// The context first, then its parents: a child context's commands are checked against the parent's.
	for (const FContextEntry* Entry = FindEntry(InContextName); Entry != nullptr; Entry = FindEntry(Entry->Context->GetContextParent()))
	{
		for (const TSharedPtr<FUICommandInfo>& Command : Entry->Commands)
		{
			// Both default slots are compared here without a validity test, so two empty chords
			// count as equal; the next condition rules that out.
			const bool bDefault = bCheckDefault && (Command->GetDefaultChord(EMultipleKeyBindingIndex::Primary) == InChord
				|| Command->GetDefaultChord(EMultipleKeyBindingIndex::Secondary) == InChord);
			// Returns the first match in registration order. As the child context is searched
			// before its parents, its command hides a parent's with the same chord.
			if ((bDefault && InChord.IsValidChord()) || Command->HasActiveChord(InChord))
			{
				return Command;
			}
		}
		// A context without a parent ends the search, so no lookup is made for the empty name.
		if (Entry->Context->GetContextParent().IsNone())
		{
			break;
		}
	}
	return nullptr;
}

void FInputBindingManager::GetCommandInfosFromContext(const FName InContextName, TArray<TSharedPtr<FUICommandInfo>>& OutCommandInfos) const
{
	const FContextEntry* Entry = FindEntry(InContextName);
	// The caller's array is overwritten in both cases, so an unknown context gives an empty array
	// and not the old contents.
	OutCommandInfos = Entry != nullptr ? Entry->Commands : TArray<TSharedPtr<FUICommandInfo>>();
}

void FInputBindingManager::GetKnownInputContexts(TArray<TSharedPtr<FBindingContext>>& OutInputContexts) const
{
	OutInputContexts.Reset();
	for (const FContextEntry& Entry : Contexts)
	{
		OutInputContexts.Add(Entry.Context);
	}
}

const FUICommandList::FMapped* FUICommandList::Find(const FUICommandInfo* Command) const
{
	for (const FMapped& Mapped : Actions)
	{
		// Compares addresses, not names: two command objects with the same name are different
		// commands here.
		if (Mapped.Command.Get() == Command)
		{
			return &Mapped;
		}
	}
	return nullptr;
}

void FUICommandList::MapAction(const TSharedPtr<const FUICommandInfo> InUICommandInfo, const FUIAction& InUIAction)
{
	check(InUICommandInfo.IsValid());
	// Removing an earlier mapping first keeps one action per command. The new one goes to the end,
	// which matters when two mapped commands share a chord, since the earlier one is tried first.
	UnmapAction(InUICommandInfo);
	Actions.Add(FMapped{InUICommandInfo, InUIAction});
}

void FUICommandList::MapAction(const TSharedPtr<const FUICommandInfo> InUICommandInfo, FExecuteAction ExecuteAction, FCanExecuteAction CanExecuteAction,
	EUIActionRepeatMode::Type RepeatMode)
{
	// The overloads only pack their delegates into an FUIAction, so replacement is handled in one
	// place.
	MapAction(InUICommandInfo, FUIAction(ExecuteAction, CanExecuteAction, RepeatMode));
}

void FUICommandList::MapAction(const TSharedPtr<const FUICommandInfo> InUICommandInfo, FExecuteAction ExecuteAction, FCanExecuteAction CanExecuteAction,
	FIsActionChecked IsCheckedDelegate, EUIActionRepeatMode::Type RepeatMode)
{
	MapAction(InUICommandInfo, FUIAction(ExecuteAction, CanExecuteAction, IsCheckedDelegate, FIsActionButtonVisible(), RepeatMode));
}

void FUICommandList::UnmapAction(const TSharedPtr<const FUICommandInfo> InUICommandInfo)
{
	Actions.RemoveAll([&InUICommandInfo](const FMapped& Mapped) { return Mapped.Command == InUICommandInfo; });
}

bool FUICommandList::IsActionMapped(const TSharedPtr<const FUICommandInfo> InUICommandInfo) const
{
	return GetActionForCommand(InUICommandInfo) != nullptr;
}

const FUIAction* FUICommandList::GetActionForCommand(const TSharedPtr<const FUICommandInfo> Command) const
{
	// This list's own mapping wins over an appended one. Appended lists are then asked in the
	// order they were added, each searching its own appended lists before the next is tried.
	if (const FMapped* Mapped = Find(Command.Get()))
	{
		return &Mapped->Action;
	}
	for (const TWeakPtr<FUICommandList>& Weak : Appended)
	{
		// Appended lists are held weakly: one that has been destroyed is passed over, and Append
		// does not keep a list alive.
		if (const TSharedPtr<FUICommandList> Other = Weak.Pin())
		{
			if (const FUIAction* Action = Other->GetActionForCommand(Command))
			{
				return Action;
			}
		}
	}
	return nullptr;
}

bool FUICommandList::ExecuteAction(const TSharedRef<const FUICommandInfo> InUICommandInfo) const
{
	const FUIAction* Action = GetActionForCommand(InUICommandInfo);
	// False covers both a command mapped nowhere and an action whose Execute returned false.
	return Action != nullptr && Action->Execute();
}

bool FUICommandList::CanExecuteAction(const TSharedRef<const FUICommandInfo> InUICommandInfo) const
{
	const FUIAction* Action = GetActionForCommand(InUICommandInfo);
	return Action != nullptr && Action->CanExecute();
}

ECheckBoxState FUICommandList::GetCheckState(const TSharedRef<const FUICommandInfo> InUICommandInfo) const
{
	const FUIAction* Action = GetActionForCommand(InUICommandInfo);
	return Action != nullptr ? Action->GetCheckState() : ECheckBoxState::Unchecked;
}

void FUICommandList::Append(const TSharedRef<FUICommandList>& InCommandsToAppend)
{
	// Appending a list to itself is ignored, because a lookup of an unmapped command would then
	// call itself without end.
	if (&InCommandsToAppend.Get() != this)
	{
		Appended.Add(InCommandsToAppend);
	}
}

bool FUICommandList::ProcessCommandBindings(const FKeyEvent& InKeyEvent) const
{
	return ProcessCommandBindings(InKeyEvent.GetKey(), InKeyEvent.GetModifierKeys(), InKeyEvent.IsRepeat());
}

bool FUICommandList::ProcessCommandBindings(const FKey Key, const FModifierKeysState& ModifierKeysState, const bool bRepeat) const
{
	// The pressed key and modifiers become one chord, so a binding on Ctrl+S is not run by plain
	// S.
	const FInputChord Pressed = FInputChord::FromKeyEvent(Key, ModifierKeysState);
	if (!Pressed.IsValidChord())
	{
		return false;
	}
	for (const FMapped& Mapped : Actions)
	{
		if (Mapped.Command->HasActiveChord(Pressed))
		{
			// The first command with this chord decides the result. If its action returns false,
			// neither later mappings nor appended lists are tried.
			return Mapped.Action.Execute();
		}
	}
	for (const TWeakPtr<FUICommandList>& Weak : Appended)
	{
		// Here false does not end the search: the next appended list gets its turn until one
		// reports true.
		if (const TSharedPtr<FUICommandList> Other = Weak.Pin(); Other.IsValid() && Other->ProcessCommandBindings(Key, ModifierKeysState, bRepeat))
		{
			return true;
		}
	}
	return false;
}
