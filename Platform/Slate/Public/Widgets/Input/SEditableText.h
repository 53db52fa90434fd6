// SEditableText: a line (or, multi-line, a page) of text a person types into: characters at the
// end, Backspace, Ctrl+A, Ctrl+V from the clipboard, Enter commits. A bound text is shown again
// whenever the field is not being edited.
#pragma once

#include "CoreMinimal.h"
#include "Fonts/SlateFontInfo.h"
#include "Styling/SlateColor.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SLeafWidget.h"

// Edits a string of its own and keeps the caller's text attribute beside it, so typing does not
// write into the binding. Focus, key, character and mouse events come in through the overrides,
// while InsertText, ChangeText and Commit are the protected steps for altering and delivering the
// text. Changes and commits go out through separate delegates, and a third lets the owner judge a
// new text. The flags for editing and for selection are shared by these paths, so a change to one
// handler has to respect the others.
DECLARE_DELEGATE_OneParam(FOnTextChanged, const FText&);
DECLARE_DELEGATE_TwoParams(FOnTextCommitted, const FText&, ETextCommit::Type);
// The second parameter is a mutable reference, so the handler can hand back a text along with its
// verdict.
DECLARE_DELEGATE_RetVal_TwoParams(bool, FOnVerifyTextChanged, const FText&, FText&);
/** Sees each key before the text does; a handled key is not edited. */
DECLARE_DELEGATE_RetVal_TwoParams(FReply, FOnKeyDown, const FGeometry&, const FKeyEvent&);

class SLATE_API SEditableText : public SLeafWidget
{
public:
	// Font, colour and the two texts have no default here, so they stay unset unless the caller
	// gives them.
	SLATE_BEGIN_ARGS(SEditableText)
		: _IsReadOnly(false), _IsPassword(false), _SelectAllTextWhenFocused(false), _ClearKeyboardFocusOnCommit(true), _MinDesiredWidth(0.0f),
		  _AutoWrapText(false), _WrapTextAt(0.0f)
	{
	}
		SLATE_ATTRIBUTE(FText, Text)
		SLATE_ATTRIBUTE(FText, HintText)
		SLATE_ATTRIBUTE(FSlateFontInfo, Font)
		SLATE_ATTRIBUTE(FSlateColor, ColorAndOpacity)
		SLATE_ATTRIBUTE(bool, IsReadOnly)
		SLATE_ATTRIBUTE(bool, IsPassword)
		SLATE_ATTRIBUTE(bool, SelectAllTextWhenFocused)
		SLATE_ATTRIBUTE(bool, ClearKeyboardFocusOnCommit)
		SLATE_ATTRIBUTE(float, MinDesiredWidth)
		SLATE_ATTRIBUTE(bool, AutoWrapText)
		SLATE_ATTRIBUTE(float, WrapTextAt)
		SLATE_EVENT(FOnTextChanged, OnTextChanged)
		SLATE_EVENT(FOnTextCommitted, OnTextCommitted)
		SLATE_EVENT(FOnVerifyTextChanged, OnVerifyTextChanged)
		SLATE_EVENT(FOnKeyDown, OnKeyDownHandler)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	// Returns the edited string, not the bound attribute, so the two can differ during editing.
	// The FText is built anew from a plain string and carries no localization key.
	FText GetText() const { return FText::FromString(EditedText); }
	void SetText(const TAttribute<FText>& InText);
	FText GetHintText() const { return HintText.Get(FText::GetEmpty()); }
	void SetHintText(const TAttribute<FText>& InHintText) { HintText = InHintText; }
	// An unset attribute counts as editable.
	bool IsReadOnly() const { return bReadOnly.Get(false); }
	void SetIsReadOnly(const TAttribute<bool>& InReadOnly) { bReadOnly = InReadOnly; }
	void SetFont(const TAttribute<FSlateFontInfo>& InFont) { Font = InFont; }
	FSlateFontInfo GetFont() const;
	// Selection is all or nothing: one flag and no range, so a part of the text cannot be
	// selected.
	void SelectAllText() { bAllSelected = true; }
	// Empty text never counts as selected, even with the flag set: after SelectAllText on an empty
	// field this is still false.
	bool HasSelection() const { return bAllSelected && !EditedText.IsEmpty(); }
	void SetOnTextChanged(const FOnTextChanged& In) { OnTextChanged = In; }
	void SetOnTextCommitted(const FOnTextCommitted& In) { OnTextCommitted = In; }
	/** Multi-line fields take Enter as a new line (Ctrl+Enter commits). */
	bool IsMultiLine() const { return bMultiLine; }

	// Read-only fields accept focus too, as the answer does not look at bReadOnly.
	virtual bool SupportsKeyboardFocus() const override { return true; }
	virtual FReply OnKeyChar(const FGeometry& MyGeometry, const FCharacterEvent& InCharacterEvent) override;
	virtual FReply OnKeyDown(const FGeometry& MyGeometry, const FKeyEvent& InKeyEvent) override;
	virtual FReply OnMouseButtonDown(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;
	virtual FReply OnFocusReceived(const FGeometry& MyGeometry, const FFocusEvent& InFocusEvent) override;
	virtual void OnFocusLost(const FFocusEvent& InFocusEvent) override;
	// Runs per frame, so work added here is repeated for each ticked field.
	virtual void Tick(const FGeometry& AllottedGeometry, const double InCurrentTime, const float InDeltaTime) override;
	virtual void DescribePaint(FWidgetPaintRecord& OutRecord) const override;

protected:
	virtual FVector2D ComputeDesiredSize(float LayoutScaleMultiplier) const override;
	void InsertText(const FString& Typed);
	void ChangeText(const FString& NewText);
	void Commit(ETextCommit::Type How);
	// Separate from GetText, which returns the real characters even when bPassword is set; do not
	// use GetText for display.
	FString GetShownString() const;
	float GetWrapWidth() const;

	// The working copy that GetText and HasSelection read.
	FString EditedText;
	TAttribute<FText> BoundText;
	TAttribute<FText> HintText;
	TAttribute<FSlateFontInfo> Font;
	TAttribute<FSlateColor> ColorAndOpacity;
	TAttribute<bool> bReadOnly;
	TAttribute<bool> bPassword;
	TAttribute<bool> bSelectAllWhenFocused;
	TAttribute<bool> bClearFocusOnCommit;
	TAttribute<float> MinDesiredWidth;
	TAttribute<bool> AutoWrapText;
	TAttribute<float> WrapTextAt;
	FOnTextChanged OnTextChanged;
	FOnTextCommitted OnTextCommitted;
	FOnVerifyTextChanged OnVerifyTextChanged;
	FOnKeyDown OnKeyDownHandler;
	// No argument or setter in this class changes it; being protected, it is open to a derived
	// class.
	bool bMultiLine = false;
	bool bAllSelected = false;
	// Tells whether a person is in the middle of an edit; while it is set, refreshing from
	// BoundText would overwrite what they typed.
	bool bEditing = false;
};
