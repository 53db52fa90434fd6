// Test operations on the headless widget tree: find widgets, and do what a person would do (click,
// toggle, type, scroll, hover, drag and drop). Every operation refuses what a person could not do:
// a widget that is hidden, collapsed, disabled (itself or an ancestor) or never laid out.
#pragma once

#include "CoreMinimal.h"
#include "InputCoreTypes.h"
#include "Input/DragAndDrop.h"
#include "Widgets/SWidget.h"

class SWindow;

class SLATE_API FSlateTesting
{
public:
	/** The first widget (depth first, the root included) with this tag: its FTagMetaData or its Tag. */
	static TSharedPtr<SWidget> FindByTag(const TSharedRef<SWidget>& Root, FName Tag);
	/** Every widget whose type name starts with the text ("SButton", "SComboBox<"), depth first. */
	static TArray<TSharedRef<SWidget>> FindAllByType(const TSharedRef<SWidget>& Root, const FString& TypePrefix);
	/** The first widget of that type. */
	static TSharedPtr<SWidget> FindFirstByType(const TSharedRef<SWidget>& Root, const FString& TypePrefix);
	/** The first text block whose text equals the given one. */
	static TSharedPtr<SWidget> FindText(const TSharedRef<SWidget>& Root, const FString& Text);
	/** Every widget of a tree, depth first. */
	static void ForEachWidget(const TSharedRef<SWidget>& Root, TFunctionRef<void(const TSharedRef<SWidget>&)> Visit);

	/** Why a person could not operate the widget, or empty when they could. */
	static FString WhyNotOperable(const TSharedRef<SWidget>& Widget);
	static FPointerEvent MakeMouseEvent(const TSharedRef<SWidget>& Widget, FKey Button = EKeys::LeftMouseButton, float WheelDelta = 0.0f,
		const FModifierKeysState& Modifiers = FModifierKeysState());

	/** Press and release the left button in the middle of the widget. */
	static bool Click(const TSharedRef<SWidget>& Widget);
	static bool DoubleClick(const TSharedRef<SWidget>& Widget);
	static bool MouseDown(const TSharedRef<SWidget>& Widget, FKey Button = EKeys::LeftMouseButton);
	static bool MouseUp(const TSharedRef<SWidget>& Widget, FKey Button = EKeys::LeftMouseButton);
	/** Click a check box (toggles it). */
	static bool Toggle(const TSharedRef<SWidget>& CheckBox) { return Click(CheckBox); }
	/** Move the pointer over the widget (enter; the previous hovered widget is left). */
	static bool Hover(const TSharedRef<SWidget>& Widget);
	/** Turn the wheel over the widget and up its parents until one scrolls. */
	static bool Scroll(const TSharedRef<SWidget>& Widget, float WheelDelta, const FModifierKeysState& Modifiers = FModifierKeysState());

	/** Focus the widget (or the first focusable widget inside it) by keyboard. */
	static bool Focus(const TSharedRef<SWidget>& Widget);
	/** Type the text into the focused widget, one character at a time. */
	static bool TypeText(const TSharedRef<SWidget>& Widget, const FString& Text);
	/** Paste the text (through the clipboard) into the widget. */
	static bool Paste(const TSharedRef<SWidget>& Widget, const FString& Text);
	static bool PressKey(const TSharedRef<SWidget>& Widget, FKey Key, const FModifierKeysState& Modifiers = FModifierKeysState());
	/** Press Enter in the widget. */
	static bool Commit(const TSharedRef<SWidget>& Widget) { return PressKey(Widget, EKeys::Enter); }

	/** Press on the widget and move until it begins a drag; true when a drag and drop began. */
	static bool BeginDrag(const TSharedRef<SWidget>& Widget);
	/** Drop the drag in progress on the widget (and up its parents until one takes it); OnDrop runs. */
	static bool DropOn(const TSharedRef<SWidget>& Target);
	/** Release the drag over nothing: OnDrop(false). */
	static void DropNowhere();
	/** Drag files in from outside the application onto the widget. */
	static bool DropExternalFiles(const TSharedRef<SWidget>& Target, const TArray<FString>& Files);

	/** Tick the application a number of frames. */
	static void PumpFrames(int32 Frames = 1);
	/** The text of the last refusal, for test messages. */
	static const FString& GetLastRefusal();
	/** Records a refusal (for operations built on these); always false. */
	static bool Refuse(const FString& Why);
};
