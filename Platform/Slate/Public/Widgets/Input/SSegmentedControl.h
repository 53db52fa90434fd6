// SSegmentedControl<OptionType>: a row of toggle buttons of which one is on: the control's
// value. Each segment is a check box, as a search of the tree sees it.
#pragma once

#include "CoreMinimal.h"
#include "Styling/AppStyle.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/Input/SCheckBox.h"
#include "Widgets/SBoxPanel.h"
#include "Widgets/SCompoundWidget.h"
#include "Widgets/Text/STextBlock.h"

// Builds one check box per slot during Construct and lets them all read one shared attribute, so a
// segment shows as on exactly while its value equals that attribute. Clicks and SetValue both pass
// through Choose, which stores the value if it may and then tells the listener. The row is built
// only once, so changing Segments later does not alter what is shown.
template <typename OptionType>
class SSegmentedControl : public SCompoundWidget
{
public:
	DECLARE_DELEGATE_OneParam(FOnValueChanged, OptionType);

	class FSlot : public TBasicLayoutWidgetSlot<FSlot>
	{
	public:
		FSlot() = default;
		explicit FSlot(const OptionType& InValue) : Value(InValue) {}
		FSlot& Text(const TAttribute<FText>& InText) { TextValue = InText; return *this; }
		FSlot& ToolTip(const TAttribute<FText>& InToolTip) { ToolTipValue = InToolTip; return *this; }
		OptionType Value = OptionType();
		TAttribute<FText> TextValue;
		TAttribute<FText> ToolTipValue;
	};

	static FSlot Slot(const OptionType& InValue) { return FSlot(InValue); }

	SLATE_BEGIN_ARGS(SSegmentedControl) {}
		SLATE_SLOT_ARGUMENT(FSlot, Slots)
		SLATE_ATTRIBUTE(OptionType, Value)
		SLATE_EVENT(FOnValueChanged, OnValueChanged)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		CurrentValue = InArgs._Value;
		OnValueChanged = InArgs._OnValueChanged;
		Segments = InArgs._Slots;
		TSharedRef<SHorizontalBox> Row = SNew(SHorizontalBox);
		for (const FSlot& Segment : Segments)
		{
			// Copied so that the lambdas below own the value; a reference to the loop's slot would
			// tie them to the array's storage.
			const OptionType Value = Segment.Value;
			// A slot's own widget wins; the text is used only while the slot still holds the null
			// widget.
			TSharedRef<SWidget> Content = Segment.GetWidget() != SNullWidget::NullWidget ? Segment.GetWidget() : SNew(STextBlock).Text(Segment.TextValue);
			Row->AddSlot().AutoWidth()
			[
				SNew(SCheckBox)
				.Style(&FAppStyle::GetWidgetStyle<FCheckBoxStyle>(TEXT("ToggleButtonCheckbox")))
				.ToolTipText(Segment.ToolTipValue)
				.IsChecked_Lambda([this, Value]() { return CurrentValue.Get() == Value ? ECheckBoxState::Checked : ECheckBoxState::Unchecked; })
				.OnCheckStateChanged_Lambda([this, Value](ECheckBoxState) { Choose(Value); })
				[Content]
			];
		}
		ChildSlot[Row];
	}

	OptionType GetValue() const { return CurrentValue.Get(); }
	void SetValue(OptionType InValue) { Choose(InValue); }

protected:
	// The check box's new state is ignored, so clicking the segment that is already on keeps it on
	// and reports its value again. SetValue notifies too, so a handler that calls it re-enters
	// here.
	void Choose(const OptionType& Value)
	{
		// A bound attribute belongs to the caller: setting it would cut the binding, so the
		// segments move only once the listener has updated the source.
		if (!CurrentValue.IsBound())
		{
			CurrentValue.Set(Value);
		}
		OnValueChanged.ExecuteIfBound(Value);
	}

	TArray<FSlot> Segments;
	TAttribute<OptionType> CurrentValue;
	FOnValueChanged OnValueChanged;
};
