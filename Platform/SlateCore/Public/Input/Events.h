// The input events handed to widgets: keys, characters, pointer (mouse) and focus events.
#pragma once

#include "CoreMinimal.h"
#include "InputCoreTypes.h"
#include "Types/SlateEnums.h"

/** Which modifier keys are held. */
struct FModifierKeysState
{
	FModifierKeysState() = default;
	// All four arguments are bools, so a swapped order compiles without complaint: shift, control,
	// alt, command.
	FModifierKeysState(bool bInShift, bool bInControl, bool bInAlt, bool bInCommand = false)
		: bShift(bInShift), bControl(bInControl), bAlt(bInAlt), bCommand(bInCommand)
	{
	}
	bool IsShiftDown() const { return bShift; }
	bool IsControlDown() const { return bControl; }
	bool IsAltDown() const { return bAlt; }
	bool IsCommandDown() const { return bCommand; }

	bool bShift = false;
	bool bControl = false;
	bool bAlt = false;
	bool bCommand = false;
};

// Holds its own copy of the modifier state, so a handler sees the keys as they were given when the
// event was made, even if they have changed since.
struct FInputEvent
{
	FInputEvent() = default;
	// Explicit, so a bare modifier state does not silently turn into an event.
	explicit FInputEvent(const FModifierKeysState& InModifiers, bool bInRepeat = false) : ModifierKeys(InModifiers), bIsRepeat(bInRepeat) {}
	virtual ~FInputEvent() = default;

	bool IsShiftDown() const { return ModifierKeys.IsShiftDown(); }
	bool IsControlDown() const { return ModifierKeys.IsControlDown(); }
	bool IsAltDown() const { return ModifierKeys.IsAltDown(); }
	bool IsCommandDown() const { return ModifierKeys.IsCommandDown(); }
	bool IsRepeat() const { return bIsRepeat; }
	const FModifierKeysState& GetModifierKeys() const { return ModifierKeys; }

protected:
	FModifierKeysState ModifierKeys;
	bool bIsRepeat = false;
};

struct FKeyEvent : public FInputEvent
{
	FKeyEvent() = default;
	FKeyEvent(const FKey& InKey, const FModifierKeysState& InModifiers, uint32 InUserIndex = 0, bool bInRepeat = false, uint32 InCharacterCode = 0, uint32 InKeyCode = 0)
		: FInputEvent(InModifiers, bInRepeat), Key(InKey), CharacterCode(InCharacterCode)
	{
	}
	const FKey& GetKey() const { return Key; }
	// Zero when the event was made without a character code.
	uint32 GetCharacter() const { return CharacterCode; }

private:
	FKey Key;
	uint32 CharacterCode = 0;
};

// Carries a character instead of a key, so a text handler need not work one out from key and
// modifiers.
struct FCharacterEvent : public FInputEvent
{
	FCharacterEvent() = default;
	FCharacterEvent(TCHAR InCharacter, const FModifierKeysState& InModifiers, uint32 InUserIndex = 0, bool bInRepeat = false)
		: FInputEvent(InModifiers, bInRepeat), Character(InCharacter)
	{
	}
	TCHAR GetCharacter() const { return Character; }

private:
	TCHAR Character = 0;
};

// Positions are in screen space, so a handler has to convert them through its geometry before
// comparing them with local coordinates. The held buttons and the button the event is about are
// kept apart.
struct FPointerEvent : public FInputEvent
{
	FPointerEvent() = default;
	// No repeat flag is passed to the base, so IsRepeat() is false for events made here.
	FPointerEvent(const FVector2D& InScreenSpacePosition, const FVector2D& InLastScreenSpacePosition, const TSet<FKey>& InPressedButtons,
		FKey InEffectingButton, float InWheelDelta, const FModifierKeysState& InModifierKeys)
		: FInputEvent(InModifierKeys), ScreenSpacePosition(InScreenSpacePosition), LastScreenSpacePosition(InLastScreenSpacePosition),
		  PressedButtons(InPressedButtons), EffectingButton(InEffectingButton), WheelDelta(InWheelDelta)
	{
	}

	const FVector2D& GetScreenSpacePosition() const { return ScreenSpacePosition; }
	const FVector2D& GetLastScreenSpacePosition() const { return LastScreenSpacePosition; }
	// Moving from (100, 40) to (103, 38) gives (3, -2). This is in screen units: at a layout scale
	// of 1.5, the 3 across is 2 local units.
	FVector2D GetCursorDelta() const { return ScreenSpacePosition - LastScreenSpacePosition; }
	// Looks only in the held set; the button that caused the event comes from GetEffectingButton
	// and counts here only if the maker of the event put it in the set too.
	bool IsMouseButtonDown(FKey MouseButton) const { return PressedButtons.Contains(MouseButton); }
	FKey GetEffectingButton() const { return EffectingButton; }
	float GetWheelDelta() const { return WheelDelta; }
	const TSet<FKey>& GetPressedButtons() const { return PressedButtons; }

private:
	FVector2D ScreenSpacePosition = FVector2D(0.0, 0.0);
	FVector2D LastScreenSpacePosition = FVector2D(0.0, 0.0);
	TSet<FKey> PressedButtons;
	FKey EffectingButton;
	float WheelDelta = 0.0f;
};

// Not an FInputEvent, so it has no modifier keys or repeat flag to ask for.
class FFocusEvent
{
public:
	FFocusEvent() = default;
	explicit FFocusEvent(EFocusCause::Type InCause, uint32 InUserIndex = 0) : Cause(InCause) {}
	EFocusCause::Type GetCause() const { return Cause; }

private:
	EFocusCause::Type Cause = EFocusCause::SetDirectly;
};

// Has no data: receiving it is the whole message.
struct FCaptureLostEvent
{
	FCaptureLostEvent() = default;
};
