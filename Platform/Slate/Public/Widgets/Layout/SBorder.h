// SBorder: one child drawn over a brush, with padding, alignment and colours.
#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateBrush.h"
#include "Widgets/DeclarativeSyntaxSupport.h"
#include "Widgets/SCompoundWidget.h"

// Declares a one-child widget that keeps its look in attributes and lets callers hook its mouse
// events. The child, its padding and its alignment live in the inherited ChildSlot, while the
// brush, its tint and the size scale are kept here. Attributes may be bound, so the getters
// evaluate them at each call and can return different results over time. The pointer handlers
// return an FReply, which is how Slate learns whether an event was handled.
DECLARE_DELEGATE_RetVal_TwoParams(FReply, FPointerEventHandler, const FGeometry&, const FPointerEvent&);

class SLATE_API SBorder : public SCompoundWidget
{
public:
	// Without arguments the child fills the border and is inset by 2 units on each side; pass a
	// zero padding to let it touch the edges.
	SLATE_BEGIN_ARGS(SBorder)
		: _HAlign(HAlign_Fill), _VAlign(VAlign_Fill), _Padding(FMargin(2.0f)),
		  _BorderBackgroundColor(FLinearColor::White), _ForegroundColor(FSlateColor::UseForeground()), _ColorAndOpacity(FLinearColor::White)
	{
	}
		SLATE_DEFAULT_SLOT(FArguments, Content)
		SLATE_ARGUMENT(EHorizontalAlignment, HAlign)
		SLATE_ARGUMENT(EVerticalAlignment, VAlign)
		SLATE_ATTRIBUTE(FMargin, Padding)
		SLATE_ATTRIBUTE(const FSlateBrush*, BorderImage)
		SLATE_ATTRIBUTE(FSlateColor, BorderBackgroundColor)
		SLATE_ATTRIBUTE(FSlateColor, ForegroundColor)
		SLATE_ATTRIBUTE(FLinearColor, ColorAndOpacity)
		SLATE_ATTRIBUTE(FVector2D, DesiredSizeScale)
		SLATE_EVENT(FPointerEventHandler, OnMouseButtonDown)
		SLATE_EVENT(FPointerEventHandler, OnMouseButtonUp)
		SLATE_EVENT(FPointerEventHandler, OnMouseDoubleClick)
	SLATE_END_ARGS()

	void Construct(const FArguments& InArgs);

	// Replaces the present child, as the slot holds a single widget.
	void SetContent(TSharedRef<SWidget> InContent) { ChildSlot[InContent]; }
	// The reference is to a shared reference held elsewhere, so copy it if the widget must be kept
	// beyond a later SetContent.
	const TSharedRef<SWidget>& GetContent() const { return ChildSlot.GetWidget(); }
	void SetBorderImage(const TAttribute<const FSlateBrush*>& InBrush) { BorderImage = InBrush; }
	const FSlateBrush* GetBorderImage() const { return BorderImage.Get(); }
	void SetBorderBackgroundColor(const TAttribute<FSlateColor>& InColor) { BorderBackgroundColor = InColor; }
	FSlateColor GetBorderBackgroundColor() const { return BorderBackgroundColor.Get(); }
	// Passed straight to the slot, which is the only holder of the padding; the border keeps no
	// copy that could fall out of step.
	void SetPadding(const TAttribute<FMargin>& InPadding) { ChildSlot.SetPadding(InPadding); }
	void SetHAlign(EHorizontalAlignment In) { ChildSlot.SetHorizontalAlignment(In); }
	void SetVAlign(EVerticalAlignment In) { ChildSlot.SetVerticalAlignment(In); }

	virtual FReply OnMouseButtonDown(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;
	virtual FReply OnMouseButtonUp(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;
	virtual FReply OnMouseButtonDoubleClick(const FGeometry& MyGeometry, const FPointerEvent& MouseEvent) override;
	virtual void DescribePaint(FWidgetPaintRecord& OutRecord) const override;

protected:
	virtual FVector2D ComputeDesiredSize(float LayoutScaleMultiplier) const override;

	// A raw pointer that does not own its brush, so the brush has to outlive its use by this
	// widget.
	TAttribute<const FSlateBrush*> BorderImage;
	TAttribute<FSlateColor> BorderBackgroundColor;
	TAttribute<FVector2D> DesiredSizeScale;
	FPointerEventHandler MouseButtonDownHandler;
	FPointerEventHandler MouseButtonUpHandler;
	FPointerEventHandler MouseDoubleClickHandler;
};
