/*
 * Lays out a small popup with a label and a text box side by side, and passes the text events
 * straight to the caller's delegates.
 */
#include "Widgets/Input/STextEntryPopup.h"

#include "Framework/Application/SlateApplication.h"
#include "Styling/AppStyle.h"
#include "Widgets/Layout/SBorder.h"
#include "Widgets/Layout/SBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

void STextEntryPopup::Construct(const FArguments& InArgs)
{
	// A MaxWidth of zero or less leaves the width uncapped, while 300 limits the whole popup,
	// border and label included. Box is assigned here, which FocusDefaultWidget depends on.
	ChildSlot
	[
		SNew(SBox).MaxDesiredWidth(InArgs._MaxWidth > 0.0f ? FOptionalSize(InArgs._MaxWidth) : FOptionalSize())
		[
		SNew(SBorder).BorderImage(FAppStyle::GetBrush(TEXT("Menu.Background"))).Padding(FMargin(6.0f))
		[
			SNew(SHorizontalBox)
			+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 6.0f, 0.0f))
			[
				SNew(STextBlock).Text(InArgs._Label)
			]
			+ SHorizontalBox::Slot().FillWidth(1.0f).VAlign(VAlign_Center)
			[
				SAssignNew(Box, SEditableTextBox)
				.MinDesiredWidth(200.0f)
				.Text(InArgs._DefaultText)
				.HintText(InArgs._HintText)
				.SelectAllTextWhenFocused(InArgs._SelectAllTextWhenFocused)
				.ClearKeyboardFocusOnCommit(InArgs._ClearKeyboardFocusOnCommit)
				.OnTextCommitted(InArgs._OnTextCommitted)
				.OnTextChanged(InArgs._OnTextChanged)
			]
		]
		]
	];
}

void STextEntryPopup::FocusDefaultWidget()
{
	if (FSlateApplication::IsInitialized())
	{
		// Focus goes to the inner text rather than to the box around it, because the text is what
		// handles typing.
		FSlateApplication::Get().SetKeyboardFocus(Box->GetEditableText(), EFocusCause::SetDirectly);
	}
}
