/*
 * Builds two small Slate widgets and cuts text to a length. The radio stores no choice of its own:
 * it asks IsChosen and reports clicks through Choose, so the caller's state decides which entry is
 * checked.
 */
#include "UI/Kit/TeskuUiControls.h"

#include "Misc/Char.h"
#include "Styling/AppStyle.h"
#include "Styling/ISlateStyle.h"
#include "Styling/SlateTypes.h"
#include "UI/Kit/TeskuStyle.h"
#include "UI/Kit/TeskuUiTags.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

TSharedRef<SWidget> TeskuUi::MakeRadio(const FString& Id, const FText& Label, const FText& ToolTip, TFunction<bool()> IsChosen, TFunction<void()> Choose)
{
	return Tag(SNew(SCheckBox)
		.Style(&FAppStyle::GetWidgetStyle<FCheckBoxStyle>(TEXT("RadioButton")))
		.ToolTipText(ToolTip)
		.IsChecked_Lambda([IsChosen = MoveTemp(IsChosen)]() { return IsChosen && IsChosen() ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; })
		.OnCheckStateChanged_Lambda([Choose = MoveTemp(Choose)](ECheckBoxState) {
			// The new check state is ignored, and an empty Choose makes the click do nothing.
			if (Choose) { Choose(); }
		})
		[
			SNew(STextBlock).Text(Label)
		], Id);
}

TSharedRef<SWidget> TeskuUi::MakeIconLabel(FName Brush, const FText& Label, TOptional<FSlateColor> Tint)
{
	return SNew(SHorizontalBox)
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center).Padding(FMargin(0.0f, 0.0f, 4.0f, 0.0f))
		[
			SNew(SImage).Image(FTeskuStyle::Get().GetBrush(Brush)).ColorAndOpacity(Tint.Get(FSlateColor(FLinearColor::White)))
		]
		+ SHorizontalBox::Slot().AutoWidth().VAlign(VAlign_Center)[SNew(STextBlock).Text(Label)];
}

FString TeskuUi::CutText(const FString& Text, int32 MaxLength)
{
	// Also keeps the index MaxLength - 1 below from going negative.
	if (MaxLength <= 0) { return FString(); }
	if (Text.Len() <= MaxLength) { return Text; }
	// Half of a character outside the basic plane would be left dangling at the end.
	const bool bOpensPair = FChar::IsHighSurrogate(Text[MaxLength - 1]);
	// With a limit of 5 and a high surrogate at index 4, four characters remain.
	return Text.Left(bOpensPair ? MaxLength - 1 : MaxLength);
}
