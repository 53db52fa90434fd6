/*
 * Defines the key constants, the list of them all, and the questions a key answers about itself. A
 * key is known by its name: validity means being in the list, the modifier and mouse tests compare
 * with fixed constants, and the display text is looked up by name. A new key therefore needs a
 * definition, a place in GetAllKeys and, where they apply, an entry in those tests and in the
 * display table.
 */
#include "InputCoreTypes.h"

// The identifier becomes the key's name as well: SpaceBar defines EKeys::SpaceBar with the text
// "SpaceBar". Renaming a constant thus changes its name text, and its row in GetDisplayName must
// follow.
#define TESKU_DEFINE_KEY(Name) const FKey EKeys::Name(TEXT(#Name));
TESKU_DEFINE_KEY(A) TESKU_DEFINE_KEY(B) TESKU_DEFINE_KEY(C) TESKU_DEFINE_KEY(D) TESKU_DEFINE_KEY(E) TESKU_DEFINE_KEY(F)
TESKU_DEFINE_KEY(G) TESKU_DEFINE_KEY(H) TESKU_DEFINE_KEY(I) TESKU_DEFINE_KEY(J) TESKU_DEFINE_KEY(K) TESKU_DEFINE_KEY(L)
TESKU_DEFINE_KEY(M) TESKU_DEFINE_KEY(N) TESKU_DEFINE_KEY(O) TESKU_DEFINE_KEY(P) TESKU_DEFINE_KEY(Q) TESKU_DEFINE_KEY(R)
TESKU_DEFINE_KEY(S) TESKU_DEFINE_KEY(T) TESKU_DEFINE_KEY(U) TESKU_DEFINE_KEY(V) TESKU_DEFINE_KEY(W) TESKU_DEFINE_KEY(X)
TESKU_DEFINE_KEY(Y) TESKU_DEFINE_KEY(Z)
TESKU_DEFINE_KEY(Zero) TESKU_DEFINE_KEY(One) TESKU_DEFINE_KEY(Two) TESKU_DEFINE_KEY(Three) TESKU_DEFINE_KEY(Four)
TESKU_DEFINE_KEY(Five) TESKU_DEFINE_KEY(Six) TESKU_DEFINE_KEY(Seven) TESKU_DEFINE_KEY(Eight) TESKU_DEFINE_KEY(Nine)
TESKU_DEFINE_KEY(F1) TESKU_DEFINE_KEY(F2) TESKU_DEFINE_KEY(F3) TESKU_DEFINE_KEY(F4) TESKU_DEFINE_KEY(F5) TESKU_DEFINE_KEY(F6)
TESKU_DEFINE_KEY(F7) TESKU_DEFINE_KEY(F8) TESKU_DEFINE_KEY(F9) TESKU_DEFINE_KEY(F10) TESKU_DEFINE_KEY(F11) TESKU_DEFINE_KEY(F12)
TESKU_DEFINE_KEY(Enter) TESKU_DEFINE_KEY(Escape) TESKU_DEFINE_KEY(Tab) TESKU_DEFINE_KEY(BackSpace) TESKU_DEFINE_KEY(Delete)
TESKU_DEFINE_KEY(SpaceBar) TESKU_DEFINE_KEY(Home) TESKU_DEFINE_KEY(End) TESKU_DEFINE_KEY(PageUp) TESKU_DEFINE_KEY(PageDown)
TESKU_DEFINE_KEY(Up) TESKU_DEFINE_KEY(Down) TESKU_DEFINE_KEY(Left) TESKU_DEFINE_KEY(Right)
TESKU_DEFINE_KEY(LeftShift) TESKU_DEFINE_KEY(RightShift) TESKU_DEFINE_KEY(LeftControl) TESKU_DEFINE_KEY(RightControl)
TESKU_DEFINE_KEY(LeftAlt) TESKU_DEFINE_KEY(RightAlt) TESKU_DEFINE_KEY(LeftCommand) TESKU_DEFINE_KEY(RightCommand)
TESKU_DEFINE_KEY(LeftMouseButton) TESKU_DEFINE_KEY(RightMouseButton) TESKU_DEFINE_KEY(MiddleMouseButton)
TESKU_DEFINE_KEY(MouseScrollUp) TESKU_DEFINE_KEY(MouseScrollDown)
#undef TESKU_DEFINE_KEY
const FKey EKeys::Invalid;

