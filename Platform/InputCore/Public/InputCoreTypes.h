// FKey, a keyboard key or mouse button named as the engine names it, and EKeys, the keys there are.
#pragma once

#include "CoreMinimal.h"

/** A key or mouse button; an empty name is no key. */
struct INPUTCORE_API FKey
{
	FKey() = default;
	explicit FKey(const FName InName) : KeyName(InName) {}
	explicit FKey(const TCHAR* InName) : KeyName(InName) {}

	/** One of the keys EKeys knows. */
	bool IsValid() const;
	bool IsModifierKey() const;
	bool IsMouseButton() const;
	FName GetFName() const { return KeyName; }
	FString ToString() const { return KeyName.ToString(); }
	/** The key as a person reads it ("A", "Enter", "Left Mouse Button"). */
	FText GetDisplayName() const;

	bool operator==(const FKey& Other) const { return KeyName == Other.KeyName; }
	bool operator!=(const FKey& Other) const { return !(*this == Other); }
	friend uint32 GetTypeHash(const FKey& Key) { return GetTypeHash(Key.KeyName); }

private:
	FName KeyName;
};

/** The keys the stand-in knows. */
struct INPUTCORE_API EKeys
{
	static const FKey Invalid;
	static const FKey A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z;
	static const FKey Zero, One, Two, Three, Four, Five, Six, Seven, Eight, Nine;
	static const FKey F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12;
	static const FKey Enter, Escape, Tab, BackSpace, Delete, SpaceBar, Home, End, PageUp, PageDown;
	static const FKey Up, Down, Left, Right;
	static const FKey LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt, LeftCommand, RightCommand;
	static const FKey LeftMouseButton, RightMouseButton, MiddleMouseButton, MouseScrollUp, MouseScrollDown;

	/** Every key, in a fixed order. */
	static const TArray<FKey>& GetAllKeys();
};
