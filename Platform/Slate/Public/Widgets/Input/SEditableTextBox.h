// SEditableTextBox: an editable text inside a styled box with padding (the box holds the text,
// as a search of the tree sees it).
#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateTypes.h"
#include "Widgets/Input/SEditableText.h"
#include "Widgets/Layout/SBorder.h"

class SLATE_API SEditableTextBox : public SBorder
{
public:
	SLATE_BEGIN_ARGS(SEditableTextBox) : _Style(nullptr), _IsReadOnly(false), _IsPassword(false), _SelectAllTextWhenFocused(false), _ClearKeyboardFocusOnCommit(true), _MinDesiredWidth(0.0f), _AutoWrapText(false), _WrapTextAt(0.0f) {}
		SLATE_STYLE_ARGUMENT(FEditableTextBoxStyle, Style)
		SLATE_ATTRIBUTE(FText, Text)
		SLATE_ATTRIBUTE(FText, HintText)
		SLATE_ATTRIBUTE(FSlateFontInfo, Font)
		SLATE_ATTRIBUTE(FSlateColor, ForegroundColor)
		SLATE_ATTRIBUTE(bool, IsReadOnly)
		SLATE_ATTRIBUTE(bool, IsPassword)
		SLATE_ATTRIBUTE(bool, SelectAllTextWhenFocused)
		SLATE_ATTRIBUTE(bool, ClearKeyboardFocusOnCommit)
		SLATE_ATTRIBUTE(float, MinDesiredWidth)
		/** A multi-line box's lines wrap at the width it is given, or at WrapTextAt when that is above 0. */
		SLATE_ATTRIBUTE(bool, AutoWrapText)
		SLATE_ATTRIBUTE(float, WrapTextAt)
		SLATE_ATTRIBUTE(FMargin, Padding)
		SLATE_EVENT(FOnTextChanged, OnTextChanged)
		SLATE_EVENT(FOnTextCommitted, OnTextCommitted)
		SLATE_EVENT(FOnVerifyTextChanged, OnVerifyTextChanged)
		SLATE_EVENT(FOnKeyDown, OnKeyDownHandler)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	FText GetText() const { return EditableText->GetText(); }
	void SetText(const TAttribute<FText>& InText) { EditableText->SetText(InText); }
	void SetHintText(const TAttribute<FText>& InHintText) { EditableText->SetHintText(InHintText); }
	void SetIsReadOnly(const TAttribute<bool>& InReadOnly) { EditableText->SetIsReadOnly(InReadOnly); }
	void SelectAllText() { EditableText->SelectAllText(); }
	const TSharedRef<SEditableText>& GetEditableText() const { return EditableText; }
	virtual bool SupportsKeyboardFocus() const override { return false; }
	virtual FReply OnMouseButtonDown(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;

protected:
	/** The text field inside; the multi-line box puts its own there. */
	void ConstructBox(const FArguments& InArgs, const TSharedRef<SEditableText>& InEditableText);

	FEditableTextBoxStyle Style;
	TSharedRef<SEditableText> EditableText = TSharedRef<SEditableText>(new SEditableText());
};
