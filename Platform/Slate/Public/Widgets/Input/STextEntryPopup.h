// STextEntryPopup: a small popup that asks for one line of text: a label beside a text box;
// Enter commits the text.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/Input/SEditableTextBox.h"
#include "Widgets/SCompoundWidget.h"

class SLATE_API STextEntryPopup : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(STextEntryPopup) : _SelectAllTextWhenFocused(false), _ClearKeyboardFocusOnCommit(true), _MaxWidth(0.0f) {}
		SLATE_ARGUMENT(FText, Label)
		SLATE_ARGUMENT(FText, DefaultText)
		SLATE_ATTRIBUTE(FText, HintText)
		SLATE_ARGUMENT(bool, SelectAllTextWhenFocused)
		SLATE_ARGUMENT(bool, ClearKeyboardFocusOnCommit)
		SLATE_EVENT(FOnTextCommitted, OnTextCommitted)
		SLATE_EVENT(FOnTextChanged, OnTextChanged)
		/** The widest the popup grows, in Slate units; 0 leaves it unbounded. */
		SLATE_ARGUMENT(float, MaxWidth)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	/** Puts the keyboard focus in the text box (the popup's opener does this). */
	void FocusDefaultWidget();
	TSharedRef<SEditableTextBox> GetTextBox() const { return Box.ToSharedRef(); }

private:
	TSharedPtr<SEditableTextBox> Box;
};
