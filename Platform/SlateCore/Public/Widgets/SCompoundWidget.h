// SCompoundWidget: a widget made of one child slot (most panels and controls).
#pragma once

#include "CoreMinimal.h"
#include "Styling/SlateColor.h"
#include "Widgets/SWidget.h"

// Serves as the base for widgets that hold one child. Derived classes fill ChildSlot, and callers
// reach the child through GetChildren; the two colours are attributes, read when asked for.
class SLATECORE_API SCompoundWidget : public SWidget
{
public:
	virtual FChildren* GetChildren() override { return &ChildrenList; }
	virtual void ArrangeChildren(const FGeometry& AllottedGeometry, FArrangedChildren& ArrangedChildren) const override;

	// A bound attribute is evaluated at each call, and a foreground role is returned unresolved.
	FSlateColor GetForegroundColor() const { return ForegroundColor.Get(); }
	void SetForegroundColor(const TAttribute<FSlateColor>& InColor) { ForegroundColor = InColor; }
	void SetColorAndOpacity(const TAttribute<FLinearColor>& InColor) { ColorAndOpacity = InColor; }
	FLinearColor GetColorAndOpacity() const { return ColorAndOpacity.Get(); }

protected:
	SCompoundWidget();
	virtual FVector2D ComputeDesiredSize(float LayoutScaleMultiplier) const override;

	FSimpleSlot ChildSlot;
	TAttribute<FSlateColor> ForegroundColor = FSlateColor::UseForeground();
	TAttribute<FLinearColor> ColorAndOpacity = FLinearColor::White;

private:
	// Declared after ChildSlot, so the slot already exists when this is constructed.
	FSingleWidgetChildren ChildrenList;
};
