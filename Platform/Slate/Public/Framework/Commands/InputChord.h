// FInputChord: a key with the modifier keys held with it (Ctrl+Shift+M).
#pragma once

#include "CoreMinimal.h"
#include "InputCoreTypes.h"
#include "Input/Events.h"

namespace EModifierKey
{
	// One bit per modifier, so they combine with a bitwise or: Control | Shift is 1 | 4 = 5.
	enum Type : uint8 { None = 0, Control = 1 << 0, Alt = 1 << 1, Shift = 1 << 2, Command = 1 << 3 };
}

namespace EMultipleKeyBindingIndex
{
	// NumChords sizes the chord arrays of FUICommandInfo, so a new slot has to go before it.
	enum Type : uint8 { Primary = 0, Secondary, NumChords };
}

struct SLATE_API FInputChord
{
	FInputChord() = default;
	// Splits the mask into flags: 5 (Control | Shift) sets bCtrl and bShift and leaves bAlt and
	// bCmd false. Not being explicit, it also lets a bare FKey convert to a chord without
	// modifiers.
	FInputChord(const FKey InKey, const uint8 InModifierKeys = EModifierKey::None)
		: Key(InKey), bShift((InModifierKeys & EModifierKey::Shift) != 0), bCtrl((InModifierKeys & EModifierKey::Control) != 0),
		  bAlt((InModifierKeys & EModifierKey::Alt) != 0), bCmd((InModifierKeys & EModifierKey::Command) != 0)
	{
	}
	FInputChord(const uint8 InModifierKeys, const FKey InKey) : FInputChord(InKey, InModifierKeys) {}
	// The flags come as shift, ctrl, alt, cmd, which is not the bit order of EModifierKey. Swapped
	// bools would still compile.
	FInputChord(const FKey InKey, bool bInShift, bool bInCtrl, bool bInAlt, bool bInCmd)
		: Key(InKey), bShift(bInShift), bCtrl(bInCtrl), bAlt(bInAlt), bCmd(bInCmd)
	{
	}

	/** A real key that is not itself a modifier. */
	bool IsValidChord() const { return Key.IsValid() && !Key.IsModifierKey(); }
	bool NeedsControl() const { return bCtrl; }
	bool NeedsShift() const { return bShift; }
	bool NeedsAlt() const { return bAlt; }
	bool NeedsCommand() const { return bCmd; }
	bool HasAnyModifierKeys() const { return bShift || bCtrl || bAlt || bCmd; }
	/** The chord a key event with its modifiers makes. */
	static FInputChord FromKeyEvent(const FKey& InKey, const FModifierKeysState& Modifiers)
	{
		return FInputChord(InKey, Modifiers.IsShiftDown(), Modifiers.IsControlDown(), Modifiers.IsAltDown(), Modifiers.IsCommandDown());
	}
	/** "Ctrl+Shift+M". */
	FText GetInputText() const;

	bool operator==(const FInputChord& Other) const
	{
		// Modifiers must match exactly, so Ctrl+M does not equal Ctrl+Shift+M.
		return Key == Other.Key && bShift == Other.bShift && bCtrl == Other.bCtrl && bAlt == Other.bAlt && bCmd == Other.bCmd;
	}
	bool operator!=(const FInputChord& Other) const { return !(*this == Other); }

	FKey Key;
	bool bShift = false;
	bool bCtrl = false;
	bool bAlt = false;
	bool bCmd = false;
};
