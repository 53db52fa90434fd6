// FUICommandInfo and FBindingContext: a named command of a context (label, description, icon,
// kind and chords), and the context that groups commands for the keyboard shortcut settings.
#pragma once

#include "CoreMinimal.h"
#include "Framework/Commands/InputChord.h"
#include "Textures/SlateIcon.h"

enum class EUserInterfaceActionType : uint8 { None, Button, ToggleButton, RadioButton, Check, CollapsedButton };

class SLATE_API FBindingContext : public TSharedFromThis<FBindingContext>
{
public:
	FBindingContext(const FName InContextName, const FText& InContextDesc, const FName InContextParent, const FName InStyleSetName)
		: ContextName(InContextName), ContextParent(InContextParent), ContextDesc(InContextDesc), StyleSetName(InStyleSetName)
	{
	}
	virtual ~FBindingContext() = default;

	FName GetContextName() const { return ContextName; }
	FName GetContextParent() const { return ContextParent; }
	const FText& GetContextDesc() const { return ContextDesc; }
	FName GetStyleSetName() const { return StyleSetName; }

	/** Raised when a context's commands are added or changed. */
	static TMulticastDelegate<void()>& CommandsChanged();

protected:
	FName ContextName;
	FName ContextParent;
	FText ContextDesc;
	FName StyleSetName;
};

class SLATE_API FUICommandInfo
{
public:
	FUICommandInfo(const FName InBindingContext) : BindingContext(InBindingContext) {}

	/** Makes a command and files it with its context in the binding manager. */
	static void MakeCommandInfo(const TSharedRef<FBindingContext>& InContext, TSharedPtr<FUICommandInfo>& OutCommand, const FName InCommandName,
		const FText& InCommandLabel, const FText& InCommandDesc, const FSlateIcon& InIcon, const EUserInterfaceActionType InUserInterfaceType,
		const FInputChord& InDefaultChord, const FInputChord& InAlternateDefaultChord = FInputChord());

	FName GetCommandName() const { return CommandName; }
	const FText& GetLabel() const { return Label; }
	const FText& GetDescription() const { return Description; }
	const FSlateIcon& GetIcon() const { return Icon; }
	EUserInterfaceActionType GetUserInterfaceType() const { return UserInterfaceType; }
	FName GetBindingContext() const { return BindingContext; }
	const FInputChord& GetDefaultChord(EMultipleKeyBindingIndex::Type Index) const { return DefaultChords[Index]; }
	const FInputChord& GetActiveChord(EMultipleKeyBindingIndex::Type Index) const { return ActiveChords[Index]; }
	void SetActiveChord(const FInputChord& InChord, EMultipleKeyBindingIndex::Type Index) { ActiveChords[Index] = InChord; }
	/** The first chord that is set, primary first; an empty chord when none is. */
	const FInputChord& GetFirstValidChord() const;
	bool HasActiveChord(const FInputChord& InChord) const;
	FText GetInputText() const { return GetFirstValidChord().GetInputText(); }

	FName CommandName;
	FText Label;
	FText Description;
	FSlateIcon Icon;
	EUserInterfaceActionType UserInterfaceType = EUserInterfaceActionType::Button;
	FName BindingContext;
	FInputChord DefaultChords[EMultipleKeyBindingIndex::NumChords];
	FInputChord ActiveChords[EMultipleKeyBindingIndex::NumChords];
};
