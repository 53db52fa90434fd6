/*
 * Puts an editable text inside a styled border and hands the caller's arguments on to it. The
 * single-line, multi-line and search variants all end in ConstructBox, differing only in the text
 * widget they supply or the hint they default to.
 */
#include "Widgets/Input/SEditableTextBox.h"

#include "Styling/AppStyle.h"
#include "Widgets/Input/SMultiLineEditableTextBox.h"
#include "Widgets/Input/SSearchBox.h"
#include "Widgets/Text/SMultiLineEditableText.h"

void SEditableTextBox::Construct(const FArguments& InArgs)
{
	EditableText->SetWidgetTypeInfo("SEditableText", __FILE__, __LINE__);
	ConstructBox(InArgs, EditableText);
}

// Builds the given text widget first and then the border around it. Font and padding fall back to
// the style only when the caller left them unset.
void SEditableTextBox::ConstructBox(const FArguments& InArgs, const TSharedRef<SEditableText>& InEditableText)
{
	Style = InArgs._Style != nullptr ? *InArgs._Style : FAppStyle::GetWidgetStyle<FEditableTextBoxStyle>(TEXT("NormalEditableTextBox"));
	SEditableText::FArguments TextArgs;
	TextArgs.Text(InArgs._Text)
		.HintText(InArgs._HintText)
		.Font(InArgs._Font.IsSet() ? InArgs._Font : TAttribute<FSlateFontInfo>(Style.TextStyle.Font))
		.ColorAndOpacity(InArgs._ForegroundColor)
		.IsReadOnly(InArgs._IsReadOnly)
		.IsPassword(InArgs._IsPassword)
		.SelectAllTextWhenFocused(InArgs._SelectAllTextWhenFocused)
		.ClearKeyboardFocusOnCommit(InArgs._ClearKeyboardFocusOnCommit)
		.MinDesiredWidth(InArgs._MinDesiredWidth)
		.AutoWrapText(InArgs._AutoWrapText)
		.WrapTextAt(InArgs._WrapTextAt)
		.OnTextChanged(InArgs._OnTextChanged)
		.OnTextCommitted(InArgs._OnTextCommitted)
		.OnVerifyTextChanged(InArgs._OnVerifyTextChanged)
		.OnKeyDownHandler(InArgs._OnKeyDownHandler);
	// The member must name the widget that is really shown, since a press on the padding focuses
	// it.
	EditableText = InEditableText;
	EditableText->SWidgetConstruct(TextArgs);
	EditableText->Construct(TextArgs);

	SBorder::FArguments BorderArgs;
	// The border keeps a pointer to this widget's own Style, which therefore has to be filled in
	// before this point.
	BorderArgs.BorderImage(&Style.BackgroundImageNormal).Padding(InArgs._Padding.IsSet() ? InArgs._Padding : TAttribute<FMargin>(Style.Padding))[EditableText];
	SBorder::Construct(BorderArgs);
}

FReply SEditableTextBox::OnMouseButtonDown(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent)
{
	// A press on the box's padding focuses its text.
	return FReply::Handled().SetUserFocus(EditableText, EFocusCause::Mouse);
}

void SMultiLineEditableTextBox::Construct(const FArguments& InArgs)
{
	// Held as the base type so that ConstructBox can treat it like the single-line text.
	TSharedRef<SEditableText> MultiLine(new SMultiLineEditableText());
	MultiLine->SetWidgetTypeInfo("SMultiLineEditableText", __FILE__, __LINE__);
	ConstructBox(InArgs, MultiLine);
}

void SSearchBox::Construct(const FArguments& InArgs)
{
	// The arguments are const, so the default hint goes into a copy. A hint set by the caller is
	// kept, even an empty one.
	FArguments Args = InArgs;
	if (!Args._HintText.IsSet())
	{
		Args.HintText(FText::FromString(TEXT("Search")));
	}
	SEditableTextBox::Construct(Args);
}
