/*
 * Builds two small pieces of editor interface: a radio button made from a check box, and an icon
 * with a label beside it. Neither keeps state of its own; the radio asks its caller whether it is
 * chosen and reports a click through a second function.
 */
#include "UI/TeskuUiControls.h"

#include "Styling/AppStyle.h"
#include "Styling/ISlateStyle.h"
#include "Styling/SlateTypes.h"
#include "UI/TeskuStyle.h"
#include "UI/TeskuUiTags.h"
#include "Widgets/Images/SImage.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/Text/STextBlock.h"

TSharedRef<SWidget> TeskuUi::MakeRadio(const FString& Id, const FText& Label, const FText& ToolTip, TFunction<bool()> IsChosen, TFunction<void()> Choose)
{
	// The look follows IsChosen alone and the new state is ignored, so clicking a radio that is
	// already chosen calls Choose again.
	return Tag(SNew(SCheckBox)
		.Style(&FAppStyle::GetWidgetStyle<FCheckBoxStyle>(TEXT("RadioButton")))
		.ToolTipText(ToolTip)
		.IsChecked_Lambda([IsChosen = MoveTemp(IsChosen)]() { return IsChosen && IsChosen() ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; })
		.OnCheckStateChanged_Lambda([Choose = MoveTemp(Choose)](ECheckBoxState) {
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
