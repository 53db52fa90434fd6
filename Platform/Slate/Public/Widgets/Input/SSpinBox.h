// SSpinBox<NumericType>: a number typed in or dragged, clamped to its limits; typing commits on
// Enter. Holds an editable text for the typing.
#pragma once

#include "CoreMinimal.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/Input/SEditableText.h"
#include "Widgets/SCompoundWidget.h"

// Shows a number through an editable text and turns what is typed back into a number. The text
// reads GetValue through a lambda, so it follows the attribute without being pushed. Committed
// text goes to CommitValue, which applies the limits, then the step, then stores the result if the
// attribute is not bound, and reports it last. The lambdas capture this widget, which holds the
// editable text as its child.
template <typename NumericType>
class SSpinBox : public SCompoundWidget
{
public:
	DECLARE_DELEGATE_OneParam(FOnValueChanged, NumericType);
	DECLARE_DELEGATE_TwoParams(FOnValueCommitted, NumericType, ETextCommit::Type);

	SLATE_BEGIN_ARGS(SSpinBox) : _Value(NumericType(0)), _Delta(NumericType(0)) {}
		SLATE_ATTRIBUTE(NumericType, Value)
		SLATE_ATTRIBUTE(TOptional<NumericType>, MinValue)
		SLATE_ATTRIBUTE(TOptional<NumericType>, MaxValue)
		SLATE_ATTRIBUTE(TOptional<NumericType>, MinSliderValue)
		SLATE_ATTRIBUTE(TOptional<NumericType>, MaxSliderValue)
		SLATE_ATTRIBUTE(NumericType, Delta)
		SLATE_ATTRIBUTE(FSlateFontInfo, Font)
		SLATE_EVENT(FOnValueChanged, OnValueChanged)
		SLATE_EVENT(FOnValueCommitted, OnValueCommitted)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs)
	{
		ValueAttribute = InArgs._Value;
		MinValue = InArgs._MinValue;
		MaxValue = InArgs._MaxValue;
		Delta = InArgs._Delta;
		OnValueChanged = InArgs._OnValueChanged;
		OnValueCommitted = InArgs._OnValueCommitted;
		ChildSlot
		[
			SAssignNew(Editable, SEditableText)
			.Font(InArgs._Font)
			.Text_Lambda([this]() { return FText::AsNumber(GetValue()); })
			.OnTextCommitted_Lambda([this](const FText& Text, ETextCommit::Type How)
			{
				// Text that is not a number is dropped without an event, leaving the value as it
				// was.
				if (Text.IsNumeric())
				{
					// Parsed as a double and then cast, so an integer type loses the fraction: 2.7
					// becomes 2.
					CommitValue((NumericType)FCString::Atod(*Text.ToString()), How);
				}
			})
		];
	}

	NumericType GetValue() const { return ValueAttribute.Get(); }
	// Replaces the whole attribute, binding included; it applies no limits and raises no event,
	// unlike CommitValue.
	void SetValue(const TAttribute<NumericType>& InValue) { ValueAttribute = InValue; }
	TSharedPtr<SEditableText> GetEditableText() const { return Editable; }

	/** The value a person types or drags to: clamped, on the delta, reported. */
	void CommitValue(NumericType NewValue, ETextCommit::Type How)
	{
		NumericType Value = NewValue;
		// An attribute that was never given yields an empty optional, which leaves that side
		// without a limit.
		const TOptional<NumericType> Min = MinValue.Get(TOptional<NumericType>());
		const TOptional<NumericType> Max = MaxValue.Get(TOptional<NumericType>());
		if (Min.IsSet() && Value < Min.GetValue())
		{
			Value = Min.GetValue();
		}
		// Tested after the minimum, so the maximum wins if the two cross: with 10 and 5, a value
		// of 7 goes to 10 and then to 5.
		if (Max.IsSet() && Value > Max.GetValue())
		{
			Value = Max.GetValue();
		}
		// Zero, the default, means no stepping, and the test also keeps the division below from
		// dividing by zero.
		const NumericType Step = Delta.Get(NumericType(0));
		if (Step != NumericType(0))
		{
			// Snaps to the nearest multiple of the step, counted from zero and not from the
			// minimum: 1.3 with a step of 0.5 gives 2.6, rounds to 3 and ends as 1.5.
			Value = (NumericType)(FMath::RoundToDouble((double)Value / (double)Step) * (double)Step);
		}
		// A bound value is left to its owner, who has to take the new number from the events
		// below.
		if (!ValueAttribute.IsBound())
		{
			ValueAttribute.Set(Value);
		}
		// Both events fire on every commit, even if the number did not change, with the change
		// reported before the commit.
		OnValueChanged.ExecuteIfBound(Value);
		OnValueCommitted.ExecuteIfBound(Value, How);
	}

protected:
	TAttribute<NumericType> ValueAttribute;
	TAttribute<TOptional<NumericType>> MinValue;
	TAttribute<TOptional<NumericType>> MaxValue;
	TAttribute<NumericType> Delta;
	FOnValueChanged OnValueChanged;
	FOnValueCommitted OnValueCommitted;
	TSharedPtr<SEditableText> Editable;
};
