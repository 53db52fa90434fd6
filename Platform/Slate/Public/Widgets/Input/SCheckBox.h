// SCheckBox: a box (or a toggle button) that shows a checked state and asks to change it when
// pressed. A bound state is only reported; an unbound one is kept by the check box.
#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateTypes.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

DECLARE_DELEGATE_OneParam(FOnCheckStateChanged, ECheckBoxState);

class SLATE_API SCheckBox : public SCompoundWidget
{
public:
	SLATE_BEGIN_ARGS(SCheckBox) : _Style(nullptr), _IsChecked(ECheckBoxState::Unchecked), _HAlign(HAlign_Fill), _IsFocusable(true) {}
		SLATE_DEFAULT_SLOT(FArguments, Content)
		SLATE_STYLE_ARGUMENT(FCheckBoxStyle, Style)
		SLATE_ARGUMENT(TOptional<ESlateCheckBoxType::Type>, Type)
		SLATE_EVENT(FOnCheckStateChanged, OnCheckStateChanged)
		SLATE_ATTRIBUTE(ECheckBoxState, IsChecked)
		SLATE_ARGUMENT(EHorizontalAlignment, HAlign)
		SLATE_ATTRIBUTE(FMargin, Padding)
		SLATE_ATTRIBUTE(FSlateColor, ForegroundColor)
		SLATE_ARGUMENT(bool, IsFocusable)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	bool IsChecked() const { return GetCheckedState() == ECheckBoxState::Checked; }
	ECheckBoxState GetCheckedState() const { return IsCheckboxChecked.Get(); }
	bool IsPressed() const { return bIsPressed; }
	/** Asks for the other state: checked becomes unchecked, anything else checked. */
	void ToggleCheckedState();
	void SetIsChecked(TAttribute<ECheckBoxState> InIsChecked) { IsCheckboxChecked = InIsChecked; }
	void SetStyle(const FCheckBoxStyle* InStyle);
	const FCheckBoxStyle& GetStyle() const { return Style; }
	ESlateCheckBoxType::Type GetCheckBoxType() const { return CheckBoxType; }

	virtual bool SupportsKeyboardFocus() const override { return bIsFocusable; }
	virtual FReply OnMouseButtonDown(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;
	virtual FReply OnMouseButtonUp(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;
	virtual FReply OnKeyDown(const FGeometry& MyGeometry, const FKeyEvent& InKeyEvent) override;
	virtual void OnMouseCaptureLost(const FCaptureLostEvent& CaptureLostEvent) override { bIsPressed = false; }
	virtual void DescribePaint(FWidgetPaintRecord& OutRecord) const override;
	/** The picture of the current state (off, on or undetermined; hovered and pressed). */
	const FSlateBrush* GetCheckImage() const;

protected:
	virtual FVector2D ComputeDesiredSize(float LayoutScaleMultiplier) const override;
	virtual void ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const override;
	float GetBoxWidth() const;

	FCheckBoxStyle Style;
	ESlateCheckBoxType::Type CheckBoxType = ESlateCheckBoxType::CheckBox;
	TAttribute<ECheckBoxState> IsCheckboxChecked;
	FOnCheckStateChanged OnCheckStateChanged;
	TAttribute<FMargin> PaddingOverride;
	bool bIsFocusable = true;
	bool bIsPressed = false;
};