// The list is built on the first call and then shared. A first call during another source file's
// static setup could copy keys that are not yet constructed. Invalid is left out, so it never
// counts as valid.
const TArray<FKey>& EKeys::GetAllKeys()
{
	static const TArray<FKey> All = {
		A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
		Zero, One, Two, Three, Four, Five, Six, Seven, Eight, Nine,
		F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
		Enter, Escape, Tab, BackSpace, Delete, SpaceBar, Home, End, PageUp, PageDown, Up, Down, Left, Right,
		LeftShift, RightShift, LeftControl, RightControl, LeftAlt, RightAlt, LeftCommand, RightCommand,
		LeftMouseButton, RightMouseButton, MiddleMouseButton, MouseScrollUp, MouseScrollDown};
	return All;
}

// A key can carry a name that matches no constant; the search through the list turns it down, and
// an unset name is refused without searching.
bool FKey::IsValid() const
{
	return !KeyName.IsNone() && EKeys::GetAllKeys().Contains(*this);
}

bool FKey::IsModifierKey() const
{
	return *this == EKeys::LeftShift || *this == EKeys::RightShift || *this == EKeys::LeftControl || *this == EKeys::RightControl
		|| *this == EKeys::LeftAlt || *this == EKeys::RightAlt || *this == EKeys::LeftCommand || *this == EKeys::RightCommand;
}

// The two wheel directions count as buttons here, so a caller that wants only real buttons must
// exclude them.
bool FKey::IsMouseButton() const
{
	return *this == EKeys::LeftMouseButton || *this == EKeys::RightMouseButton || *this == EKeys::MiddleMouseButton
		|| *this == EKeys::MouseScrollUp || *this == EKeys::MouseScrollDown;
}

// Only names that read badly as they stand are in the table; others are shown unchanged.
// LeftControl gives "Left Ctrl", while F5 and Tab have no row and give "F5" and "Tab". Validity is
// not checked, so an unknown key shows its raw name.
FText FKey::GetDisplayName() const
{
	static const TMap<FString, FString> Spoken = {
		{TEXT("Zero"), TEXT("0")}, {TEXT("One"), TEXT("1")}, {TEXT("Two"), TEXT("2")}, {TEXT("Three"), TEXT("3")},
		{TEXT("Four"), TEXT("4")}, {TEXT("Five"), TEXT("5")}, {TEXT("Six"), TEXT("6")}, {TEXT("Seven"), TEXT("7")},
		{TEXT("Eight"), TEXT("8")}, {TEXT("Nine"), TEXT("9")}, {TEXT("SpaceBar"), TEXT("Space Bar")},
		{TEXT("BackSpace"), TEXT("Backspace")}, {TEXT("PageUp"), TEXT("Page Up")}, {TEXT("PageDown"), TEXT("Page Down")},
		{TEXT("LeftShift"), TEXT("Left Shift")}, {TEXT("RightShift"), TEXT("Right Shift")},
		{TEXT("LeftControl"), TEXT("Left Ctrl")}, {TEXT("RightControl"), TEXT("Right Ctrl")},
		{TEXT("LeftAlt"), TEXT("Left Alt")}, {TEXT("RightAlt"), TEXT("Right Alt")},
		{TEXT("LeftCommand"), TEXT("Left Cmd")}, {TEXT("RightCommand"), TEXT("Right Cmd")},
		{TEXT("LeftMouseButton"), TEXT("Left Mouse Button")}, {TEXT("RightMouseButton"), TEXT("Right Mouse Button")},
		{TEXT("MiddleMouseButton"), TEXT("Middle Mouse Button")},
		{TEXT("MouseScrollUp"), TEXT("Mouse Wheel Up")}, {TEXT("MouseScrollDown"), TEXT("Mouse Wheel Down")}};
	// An unset name becomes empty text, so the word for a missing name is never shown to the user.
	const FString Name = KeyName.IsNone() ? FString() : KeyName.ToString();
	if (const FString* Found = Spoken.Find(Name))
	{
		return FText::FromString(*Found);
	}
	return FText::FromString(Name);
}
